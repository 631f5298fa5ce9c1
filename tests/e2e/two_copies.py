"""Drives two copies of the running program on one stockdb.db through AT-SPI,
as a screen reader would: stock entries of 1 on Agua, alternately in each
copy. Every entry counts and starts from the stock the other copy left; after
a refresh both tables show the stock stored. Then a copy meets another
program's lock: it says it waits, waits, and records the entry.
    two_copies.py PID_A PID_B  (run in the folder of stockdb.db)"""

import sqlite3
import subprocess
import sys
import time

from atspi_support import abandonar, comprobar, esperar, terminar, texto
from tills import Copia, entradas_alternas, igual, llega_a, tablas_muestran

ESPERANDO = "Esperando a la base de datos: la está usando otro programa…"
ACTUALIZADO = "El artículo ha sido actualizado con éxito"
ENTRADAS = 10


def consulta(sql):
    bd = sqlite3.connect("stockdb.db", timeout=5)
    try:
        return bd.execute(sql).fetchall()
    finally:
        bd.close()


def stock():
    return consulta("SELECT Stock FROM Articulos WHERE Nombre = 'Agua'")[0][0]


copias = [Copia("A", int(sys.argv[1])), Copia("B", int(sys.argv[2]))]

entradas_alternas(copias, ENTRADAS, stock, float)

print("== the database holds the stock 20.0 and ten movements, each from the stock before it")
comprobar(consulta("SELECT quote(Stock) FROM Articulos") == [("20.0",)],
          "stored stock: %s" % consulta("SELECT quote(Stock) FROM Articulos"))
antes = [fila[0] for fila in consulta("SELECT Cantidad FROM EntSal ORDER BY id")]
comprobar(antes == [float(s) for s in range(10, 20)], "stocks before the movements: %s" % antes)
comprobar(consulta("SELECT DISTINCT id_articulo, Entrada, Salida FROM EntSal") == [(1, 1.0, 0.0)],
          "movements: %s" % consulta("SELECT DISTINCT id_articulo, Entrada, Salida FROM EntSal"))

tablas_muestran(copias, "20.0")

print("== a copy meets another program's lock: it says it waits, waits, then records the entry")
# The sqlite3 shell in a write transaction that it ends by itself two seconds later.
otro = subprocess.Popen(["sqlite3", "stockdb.db"], stdin=subprocess.PIPE, text=True)
try:
    otro.stdin.write("BEGIN IMMEDIATE;\nINSERT INTO Familia (Nombre) VALUES ('de otro programa');\n"
                     ".shell sleep 2\nROLLBACK;\n")
    otro.stdin.close()

    def bloqueada():
        bd = sqlite3.connect("stockdb.db", timeout=0, isolation_level=None)
        try:
            bd.execute("BEGIN IMMEDIATE")
            bd.execute("ROLLBACK")
            return None
        except sqlite3.OperationalError:
            return True
        finally:
            bd.close()

    if esperar(bloqueada, 10) is None:
        abandonar("the sqlite3 shell did not take the lock")
    a = copias[0]
    a.registrar_entrada()
    comprobar(llega_a(lambda: texto(a.info), igual(ESPERANDO), 5), "copy A does not say it waits")
    comprobar(llega_a(lambda: texto(a.info), igual(ACTUALIZADO), 15), "copy A did not record the entry after the lock")
    comprobar(otro.wait(timeout=15) == 0, "the sqlite3 shell failed")
finally:
    if otro.poll() is None:
        otro.kill()
comprobar(llega_a(lambda: texto(a.cantidad), igual("21.0")), "copy A does not show the new stock 21")
comprobar(consulta("SELECT quote(Stock) FROM Articulos") == [("21.0",)],
          "stored stock: %s" % consulta("SELECT quote(Stock) FROM Articulos"))
comprobar(consulta("SELECT Cantidad FROM EntSal ORDER BY id DESC LIMIT 1") == [(20.0,)],
          "the last movement's stock before: %s" % consulta("SELECT Cantidad FROM EntSal ORDER BY id DESC LIMIT 1"))
comprobar(consulta("SELECT count(*) FROM Familia WHERE Nombre = 'de otro programa'") == [(0,)],
          "the other program's change was not rolled back")

terminar()
