#!/usr/bin/env bash
# Starts the real program under Xvfb with its own session bus and
# accessibility bus, and reads its windows as a screen reader does, through
# AT-SPI (screen_reader.py).
#   screen_reader.sh PROGRAM IMAGES_DIR
set -euo pipefail
program=$(realpath "$1")
images=$2
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
xvfb_pid=""
bus_pid=""
launcher_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  # The launcher runs in a process group of its own, with the accessibility
  # bus and the registry it starts.
  [ -n "$launcher_pid" ] && kill -- "-$launcher_pid" 2>/dev/null || true
  [ -n "$bus_pid" ] && kill "$bus_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
wait_for() {  # wait_for TENTHS COMMAND...: true once the command succeeds
  local tries=$1
  shift
  for _ in $(seq "$tries"); do "$@" && return 0; sleep 0.1; done
  return 1
}

set -m  # each background job in a process group of its own

exec 3> "$work/display"
Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 >/dev/null 2>&1 &
xvfb_pid=$!
exec 3>&-
wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
export DISPLAY=":$(cat "$work/display")"

exec 3> "$work/bus"
dbus-daemon --session --nofork --print-address=3 >/dev/null 2>&1 &
bus_pid=$!
exec 3>&-
wait_for 100 test -s "$work/bus" || fail "the session bus did not start"
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
export DBUS_SESSION_BUS_ADDRESS

# Asked whether the name has an owner, the bus starts nothing itself.
launcher_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
launcher_pid=$!
wait_for 100 launcher_ready || fail "the accessibility bus launcher did not start"

mkdir -p "$work/run"
cp -r "$images" "$work/run/imagenes"
(cd "$work/run" && QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program" >stdout 2>stderr) &
app_pid=$!

# The interpreter that python3-gi serves, whatever python3 comes first on the PATH.
/usr/bin/python3 "$here/screen_reader.py"
