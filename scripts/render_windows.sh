#!/usr/bin/env bash
# Renders every window to PNG files in ./shots (or the folder given), offscreen.
#   render_windows.sh [FOLDER]
#   render_windows.sh --manual   # renews the help manual's pictures, manual/ventanas/
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
manual=
if [ "${1:-}" = --manual ]; then
  manual=$here/manual/ventanas
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
else
  out=$(realpath -m "${1:-shots}")
fi
bash "$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$here/build" render_windows >/dev/null
QT_QPA_PLATFORM=offscreen "$here/build/scripts/render_windows" "$out"
if [ -n "$manual" ]; then
  # Only the pictures the manual shows, every one of them.
  rm -f "$manual"/*.png
  for picture in $(grep -o 'ventanas/[a-z_]*\.png' "$here/manual/index.html" | sort -u); do
    cp "$out/$(basename "$picture")" "$manual/"
    echo "$manual/$(basename "$picture")"
  done
fi
