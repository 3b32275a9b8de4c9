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
# CMAKE_BUILD_PARALLEL_LEVEL, when set, says how many jobs; else one a core.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
# A new tree is made with Ninja, which schedules a large build better than
# make; a tree that exists keeps the generator it was made with.
generator=()
if [ ! -f "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S . -B "$dir" "${generator[@]}" "${configure[@]}" >/dev/null
cmake --build "$dir" -j "$jobs" "$@"
