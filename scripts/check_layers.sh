#!/usr/bin/env bash
# Fails when a source file includes a header of a higher layer, names a
# header other than by its path from the source root, or names one of ours
# in angle brackets; and when a CMake link line (orvex_library DEPS,
# target_link_libraries, the LIBS of orvex_tests) links a library of a
# higher layer.
#
# Layers, low to high (a folder may include and link its own code and that
# of the layers below):
#   platform < vms-libs/util < vms-libs/runtime
#     < vms-libs/qzdownloader, engine/comm (one level; neither uses the other)
#     < engine/device < engine/requests < engine/context < engine/tasks < shell
# uninstall sees only platform, and so does the installer's stand-in
# (standins/installer), which writes what the uninstaller reads. The outside programs' stand-ins
# (standins/server, standins/H5) and the test peers (tests/kit/peers, and
# tests/peers over it) use no code of ours beyond their own folder: a peer
# that shared the engine's code could hide the engine's faults. The tests of
# a layer folder (orvex_tests(engine/context ...)) link that layer and those
# below only, so each library is tested without the layers above it; other
# tests and bench may include anything.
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
    standins/server/*) folder=standins/server; level="" ;;
    standins/H5/*) folder=standins/H5; level="" ;;
    standins/installer/*) folder=standins/installer; level="" ;;
    tests/kit/peers/*) folder=tests/kit/peers; level="" ;;
    tests/peers/*) folder=tests/peers; level="" ;;
    *) folder="${1%%/*}"; level="" ;;
  esac
}

bad=0
report() {
  echo "check_layers: $1" >&2
  bad=1
}

# Whether code of from_folder (and from_level) may use code of folder (and
# level): 0, or 1 with the reason in why.
may_use() {
  why=""
  [ "$folder" = "$from_folder" ] && return 0
  case "$from_folder" in
    tests|bench) return 0 ;;
    uninstall|standins/installer)
      [ "$folder" = platform ] && return 0
      why="$from_folder sees only platform"; return 1 ;;
    standins/server|standins/H5|tests/kit/peers)
      why="$from_folder uses no code of ours beyond its own folder"; return 1 ;;
    tests/peers)
      [ "$folder" = tests/kit/peers ] && return 0
      why="tests/peers uses no code of ours beyond the peers"; return 1 ;;
  esac
  [ -n "$from_level" ] || return 0
  if [ -z "$level" ]; then
    why="outside the library layers"
  elif [ "$level" -gt "$from_level" ]; then
    why="of a higher layer"
  elif [ "$level" -eq "$from_level" ]; then
    why="of another folder on the same layer"
  else
    return 0
  fi
  return 1
}

# ---- includes ----

# file:line:kind:header for every include, read in one pass; kind q for
# quotes, a for angle brackets (system headers, and ours by mistake).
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
    xargs -r -d '\n' grep -n -H -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' |
    sed -E -e 's/^([^:]*):([0-9]+):[^"<]*"([^"]*)".*/\1:\2:q:\3/' \
      -e 's/^([^:]*):([0-9]+):[^"<]*<([^>]*)>.*/\1:\2:a:\3/' || true
}

# The folders at the source root whose headers are ours.
ours() {
  case "${1%%/*}" in
    platform|vms-libs|engine|shell|uninstall|standins|tests|bench) return 0 ;;
  esac
  return 1
}

while IFS=: read -r file line kind header; do
  classify "$file"
  from_folder="$folder" from_level="$level"
  if [ "$kind" = a ]; then
    # A system header, unless it names one of ours from the root.
    ours "$header" && [ -f "$header" ] || continue
    report "$file:$line: <$header> is ours: name it in quotes"
  elif [ ! -f "$header" ]; then
    report "$file:$line: \"$header\" is not a path from the source root"
    continue
  fi
  classify "$header"
  may_use || report "$file:$line: \"$header\": $why"
done < <(includes)

# ---- CMake link lines ----

