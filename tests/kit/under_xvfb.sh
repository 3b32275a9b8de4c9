#!/usr/bin/env bash
# Runs a command under an X server of its own: Xvfb picks a free display
# and tells it on a pipe (no display number is guessed, so any number of
# these run side by side), the command gets it as DISPLAY with Qt's X
# platform, and the server ends with the command.
#   under_xvfb.sh COMMAND [ARG...]
set -euo pipefail
if [ ! -x /usr/bin/Xvfb ]; then
  echo "under_xvfb.sh: /usr/bin/Xvfb is not installed (the set-up installs the package xvfb)" >&2
  exit 1
fi
dir=$(mktemp -d)
mkfifo "$dir/display"
/usr/bin/Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp -noreset 3>"$dir/display" 2>/dev/null &
xvfb=$!
trap 'kill -TERM "$xvfb" 2>/dev/null || true; rm -rf "$dir"' EXIT
# The server writes its number once it takes clients; a server that fails
# closes the pipe without a line.
number=""
read -r number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "under_xvfb.sh: Xvfb did not start" >&2
  exit 1
fi
DISPLAY=":$number" QT_QPA_PLATFORM=xcb "$@"
