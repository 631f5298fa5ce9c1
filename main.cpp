// The command line. Without options the program opens its window and works in
// the current directory. --copia, --help and --version answer without a
// display: no QApplication is made for them.
#include "store/backup.h"
#include "store/motivos.h"
#include "store/stock_db.h"
#include "tarvello_config.h"
#include "ui/database_dialog.h"
#include "ui/main_window.h"

#include <pwd.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;

// Turns the command line into one of three outcomes: a text on the standard output, one copy of
// the database, or the window. The loop in main only gathers choices and stops at the first bad
// argument, or at --help or --version. After it the order is fixed: enter the folder, register how
// a password is asked for, settle the database, then copy or open the window. Paths are made
// absolute during the loop, because the folder may change afterwards.
constexpr const char* AYUDA =
    "Uso: tarvello [--menu] [--bd BASE] [--copia DESTINO]\n"
    "Lleva el stock de una tienda pequeña. Sin opciones abre su ventana y trabaja\n"
    "en la carpeta actual: stockdb.db, los archivos CSV y copias/.\n"
    "\n"
    "  --menu            trabaja en ~/Tarvello/ (la crea si falta), como al abrirlo\n"
    "                    desde el menú del escritorio, cuya entrada lo arranca así\n"
    "  --bd BASE         trabaja en BASE en vez de stockdb.db o de la base de datos\n"
    "                    elegida con SELECCIONAR en Ajustes: otro archivo, o una\n"
    "                    base de datos PostgreSQL dada como postgresql://equipo/base\n"
    "                    (sin la contraseña: se toma de ~/.pgpass o se pide)\n"
    "  --copia DESTINO   escribe una copia coherente de la base de datos en DESTINO\n"
    "                    y termina; sirve mientras el programa está abierto y sin\n"
    "                    pantalla, por ejemplo desde una tarea programada. Si\n"
    "                    DESTINO es postgresql://…, copia todo a esa base de datos,\n"
    "                    que debe estar vacía\n"
    "  --help            muestra esta ayuda y termina\n"
    "  --version         muestra la versión y termina\n"
    "\n"
    "Antes de BORRAR, BORRAR BD e IMPORTAR el programa guarda una copia de\n"
    "stockdb.db en copias/stockdb-AAAAMMDD-HHMMSS.db y conserva las diez más\n"
    "recientes que quepan en cinco veces lo que ocupa la base de datos (las dos\n"
    "últimas, siempre). Para recuperar una, cierre el programa y\n"
    "copie la copia encima de stockdb.db.\n"
    "\n"
    "Estado de salida: 0 si todo va bien, 1 si la copia o la carpeta fallan,\n"
    "2 si la orden está mal escrita.\n";

// Returns the exit status, so main can report and leave in one statement. The message goes to the
// error stream, which keeps the standard output for --help and --version.
int orden_incorrecta(const std::string& mensaje) {
    std::cerr << "tarvello: " << mensaje << "\nPruebe «tarvello --help» para más información.\n";
    return 2;
}

// From the menu the working directory is whatever the desktop chose; the
// data goes to a folder the user sees in their home instead.
std::optional<std::string> entrar_en_carpeta_del_usuario() {
    const char* casa = std::getenv("HOME");
    // An empty HOME counts as unset: taken as it is, it would give the relative path Tarvello
    // inside the current directory. The user database is asked instead.
    if (!casa || !*casa) {
        const passwd* usuario = getpwuid(getuid());
        casa = usuario ? usuario->pw_dir : nullptr;
    }
    if (!casa) return "no se sabe cuál es la carpeta personal";
    const fs::path carpeta = fs::path(casa) / "Tarvello";
    std::error_code ec;
    fs::create_directories(carpeta, ec);
    // Entered only if creating it worked, so ec still holds the first failure and the one check
    // below serves both steps. A folder that already exists is no error.
    if (!ec) fs::current_path(carpeta, ec);
    if (ec) return store::no_se_puede("trabajar en " + carpeta.string(), ec.value());
    return std::nullopt;
}

