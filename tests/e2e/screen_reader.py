"""Reads the running program through AT-SPI as a screen reader does: the main
window, a new-article window opened with its toolbar button, and the
settings window's dialog that chooses the database. Every window
is announced as a window; every field by a non-empty name, the text of the
label that points at it, and the search window's three "Nombre" fields by
their section; the value of a drop-down stays readable as its text. The
search window's message box, which keeps long texts in pieces, reads and
edits as one text, and tells a screen reader when its caret, its selection
and its text change."""

import warnings

from gi.repository import GLib

from atspi_support import TITULO, Atspi, abandonar, comprobar, esperar, hijos, pulsar, terminar, texto, todos, ventana

ARTICULO = "Alta nuevo artículo"
BUSQUEDA = "Búsqueda y edicición de artículo"
CAMPOS = {Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.COMBO_BOX, Atspi.Role.LIST, Atspi.Role.TABLE}


def etiqueta(acc):
    """The text of the label that points at the widget, or None."""
    for relacion in acc.get_relation_set():
        if relacion.get_relation_type() == Atspi.RelationType.LABELLED_BY and relacion.get_n_targets() > 0:
            return relacion.get_target(0).get_name()
    return None


def campos(v):
    """Every field of the window with the label that names it; the text field
    of a drop-down goes with the drop-down's label."""
    hallados = []
    for acc in todos(v):
        if acc.get_role() not in CAMPOS:
            continue
        padre = acc.get_parent()
        if padre is not None and padre.get_role() == Atspi.Role.COMBO_BOX:
            hallados.append((acc, etiqueta(padre)))
        else:
            hallados.append((acc, etiqueta(acc)))
    return hallados


def abrir(boton, titulo):
    """Opens a window with its toolbar button in the main window."""
    botones = [a for a in todos(principal) if a.get_role() == Atspi.Role.PUSH_BUTTON and a.get_name() == boton]
    comprobar(len(botones) == 1, "%s buttons: %d" % (boton, len(botones)))
    pulsar(botones[0])
    v = ventana(titulo)
    if v is None:
        abandonar("the window %r did not open" % titulo)
    return v


print("== the main window: unlabeled widgets are described")
principal = ventana(TITULO)
if principal is None:
    abandonar("no window titled %r on the accessibility bus" % TITULO)
vistos = campos(principal)
comprobar(len(vistos) >= 2, "main window fields: %d" % len(vistos))
for acc, rotulo in vistos:
    comprobar(acc.get_name().strip() != "", "main window: a %s without a name" % acc.get_role_name())

print("== the new-article window: every field named by its label")
articulo = abrir("ARTÍCULO", ARTICULO)
vistos = campos(articulo)
nombres = {acc.get_name() for acc, rotulo in vistos if acc.get_role() != Atspi.Role.LIST}
comprobar(nombres == {"Familia", "Nombre", "Cantidad", "Unidades", "Precio"}, "new-article field names: %s" % nombres)
for acc, rotulo in vistos:
    if acc.get_role() == Atspi.Role.LIST:
        continue  # a drop-down's list of choices
    comprobar(rotulo is not None and acc.get_name() == rotulo.strip(),
              "%s %r: its label is %r" % (acc.get_role_name(), acc.get_name(), rotulo))

print("== a drop-down keeps its name when its value changes, and its value is readable")
unidades = [acc for acc, _ in vistos if acc.get_role() == Atspi.Role.COMBO_BOX and acc.get_name() == "Unidades"]
comprobar(len(unidades) == 1, "unit drop-downs: %d" % len(unidades))
texto_unidades = [h for h in hijos(unidades[0]) if h.get_role() in (Atspi.Role.TEXT, Atspi.Role.ENTRY)]
comprobar(len(texto_unidades) == 1, "text fields in the unit drop-down: %d" % len(texto_unidades))
Atspi.EditableText.set_text_contents(texto_unidades[0], "Kg")
comprobar(esperar(lambda: True if texto(texto_unidades[0]) == "Kg" else None, 10) is not None,
          "the unit drop-down's text reads %r" % texto(texto_unidades[0]))
comprobar(unidades[0].get_name() == "Unidades", "the unit drop-down is named %r" % unidades[0].get_name())

# Events reach the listener while the main loop runs; the program tells only
# the kinds some listener registered for.
oidos = []


def oir(evento):
    if evento.source is not None and evento.source.get_name() == "Resultado de la búsqueda":
        oidos.append((evento.type, evento.detail1, evento.detail2))


oyente = Atspi.EventListener.new(oir)
for tipo in ("object:text-caret-moved", "object:text-selection-changed", "object:text-changed"):
    oyente.register(tipo)


def oido(buscar, segundos=10):
    """Waits, letting events in, for an event heard for which `buscar` is true."""
    def mirar():
        while GLib.MainContext.default().iteration(False):
            pass
        return next((e for e in oidos if buscar(e)), None)
    return esperar(mirar, segundos)


print("== every window is announced as a window, not as a filler")
for v in (principal, articulo):
    comprobar(v.get_role() == Atspi.Role.FRAME, "%r is a %s" % (v.get_name(), v.get_role_name()))

