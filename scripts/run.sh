#!/usr/bin/env bash
# Builds the tool and starts it. Installs what it needs first.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/deps.sh
./scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVEX_TESTS=OFF -DORVEX_BENCH=OFF
tool=build/shell/orvex-config-tool
if [ -x "$tool" ]; then
  exec "$tool" "$@"
fi
echo "The engine libraries are built; the tool itself (orvex-config-tool) is not built yet."