# One line per command of the CMake files that defines or links a target:
# "file<TAB>command<TAB>arguments" (comments dropped, lines joined).
cmake_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -co --exclude-standard -- 'CMakeLists.txt' '*/CMakeLists.txt' '*.cmake'
  else
    find . -path './build*' -prune -o -type f \( -name CMakeLists.txt -o -name '*.cmake' \) -print |
      sed 's|^\./||'
  fi
}
commands() {
  cmake_files | grep -v '^build' | while IFS= read -r f; do
    [ -f "$f" ] || continue
    awk -v file="$f" '
      { sub(/#.*/, "") }
      !open && match($0, /^[ \t]*(orvex_library|orvex_tests|target_link_libraries|add_library|add_executable)[ \t]*\(/) {
        text = substr($0, RSTART); open = 1; depth = 0; body = ""
      }
      open {
        if (body == "") { line = text } else { line = $0 }
        for (i = 1; i <= length(line); i++) {
          c = substr(line, i, 1)
          if (c == "(") depth++
          if (c == ")") depth--
          body = body c
          if (depth == 0 && c == ")") { open = 0; break }
        }
        body = body " "
        if (!open) {
          name = body; sub(/[ \t]*\(.*/, "", name); sub(/^[ \t]*/, "", name)
          args = body; sub(/^[^(]*\(/, "", args); sub(/\)[ \t]*$/, "", args)
          gsub(/[ \t]+/, " ", args)
          print file "\t" name "\t" args
          body = ""
        }
      }' "$f"
  done
}

declare -A target_folder target_level
# The place of a target: where its sources are (orvex_library's DIR), or the
# folder of the CMake file that makes it.
while IFS=$'\t' read -r file command args; do
  read -r -a a <<<"$args"
  name="${a[0]:-}"
  case "$name" in ''|*'$'*) continue ;; esac
  case "$command" in
    orvex_library) classify "${a[1]}/x" ;;
    add_library|add_executable) classify "$(dirname "$file")/x" ;;
    *) continue ;;
  esac
  target_folder[$name]="$folder"
  target_level[$name]="$level"
done < <(commands)

# Checks the libraries of one link line against the place of its user;
# with layers_only, targets outside the layers (the tests' own helpers)
# pass.
check_links() {
  local where="$1" user="$2" layers_only="$3"; shift 3
  local lib
  for lib in "$@"; do
    case "$lib" in PUBLIC|PRIVATE|INTERFACE|*'$'*|*::*) continue ;; esac
    [ -n "${target_folder[$lib]+x}" ] || continue
    folder="${target_folder[$lib]}" level="${target_level[$lib]}"
    [ "$layers_only" = 1 ] && [ -z "$level" ] && continue
    may_use || report "$where: $user links $lib: $why"
  done
}

while IFS=$'\t' read -r file command args; do
  read -r -a a <<<"$args"
  case "$command" in
    orvex_library)
      classify "${a[1]}/x"
      from_folder="$folder" from_level="$level"
      deps=()
      for ((i = 2; i < ${#a[@]}; i++)); do [ "${a[i]}" = DEPS ] || deps+=("${a[i]}"); done
      check_links "$file" "${a[0]}" 0 "${deps[@]}" ;;
    target_link_libraries)
      user="${a[0]}"
      case "$user" in *'$'*) classify "$(dirname "$file")/x" ;;
        *) if [ -n "${target_folder[$user]+x}" ]; then
             folder="${target_folder[$user]}" level="${target_level[$user]}"
           else classify "$(dirname "$file")/x"; fi ;;
      esac
      from_folder="$folder" from_level="$level"
      check_links "$file" "$user" 0 "${a[@]:1}" ;;
    orvex_tests)
      # The tests of a layer folder stand where that folder stands.
      classify "${a[0]}/x"
      from_folder="$folder" from_level="$level"
      libs=() in_libs=0
      for ((i = 1; i < ${#a[@]}; i++)); do
        case "${a[i]}" in
          LIBS) in_libs=1 ;;
          PCH|PROCESSORS) in_libs=0 ;;
          *) [ "$in_libs" -eq 1 ] && libs+=("${a[i]}") ;;
        esac
      done
      # Their own stand-in and peer helpers are the tests' business.
      check_links "$file" "the tests of ${a[0]}" 1 "${libs[@]}" ;;
  esac
done < <(commands)

if [ "$bad" -eq 0 ]; then
  echo "check_layers: every include names its header from the root and points down, and so does every link line"
fi
exit "$bad"
