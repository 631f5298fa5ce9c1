# shellcheck shell=bash
# Sourced by the end-to-end tests that run the program's window under Xvfb.
# The test sets `program` before it starts it; `work` is a temporary folder,
# deleted at the end. Everything started here is ended at the end, by its PID.

title="Tarvello 1.6.02 "
work=$(mktemp -d)
# The database chosen in Ajustes is remembered in the user's settings: the
# test's own, empty.
export XDG_CONFIG_HOME="$work/config"
xvfb_pid=""
bus_pid=""
launcher_pid=""
app_pid=""
started=()  # further processes of the test, ended first
cleanup() {
  local pid
  for pid in "${started[@]}" "$app_pid"; do
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  done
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

start_xvfb() {
  # -noreset: the server would otherwise reset whenever its last client leaves.
  exec 3> "$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  exec 3>&-
  wait_for 100 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
}

# Asked whether the name has an owner, the bus starts nothing itself.
launcher_ready() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.NameHasOwner \
    string:org.a11y.Bus 2>/dev/null | grep -q "boolean true"
}

start_buses() {  # a session bus of the test's own, and the accessibility bus that screen readers use
  exec 3> "$work/bus"
  dbus-daemon --session --nofork --print-address=3 >/dev/null 2>&1 &
  bus_pid=$!
  exec 3>&-
  wait_for 100 test -s "$work/bus" || fail "the session bus did not start"
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")
  export DBUS_SESSION_BUS_ADDRESS
  set -m  # a process group of its own
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  launcher_pid=$!
  set +m
  wait_for 100 launcher_ready || fail "the accessibility bus launcher did not start"
}

window_mapped() { xwininfo -name "$title" 2>/dev/null | grep -q "IsViewable"; }

start() {  # start DIR [OPTION...]: runs the program in DIR and waits for its window
  local dir=$1
  shift
  (cd "$dir" && exec "$program" "$@" >"$dir/stdout" 2>"$dir/stderr") &
  app_pid=$!
  for _ in $(seq 150); do
    window_mapped && return 0
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

stop() {
  kill "$app_pid"
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
}
