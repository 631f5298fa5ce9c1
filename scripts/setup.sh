#!/usr/bin/env bash
# Installs the Debian packages the project needs; quick when they are already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev qt6-translations-l10n qt6-base-private-dev
  libsqlite3-dev sqlite3
  libpq-dev postgresql
  googletest libgtest-dev
  xvfb xauth x11-utils
  desktop-file-utils
  at-spi2-core dbus python3-gi gir1.2-atspi-2.0
  fonts-crosextra-carlito fonts-liberation2 fonts-dseg
  clang libclang-rt-dev
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]} (run as root to install them)" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
