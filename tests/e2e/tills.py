"""A running copy of the program, as the end-to-end tests of several copies on
one database drive it through AT-SPI: its main window, its search window,
a stock entry of 1 and its table read as a screen reader reads it."""

import sys

from atspi_support import TITULO, Atspi, abandonar, comprobar, esperar, pulsar, texto, todos, ventana

BUSQUEDA = "Búsqueda y edicición de artículo"


def uno(v, rol, nombre):
    """The only widget of the window with this role and name."""
    hallados = [a for a in todos(v) if a.get_role() == rol and a.get_name() == nombre]
    if len(hallados) != 1:
        abandonar("%d widgets %s %r in %r" % (len(hallados), Atspi.role_get_name(rol), nombre, v.get_name()))
    return hallados[0]


def llega_a(leer, esperado, segundos=15):
    """Whether what `leer` reads satisfies `esperado` in time; the failure says what it read last."""
    visto = []

    def buscar():
        visto[:] = [leer()]
        return True if esperado(visto[0]) else None

    if esperar(buscar, segundos):
        return True
    print("  read %r" % (visto[0] if visto else None), file=sys.stderr)
    return False


def igual(valor):
    return lambda visto: visto == valor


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
        self.campo_buscar = uno(v, Atspi.Role.TEXT, "Nombre (búsqueda)")
        self.boton_buscar = uno(v, Atspi.Role.PUSH_BUTTON, "BUSCAR")
        self.entrada = uno(v, Atspi.Role.TEXT, "Entrada")
        self.confirmar = uno(v, Atspi.Role.PUSH_BUTTON, "CONFIRMAR")
        self.cantidad = uno(v, Atspi.Role.TEXT, "Cantidad actual")

    def buscar(self, nombre):
        Atspi.EditableText.set_text_contents(self.campo_buscar, nombre)
        pulsar(self.boton_buscar)

    def buscar_agua(self):
        self.buscar("Agua")

    def registrar_entrada(self):
        Atspi.EditableText.set_text_contents(self.entrada, "1")
        pulsar(self.confirmar)

    def marcada(self):
        return self.casilla.get_state_set().contains(Atspi.StateType.CHECKED)

    def refrescar(self):
        """Ticks and unticks "Más antiguos primero": each reads the table again."""
        for marcar in (True, False):
            pulsar(self.casilla)
            comprobar(llega_a(self.marcada, igual(marcar), 10), "copy %s: the box did not become %s" % (self.letra, marcar))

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


def entradas_alternas(copias, entradas, stock, guardado):
    """Stock entries of 1 on Agua, from a stock of 10, alternately in each copy:
    each copy's BUSCAR shows the stock the other left, and its entry shows and
    stores one more. `stock()` reads the stored stock, `guardado(s)` is what it
    reads for a stock of s."""
    print("== %d entries of 1, alternately in copy A and copy B, each from the stock the other left" % entradas)
    for n in range(entradas):
        copia = copias[n % 2]
        antes = 10 + n
        copia.buscar_agua()
        comprobar(llega_a(lambda: texto(copia.cantidad), igual("%d.0" % antes)),
                  "entry %d: BUSCAR in copy %s does not show the stock %d" % (n + 1, copia.letra, antes))
        copia.registrar_entrada()
        comprobar(llega_a(lambda: texto(copia.cantidad), igual("%d.0" % (antes + 1))),
                  "entry %d: copy %s does not show the new stock %d" % (n + 1, copia.letra, antes + 1))
        comprobar(llega_a(stock, igual(guardado(antes + 1))),
                  "entry %d in copy %s: stored stock %r" % (n + 1, copia.letra, stock()))


def tablas_muestran(copias, cantidad):
    """After a refresh, each copy's table shows `cantidad` in the CANTIDAD cell of Agua."""
    print("== after a refresh, each copy's table shows %s in the CANTIDAD cell of Agua" % cantidad)
    for copia in copias:
        copia.refrescar()
        comprobar(llega_a(lambda: copia.cantidad_en_tabla("Agua"), igual(cantidad)), "copy %s's table" % copia.letra)
