#!/usr/bin/env bash
# Starts the real program under Xvfb with its own session bus and
# accessibility bus, and reads its windows as a screen reader does, through
# AT-SPI (screen_reader.py).
#   screen_reader.sh PROGRAM IMAGES_DIR
set -euo pipefail
program=$(realpath "$1")
images=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_xvfb
start_buses

mkdir -p "$work/run"
cp -r "$images" "$work/run/imagenes"
(cd "$work/run" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program" >stdout 2>stderr) &
app_pid=$!

# The interpreter that python3-gi serves, whatever python3 comes first on the PATH.
/usr/bin/python3 "$here/screen_reader.py"
