#!/usr/bin/env bash
# Builds and runs every test: first the source checks, then the threaded
# units under ThreadSanitizer, everything under AddressSanitizer and
# UndefinedBehaviorSanitizer, and everything again in the configuration the
# tool ships in (scripts/shipped_config.sh, scripts/run.sh's build): faults
# of timing and of the optimiser show only there. Installs what it needs
# first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
source scripts/shipped_config.sh
jobs="$(nproc 2>/dev/null || echo 2)"
# Most tests spend part of their time waiting on peers, processes and
# timers: three at once a core keeps the cores busy (two left a tenth of
# them idle on two cores). The tests that start the browser host hold a
# lock and run one at a time; suites that start the engine, the local
# server and Qt together count as two.
test_jobs=$((jobs * 3))
export QT_QPA_PLATFORM=offscreen
rc=0

# Each stage's header carries the seconds the run has taken so far.
stage() { echo "== $1 (at ${SECONDS} s)"; }

# CTest starts the suites that took longest first, but only from the times
# it saved in a tree's earlier run: in a fresh tree it starts them in the
# order they are declared, and a long suite started late leaves the other
# jobs idle at the end. A tree without times of its own takes those of the
# stage before (seeds TREE FROM): the same suites, timed under another
# sanitizer or none, which ranks them nearly the same.
seed_test_times() {
  local times=Testing/Temporary/CTestCostData.txt
  if [ ! -f "$1/$times" ] && [ -f "$2/$times" ]; then
    mkdir -p "$1/Testing/Temporary"
    cp "$2/$times" "$1/$times"
  fi
}

stage "Source checks: include layers, ThreadSanitizer labels, first includes"
./scripts/check_layers.sh
./scripts/check_thread_labels.sh
./scripts/check_first_includes.py

# Every file compiled once on its own, as a developer's plain tree does it
# (GCC, no batches) and without the precompiled header of the test
# programs, checked only (no code made): the trees below compile batches of
# files and precompiled headers, in which a file's missing include does not
# show. Like the source checks, a failure ends the run here, its errors at
# the end of the log.
stage "Compile check: every file on its own (GCC, no batches, no precompiled header)"
./scripts/compile_check.sh build-check

# The sanitizer trees are built with clang and linked with lld, with one test
# program per folder and label: against GCC and one program per file that
# halves their build, most of which is compiling and linking test programs.
# Debug information is line tables only: the sanitizers' reports name file
# and line from them, and the full form only made compiling and linking
# slower. Like the shipped tree they compile each target's files in batches
# (-DORVEX_UNITY=ON): most of a compile is parsing the same headers. A
# developer's tree compiles file by file, which is where a missing include
# still shows.
sanitizer_tree=(-DCMAKE_BUILD_TYPE=Debug -DORVEX_BENCH=OFF -DORVEX_TEST_GROUPING=folder
  -DCMAKE_C_FLAGS_DEBUG=-gline-tables-only -DCMAKE_CXX_FLAGS_DEBUG=-gline-tables-only
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
  -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
  -DORVEX_UNITY=ON)

# Only the programs of the labelled tests (and what they link) are built here.
stage "ThreadSanitizer build (threaded units)"
./scripts/build.sh build-tsan "${sanitizer_tree[@]}" -DORVEX_TSAN=ON -- --target orvex_test_programs
(cd build-tsan && ctest -L tsan --output-on-failure -j "$test_jobs" --timeout 300) || rc=1

stage "AddressSanitizer + UndefinedBehaviorSanitizer build"
./scripts/build.sh build-asan "${sanitizer_tree[@]}" -DORVEX_SANITIZE=ON
seed_test_times build-asan build-tsan
(cd build-asan && ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="print_stacktrace=1" \
   ctest --output-on-failure -j "$test_jobs" --timeout 300) || rc=1

# The shipped configuration with its tests: the same compiler, flags and
# batches as scripts/run.sh's build, one test program per folder and label.
# Its test programs compile without optimisation (cmake/orvex.cmake); the
# libraries and programs under test are the shipped ones. A build beside
# the tests, even at idle priority, made them twice as slow on two cores
# (caches and memory are shared), more than it saved: the stages run one
# after another.
stage "Shipped build (GCC, optimised, as scripts/run.sh builds it)"
./scripts/build.sh build-ship "${shipped_tree[@]}" -DORVEX_TEST_GROUPING=folder
seed_test_times build-ship build-asan
# A suite that fails here runs once more after the others, its first output
# kept in the log (scripts/ctest_twice.sh): one start-up case (a copy started
# right after a crashed one) has failed only in this tree and only in whole
# CI runs, never when run again, and is being tracked down. Every suite that
# failed its first run is named again at the end of the log, and one that
# passed only its second run fails the run unless tests/known_flaky.txt
# gives the reason it is known to.
./scripts/ctest_twice.sh build-ship build-ship/second-run.txt -j "$test_jobs" --timeout 300 || rc=1

stage "Done"
if [ -s build-ship/second-run.txt ]; then
  cat build-ship/second-run.txt
fi
exit $rc
