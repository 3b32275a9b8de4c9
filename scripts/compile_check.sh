#!/usr/bin/env bash
# compile_check.sh [DIR]: every file of the tree (libraries, programs,
# tests, benchmarks) compiled once on its own, as a developer's plain tree
# compiles it (GCC, a plain configure's options: no batches), without the
# precompiled header the test programs share, and checked only: CI's other
# trees compile batches of files and precompiled headers, which hide a
# file's missing include. DIR (default build-check) is configured as a
# plain tree and nothing is built in it: scripts/compile_check.py checks
# each file from its compile command. Fails with the files' errors and
# warnings at its end.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="${1:-build-check}"
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}"
generator=()
if [ ! -f "$dir/CMakeCache.txt" ]; then
  generator=(-G Ninja)
fi
# The test programs one a folder and label, as CI's other trees: the same
# files and flags as one a file, and a smaller tree to configure.
cmake -S . -B "$dir" "${generator[@]}" -DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON -DORVEX_TEST_GROUPING=folder >/dev/null
python3 scripts/compile_check.py "$dir" "$jobs"
