"""Reads the running program through AT-SPI as a screen reader does: the main
window and a new-article window opened with its toolbar button. Every field
must be announced by a non-empty name, the text of the label that points at
it; the value of a drop-down stays readable as its text."""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TITULO = "Tarvello 1.6.02 "
ARTICULO = "Alta nuevo artículo"
CAMPOS = {Atspi.Role.TEXT, Atspi.Role.ENTRY, Atspi.Role.COMBO_BOX, Atspi.Role.LIST, Atspi.Role.TABLE}

fallos = []
aciertos = 0


def comprobar(cierto, mensaje):
    global aciertos
    if cierto:
        aciertos += 1
    else:
        fallos.append(mensaje)
        print("FAIL:", mensaje, file=sys.stderr)


def esperar(buscar, segundos=30):
    fin = time.monotonic() + segundos
    while time.monotonic() < fin:
        hallado = buscar()
        if hallado is not None:
            return hallado
        time.sleep(0.2)
    return None


def hijos(acc):
    for i in range(acc.get_child_count()):
        hijo = acc.get_child_at_index(i)
        if hijo is not None:
            yield hijo


def todos(acc):
    for hijo in hijos(acc):
        yield hijo
        yield from todos(hijo)


def ventana(titulo):
    def buscar():
        escritorio = Atspi.get_desktop(0)
        for app in hijos(escritorio):
            for v in hijos(app):
                if v.get_name() == titulo:
                    return v
        return None

    return esperar(buscar)


def etiqueta(acc):
    """The text of the label that points at the widget, or None."""
    for relacion in acc.get_relation_set():
        if relacion.get_relation_type() == Atspi.RelationType.LABELLED_BY and relacion.get_n_targets() > 0:
            return relacion.get_target(0).get_name()
    return None


def texto(acc):
    return Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))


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


def pulsar(boton):
    # A button's first action is its press.
    Atspi.Action.do_action(boton, 0)


print("== the main window: unlabeled widgets are described")
principal = ventana(TITULO)
if principal is None:
    print("FAIL: no window titled %r on the accessibility bus" % TITULO, file=sys.stderr)
    sys.exit(1)
vistos = campos(principal)
comprobar(len(vistos) >= 2, "main window fields: %d" % len(vistos))
for acc, rotulo in vistos:
    comprobar(acc.get_name().strip() != "", "main window: a %s without a name" % acc.get_role_name())

print("== the new-article window: every field named by its label")
botones = [a for a in todos(principal) if a.get_role() == Atspi.Role.PUSH_BUTTON and a.get_name() == "ARTÍCULO"]
comprobar(len(botones) == 1, "ARTÍCULO buttons: %d" % len(botones))
pulsar(botones[0])
articulo = ventana(ARTICULO)
if articulo is None:
    print("FAIL: the new-article window did not open", file=sys.stderr)
    sys.exit(1)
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

print("%d passed, %d failed" % (aciertos, len(fallos)))
sys.exit(1 if fallos else 0)
