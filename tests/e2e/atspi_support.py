"""What the end-to-end tests share to read the running program through
AT-SPI, as a screen reader does, and to count their checks."""

import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

TITULO = "Tarvello 1.6.02 "

fallos = []
aciertos = 0


def comprobar(cierto, mensaje):
    global aciertos
    if cierto:
        aciertos += 1
    else:
        fallos.append(mensaje)
        print("FAIL:", mensaje, file=sys.stderr)
    return cierto


def abandonar(mensaje):
    """A failure after which nothing more can be checked."""
    print("FAIL:", mensaje, file=sys.stderr)
    sys.exit(1)


def terminar():
    print("%d passed, %d failed" % (aciertos, len(fallos)))
    sys.exit(1 if fallos else 0)


def esperar(buscar, segundos=30):
    """What `buscar` returns once it is not None; None after the time given."""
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


def ventana(titulo, pid=None):
    """The window with this title, of the program with this process id when given."""

    def buscar():
        escritorio = Atspi.get_desktop(0)
        for app in hijos(escritorio):
            if pid is not None and app.get_process_id() != pid:
                continue
            for v in hijos(app):
                if v.get_name() == titulo:
                    return v
        return None

    return esperar(buscar)


def texto(acc):
    return Atspi.Text.get_text(acc, 0, Atspi.Text.get_character_count(acc))


def pulsar(boton):
    # A button's first action is its press.
    Atspi.Action.do_action(boton, 0)
