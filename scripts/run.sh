#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program in the project
# folder, which holds stockdb.db and imagenes/.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$here/build" tarvello
cd "$here"
exec "$here/build/tarvello"
