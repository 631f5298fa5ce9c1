#!/usr/bin/env bash
# Starts the real program under Xvfb, as a user would, and checks what it
# leaves on disk and on screen.
#   start_program.sh PROGRAM IMAGES_DIR
set -euo pipefail
program=$1
images=$2
source "$(dirname "$0")/display.sh"
start_xvfb

echo "== a first start creates stockdb.db with its three tables and shows the window"
mkdir -p "$work/run1"
cp -r "$images" "$work/run1/imagenes"
start "$work/run1" || fail "the main window was not mapped: $(cat "$work/run1/stderr")"
# The program may still be adding its indexes once its window is up: wait for its lock.
tables=$(sqlite3 -cmd ".timeout 10000" "$work/run1/stockdb.db" "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name)")
[ "$tables" = "Articulos EntSal Familia sqlite_sequence" ] || fail "tables: $tables"
stop

echo "== a start with an existing database changes nothing in it"
sqlite3 "$work/run1/stockdb.db" "INSERT INTO Articulos VALUES (null, 'Bebidas', 'Agua', 5.0, 'Ud', 0.5, '14-12-24', '')"
before=$(sha256sum < "$work/run1/stockdb.db")
start "$work/run1" || fail "the main window was not mapped on the second start"
stop
after=$(sha256sum < "$work/run1/stockdb.db")
[ "$before" = "$after" ] || fail "the database changed at start-up"

echo "== a missing image stops start-up with a message naming the file"
mkdir -p "$work/run2"
cp -r "$images" "$work/run2/imagenes"
rm "$work/run2/imagenes/buscar.png"
(cd "$work/run2" && timeout 20 "$program" >"$work/run2/stdout" 2>"$work/run2/stderr") &
app_pid=$!
for _ in $(seq 100); do grep -q "buscar.png" "$work/run2/stderr" 2>/dev/null && break; sleep 0.1; done
grep -q "imagenes/buscar.png" "$work/run2/stderr" || fail "no message naming imagenes/buscar.png"
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
window_mapped && fail "the main window was shown without its images"

echo "3 passed, 0 failed"
