#!/usr/bin/env bash
# build.sh DIR [cmake options...] [-- build options...]: configures the tree
# in DIR and builds it (everything, or what the build options name, e.g.
# "-- --target orvex_test_programs").
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"; shift
configure=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do configure+=("$1"); shift; done
[ $# -gt 0 ] && shift
jobs="$(nproc 2>/dev/null || echo 2)"
cmake -S . -B "$dir" "${configure[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "$@"
