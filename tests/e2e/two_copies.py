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

from atspi_support import TITULO, Atspi, abandonar, comprobar, esperar, pulsar, terminar, texto, todos, ventana

BUSQUEDA = "Búsqueda y edicición de artículo"
ESPERANDO = "Esperando a la base de datos: la está usando otro programa…"
ACTUALIZADO = "El artículo ha sido actualizado con éxito"
ENTRADAS = 10


def consulta(sql):
    bd = sqlite3.connect("stockdb.db", timeout=5)
    try:
        return bd.execute(sql).fetchall()
    finally:
        bd.close()


def uno(v, rol, nombre):
    """The only widget of the window with this role and name."""
    hallados = [a for a in todos(v) if a.get_role() == rol and a.get_name() == nombre]
    if len(hallados) != 1:
        abandonar("%d widgets %s %r in %r" % (len(hallados), Atspi.role_get_name(rol), nombre, v.get_name()))
    return hallados[0]


def llega_a(leer, esperado, segundos=15):
    """Whether what `leer` reads becomes `esperado` in time; the failure says what it read last."""
    visto = []

    def buscar():
        visto[:] = [leer()]
        return True if visto[0] == esperado else None

    if esperar(buscar, segundos):
        return True
    print("  read %r, not %r" % (visto[0] if visto else None, esperado), file=sys.stderr)
    return False


class Copia:
    def __init__(self, letra, pid):
        self.letra = letra
        self.principal = ventana(TITULO, pid)
        if self.principal is None:
            abandonar("copy %s: no main window on the accessibility bus" % letra)
        self.info = uno(self.principal, Atspi.Role.TEXT, "Información")
        self.tabla = uno(self.principal, Atspi.Role.TABLE, "Tabla de artículos")
        self.casilla = uno(self.principal, Atspi.Role.CHECK_BOX, "Más antiguos primero")
        pulsar(uno(self.principal, Atspi.Role.PUSH_BUTTON, "BUSCAR"))
        v = ventana(BUSQUEDA, pid)
        if v is None:
            abandonar("copy %s: the search window did not open" % letra)
        # Of the three fields labelled "Nombre", the search field is named by its section.
        self.buscar = uno(v, Atspi.Role.TEXT, "Nombre (búsqueda)")
        self.boton_buscar = uno(v, Atspi.Role.PUSH_BUTTON, "BUSCAR")
        self.entrada = uno(v, Atspi.Role.TEXT, "Entrada")
        self.confirmar = uno(v, Atspi.Role.PUSH_BUTTON, "CONFIRMAR")
        self.cantidad = uno(v, Atspi.Role.TEXT, "Cantidad actual")

    def buscar_agua(self):
        Atspi.EditableText.set_text_contents(self.buscar, "Agua")
        pulsar(self.boton_buscar)

    def registrar_entrada(self):
        Atspi.EditableText.set_text_contents(self.entrada, "1")
        pulsar(self.confirmar)

    def marcada(self):
        return self.casilla.get_state_set().contains(Atspi.StateType.CHECKED)

    def refrescar(self):
        """Ticks and unticks "Más antiguos primero": each reads the table again."""
        for marcar in (True, False):
            pulsar(self.casilla)
            comprobar(llega_a(self.marcada, marcar, 10), "copy %s: the box did not become %s" % (self.letra, marcar))

    def cantidad_en_tabla(self, nombre):
        """The CANTIDAD cell of the article's row, read through the table interface."""
        columnas = [Atspi.Table.get_column_description(self.tabla, c)
                    for c in range(Atspi.Table.get_n_columns(self.tabla))]
        if "NOMBRE" not in columnas or "CANTIDAD" not in columnas:
            return "columns %s" % columnas
        for fila in range(Atspi.Table.get_n_rows(self.tabla)):
            celda = Atspi.Table.get_accessible_at(self.tabla, fila, columnas.index("NOMBRE"))
            if celda is not None and celda.get_name() == nombre:
                return Atspi.Table.get_accessible_at(self.tabla, fila, columnas.index("CANTIDAD")).get_name()
        return None


def stock():
    return consulta("SELECT Stock FROM Articulos WHERE Nombre = 'Agua'")[0][0]


copias = [Copia("A", int(sys.argv[1])), Copia("B", int(sys.argv[2]))]

print("== %d entries of 1, alternately in copy A and copy B, each from the stock the other left" % ENTRADAS)
for n in range(ENTRADAS):
    copia = copias[n % 2]
    antes = 10 + n
    copia.buscar_agua()
    comprobar(llega_a(lambda: texto(copia.cantidad), "%d.0" % antes),
              "entry %d: BUSCAR in copy %s does not show the stock %d" % (n + 1, copia.letra, antes))
    copia.registrar_entrada()
    comprobar(llega_a(lambda: texto(copia.cantidad), "%d.0" % (antes + 1)),
              "entry %d: copy %s does not show the new stock %d" % (n + 1, copia.letra, antes + 1))
    comprobar(llega_a(stock, antes + 1.0), "entry %d in copy %s: stored stock %r" % (n + 1, copia.letra, stock()))

print("== the database holds the stock 20.0 and ten movements, each from the stock before it")
comprobar(consulta("SELECT quote(Stock) FROM Articulos") == [("20.0",)],
          "stored stock: %s" % consulta("SELECT quote(Stock) FROM Articulos"))
antes = [fila[0] for fila in consulta("SELECT Cantidad FROM EntSal ORDER BY id")]
comprobar(antes == [float(s) for s in range(10, 20)], "stocks before the movements: %s" % antes)
comprobar(consulta("SELECT DISTINCT id_articulo, Entrada, Salida FROM EntSal") == [(1, 1.0, 0.0)],
          "movements: %s" % consulta("SELECT DISTINCT id_articulo, Entrada, Salida FROM EntSal"))

print("== after a refresh, each copy's table shows 20.0 in the CANTIDAD cell of Agua")
for copia in copias:
    copia.refrescar()
    comprobar(llega_a(lambda: copia.cantidad_en_tabla("Agua"), "20.0"), "copy %s's table" % copia.letra)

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
    comprobar(llega_a(lambda: texto(a.info), ESPERANDO, 5), "copy A does not say it waits")
    comprobar(llega_a(lambda: texto(a.info), ACTUALIZADO, 15), "copy A did not record the entry after the lock")
    comprobar(otro.wait(timeout=15) == 0, "the sqlite3 shell failed")
finally:
    if otro.poll() is None:
        otro.kill()
comprobar(llega_a(lambda: texto(a.cantidad), "21.0"), "copy A does not show the new stock 21")
comprobar(consulta("SELECT quote(Stock) FROM Articulos") == [("21.0",)],
          "stored stock: %s" % consulta("SELECT quote(Stock) FROM Articulos"))
comprobar(consulta("SELECT Cantidad FROM EntSal ORDER BY id DESC LIMIT 1") == [(20.0,)],
          "the last movement's stock before: %s" % consulta("SELECT Cantidad FROM EntSal ORDER BY id DESC LIMIT 1"))
comprobar(consulta("SELECT count(*) FROM Familia WHERE Nombre = 'de otro programa'") == [(0,)],
          "the other program's change was not rolled back")

terminar()
