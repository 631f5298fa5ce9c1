#!/usr/bin/env bash
# A shop moved to a server: its stockdb.db copied to a private PostgreSQL
# server and back with --copia, then two copies of the real program on that
# server under Xvfb, driven through AT-SPI (server_tills.py), which also stops
# the server in the middle of an entry.
#   server_tills.sh PROGRAM IMAGES_DIR SOURCE_DIR
set -euo pipefail
program=$(realpath "$1")
images=$2
source_dir=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"

# Outside $work, which the server's unprivileged owner cannot enter.
server=$(mktemp -d /tmp/tarvello-pg-XXXXXX)
stop_server() { bash "$source_dir/scripts/test_server.sh" stop "$server"; rm -rf "$server"; }
trap 'stop_server; cleanup' EXIT
uri=$(bash "$source_dir/scripts/test_server.sh" start "$server")

shop="$work/shop"
mkdir -p "$shop"
cp -r "$images" "$shop/imagenes"
cd "$shop"
# A shop's database with the article Agua and its stock of 10, a refused
# typed text, a gap in the ids and a counter above the largest id.
sqlite3 stockdb.db "CREATE TABLE Familia (id INTEGER PRIMARY KEY AUTOINCREMENT, Nombre TEXT NOT NULL UNIQUE);
  CREATE TABLE Articulos (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia INTEGER, Nombre TEXT UNIQUE,
    Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT, FOREIGN KEY (id_familia) REFERENCES Familia (id));
  CREATE TABLE EntSal (id INTEGER PRIMARY KEY AUTOINCREMENT, id_articulo INTEGER,
    Cantidad REAL REFERENCES Articulos(Stock), Entrada REAL, Salida REAL, Precio REAL, Fecha TEXT,
    FOREIGN KEY (id_articulo) REFERENCES Articulos(id));
  INSERT INTO Familia VALUES (null, 'Bebidas');
  INSERT INTO Articulos VALUES (null, 'Bebidas', 'Agua', 10.0, 'L', 0.5, '14-12-24', '');
  INSERT INTO Articulos VALUES (5, '007', 'Pan', 'mucho', 'Ud', 1.25, '14-12-24', NULL);
  INSERT INTO Articulos VALUES (9, 'Bebidas', 'Zumo', 1, 'L', 2, '14-12-24', NULL);
  DELETE FROM Articulos WHERE id = 9;"
rows() {  # every row of the three tables and the counters, with their types
  sqlite3 "$1" "SELECT id, typeof(id_familia), id_familia, Nombre, typeof(Stock), Stock, PVP, Alta, quote(Baja)
                FROM Articulos ORDER BY id; SELECT * FROM Familia ORDER BY id; SELECT * FROM EntSal ORDER BY id;
                SELECT name, seq FROM sqlite_sequence ORDER BY name"
}

echo "== --copia to the server and back gives the same rows, ids and counters"
"$program" --copia "$uri" || fail "--copia to the server"
"$program" --bd "$uri" --copia vuelta.db || fail "--copia back from the server"
[ "$(rows vuelta.db)" = "$(rows stockdb.db)" ] || fail "the rows came back as $(rows vuelta.db)"
out=$("$program" --copia "$uri" 2>&1) && fail "a second --copia to the server was not refused"
[ "$out" = "tarvello: no se ha podido hacer la copia: la base de datos del servidor ya tiene datos; no se ha copiado nada" ] ||
  fail "second --copia: $out"

start_xvfb
start_buses
for copy in a b; do
  (cd "$shop" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program" --bd "$uri" >"stdout-$copy" 2>"stderr-$copy") &
  started+=("$!")
done
# The interpreter that python3-gi serves, whatever python3 comes first on the PATH.
/usr/bin/python3 "$here/server_tills.py" "$uri" "$source_dir/scripts/test_server.sh" "$server" "${started[@]}" || {
  for copy in a b; do echo "--- copy $copy's output:"; cat "stdout-$copy" "stderr-$copy"; done
  exit 1
}
