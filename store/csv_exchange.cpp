#include "store/csv_exchange.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <memory>
#include <unordered_set>
#include <utility>

#include "store/catalogo.h"
#include "store/motivos.h"
#include "store/safe_save.h"
#include "store/text_encoding.h"

namespace fs = std::filesystem;

namespace store {

namespace {

// Why a step failed, in words for the user; none when it did not.
using Motivo = std::optional<std::string>;

Motivo motivo_de(const Resultado<void>& resultado) {
    if (resultado) return std::nullopt;
    return resultado.fallo().mensaje;
}

constexpr std::string_view BOM = "\xEF\xBB\xBF";
// An import record: id, family, name, stock, unit, price, registration date
// and, optionally, withdrawal date.
constexpr std::size_t CAMPOS_MINIMOS = 7;
constexpr std::size_t CAMPOS_MAXIMOS = 8;
constexpr std::size_t CADA_REGISTROS = 1000;
// The names of the families an import remembers having handled, at most.
constexpr std::size_t TAM_FAMILIAS_VISTAS = std::size_t{64} << 10;
// Output is gathered in memory and written in pieces of this size.
constexpr std::size_t TAM_ESCRITURA = std::size_t{1} << 20;

constexpr const char* SQL_ARTICULO =
    "INSERT INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta, Baja) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* SQL_BUSCA_FAMILIA = "SELECT 1 FROM Familia WHERE Nombre = ?";
constexpr const char* SQL_FAMILIA = "INSERT INTO Familia (Nombre) VALUES (?)";
constexpr const char* SQL_HAY_INDICE_NOMBRES =
    "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'Articulos_Nombre_nocase'";
constexpr const char* SQL_QUITAR_INDICE_NOMBRES = "DROP INDEX Articulos_Nombre_nocase";

std::string en_linea(std::size_t linea, const std::string& mensaje) {
    return "línea " + std::to_string(linea) + ": " + mensaje;
}

// ---- Writing fields --------------------------------------------------------

void anadir_texto(std::string& salida, std::string_view texto) {
    // One pass over the text: find_first_of would search the four characters at every one.
    if (std::none_of(texto.begin(), texto.end(),
                     [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; })) {
        salida += texto;
        return;
    }
    salida += '"';
    for (char c : texto) {
        if (c == '"') salida += '"';
        salida += c;
    }
    salida += '"';
}

void anadir_entero(std::string& salida, std::int64_t n) {
    char cifras[24];
    auto fin = std::to_chars(cifras, cifras + sizeof cifras, n).ptr;
    salida.append(cifras, fin);
}

void anadir_valor(std::string& salida, const Value& v) {
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        anadir_entero(salida, *n);
    } else if (const auto* x = std::get_if<double>(&v)) {
        salida += texto_real(*x);
    } else if (const auto* s = std::get_if<std::string>(&v)) {
        anadir_texto(salida, *s);
    }
}

// The current row of a statement, read in place without building a Row.
void anadir_registro(std::string& salida, const Statement& fila) {
    const int columnas = fila.columns();
    for (int col = 0; col < columnas; ++col) {
        if (col > 0) salida += ',';
        fila.visitar(col, [&](auto x) {
            using T = decltype(x);
            if constexpr (std::is_same_v<T, std::int64_t>)
                anadir_entero(salida, x);
            else if constexpr (std::is_same_v<T, double>)
                salida += texto_real(x);
            else if constexpr (std::is_same_v<T, std::string_view>)
                anadir_texto(salida, x);
        });
    }
    salida += "\r\n";
}

// Gathers an export's records and writes them out in large pieces.
class SalidaCsv {
public:
    SalidaCsv(GuardadoSeguro& archivo, const Progreso& progreso) : archivo_(archivo), progreso_(progreso) {
        texto_.reserve(TAM_ESCRITURA + TAM_ESCRITURA / 8);
    }
    std::string& texto() { return texto_; }
    // After each record; false once writing has failed.
    bool registro_hecho() {
        if (progreso_ && ++registros_ % CADA_REGISTROS == 0) progreso_(registros_);
        return texto_.size() < TAM_ESCRITURA || volcar();
    }
    // Writes what is left; the failure, if writing failed at any point.
    Motivo terminar() {
        volcar();
        return fallo_;
    }

private:
    bool volcar() {
        if (!fallo_) fallo_ = motivo_de(archivo_.escribir(texto_));
        texto_.clear();
        return !fallo_;
    }

