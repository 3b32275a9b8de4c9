#!/usr/bin/env bash
# Fails when a test or benchmark file includes GoogleTest after another
# header. The compile check (scripts/compile_check.py) precompiles
# GoogleTest once and GCC takes a precompiled header only as a file's first
# include: placed later it is read again in every such file, about a second
# of the check's time each.
set -euo pipefail
cd "$(dirname "$0")/.."

rc=0
while IFS= read -r f; do
  first=$(grep -m1 -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$f" || true)
  case "$first" in
    *'<gtest/gtest.h>'*) ;;
    *)
      if grep -qE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<gtest/gtest\.h>' "$f"; then
        echo "$f: include <gtest/gtest.h> before the other headers"
        rc=1
      fi
      ;;
  esac
done < <(git ls-files -co --exclude-standard 'tests/*.cpp' 'bench/*.cpp')
exit $rc
