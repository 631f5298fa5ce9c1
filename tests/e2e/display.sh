# Sourced by the end-to-end tests that run the program's window under Xvfb.
# The test sets `program` before it starts it; `work` is a temporary folder,
# deleted at the end.

title="Tarvello 1.6.02 "
work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

start_xvfb() {
  # -noreset: the server would otherwise reset whenever its last client leaves.
  exec 3> "$work/display"
  Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(cat "$work/display")"
  export QT_QPA_PLATFORM=xcb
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
