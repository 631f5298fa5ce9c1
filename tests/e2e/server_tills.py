"""Drives two copies of the running program on one PostgreSQL database through
AT-SPI, as a screen reader would: stock entries of 1 on Agua, alternately in
each copy, each from the stock the other left; after a refresh both tables
show the stock stored. Then the server stops while an entry waits for
another program's lock: the copy says it cannot reach the server, nothing is
half-written, and once the server is back the next entry is recorded.
    server_tills.py URI TEST_SERVER_SH SERVER_DIR PID_A PID_B"""

import subprocess
import sys
import time

from atspi_support import abandonar, comprobar, esperar, terminar, texto
from tills import Copia, entradas_alternas, igual, llega_a, tablas_muestran

SIN_SERVIDOR = "No se puede conectar con el servidor de la base de datos: "
ENTRADAS = 10

uri, servidor_sh, carpeta = sys.argv[1:4]


def consulta(sql):
    """The rows of a query on the server, as psql prints them unaligned."""
    salida = subprocess.run(["psql", uri, "-At", "-c", sql], capture_output=True, text=True, timeout=10)
    if salida.returncode != 0:
        return "psql failed: " + salida.stderr
    return salida.stdout.strip()


def stock():
    return consulta("SELECT stock FROM articulos WHERE nombre = 'Agua'")


copias = [Copia("A", int(sys.argv[4])), Copia("B", int(sys.argv[5]))]
for copia in copias:
    comprobar(llega_a(lambda: texto(copia.info), lambda t: ("Base de datos en uso: " + uri) in t),
              "copy %s does not say which database it uses" % copia.letra)

entradas_alternas(copias, ENTRADAS, stock, lambda s: "%d.0" % s)

print("== the server holds the stock 20.0 and ten movements, each from the stock before it")
comprobar(consulta("SELECT string_agg(cantidad, ' ' ORDER BY id) FROM entsal") ==
          " ".join("%d.0" % s for s in range(10, 20)), "stocks before: %s" % consulta("SELECT cantidad FROM entsal"))
comprobar(consulta("SELECT DISTINCT id_articulo || ' ' || entrada || ' ' || salida FROM entsal") == "1 1.0 0.0",
          "movements: %s" % consulta("SELECT * FROM entsal"))

tablas_muestran(copias, "20.0")

print("== the server stops while an entry waits for another program's lock: the copy says so at once")
otro = subprocess.Popen(["psql", uri, "-q", "-c", "BEGIN", "-c", "LOCK TABLE articulos IN EXCLUSIVE MODE",
                         "-c", "SELECT pg_sleep(60)"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
try:
    if esperar(lambda: True if consulta("SELECT count(*) FROM pg_locks WHERE mode = 'ExclusiveLock' AND "
                                        "relation = 'articulos'::regclass") == "1" else None, 10) is None:
        abandonar("psql did not take the lock")
    a = copias[0]
    a.registrar_entrada()
    time.sleep(1)
    parado = time.monotonic()
    subprocess.run(["bash", servidor_sh, "stop", carpeta], check=True, timeout=30)
    comprobar(llega_a(lambda: texto(a.info), lambda t: SIN_SERVIDOR in t, 8),
              "copy A does not say it cannot reach the server")
    comprobar(time.monotonic() - parado < 8, "copy A took %.1f s to tell" % (time.monotonic() - parado))
finally:
    otro.kill()
    otro.wait()
subprocess.run(["bash", servidor_sh, "restart", carpeta], check=True, timeout=60)

print("== nothing was half-written, and the next entry connects again and is recorded")
comprobar(consulta("SELECT count(*) FROM entsal") == "10", "movements after the stop: %s" % consulta("SELECT count(*) FROM entsal"))
comprobar(stock() == "20.0", "stock after the stop: %s" % stock())
b = copias[1]
# Another article first, so that the box shows Agua's stock only once BUSCAR
# has read it: an action is not to begin while the window waits for the last.
b.buscar("Pan")
comprobar(llega_a(lambda: texto(b.cantidad), igual("mucho")), "copy B does not show Pan's stock")
b.buscar_agua()
comprobar(llega_a(lambda: texto(b.cantidad), igual("20.0")), "copy B does not show the stock 20")
b.registrar_entrada()
comprobar(llega_a(lambda: texto(b.cantidad), igual("21.0")),
          "copy B does not show the new stock 21; it says: %r" % texto(b.info))
comprobar(llega_a(stock, igual("21.0")), "stored stock: %s" % stock())
comprobar(consulta("SELECT cantidad FROM entsal ORDER BY id DESC LIMIT 1") == "20.0",
          "the last movement's stock before: %s" % consulta("SELECT cantidad FROM entsal ORDER BY id DESC LIMIT 1"))

terminar()
