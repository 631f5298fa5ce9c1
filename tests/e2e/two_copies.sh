#!/usr/bin/env bash
# Two copies of the real program in one folder on one stockdb.db, under Xvfb
# with their own session bus and accessibility bus, driven through AT-SPI
# (two_copies.py).
#   two_copies.sh PROGRAM IMAGES_DIR
set -euo pipefail
program=$(realpath "$1")
images=$2
here=$(cd "$(dirname "$0")" && pwd)
source "$here/display.sh"
start_xvfb
start_buses

shop="$work/shop"
mkdir -p "$shop"
cp -r "$images" "$shop/imagenes"
# A database another program made, with the article Agua and its stock of
# 10; the program adds the tables it lacks.
sqlite3 "$shop/stockdb.db" "CREATE TABLE Articulos (id INTEGER PRIMARY KEY AUTOINCREMENT, id_familia INTEGER,
                              Nombre TEXT UNIQUE, Stock REAL, Unidades TEXT, PVP REAL, Alta TEXT, Baja TEXT);
                            INSERT INTO Articulos VALUES (null, 'Bebidas', 'Agua', 10.0, 'L', 0.5, '14-12-24', '')"
for copy in a b; do
  (cd "$shop" && QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 exec "$program" >"stdout-$copy" 2>"stderr-$copy") &
  started+=("$!")
done

cd "$shop"
# The interpreter that python3-gi serves, whatever python3 comes first on the PATH.
/usr/bin/python3 "$here/two_copies.py" "${started[@]}"
