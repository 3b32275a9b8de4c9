#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer, or names a
# header other than by its path from the source root.
#
# Layers, low to high (a folder may include its own headers and those of the
# layers below):
#   platform < vms-libs/util < vms-libs/runtime
#     < vms-libs/qzdownloader, engine/comm (one level; neither includes the other)
#     < engine/device < engine/requests < engine/context < engine/tasks < shell
# uninstall sees only platform; tests and bench may include anything.
set -euo pipefail
cd "$(dirname "$0")/.."

# Sets folder and level for a path (level empty outside the layers).
classify() {
  case "$1" in
    platform/*) folder=platform; level=0 ;;
    vms-libs/util/*) folder=vms-libs/util; level=1 ;;
    vms-libs/runtime/*) folder=vms-libs/runtime; level=2 ;;
    vms-libs/qzdownloader/*) folder=vms-libs/qzdownloader; level=3 ;;
    engine/comm/*) folder=engine/comm; level=3 ;;
    engine/device/*) folder=engine/device; level=4 ;;
    engine/requests/*) folder=engine/requests; level=5 ;;
    engine/context/*) folder=engine/context; level=6 ;;
    engine/tasks/*) folder=engine/tasks; level=7 ;;
    shell/*) folder=shell; level=8 ;;
    *) folder="${1%%/*}"; level="" ;;
  esac
}

bad=0
report() {
  echo "check_layers: $1" >&2
  bad=1
}

# file:line:header for every quoted include (system headers come in angle
# brackets), read in one pass.
sources() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- '*.h' '*.hpp' '*.c' '*.cpp'
  else
    find . -path './build*' -prune -o -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.c' \
      -o -name '*.cpp' \) -print | sed 's|^\./||'
  fi
}
includes() {
  sources | grep -v '^build' | while IFS= read -r f; do [ -f "$f" ] && echo "$f"; done |
    xargs -r -d '\n' grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' |
    sed -E 's/^([^:]*):([0-9]+):[^"]*"([^"]*)".*/\1:\2:\3/' || true
}

while IFS=: read -r file line header; do
  classify "$file"
  from_folder="$folder" from_level="$level"
  if [ ! -f "$header" ]; then
    report "$file:$line: \"$header\" is not a path from the source root"
    continue
  fi
  classify "$header"
  [ "$folder" = "$from_folder" ] && continue
  case "$from_folder" in
    tests|bench) continue ;;
    uninstall)
      [ "$folder" = platform ] || report "$file:$line: \"$header\": uninstall sees only platform"
      continue ;;
  esac
  [ -n "$from_level" ] || continue
  if [ -z "$level" ]; then
    report "$file:$line: \"$header\" is outside the library layers"
  elif [ "$level" -gt "$from_level" ]; then
    report "$file:$line: \"$header\" is of a higher layer"
  elif [ "$level" -eq "$from_level" ]; then
    report "$file:$line: \"$header\" is of another folder on the same layer"
  fi
done < <(includes)

if [ "$bad" -eq 0 ]; then
  echo "check_layers: every include names its header from the root and points down"
fi
exit "$bad"
