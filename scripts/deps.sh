#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Idempotent:
# apt-get runs only when something is missing.
set -euo pipefail
PKGS=(cmake g++ make ninja-build pkg-config libssl-dev openssl libsqlite3-dev libcjson-dev
      qtbase5-dev libqt5websockets5-dev qttools5-dev-tools qtwebengine5-dev libxcb1-dev libqt5svg5
      libgtest-dev libgmock-dev libbenchmark-dev libcurl4-openssl-dev
      clang lld libclang-rt-14-dev
      xvfb xauth python3 xdg-utils
      fonts-manrope fonts-thai-tlwg fonts-noto-cjk fonts-dejavu-core)
PKGS+=("$@")  # extra packages a caller needs (scripts/fuzz.sh: clang)
missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
