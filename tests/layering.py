"""Fails when the layers' rule is broken: the store includes no Qt, no file
of ui/ includes sqlite3.h or opens a connection or catches the store's
exceptions itself (the windows see Resultado only), the includes between
the files of ui/ form no cycle (a child window includes principal.h, never
main_window.h), and only store/plataforma.cpp includes the system's own
headers or calls what only POSIX declares in the standard ones.
    layering.py SOURCE_DIR"""

import pathlib
import re
import sys

raiz = pathlib.Path(sys.argv[1])
faltas = []
for f in sorted((raiz / "store").glob("*.[ch]*")):
    if re.search(r"#include <Q", f.read_text()):
        faltas.append("%s includes Qt" % f.relative_to(raiz))

grafo = {}
for f in sorted((raiz / "ui").glob("*.[ch]*")):
    texto = f.read_text()
    if "sqlite3.h" in texto:
        faltas.append("%s includes sqlite3.h" % f.relative_to(raiz))
    for nombre in sorted(set(re.findall(r"\bstore::(Database|Error)\b", texto))):
        faltas.append("%s uses store::%s" % (f.relative_to(raiz), nombre))
    grafo.setdefault(f.stem, set()).update(m for m in re.findall(r'#include "ui/(\w+)\.h"', texto) if m != f.stem)

sistema = re.compile(
    r"#include <(unistd|fcntl|dirent|poll|pwd|grp|termios|signal|spawn|dlfcn|pthread|sched|netdb|syslog|"
    r"(sys|arpa|netinet|linux)/\w+)\.h>|\b(localtime_r|gmtime_r|mkstemp|mkdtemp|setenv|realpath)\s*\("
)
programa = [raiz / "main.cpp"] + sorted((raiz / "store").glob("*.[ch]*")) + sorted((raiz / "ui").glob("*.[ch]*"))
for f in programa:
    if f != raiz / "store" / "plataforma.cpp" and sistema.search(f.read_text()):
        faltas.append("%s calls the system outside store/plataforma" % f.relative_to(raiz))


def ciclo(nodo, camino, vistos):
    for siguiente in sorted(grafo.get(nodo, ())):
        if siguiente in camino:
            return camino[camino.index(siguiente):] + [siguiente]
        if siguiente not in vistos:
            vistos.add(siguiente)
            hallado = ciclo(siguiente, camino + [siguiente], vistos)
            if hallado:
                return hallado
    return None


vistos = set()
for nodo in sorted(grafo):
    if nodo not in vistos:
        vistos.add(nodo)
        hallado = ciclo(nodo, [nodo], vistos)
        if hallado:
            faltas.append("ui/ includes in a cycle: " + " -> ".join(hallado))
            break

for falta in faltas:
    print(falta, file=sys.stderr)
if faltas:
    sys.exit(1)
print("the store has no Qt, ui/ has no sqlite3.h, no connection of its own and no include cycle, "
      "and only store/plataforma calls the system")
