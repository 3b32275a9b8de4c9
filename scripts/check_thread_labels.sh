#!/usr/bin/env bash
# Fails when a test file starts threads but lacks the line
#   // orvex-test-label: tsan
# that puts it in the ThreadSanitizer run (cmake/orvex.cmake reads it).
#
# A file starts threads when its code (comments and includes left out) names
# one of the starters below. Keep the lists with the code: a unit or a test
# helper that starts a thread adds its name here.
set -euo pipefail
cd "$(dirname "$0")/.."

# Threads started directly.
direct='std::(j)?thread\b|std::async\b|pthread_create|PlatThreadCreate|UtilThreadStart|PoolWorkerStart'
# Loopback peers: each runs an accept thread and a thread per connection.
peers='\b(LoopbackTcpServer|LoopbackStreamServer|LoopbackAcceptor|HttpResponder)\b'
# Classes whose Start() runs a thread (counted when the file calls Start).
started='\b(QZEXECUTORTHREAD|QZHANDLERTHREAD|QZEventFlinger|QZTASKEXECUTOR|QZWCOMMEXECUTOR|QZTCPSERVER|QZThreadClass|QZDOWNLOADER|IPCEXECUTORTHREAD|IPCHANDLERTHREAD|IPCEVENTFLINGER|UninstallWorker)\b'
# Units that start threads of their own: the process manager's reaper, the
# statistics services and their upload strategy, the statistics cache's
# writers, the host cache's resolver, the uninstaller's worker, the shell's
# engine set-up and start.
owners='\b(SetupAppContext|ShellMain|ProcessManager|QZDataStatisticsModule|QZDataStatisticsNetService|QZCrashFileUploadNetService|QZDataUploadStrategyCustom|QZDataStatisticsCacheSql|GetHostInfoAsync|CUninstallApp)\b'
# An app context starts its executors, handler and flinger when made (a
# pointer to one starts nothing).
context='new IPCAPPCONTEXT\b|\bIPCAPPCONTEXT[[:space:]]+[A-Za-z_]+[[:space:]]*[;({]'
# Test helpers that start threads: the comm executor on its thread (comm e2e
# kit), the started engine of the task tests and the update-road tests built
# on it.
helpers='\b(ExecutorOnThread|StartedEngine|UpdateRoadTest)\b'

# Writes every test file's code to the same path under $1, comments and
# include lines left out (one awk run: this check runs first in every test
# run).
write_code() {
  awk -v out="$1" '
    FNR == 1 {
      if (dest != "") close(dest)
      dest = out "/" FILENAME
      d = dest; sub(/\/[^\/]*$/, "", d)
      system("mkdir -p \"" d "\"")
    }
    /^[[:space:]]*(\/\/|#include)/ { next }
    { line = $0; sub(/\/\/.*/, "", line); print line > dest }' "${@:2}"
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mapfile -t files < <(find tests -name '*_test.cpp' | sort)
write_code "$work" "${files[@]}"
# Files matching a pattern, as paths below tests/.
matching() { (cd "$work" && grep -l -r -E "$1" tests || true) | sort; }
started_files="$(comm -12 <(matching "$started") <(matching '(\.|->)Start\('))"
starting="$(printf '%s\n' "$(matching "$direct")" "$(matching "$peers")" "$started_files" \
  "$(matching "$owners")" "$(matching "$context")" "$(matching "$helpers")" | grep -v '^$' | sort -u)"
labelled="$(grep -l -r '^// orvex-test-label: tsan' tests --include='*_test.cpp' | sort || true)"

bad=0
for f in $(comm -23 <(echo "$starting") <(echo "$labelled")); do
  echo "check_thread_labels: $f starts threads but has no '// orvex-test-label: tsan' line" >&2
  bad=1
done
if [ "${1:-}" = "-v" ]; then
  for f in $(comm -13 <(echo "$starting") <(echo "$labelled")); do
    echo "check_thread_labels: $f is labelled but starts no thread the check knows of" >&2
  done
fi

if [ "$bad" -eq 0 ]; then
  echo "check_thread_labels: every test file that starts threads runs under ThreadSanitizer"
fi
exit "$bad"