    GuardadoSeguro& archivo_;
    const Progreso& progreso_;
    std::string texto_;
    std::size_t registros_ = 0;
    Motivo fallo_;
};

// Writes `archivo` whole or not at all, so a failed export never destroys the
// last one. A database failure in `registros` goes up as Error.
Motivo escribir_csv(const fs::path& archivo, const Progreso& progreso,
                    const std::function<void(SalidaCsv&)>& registros) {
    GuardadoSeguro guardado(archivo);
    if (Motivo fallo = motivo_de(guardado.abrir())) return fallo;
    SalidaCsv csv(guardado, progreso);
    registros(csv);
    if (Motivo fallo = csv.terminar()) return fallo;
    return motivo_de(guardado.confirmar());
}

// ---- Reading files ----------------------------------------------------------

struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

std::string sin_lectura(const std::string& archivo, int error) { return no_se_puede("leer " + archivo, error); }

// Opens a regular file for reading. A FIFO or a device is refused before it is
// opened, and the opening does not wait, should one take the file's place meanwhile.
Motivo abrir_entrada(const std::string& archivo, Descriptor& entrada) {
    struct stat st {};
    if (::stat(archivo.c_str(), &st) != 0) return sin_lectura(archivo, errno);
    if (S_ISDIR(st.st_mode)) return sin_lectura(archivo, EISDIR);
    if (!S_ISREG(st.st_mode)) return archivo + " no es un archivo normal";
    entrada.fd = ::open(archivo.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (entrada.fd < 0) return sin_lectura(archivo, errno);
    if (::fstat(entrada.fd, &st) != 0) return sin_lectura(archivo, errno);
    if (!S_ISREG(st.st_mode)) return archivo + " no es un archivo normal";
    return std::nullopt;
}

// Reads the next chunk into `bloque`, which keeps its size; `leidos` is 0 at the end.
Motivo leer_bloque(const Descriptor& entrada, const std::string& archivo, std::string& bloque, std::size_t& leidos) {
    ssize_t n;
    do {
        n = ::read(entrada.fd, bloque.data(), bloque.size());
    } while (n < 0 && errno == EINTR);
    if (n < 0) return sin_lectura(archivo, errno);
    leidos = static_cast<std::size_t>(n);
    return std::nullopt;
}

Motivo al_principio(const Descriptor& entrada, const std::string& archivo) {
    if (::lseek(entrada.fd, 0, SEEK_SET) != 0) return sin_lectura(archivo, errno);
    return std::nullopt;
}

// A sheet's column as the sheet names it: 1 is A, 27 is AA.
std::string letra_de_columna(std::size_t columna) {
    std::string letras;
    for (; columna > 0; columna = (columna - 1) / 26)
        letras.insert(letras.begin(), static_cast<char>('A' + (columna - 1) % 26));
    return letras;
}

std::string motivo_lectura(const FalloCsv& fallo) {
    switch (fallo.causa) {
        case FalloCsv::Causa::CampoDeMas: {
            const std::string columna = letra_de_columna(fallo.columna);
            return "la columna " + columna +
                   " tiene algo escrito, y un artículo ocupa 7 u 8 columnas, de la A a la H; borre lo que haya en la "
                   "columna " +
                   columna + " y vuelva a guardar la hoja";
        }
        case FalloCsv::Causa::RegistroLargo:
            return "la fila que empieza en esta línea pasa de 1 MB, mucho más de lo que ocupa un artículo; si hay "
                   "unas comillas (\") sin cerrar, ciérrelas y vuelva a guardar la hoja";
        case FalloCsv::Causa::ComillasSinCerrar:
            return "las comillas abiertas en esta línea no se cierran";
        case FalloCsv::Causa::CaracterNulo:
            return "hay un byte nulo, que un archivo CSV no tiene: el archivo no es texto (¿es un libro .xlsx u "
                   ".ods?) o está en UTF-16 sin marca; guarde la hoja como CSV";
    }
    return {};
}

bool vacio(std::string_view campo) { return campo.find_first_not_of(" \t") == std::string_view::npos; }
bool todo_vacio(const std::vector<std::string>& campos) {
    return std::all_of(campos.begin(), campos.end(), [](const std::string& c) { return vacio(c); });
}

// The first record read with one separator: how many fields it splits into.
class PruebaSeparador {
public:
    explicit PruebaSeparador(char separador)
        : lector_(
              [this](const std::vector<std::string>& campos, std::size_t) {
                  if (todo_vacio(campos)) return true;
                  campos_ = campos.size();
                  return false;
              },
              separador, CAMPOS_MAXIMOS, MAX_BYTES_REGISTRO) {}
    PruebaSeparador(const PruebaSeparador&) = delete;
    PruebaSeparador& operator=(const PruebaSeparador&) = delete;
    void leer(std::string_view texto) { decidida_ = decidida_ || !lector_.leer(texto); }
    void terminar() {
        if (!decidida_) lector_.terminar();
        decidida_ = true;
    }
    bool decidida() const { return decidida_; }
    bool encaja() const { return campos_ >= CAMPOS_MINIMOS; }
    // More than eight fields: the file may have this separator and a stray column.
    bool de_mas() const { return fallo() && fallo()->causa == FalloCsv::Causa::CampoDeMas; }
    // Whether it met a record at all: an empty file has none.
    bool vista() const { return campos_ > 0 || fallo(); }
    std::string campos() const { return de_mas() ? "más de 8" : std::to_string(campos_); }
    const std::optional<FalloCsv>& fallo() const { return lector_.fallo(); }

private:
    bool decidida_ = false;
    std::size_t campos_ = 0;
    LectorCsv lector_;
};

// ---- Reading an article's values ---------------------------------------------

std::string que_columna(std::size_t columna) {
    return columna == 1 ? "el id" : columna == 4 ? "la cantidad" : "el precio";
}

// A number as a Spanish reader writes it: 1234, 1,5.
std::string en_espanol(double x) {
    std::string texto = texto_real(x);
    if (texto.ends_with(".0")) texto.resize(texto.size() - 2);
    std::replace(texto.begin(), texto.end(), '.', ',');
    return texto;
}

std::string nombre_convencion(Convencion c) {
    return c == Convencion::Coma ? "coma decimal (1.234,5)" : "punto decimal (1,234.5)";
}

constexpr const char* SIN_MILES = "guarde la hoja con las cantidades y los precios sin separador de miles";

// A text that reads as two numbers, and nothing else in the file tells which.
std::string motivo_dudoso(const std::string& que, const std::string& texto) {
    const bool punto = texto.find('.') != std::string::npos;
    const double coma = leer_numero(texto, Convencion::Coma).valor;
    const double con_punto = leer_numero(texto, Convencion::Punto).valor;
    const std::string marca = punto ? "punto" : "coma";
    return que + " «" + texto + "» puede ser " + en_espanol(punto ? coma : con_punto) + " (con " + marca +
           " de miles) o " + en_espanol(punto ? con_punto : coma) + " (con " + marca +
           " decimal), y ningún otro número del archivo aclara cuál; " + SIN_MILES;
}

// Why a number column's text cannot be stored, under the file's convention.
std::string motivo_numero(const std::string& que, const std::string& texto, const Numero& n, Convencion convencion) {
    switch (n.clase) {
        case Numero::Clase::Dudoso:
            return motivo_dudoso(que, texto);
        case Numero::Clase::Porcentaje:
            return que + " «" + texto +
                   "» es un porcentaje, y no se sabe si quería decir ese número o su centésima parte, que es lo que "
                   "guarda la hoja; dé a esa columna formato de número, sin %, y vuelva a guardar la hoja";
        case Numero::Clase::Contrario:
            return que + " «" + texto + "» se escribe con " + nombre_convencion(n.indicio) +
                   ", y el resto del archivo con " + nombre_convencion(convencion) +
                   "; guarde la hoja con las cantidades y los precios en un mismo formato de número";
        case Numero::Clase::Ilegible:
            return que + " «" + texto +
                   "» parece un número, pero sus separadores de miles o decimales no están bien puestos; corríjalo, "
                   "o " +
                   SIN_MILES;
        default:
            return que + " «" + texto + "» es demasiado grande";
    }
}

// Why the file's convention cannot be told; the line to name.
std::pair<std::size_t, std::string> motivo_convencion(const ExamenConvencion& examen) {
    const auto& coma = examen.primero(Convencion::Coma);
    const auto& punto = examen.primero(Convencion::Punto);
    if (coma && punto) {
        const bool coma_antes = coma->linea <= punto->linea;
        const ExamenConvencion::Ejemplo& antes = coma_antes ? *coma : *punto;
        const ExamenConvencion::Ejemplo& despues = coma_antes ? *punto : *coma;
        return {despues.linea, que_columna(despues.columna) + " «" + despues.texto + "» se escribe con " +
                                   nombre_convencion(coma_antes ? Convencion::Punto : Convencion::Coma) + ", pero " +
                                   que_columna(antes.columna) + " «" + antes.texto + "» de la línea " +
                                   std::to_string(antes.linea) + ", con " +
                                   nombre_convencion(coma_antes ? Convencion::Coma : Convencion::Punto) +
                                   "; guarde la hoja con las cantidades y los precios en un mismo formato de número"};
    }
    const ExamenConvencion::Ejemplo& dudoso = *examen.dudoso();
    return {dudoso.linea, motivo_dudoso(que_columna(dudoso.columna), dudoso.texto)};
}

// An id as the import takes it: a whole number up to MAX_ID_IMPORTADO.
Motivo leer_id(const std::string& texto, const Numero& n, Convencion convencion, std::int64_t& id) {
    if (vacio(texto)) return "falta el id";
    if (n.clase == Numero::Clase::Texto) return "el id «" + texto + "» no es un número entero";
    if (n.clase != Numero::Clase::Numero) return motivo_numero("el id", texto, n, convencion);
    const std::string& cifras = n.cifras;
    const auto [fin, error] = std::from_chars(cifras.data(), cifras.data() + cifras.size(), id);
    bool entero = error == std::errc() && fin == cifras.data() + cifras.size();
    // 2^63 is the first real past the largest id.
    if (!entero && n.valor == std::trunc(n.valor) && n.valor >= -0x1p63 && n.valor < 0x1p63) {
        id = static_cast<std::int64_t>(n.valor);
        entero = true;
    }
    if ((entero && id > MAX_ID_IMPORTADO) || (!entero && n.valor > static_cast<double>(MAX_ID_IMPORTADO)))
        return "el id «" + texto +
               "» es demasiado grande: con él no quedarían números para los artículos nuevos; los ids pueden tener "
               "hasta 18 cifras";
    if (!entero) return "el id «" + texto + "» no es un número entero";
    return std::nullopt;
}

// A stock or price as it is bound: the number the sheet showed, else the
// text of what does not look like a number.
Motivo leer_valor(const std::string& que, const std::string& texto, const Numero& n, Convencion convencion,
                  Value& valor) {
    if (n.clase == Numero::Clase::Texto) {
        valor = texto;
        return std::nullopt;
    }
    if (n.clase != Numero::Clase::Numero || std::isinf(n.valor)) return motivo_numero(que, texto, n, convencion);
    valor = n.valor;
    return std::nullopt;
}

enum class Clase { Vacio, Titulos, Articulo };

// One record of an import file read under `convencion`. The first reading
// (`examen` given, under Convencion::Ninguna) notes every number and leaves
// those that read two ways to the file's convention.
Motivo leer_registro(const std::vector<std::string>& campos, std::size_t linea, bool primero, Convencion convencion,
                     ExamenConvencion* examen, Clase& clase, std::int64_t& id, Value& stock, Value& pvp) {
    clase = Clase::Vacio;
    if (todo_vacio(campos)) return std::nullopt;
    if (campos.size() < CAMPOS_MINIMOS || campos.size() > CAMPOS_MAXIMOS)
        return "la fila tiene " + std::to_string(campos.size()) +
               " columnas y debe tener 7 u 8: id, familia, nombre, cantidad, unidad, precio, fecha de alta y, si "
               "se quiere, fecha de baja";
    const Numero n_id = leer_numero(campos[0], convencion);
    const Numero n_stock = leer_numero(campos[3], convencion);
    const Numero n_pvp = leer_numero(campos[5], convencion);
    clase = Clase::Titulos;
    // Spreadsheets add a row of column titles, where no number stands.
    const bool sin_numeros = n_id.clase == Numero::Clase::Texto && n_stock.clase == Numero::Clase::Texto &&
                             n_pvp.clase == Numero::Clase::Texto;
    if (primero && sin_numeros) return std::nullopt;
    clase = Clase::Articulo;
    const auto espera = [&](const Numero& n) { return examen && n.clase == Numero::Clase::Dudoso; };
    if (examen) {
        examen->anotar(campos[0], n_id, linea, 1);
        examen->anotar(campos[3], n_stock, linea, 4);
        examen->anotar(campos[5], n_pvp, linea, 6);
    }
    if (!espera(n_id))
        if (Motivo m = leer_id(campos[0], n_id, convencion, id)) return m;
    if (!espera(n_stock))
        if (Motivo m = leer_valor("la cantidad", campos[3], n_stock, convencion, stock)) return m;
    if (!espera(n_pvp))
        if (Motivo m = leer_valor("el precio", campos[5], n_pvp, convencion, pvp)) return m;
    return std::nullopt;
}

// Reads the records of one reading of the file, refusing at the first that cannot be stored.
class Registros {
public:
    Registros(Convencion convencion, ExamenConvencion* examen, const DestinoArticulo* destino)
        : convencion_(convencion), examen_(examen), destino_(destino) {}
    bool operator()(const std::vector<std::string>& campos, std::size_t linea) {
        Clase clase;
        std::int64_t id = 0;
        Value stock, pvp;
        if (Motivo m = leer_registro(campos, linea, primero_, convencion_, examen_, clase, id, stock, pvp)) {
            fallo_ = en_linea(linea, *m);
            return false;
        }
        if (clase == Clase::Vacio) return true;
        primero_ = false;
        if (clase == Clase::Titulos) {
            titulos_ = true;
            return true;
        }
        return !destino_ || (*destino_)(ArticuloLeido{campos, id, std::move(stock), std::move(pvp)}, linea);
    }
    const Motivo& fallo() const { return fallo_; }
    bool titulos() const { return titulos_; }

private:
    Convencion convencion_;
    ExamenConvencion* examen_;
    const DestinoArticulo* destino_;
    bool primero_ = true;
    bool titulos_ = false;
    Motivo fallo_;
};

// ---- Import ----------------------------------------------------------------

// A text into a value, reusing the room of the text it held.
void asignar_texto(Value& valor, const std::string& texto) {
    if (auto* t = std::get_if<std::string>(&valor))
        t->assign(texto);
    else
        valor = texto;
}

// A record the engine refused, and why.
struct Rechazado {
    Error error;
    std::int64_t id;
    std::string nombre;
    std::size_t linea;
};

// The articles go in FILAS_POR_LOTE at a time through one INSERT of that
// many rows: the engine starts and ends one statement for all of them
// instead of one each, and binds their texts where they are kept. OR FAIL
// keeps the rows before a failing one instead of undoing the statement, so
// the engine keeps no statement journal (a copy of every page the batch
// touches); the rows it wrote tell which record failed, and the whole
// transaction is rolled back then anyway.
//
// An import at least as large as the table it goes into drops the name
// index once NUEVO_INDICE_DESDE records are in and builds it anew at the end,
// in the same transaction: a sort of every name instead of each put in at a
// random place of the index (0.7 of the time over a million names, with the
// dropping and the building). A smaller one keeps it: building it costs a
// pass over every article.
class InsercionArticulos {
public:
    static constexpr std::size_t FILAS_POR_LOTE = 64;
    static constexpr std::int64_t NUEVO_INDICE_DESDE = 10'000;

    // On a server each record goes in on its own: its SQL knows no OR FAIL,
    // and its index is not SQLite's to drop.
    explicit InsercionArticulos(Database& db)
        : db_(db), una_(db, SQL_ARTICULO), por_lote_(db.es_servidor() ? 1 : FILAS_POR_LOTE) {
        if (!db.es_servidor()) lote_.emplace(db, sql_lote().c_str());
    }

    // Keeps a record to insert; the failure of the batch it completes.
    std::optional<Rechazado> anadir(const ArticuloLeido& a, std::size_t linea) {
        Pendiente& p = pendientes_[cuantas_++];
        Row& v = p.valores;
        v[0] = a.id;
        asignar_texto(v[1], a.campos[1]);
        asignar_texto(v[2], a.campos[2]);
        v[3] = a.stock;
        asignar_texto(v[4], a.campos[4]);
        v[5] = a.pvp;
        asignar_texto(v[6], a.campos[6]);
        if (a.campos.size() > CAMPOS_MINIMOS)
            asignar_texto(v[7], a.campos[7]);
        else
            v[7] = Nulo{};
        p.linea = linea;
        return cuantas_ == por_lote_ ? vaciar() : std::nullopt;
    }

    // Inserts the records kept; the failure of the first that could not go in.
    std::optional<Rechazado> vaciar() {
        const std::size_t cuantas = std::exchange(cuantas_, 0);
        if (lote_ && cuantas == FILAS_POR_LOTE) {
            int n = 0;
            for (std::size_t i = 0; i < cuantas; ++i)
                for (const Value& valor : pendientes_[i].valores) lote_->bind_sin_copia(++n, valor);
            if (std::optional<Rechazado> fallo =
                    insertar(*lote_, [&] { return static_cast<std::size_t>(db_.changes()); }))
                return fallo;
            escritas_ += static_cast<std::int64_t>(cuantas);
            if (!decidido_ && escritas_ >= NUEVO_INDICE_DESDE) quitar_indice_si_conviene();
            return std::nullopt;
        }
        for (std::size_t i = 0; i < cuantas; ++i) {
            const Row& v = pendientes_[i].valores;
            for (int c = 0; c < static_cast<int>(v.size()); ++c) una_.bind_sin_copia(c + 1, v[c]);
            if (std::optional<Rechazado> fallo = insertar(una_, [i] { return i; })) return fallo;
        }
        return std::nullopt;
    }

    // Inserts the records kept and builds the name index if it was dropped.
    std::optional<Rechazado> terminar() {
        if (std::optional<Rechazado> fallo = vaciar()) return fallo;
        if (sin_indice_) {
            // The sort that builds it holds as much as the page cache before it
            // writes a sorted run out: with a small one the import's memory
            // stays at its peak while inserting, and the runs sort faster.
            db_.exec("PRAGMA cache_size = -4096");
            db_.exec(SQL_INDICE_NOMBRES);
        }
        return std::nullopt;
    }

private:
    struct Pendiente {
        Row valores = Row(COLUMNAS);
        std::size_t linea = 0;
    };
    static constexpr std::size_t COLUMNAS = 8;

    bool hay_indice_nombres() {
        Statement hay(db_, SQL_HAY_INDICE_NOMBRES);
        hay.step();
        return hay.integer(0) > 0;
    }

    void quitar_indice_si_conviene() {
        decidido_ = true;
        if (!hay_indice_nombres()) return;  // a file of an earlier version, not yet given it
        // The articles there were before are no more than those imported so
        // far: counted in this transaction, which holds both.
        Statement cuenta(db_, "SELECT count(*) FROM Articulos");
        cuenta.step();
        const std::int64_t articulos = cuenta.integer(0);
        cuenta.reset();
        if (articulos > 2 * escritas_) return;
        db_.exec(SQL_QUITAR_INDICE_NOMBRES);
        sin_indice_ = true;
    }

    static std::string sql_lote() {
        std::string sql =
            "INSERT OR FAIL INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta, Baja) VALUES ";
        for (std::size_t i = 0; i < FILAS_POR_LOTE; ++i)
            sql += i ? ", (?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
        return sql;
    }

    // Steps the bound statement; on failure, which record failed says `fallida`.
    template <class F>
    std::optional<Rechazado> insertar(Statement& insercion, F&& fallida) {
        try {
            insercion.step();
        } catch (const Error& e) {
            const Pendiente& p = pendientes_[fallida()];
            insercion.reset();
            return Rechazado{e, std::get<std::int64_t>(p.valores[0]), std::get<std::string>(p.valores[2]), p.linea};
        }
        insercion.reset();
        return std::nullopt;
    }

    Database& db_;
    Statement una_;
    std::optional<Statement> lote_;
    const std::size_t por_lote_;
    std::array<Pendiente, FILAS_POR_LOTE> pendientes_;
    std::size_t cuantas_ = 0;
    std::int64_t escritas_ = 0;  // by the batches
    bool decidido_ = false;      // whether to drop the name index
    bool sin_indice_ = false;
};

// The article statements, prepared at the first record to store: a file that
// cannot be read leaves the database as it was, even uncreated.
struct Volcado {
    // Names come in any order: a page cache that holds the name indexes'
    // pages keeps a large import from reading and writing them again and
    // again (SQLite's default is 2 MB; pages are taken only as needed).
    Volcado() { db.exec("PRAGMA cache_size = -65536"); }
    Database db;
    // The write lock from the start, so that the families looked up stay as read.
    std::optional<Database::Transaction> transaccion{std::in_place, db, Database::Transaction::Tipo::Inmediata};
    InsercionArticulos articulos{db};
    Statement busca_familia{db, SQL_BUSCA_FAMILIA};
    Statement familia{db, SQL_FAMILIA};
    // The families this import has added or found, so that each is looked up
    // once: a shop has few. Forgotten past 64 KiB of names, to keep memory bounded.
    std::unordered_set<std::string> familias_vistas;
    std::size_t bytes_vistas = 0;
};

// An id or a name that the table already has: stored before the import, or
// in an earlier record of the file. Told apart once the import is undone.
struct Repetido {
    Causa causa;
    std::int64_t id;
    std::string nombre;
    std::size_t linea;
};

std::string motivo_repetido(Volcado& volcado, const Repetido& r) {
    volcado.transaccion.reset();
    const bool id = r.causa == Causa::IdRepetido;
    Statement existe(volcado.db,
                     id ? "SELECT 1 FROM Articulos WHERE id = ?" : "SELECT 1 FROM Articulos WHERE Nombre = ?");
    existe.bind(1, id ? Value(r.id) : Value(r.nombre));
    const bool antes = existe.step();
    if (id && antes)
        return "el id " + std::to_string(r.id) +
               " ya existe; para volver a importar un archivo exportado, borre antes los artículos";
    if (id) return "el id " + std::to_string(r.id) + " ya está en una fila anterior del archivo";
    if (antes) return "ya hay un artículo llamado «" + r.nombre + "»";
    return "el nombre «" + r.nombre + "» ya está en una fila anterior del archivo";
}

// The families are added as their first article comes, in the same transaction.
void anadir_familia(Volcado& volcado, const std::string& nombre) {
    if (volcado.familias_vistas.contains(nombre)) return;
    // Looked up first: a failed insert would still use up an AUTOINCREMENT number.
    volcado.busca_familia.reset();
    volcado.busca_familia.bind(1, nombre);
    if (!volcado.busca_familia.step()) {
        volcado.familia.reset();
        volcado.familia.bind(1, nombre);
        volcado.familia.step();
    }
    if (volcado.bytes_vistas + nombre.size() > TAM_FAMILIAS_VISTAS) {
        volcado.familias_vistas.clear();
        volcado.bytes_vistas = 0;
    }
    volcado.familias_vistas.insert(nombre);
    volcado.bytes_vistas += nombre.size();
}

// Stores the file's records and their new families in one transaction,
// committed only when everything went in. `titulos` tells whether a row of
// column titles was skipped.
Motivo volcar_importacion(const std::string& archivo, const Progreso& progreso, bool& titulos) {
    try {
        std::optional<Volcado> volcado;
        std::size_t registros = 0;
        Motivo fallo_registro;
        std::optional<Repetido> repetido;
        // False when the engine refused a record.
        auto rechazado = [&](const std::optional<Rechazado>& r) {
            if (!r) return true;
            if (r->error.causa() == Causa::IdRepetido || r->error.causa() == Causa::ValorRepetido)
                repetido = Repetido{r->error.causa(), r->id, r->nombre, r->linea};
            else
                fallo_registro = en_linea(r->linea, r->error.mensaje());
            return false;
        };

        const Resultado<FormaCsv> forma = leer_csv(archivo, [&](const ArticuloLeido& a, std::size_t linea) {
            if (!volcado) {
                if (Resultado<void> tablas = crear_tablas(); !tablas && tablas.fallo().bloqueada())
                    throw Error(tablas.fallo().mensaje, Causa::Bloqueada);
                volcado.emplace();
            }
            if (!rechazado(volcado->articulos.anadir(a, linea))) return false;
            try {
                anadir_familia(*volcado, a.campos[1]);
            } catch (const Error& e) {
                fallo_registro = en_linea(linea, e.mensaje());
                return false;
            }
            if (progreso && ++registros % CADA_REGISTROS == 0) progreso(registros);
            return true;
        });
        if (volcado && forma && !repetido && !fallo_registro) rechazado(volcado->articulos.terminar());
        if (repetido) return en_linea(repetido->linea, motivo_repetido(*volcado, *repetido));
        if (fallo_registro) return fallo_registro;
        if (!forma) return forma.fallo().mensaje;
        titulos = forma->titulos;
        if (volcado) volcado->transaccion->commit();
    } catch (const Error& e) {
        return e.mensaje();
    }
    return std::nullopt;
}

}  // namespace

// ---- Reading ---------------------------------------------------------------

LectorCsv::LectorCsv(DestinoRegistro destino, char separador, std::size_t max_campos, std::size_t max_bytes)
    : destino_(std::move(destino)), separador_(separador), max_campos_(max_campos), max_bytes_(max_bytes) {}

bool LectorCsv::leer(std::string_view bloque) {
    // The mark may itself straddle two chunks.
    while (bom_ < BOM.size() && !bloque.empty()) {
        if (bloque.front() == BOM[bom_]) {
            bloque.remove_prefix(1);
            ++bom_;
        } else {
            const std::size_t coincididos = bom_;
            bom_ = BOM.size();
            if (!procesar(BOM.substr(0, coincididos))) return false;
        }
    }
    return procesar(bloque);
}

bool LectorCsv::terminar() {
    if (bom_ < BOM.size()) {
        const std::size_t coincididos = bom_;
        bom_ = BOM.size();
        if (!procesar(BOM.substr(0, coincididos))) return false;
    }
    if (detenido_) return false;
    if (estado_ == Estado::Comillas) return fallar(FalloCsv::Causa::ComillasSinCerrar, linea_comillas_);
    return !en_registro_ || fin_de_registro();
}

bool LectorCsv::fallar(FalloCsv::Causa causa, std::size_t linea, std::size_t columna) {
    fallo_ = FalloCsv{causa, linea, columna};
    detenido_ = true;
    return false;
}

// The record grows by `bytes`: refused past the limit, before they are kept.
bool LectorCsv::crecer(std::size_t bytes) {
    bytes_ += bytes;
    return bytes_ <= max_bytes_ || fallar(FalloCsv::Causa::RegistroLargo, linea_registro_);
}

// A field past those kept must be blank, and is dropped.
bool LectorCsv::fin_de_campo() {
    if (columna_ <= max_campos_) {
        // Into the string of the same field of the last record: its room is reused.
        if (columna_ > campos_.size()) campos_.emplace_back();
        campos_[columna_ - 1].swap(campo_);
    } else if (campo_.find_first_not_of(" \t") != std::string::npos) {
        return fallar(FalloCsv::Causa::CampoDeMas, linea_registro_, columna_);
    }
    campo_.clear();
    ++columna_;
    return true;
}

bool LectorCsv::procesar(std::string_view texto) {
    const char* p = texto.data();
    const char* const fin = p + texto.size();
    while (p < fin && !detenido_) {
        const char c = *p++;
        if (c == '\0') return fallar(FalloCsv::Causa::CaracterNulo, linea_registro_);
        const bool tras_cr = std::exchange(tras_cr_, false);
        switch (estado_) {
            case Estado::Comillas:
                if (!crecer(1)) return false;
                if (c == '"') {
                    estado_ = Estado::TrasComillas;
                    break;
                }
                campo_ += c;
                if (c == '\r') {
                    ++linea_;
                    tras_cr_ = true;
                } else if (c == '\n' && !tras_cr) {
                    ++linea_;
                }
                break;
            case Estado::TrasComillas:
                if (c == '"') {  // a doubled quote stands for one
                    if (!crecer(1)) return false;
                    campo_ += c;
                    estado_ = Estado::Comillas;
                    break;
                }
                estado_ = Estado::Normal;
                [[fallthrough]];
            case Estado::Normal:
                if (c == separador_) {
                    en_registro_ = true;
                    if (!crecer(1) || !fin_de_campo()) return false;
                } else if (c == '\r' || c == '\n') {
                    if (c == '\n' && tras_cr) break;  // the LF of a CR LF
                    ++linea_;
                    tras_cr_ = c == '\r';
                    if (en_registro_) {
                        fin_de_registro();
                    } else {
                        linea_registro_ = linea_;  // a blank line
                    }
                } else if (c == '"' && campo_.empty()) {
                    if (!crecer(1)) return false;
                    en_registro_ = true;
                    estado_ = Estado::Comillas;
                    linea_comillas_ = linea_;
                } else {
                    // The rest of an unquoted field in one go.
                    const char* resto = p;
                    while (resto < fin && *resto != separador_ && *resto != '\r' && *resto != '\n' && *resto != '\0')
                        ++resto;
                    en_registro_ = true;
                    if (!crecer(static_cast<std::size_t>(resto - p) + 1)) return false;
                    campo_ += c;
                    campo_.append(p, resto);
                    p = resto;
                }
                break;
        }
    }
    return !detenido_;
}

bool LectorCsv::fin_de_registro() {
    if (!fin_de_campo()) return false;
    campos_.resize(std::min(columna_ - 1, max_campos_));
    detenido_ = !destino_(campos_, linea_registro_);
    estado_ = Estado::Normal;
    en_registro_ = false;
    columna_ = 1;
    bytes_ = 0;
    linea_registro_ = linea_;
    return !detenido_;
}

Resultado<FormaCsv> leer_csv(const std::string& archivo, const DestinoArticulo& destino, std::size_t tam_bloque) {
    const auto fallar = [](std::string motivo) { return Fallo{std::move(motivo)}; };
    Descriptor entrada;
    if (Motivo fallo = abrir_entrada(archivo, entrada)) return fallar(*fallo);
    std::string bloque(tam_bloque, '\0');
    std::size_t leidos = 0;
    std::string texto;
    FormaCsv forma;

    // The separator: the first record, read with each until all three tell.
    {
        ExamenCodificacion examen;
        PruebaSeparador coma(','), punto_y_coma(';'), tabulador('\t');
        PruebaSeparador* pruebas[] = {&coma, &punto_y_coma, &tabulador};
        const auto decididas = [&] {
            return std::all_of(std::begin(pruebas), std::end(pruebas), [](auto* p) { return p->decidida(); });
        };
        do {
            if (Motivo fallo = leer_bloque(entrada, archivo, bloque, leidos)) return fallar(*fallo);
            texto.clear();
            const bool leido =
                leidos > 0 ? examen.examinar(std::string_view(bloque.data(), leidos), texto) : examen.terminar(texto);
            for (PruebaSeparador* prueba : pruebas) {
                prueba->leer(texto);
                if (leidos == 0) prueba->terminar();
            }
            if (!leido && !decididas()) return fallar(en_linea(examen.fallo()->linea, examen.fallo()->motivo));
        } while (leidos > 0 && !decididas());
        PruebaSeparador* elegida = nullptr;
        for (PruebaSeparador* prueba : pruebas)
            if (!elegida && prueba->encaja()) elegida = prueba;
        for (PruebaSeparador* prueba : pruebas)
            if (!elegida && prueba->de_mas()) elegida = prueba;
        if (elegida) {
            forma.separador = elegida == &coma ? ',' : elegida == &punto_y_coma ? ';' : '\t';
        } else if (coma.fallo()) {
            return fallar(en_linea(coma.fallo()->linea, motivo_lectura(*coma.fallo())));
        } else if (coma.vista()) {
            return fallar(en_linea(1, "las columnas no están separadas por comas (así la primera fila tendría " +
                                          coma.campos() + "), ni por punto y coma (" + punto_y_coma.campos() +
                                          "), ni por tabuladores (" + tabulador.campos() +
                                          "), y un artículo ocupa 7 u 8; guarde la hoja como CSV con las columnas "
                                          "separadas por comas o por punto y coma"));
        }
    }

    // The first reading: every byte and every record, refused as soon as one shows it.
    if (Motivo fallo = al_principio(entrada, archivo)) return fallar(*fallo);
    ExamenCodificacion examen;
    ExamenConvencion examen_numeros(forma.separador == ';' ? Convencion::Coma : Convencion::Ninguna);
    Registros primera(Convencion::Ninguna, &examen_numeros, nullptr);
    {
        LectorCsv lector(std::ref(primera), forma.separador, CAMPOS_MAXIMOS, MAX_BYTES_REGISTRO);
        do {
            if (Motivo fallo = leer_bloque(entrada, archivo, bloque, leidos)) return fallar(*fallo);
            texto.clear();
            const bool leido =
                leidos > 0 ? examen.examinar(std::string_view(bloque.data(), leidos), texto) : examen.terminar(texto);
            // What came before a refused byte goes first: a record there may fail sooner.
            if (!lector.leer(texto) || (leidos == 0 && leido && !lector.terminar())) {
                if (primera.fallo()) return fallar(*primera.fallo());
                return fallar(en_linea(lector.fallo()->linea, motivo_lectura(*lector.fallo())));
            }
            if (!leido) return fallar(en_linea(examen.fallo()->linea, examen.fallo()->motivo));
        } while (leidos > 0);
    }
    const std::optional<Convencion> convencion = examen_numeros.convencion();
    if (!convencion) {
        const auto [linea, motivo] = motivo_convencion(examen_numeros);
        return fallar(en_linea(linea, motivo));
    }
    forma.codificacion = examen.codificacion();
    forma.convencion = *convencion;
    forma.titulos = primera.titulos();

    // The second reading hands the articles over.
    if (Motivo fallo = al_principio(entrada, archivo)) return fallar(*fallo);
    DecodificadorTexto decodificador(forma.codificacion);
    Registros segunda(forma.convencion, nullptr, &destino);
    LectorCsv lector(std::ref(segunda), forma.separador, CAMPOS_MAXIMOS, MAX_BYTES_REGISTRO);
    do {
        if (Motivo fallo = leer_bloque(entrada, archivo, bloque, leidos)) return fallar(*fallo);
        texto.clear();
        const bool decodificado = leidos > 0 ? decodificador.decodificar(std::string_view(bloque.data(), leidos), texto)
                                             : decodificador.terminar();
        if (!lector.leer(texto) || (leidos == 0 && decodificado && !lector.terminar())) {
            if (segunda.fallo()) return fallar(*segunda.fallo());
            if (lector.fallo()) return fallar(en_linea(lector.fallo()->linea, motivo_lectura(*lector.fallo())));
            return forma;  // the destination stopped
        }
        if (!decodificado) return fallar(en_linea(lector.linea(), decodificador.motivo()));
    } while (leidos > 0);
    return forma;
}

// ---- Writing ---------------------------------------------------------------

void anadir_registro(std::string& salida, const Row& fila) {
    for (std::size_t i = 0; i < fila.size(); ++i) {
        if (i > 0) salida += ',';
        anadir_valor(salida, fila[i]);
    }
    salida += "\r\n";
}

// ---- Import and exports ----------------------------------------------------

Resultado<std::string> importar_csv_bd(const std::string& archivo, const Progreso& progreso) {
    bool titulos = false;
    const Motivo fallo = volcar_importacion(archivo, progreso, titulos);
    if (!fallo) return std::string(titulos ? IMPORTACION_SIN_TITULOS : IMPORTACION_CORRECTA);
    Fallo importacion{"Error 13: " + *fallo + " Se ha producido un error al volcar la importacion"};
    diagnostico(importacion.mensaje);
    return importacion;
}

Resultado<std::string> importacion_csv(const Progreso& progreso) {
    return importar_csv_bd(ARCHIVO_IMPORTACION, progreso);
}

namespace {

Resultado<void> como_resultado(const Motivo& motivo) {
    if (motivo) return Fallo{*motivo};
    return {};
}

}  // namespace

Resultado<void> exportacion_csv(const Progreso& progreso) {
    Resultado<Cursor> cursor = BDConn();
    if (!cursor)
        return Fallo{"no se han podido leer los artículos de la base de datos: " + cursor.fallo().mensaje,
                     cursor.fallo().causa};
    try {
        return como_resultado(escribir_csv(ARCHIVO_EXPORTACION, progreso, [&](SalidaCsv& salida) {
            while (cursor->paso()) {
                anadir_registro(salida.texto(), cursor->actual());
                if (!salida.registro_hecho()) return;
            }
        }));
    } catch (const Error& e) {
        diagnostico("Error:  " + e.mensaje());
        return Fallo{"no se han podido leer los artículos de la base de datos: " + e.mensaje(), e.causa()};
    }
}

Resultado<void> exportar_movimientos(const Value& id_articulo, const Progreso& progreso) {
    try {
        return como_resultado(escribir_csv(ARCHIVO_MOVIMIENTOS, progreso, [&](SalidaCsv& salida) {
            bool escribiendo = true;
            // Written while the query steps: the movements are never all in memory.
            Resultado<std::size_t> leidos = consulta_ES(id_articulo, [&](const Statement& movimiento) {
                if (!escribiendo) return;
                anadir_registro(salida.texto(), movimiento);
                escribiendo = salida.registro_hecho();
            });
            // The file stays as it was.
            if (!leidos) throw Error(leidos.fallo().mensaje, leidos.fallo().causa);
        }));
    } catch (const Error& e) {
        return Fallo{"no se han podido leer los movimientos de la base de datos: " + e.mensaje(), e.causa()};
    }
}

}  // namespace store
