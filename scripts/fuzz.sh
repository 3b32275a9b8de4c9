#!/usr/bin/env bash
# fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#   Builds the fuzz target tests/fuzz/TARGET_fuzz.cpp and the libraries it
#   needs with clang's libFuzzer, AddressSanitizer and UndefinedBehavior-
#   Sanitizer into its own build folder, and fuzzes for SECONDS (300 when not
#   given), starting from the seed corpus tests/fuzz/corpus/TARGET.
# fuzz.sh TARGET FILE...
#   Runs the target once on each file (a crash input, a corpus file).
# fuzz.sh --list
#   The targets.
#
# New inputs the fuzzer finds go to BUILD/corpus/TARGET (the seed corpus in
# the tree stays small); crash, time-out and out-of-memory inputs go to
# BUILD/artifacts/TARGET/. Add a crash input to tests/fuzz/corpus/TARGET once
# its fault is mended, to tests/fuzz/pending/TARGET while it is open.
#
# Environment:
#   ORVEX_FUZZ_BUILD       build folder (build-fuzz)
#   ORVEX_FUZZ_JOBS        parallel compile jobs (4)
#   ORVEX_FUZZ_KEEP_GOING  1: fork mode; crashes, time-outs and out-of-memory
#                          inputs are recorded and fuzzing goes on
#   ORVEX_FUZZ_MINIMISE    1 with FILE: shrink that crash input instead of
#                          running it (result in BUILD/artifacts/TARGET/)
# To leave other builds their processors, pin the run, e.g.
#   taskset -c 6,7 scripts/fuzz.sh http_response 180
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

targets() { for f in tests/fuzz/*_fuzz.cpp; do basename "$f" _fuzz.cpp; done; }

if [ $# -lt 1 ] || [ "$1" = "--list" ] || [ "$1" = "-h" ] || [ "$1" = "--help" ]; then
  sed -n '2,27p' "$0" | sed 's/^# \{0,1\}//'
  echo "Targets:"; targets | sed 's/^/  /'
  [ $# -ge 1 ]; exit
fi
target="$1"; shift
source_file="tests/fuzz/${target}_fuzz.cpp"
if [ ! -f "$source_file" ]; then
  echo "fuzz.sh: no target '$target' (scripts/fuzz.sh --list)" >&2
  exit 2
fi

# clang and its libFuzzer runtime: only this script needs them.
./scripts/deps.sh clang
major="$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)"
./scripts/deps.sh "libclang-rt-${major}-dev"

build="${ORVEX_FUZZ_BUILD:-build-fuzz}"
jobs="${ORVEX_FUZZ_JOBS:-4}"
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" \
    -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" \
    -DORVEX_SANITIZE=ON -DORVEX_FUZZ_ENGINE=libfuzzer -DORVEX_BENCH=OFF "${launcher[@]}" >/dev/null
else
  cmake "$build" >/dev/null  # picks up new targets
fi
cmake --build "$build" -j "$jobs" --target "fuzz_${target}"
exe="$build/tests/fuzz/fuzz_${target}"

# The target's own options (a line "// orvex-fuzz-options: ..." in its source).
read -r -a options <<<"$(sed -n 's|^// orvex-fuzz-options:[ ]*||p' "$source_file" | head -n 1)"
dict="tests/fuzz/dict/${target}.dict"
[ -f "$dict" ] && options+=("-dict=$root/$dict")
artifacts="$root/$build/artifacts/$target"
mkdir -p "$artifacts"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

# Files: reproduce (or shrink) instead of fuzzing.
if [ $# -ge 1 ] && [ -f "$1" ]; then
  if [ "${ORVEX_FUZZ_MINIMISE:-0}" = "1" ]; then
    name="$(basename "$1")"
    exec "$exe" "${options[@]}" -minimize_crash=1 -max_total_time=60 \
      -exact_artifact_path="$artifacts/minimised-$name" "$1"
  fi
  exec "$exe" "${options[@]}" "$@"
fi

seconds=300
if [ $# -ge 1 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
  seconds="$1"; shift
fi
work="$root/$build/corpus/$target"
mkdir -p "$work"
keep=()
if [ "${ORVEX_FUZZ_KEEP_GOING:-0}" = "1" ]; then
  keep=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
fi
exec "$exe" "${options[@]}" "${keep[@]}" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" "$@" "$work" "$root/tests/fuzz/corpus/$target"
