#!/usr/bin/env bash
# ctest_twice.sh DIR REPORT [ctest options...]: runs the suites of the tree
# in DIR, then once more those that failed, after the others: a suite that
# fails only beside the others (timing, load) shows, and what fails both
# times is a failure. Every suite that failed its first run is named in
# REPORT, which the caller prints at the end of its run so that a failure
# hidden by its second run is never out of sight. A suite that passed its
# second run fails the run too unless tests/known_flaky.txt names it with a
# reason ("Suite  reason" a line; "#" starts a comment). Exits 0 when every
# suite passed, at the first or second run with a listed reason; else 1.
set -euo pipefail
cd "$(dirname "$0")/.."
dir="$1"
report="$2"
shift 2
known_flaky="$PWD/tests/known_flaky.txt"
failed_log="$dir/Testing/Temporary/LastTestsFailed.log"
: >"$report"

# CTest leaves the list of an earlier run's failures when a run passes.
rm -f "$failed_log"
if (cd "$dir" && ctest --output-on-failure "$@"); then
  exit 0
fi
if [ ! -s "$failed_log" ]; then
  echo "Suites of $dir: ctest failed before any suite failed (see above)" >"$report"
  exit 1
fi
mapfile -t first < <(sed 's/^[0-9]*://' "$failed_log")
# Each name whole ("Suite" or "Suite:program"), its regex characters escaped.
pattern="$(printf '%s\n' "${first[@]}" | sed 's/[][\.*^$+?(){}|]/\\&/g' | paste -sd'|')"
echo "${#first[@]} suite(s) failed; they run once more after the others: ${first[*]}"
rm -f "$failed_log"
(cd "$dir" && ctest --output-on-failure "$@" -R "^(${pattern})\$") || true
declare -A again=()
if [ -s "$failed_log" ]; then
  while IFS= read -r name; do again["$name"]=1; done < <(sed 's/^[0-9]*://' "$failed_log")
fi

# The reason tests/known_flaky.txt gives for a suite, "" when none.
reason_of() {
  [ -f "$known_flaky" ] || return 0
  awk -v s="$1" '!/^[ \t]*(#|$)/ && $1 == s { $1 = ""; sub(/^[ \t]+/, ""); print; exit }' "$known_flaky"
}

rc=0
{
  echo "Suites of $dir that failed their first run:"
  for name in "${first[@]}"; do
    if [ -n "${again[$name]:-}" ]; then
      echo "  $name: failed its second run too"
      rc=1
      continue
    fi
    reason="$(reason_of "$name")"
    if [ -n "$reason" ]; then
      echo "  $name: passed its second run; known flaky: $reason"
    else
      echo "  $name: passed its second run; not in tests/known_flaky.txt, so the run fails"
      rc=1
    fi
  done
} >"$report"
exit $rc
