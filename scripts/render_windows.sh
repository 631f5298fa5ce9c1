#!/usr/bin/env bash
# Renders every window to PNG files in ./shots (or the folder given), offscreen.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-shots}")
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$here/build" render_windows >/dev/null
QT_QPA_PLATFORM=offscreen "$here/build/scripts/render_windows" "$out"
