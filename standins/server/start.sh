#!/bin/sh
# Starts the local web server in the background on 127.0.0.1:<port> and
# returns at once. The server keeps its files in this folder: app.pid (its
# process id on the first line, once it listens), cert/ (its certificate,
# made at the first start), state.json and server.log.
#
#   start.sh <port> [--control-port <port>] [--vms-id <id>] [--token <token>] [--webapp <folder>]
set -eu
if [ $# -lt 1 ]; then
  echo "usage: start.sh <port> [--control-port <port>] [--vms-id <id>] [--token <token>] [--webapp <folder>]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
port=$1
shift
umask 077
nohup "$here/orvex-local-server" --home "$here" --port "$port" "$@" >>"$here/server.log" 2>&1 </dev/null &
exit 0
