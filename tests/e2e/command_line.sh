#!/usr/bin/env bash
# The command line without a display: --help, --version, --copia, --bd, the
# database chosen in the settings window, and the refusal of what the program
# does not know.
#   command_line.sh PROGRAM VERSION
set -euo pipefail
program=$1
version=$2

# Were a QApplication made, it would abort for want of a display.
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=xcb

work=$(mktemp -d)
# The database chosen in Ajustes is remembered in the user's settings: the test's own.
export XDG_CONFIG_HOME="$work/config"
other_pid=""
cleanup() {
  [ -n "$other_pid" ] && kill "$other_pid" 2>/dev/null || true
  umount "$work/ro" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# Another program, the sqlite3 shell, in the middle of a transaction on
# stockdb.db: hold_transaction SQL... starts it, end_transaction SQL ends it.
hold_transaction() {
  rm -f "$work/other"
  mkfifo "$work/other"
  sqlite3 stockdb.db <"$work/other" >/dev/null &
  other_pid=$!
  exec 4>"$work/other"
  echo "$*" >&4
  while [ ! -e stockdb.db-journal ]; do sleep 0.05; done
}
end_transaction() {
  echo "$*" >&4
  exec 4>&-
  wait "$other_pid"
  other_pid=""
}

run() {  # run ARG...: the program in the current folder; sets rc, out, err
  rc=0
  "$program" "$@" >"$work/out" 2>"$work/err" || rc=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

mkdir "$work/shop"
cd "$work/shop"
sqlite3 stockdb.db "CREATE TABLE Articulos (id INTEGER PRIMARY KEY, Nombre TEXT, Stock REAL);
                    INSERT INTO Articulos VALUES (1, 'Agua', 5.0), (2, 'Pan', 2.5)"

echo "== --version and --help answer on standard output"
run --version
[ "$rc.$out.$err" = "0.Tarvello $version." ] || fail "--version: $rc, [$out], [$err]"
run --help
[ "$rc" = 0 ] && [ -z "$err" ] || fail "--help: $rc, [$err]"
for text in "Uso: tarvello [--menu] [--bd BASE] [--copia DESTINO]" "--menu" "~/Tarvello/" "--copia DESTINO" \
  "--bd BASE" "elegida con SELECCIONAR en Ajustes" "postgresql://" "~/.pgpass" "--help" "--version" \
  "copias/stockdb-AAAAMMDD-HHMMSS.db" "copie la copia encima"; do
  grep -qF -- "$text" <<<"$out" || fail "--help does not say: $text"
done

echo "== --copia writes the database to DESTINO, silently, even while another program writes"
# The copy has what was committed.
hold_transaction "BEGIN IMMEDIATE; INSERT INTO Articulos VALUES (3, 'Sal', 1.0);"
run --copia "$work/copia.db"
[ "$rc.$out.$err" = "0.." ] || fail "--copia: $rc, [$out], [$err]"
[ "$(sqlite3 "$work/copia.db" "PRAGMA integrity_check")" = ok ] || fail "the copy is damaged"
[ "$(sqlite3 "$work/copia.db" "SELECT group_concat(Nombre || ' ' || Stock) FROM Articulos")" = "Agua 5.0,Pan 2.5" ] ||
  fail "the copy holds: $(sqlite3 "$work/copia.db" "SELECT * FROM Articulos")"
end_transaction "COMMIT;"
[ ! -e copias ] || fail "--copia made copias/"

echo "== --copia=DESTINO replaces the copy there"
run --copia="$work/copia.db"
[ "$rc" = 0 ] || fail "--copia=: $rc, [$err]"
[ "$(sqlite3 "$work/copia.db" "SELECT count(*) FROM Articulos")" = 3 ] || fail "the older copy was not replaced"

echo "== --copia to a symbolic link replaces the file it names and keeps the link, as the exports do"
mkdir "$work/disco"
echo vieja >"$work/disco/lunes.db"
ln -s "$work/disco/lunes.db" "$work/lunes.db"
run --copia "$work/lunes.db"
[ "$rc" = 0 ] || fail "--copia to a link: $rc, [$err]"
[ -L "$work/lunes.db" ] && [ "$(readlink "$work/lunes.db")" = "$work/disco/lunes.db" ] || fail "the link was replaced"
[ "$(sqlite3 "$work/disco/lunes.db" "SELECT count(*) FROM Articulos")" = 3 ] || fail "the file the link names is not the copy"
[ "$(ls -A "$work/disco")" = lunes.db ] || fail "files left beside it: $(ls -A "$work/disco")"

echo "== --menu --copia copies ~/Tarvello/stockdb.db to DESTINO from the current folder"
mkdir -p "$work/home/Tarvello"
sqlite3 "$work/home/Tarvello/stockdb.db" "CREATE TABLE Familia (Nombre TEXT); INSERT INTO Familia VALUES ('Bebidas')"
HOME="$work/home" run --menu --copia menu.db
[ "$rc" = 0 ] || fail "--menu --copia: $rc, [$err]"
[ "$(sqlite3 menu.db "SELECT Nombre FROM Familia")" = Bebidas ] || fail "menu.db is not ~/Tarvello/stockdb.db"

echo "== --bd works on another file: --copia copies that one"
sqlite3 "$work/otra.db" "CREATE TABLE Familia (Nombre TEXT); INSERT INTO Familia VALUES ('Frutas')"
run --bd "$work/otra.db" --copia otra-copia.db
[ "$rc.$out.$err" = "0.." ] || fail "--bd --copia: $rc, [$out], [$err]"
[ "$(sqlite3 otra-copia.db "SELECT Nombre FROM Familia")" = Frutas ] || fail "otra-copia.db is not otra.db"

echo "== the database chosen in the settings window is the one --copia copies, unless --bd names another"
mkdir -p "$XDG_CONFIG_HOME/Tarvello"
printf '[General]\nbase_de_datos=%s\n' "$work/otra.db" >"$XDG_CONFIG_HOME/Tarvello/tarvello.conf"
run --copia elegida.db
[ "$rc.$out.$err" = "0.." ] || fail "--copia of the chosen database: $rc, [$out], [$err]"
[ "$(sqlite3 elegida.db "SELECT Nombre FROM Familia")" = Frutas ] || fail "elegida.db is not the chosen otra.db"
run --bd "$work/shop/stockdb.db" --copia orden.db
[ "$rc" = 0 ] || fail "--bd --copia over a choice: $rc, [$err]"
[ "$(sqlite3 orden.db "SELECT count(*) FROM Articulos")" = 3 ] || fail "orden.db is not --bd's stockdb.db"
rm "$XDG_CONFIG_HOME/Tarvello/tarvello.conf"

echo "== --copia fails with a reason and exit status 1, and creates nothing"
mkdir "$work/empty"
cd "$work/empty"
run --copia copia.db
[ "$rc.$out" = "1." ] || fail "no database: $rc, [$out]"
[ "$err" = "tarvello: no se ha podido hacer la copia: no existe $work/empty/stockdb.db" ] || fail "no database: [$err]"
[ -z "$(ls -A)" ] || fail "files left: $(ls -A)"
cd "$work/shop"
run --copia "$work/missing/copia.db"
[ "$rc" = 1 ] && [ "$err" = "tarvello: no se ha podido hacer la copia: no se puede escribir $work/missing/copia.db: no existe" ] ||
  fail "missing folder: $rc, [$err]"

echo "== --copia waits 5 s for another program's lock, then gives up"
hold_transaction "BEGIN EXCLUSIVE; INSERT INTO Articulos VALUES (4, 'Miel', 1.0);"
run --copia "$work/locked.db"
[ "$rc" = 1 ] && [ "$err" = "tarvello: no se ha podido hacer la copia: stockdb.db está bloqueada por otro programa; se ha esperado 5 s" ] ||
  fail "locked: $rc, [$err]"
[ ! -e "$work/locked.db" ] || fail "a copy was written under the lock"
end_transaction "ROLLBACK;"

echo "== a real fault is told in Spanish"
# Bound read-only over itself: root's rights would let the copy through chmod.
mkdir "$work/ro"
mount --bind "$work/ro" "$work/ro"
mount -o remount,bind,ro "$work/ro"
run --copia "$work/ro/copia.db"
umount "$work/ro"
[ "$rc" = 1 ] &&
  [ "$err" = "tarvello: no se ha podido hacer la copia: no se puede escribir $work/ro/copia.db: el disco es de solo lectura" ] ||
  fail "read-only folder: $rc, [$err]"
mkdir "$work/loop"
ln -s Tarvello.bucle "$work/loop/Tarvello"
ln -s Tarvello "$work/loop/Tarvello.bucle"
HOME="$work/loop" run --menu --copia copia.db
[ "$rc" = 1 ] && [ "$err" = "tarvello: no se puede trabajar en $work/loop/Tarvello: hay un bucle de enlaces simbólicos, o demasiados encadenados" ] ||
  fail "a loop of links: $rc, [$err]"

echo "== a wrong command gives a message and exit status 2"
before=$(ls -A)
for args in "--bogus" "-x" "extra" "--copia" "--copia=" "--copiar x.db" "--bd" "--bd=" \
  "--bd postgresql://caja:secreto@tienda/stock" "--copia postgresql://caja:secreto@tienda/stock"; do
  # shellcheck disable=SC2086 # each case is split into its words
  run $args
  [ "$rc" = 2 ] && [ -z "$out" ] && grep -q "^tarvello: " <<<"$err" && grep -qF "tarvello --help" <<<"$err" ||
    fail "$args: $rc, [$out], [$err]"
done
[ "$(ls -A)" = "$before" ] || fail "files left: $(ls -A)"

echo "10 passed, 0 failed"