// Relative to the folder the command was given in, whatever --menu says.
std::string absoluto(const store::Destino& d) { return d.es_servidor() ? d.texto : fs::absolute(d.texto).string(); }

// The server's password, asked for on the terminal without showing it.
std::optional<std::string> contrasena_del_terminal(const std::string& uri) {
    // With input from a pipe or a scheduled task nobody can answer, so no password is returned
    // instead of waiting for one. An empty answer at a terminal is different: it returns an empty
    // string.
    if (!::isatty(STDIN_FILENO)) return std::nullopt;
    std::cerr << "Contraseña para " << uri << ": " << std::flush;
    termios antes{};
    ::tcgetattr(STDIN_FILENO, &antes);
    // The untouched settings stay in antes and are put back after the reading; otherwise the
    // user's shell would be left without echo.
    termios sin_eco = antes;
    sin_eco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &sin_eco);
    std::string contrasena;
    std::getline(std::cin, contrasena);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &antes);
    // The Enter key was not echoed either, so the line is ended here.
    std::cerr << '\n';
    return contrasena;
}

}  // namespace

int main(int argc, char** argv) {
    bool menu = false;
    // Empty means the option was not given; if it is repeated, the last value wins.
    std::optional<store::Destino> copia;
    std::optional<store::Destino> bd;
    for (int i = 1; i < argc; ++i) {
        const std::string_view opcion = argv[i];
        if (opcion == "--help") {
            std::cout << AYUDA;
            return 0;
        }
        if (opcion == "--version") {
            std::cout << "Tarvello " << tarvello::VERSION << '\n';
            return 0;
        }
        if (opcion == "--menu") {
            menu = true;
        } else if (opcion == "--copia" || opcion.starts_with("--copia=") || opcion == "--bd" ||
                   opcion.starts_with("--bd=")) {
            // The branch admits only the exact name or the name with =, so this prefix is enough
            // here; --copiar never arrives and is refused as unknown.
            const bool es_copia = opcion.starts_with("--copia");
            std::string_view valor;
            // Only the first = separates: --bd=a=b.db gives a=b.db. Without one, the next argument
            // is the value and ++i keeps the loop from reading it again as an option.
            if (opcion.find('=') != std::string_view::npos)
                valor = opcion.substr(opcion.find('=') + 1);
            else if (i + 1 < argc)
                valor = argv[++i];
            // Catches both --bd= and a --bd that ends the line.
            if (valor.empty())
                return orden_incorrecta(es_copia ? "falta el DESTINO de --copia" : "falta la BASE de --bd");
            store::Resultado<store::Destino> leido = store::Destino::de_texto(valor);
            if (!leido) return orden_incorrecta(leido.fallo().mensaje);
            store::Destino d = *leido;
            d.texto = absoluto(d);
            (es_copia ? copia : bd) = d;
        } else {
            return orden_incorrecta((opcion.starts_with("-") ? "opción desconocida: " : "argumento de más: ") +
                                    std::string(opcion));
        }
    }
    // Done after the loop, so --menu works in any position, and before any database is opened.
    if (menu) {
        if (auto fallo = entrar_en_carpeta_del_usuario()) {
            std::cerr << "tarvello: " << *fallo << '\n';
            return 1;
        }
    }
    store::fijar_pedir_contrasena(contrasena_del_terminal);
    const bool recordada = fijar_base_de_inicio(bd);
    // The target is *copia, but the source is the run's database, so --bd has to be settled first.
    // Both options together copy BASE to DESTINO.
    if (copia) {
        if (store::Resultado<void> copiada = store::copiar_a(*copia); !copiada) {
            std::cerr << "tarvello: no se ha podido hacer la copia: " << copiada.fallo().mensaje << '\n';
            return 1;
        }
        return 0;
    }
    // Qt sees no option of ours.
    int argc_qt = 1;
    return mainapp(argc_qt, argv, recordada);
}
