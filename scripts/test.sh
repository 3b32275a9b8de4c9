#!/usr/bin/env bash
# Builds and runs every test: first the source checks, then the threaded
# units under ThreadSanitizer, everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, and everything in the normal build. Installs
# what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
jobs="$(nproc 2>/dev/null || echo 2)"
export QT_QPA_PLATFORM=offscreen
rc=0

# Each stage's header carries the seconds the run has taken so far.
stage() { echo "== $1 (at ${SECONDS} s)"; }

stage "Source checks: include layers, ThreadSanitizer labels"
./scripts/check_layers.sh
./scripts/check_thread_labels.sh

# Only the programs of the labelled tests (and what they link) are built here.
stage "ThreadSanitizer build (threaded units)"
./scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DORVEX_TSAN=ON -DORVEX_BENCH=OFF \
  -- --target orvex_test_programs
(cd build-tsan && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
   ctest -L tsan --output-on-failure -j "$jobs" --timeout 300) || rc=1

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DORVEX_SANITIZE=ON -DORVEX_BENCH=OFF
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
   ctest --output-on-failure -j "$jobs" --timeout 300) || rc=1

stage "Release build"
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo
(cd build && ctest --output-on-failure -j "$jobs" --timeout 300) || rc=1

stage "Done"
exit $rc
