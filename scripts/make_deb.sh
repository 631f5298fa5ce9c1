#!/usr/bin/env bash
# Installs what is missing, builds the program and packs it as a Debian
# package, build-deb/tarvello_<version>_<architecture>.deb, installed with
#   apt-get install ./build-deb/tarvello_<version>_<architecture>.deb
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build-deb" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build-deb"
cd "$here/build-deb"
cpack -G DEB