print("== the search message box reads and edits as one text, across its pieces")
busqueda = abrir("BUSCAR", BUSQUEDA)
comprobar(busqueda.get_role() == Atspi.Role.FRAME, "the search window is a %s" % busqueda.get_role_name())
nombres = sorted(a.get_name() for a in todos(busqueda) if a.get_role() in CAMPOS and a.get_name().startswith("Nombre"))
comprobar(nombres == ["Nombre (búsqueda)", "Nombre (edición)", "Nombre (stock)"],
          "the search window's Nombre fields: %s" % nombres)
cajas = [a for a in todos(busqueda) if a.get_name() == "Resultado de la búsqueda"]
comprobar(len(cajas) == 1, "search message boxes: %d" % len(cajas))
caja = cajas[0]
comprobar(caja.get_role() in (Atspi.Role.TEXT, Atspi.Role.ENTRY), "the message box is a %s" % caja.get_role_name())
comprobar(texto(caja) == "Búsqueda de artículos", "the message box reads %r" % texto(caja))
largo = "".join("{%d {Jamón ibérico} 3.5 Ud} " % i for i in range(1500))
Atspi.EditableText.set_text_contents(caja, largo)
comprobar(esperar(lambda: True if Atspi.Text.get_character_count(caja) == len(largo) else None, 10) is not None,
          "the message box holds %d characters, not %d" % (Atspi.Text.get_character_count(caja), len(largo)))
comprobar(texto(caja) == largo, "the message box reads back what was written")
comprobar(Atspi.Text.get_text(caja, 4090, 4110) == largo[4090:4110], "a part across a piece's end")
# The toolkit answers the boundary form of the question, not the granularity one.
with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    linea = Atspi.Text.get_text_at_offset(caja, 20000, Atspi.TextBoundaryType.LINE_START)
comprobar(linea.start_offset <= 20000 < linea.end_offset and linea.content == largo[linea.start_offset:linea.end_offset],
          "the line at 20000: %r at %d..%d" % (linea.content, linea.start_offset, linea.end_offset))

print("== the message box tells its caret, its selection and BUSCAR's new text")
del oidos[:]
Atspi.Text.set_caret_offset(caja, 4321)
comprobar(oido(lambda e: e[0] == "object:text-caret-moved" and e[1] == 4321) is not None,
          "no caret move to 4321 heard: %s" % oidos[-5:])
Atspi.Text.set_selection(caja, 0, 10, 20)
comprobar(oido(lambda e: e[0] == "object:text-selection-changed") is not None,
          "no selection change heard: %s" % oidos[-5:])
botones = [a for a in todos(busqueda) if a.get_role() == Atspi.Role.PUSH_BUTTON and a.get_name() == "BUSCAR"]
comprobar(len(botones) == 1, "BUSCAR buttons in the search window: %d" % len(botones))
del oidos[:]
pulsar(botones[0])
comprobar(oido(lambda e: e[0] == "object:text-changed:delete" and e[1] == 0) is not None,
          "BUSCAR's removal of the old text not heard: %s" % oidos[-5:])
comprobar(esperar(lambda: True if texto(caja) != largo else None, 10) is not None, "BUSCAR left the text as it was")

print("== SELECCIONAR's dialog: a dialog, every field named by its label")
ajustes = abrir("AJUSTES", "Ajustes")
botones = [a for a in todos(ajustes) if a.get_role() == Atspi.Role.PUSH_BUTTON and a.get_name() == "SELECCIONAR"]
comprobar(len(botones) == 1, "SELECCIONAR buttons: %d" % len(botones))
pulsar(botones[0])
eleccion = ventana("Seleccionar base de datos")
if eleccion is None:
    abandonar("SELECCIONAR opened no dialog")
comprobar(eleccion.get_role() == Atspi.Role.DIALOG, "SELECCIONAR's dialog is a %s" % eleccion.get_role_name())
# The box that tells why a database cannot be used has no label: it is described.
vistos = [(acc, rotulo) for acc, rotulo in campos(eleccion) if acc.get_name() != "Comprobación de la base de datos"]
comprobar(len(vistos) == len(campos(eleccion)) - 1, "no described box for the check's reason")
nombres = {acc.get_name() for acc, rotulo in vistos}
comprobar(nombres == {"Archivo", "Equipo", "Puerto", "Base de datos", "Usuario"}, "its field names: %s" % nombres)
for acc, rotulo in vistos:
    comprobar(rotulo is not None and acc.get_name() == rotulo.strip(),
              "%s %r: its label is %r" % (acc.get_role_name(), acc.get_name(), rotulo))
opciones = sorted(a.get_name() for a in todos(eleccion) if a.get_role() in (Atspi.Role.RADIO_BUTTON, Atspi.Role.CHECK_BOX))
comprobar(opciones == ["Archivo de base de datos", "Exigir conexión cifrada", "Servidor PostgreSQL"],
          "its choices: %s" % opciones)

terminar()
