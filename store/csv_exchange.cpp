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
// The reader goes as far as one field more, to tell how many there are.
constexpr std::size_t CAMPOS_LEIDOS = CAMPOS_MAXIMOS + 1;
constexpr std::size_t CADA_REGISTROS = 1000;
// Output is gathered in memory and written in pieces of this size.
constexpr std::size_t TAM_ESCRITURA = std::size_t{1} << 20;

constexpr const char* SQL_ARTICULO =
    "INSERT INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta, Baja) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)";
constexpr const char* SQL_BUSCA_FAMILIA = "SELECT 1 FROM Familia WHERE Nombre = ?";
constexpr const char* SQL_HAY_INDICE_NOMBRES =
    "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = 'Articulos_Nombre_nocase'";
constexpr const char* SQL_QUITAR_INDICE_NOMBRES = "DROP INDEX Articulos_Nombre_nocase";
constexpr const char* SQL_FAMILIA = "INSERT INTO Familia (Nombre) VALUES (?)";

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

// Reads the first record with one separator, to tell whether it has as many
// fields as an import record.
class PruebaSeparador {
public:
    explicit PruebaSeparador(char separador)
        : lector_(
              [this](const std::vector<std::string>& campos, std::size_t) {
                  encaja_ = campos.size() >= CAMPOS_MINIMOS;  // the reader stops at more than the maximum
                  return false;
              },
              separador, CAMPOS_MAXIMOS) {}
    PruebaSeparador(const PruebaSeparador&) = delete;
    PruebaSeparador& operator=(const PruebaSeparador&) = delete;
    void leer(std::string_view bloque) { lector_.leer(bloque); }
    bool encaja() {
        lector_.terminar();
        return encaja_;
    }

private:
    bool encaja_ = false;
    LectorCsv lector_;
};

std::string campos_esperados(const std::string& hay) { return "se esperaban 7 u 8 campos y hay " + hay; }

std::string motivo_lectura(const FalloCsv& fallo) {
    switch (fallo.causa) {
        case FalloCsv::Causa::DemasiadosCampos:
            return campos_esperados("más de " + std::to_string(CAMPOS_LEIDOS));
        case FalloCsv::Causa::ComillasSinCerrar:
            return "las comillas abiertas en esta línea no se cierran";
        case FalloCsv::Causa::CaracterNulo:
            return "hay un carácter nulo (byte 0)";
    }
    return {};
}

// ---- Import ----------------------------------------------------------------

// An article id as the id column takes it: a whole number, spaces around it
// and a fraction .0 allowed. No value for anything else.
std::optional<std::int64_t> leer_id(std::string_view texto) {
    constexpr std::string_view BLANCOS = " \t\n\r\f\v";
    const std::size_t inicio = texto.find_first_not_of(BLANCOS);
    if (inicio == std::string_view::npos) return std::nullopt;
    texto = texto.substr(inicio, texto.find_last_not_of(BLANCOS) - inicio + 1);
    std::int64_t id = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), id);
    if (error == std::errc() && fin == texto.data() + texto.size()) return id;
    // 2^63 is the first real past the largest id.
    const std::optional<double> x = leer_real(texto);
    if (!x || *x != std::trunc(*x) || *x < -0x1p63 || *x >= 0x1p63) return std::nullopt;
    return static_cast<std::int64_t>(*x);
}

// A number as a Spanish spreadsheet writes it: a decimal comma, points
// between thousands, optionally " €" after it ("1,25", "-3,5", "1.234,5",
// "2,50 €", "25 €"). No value for any other text, which keeps the column's
// own reading; nor for "1.234", which is 1.234 to that reading.
std::optional<double> leer_numero_es(std::string_view texto) {
    constexpr std::string_view EURO = "\xE2\x82\xAC";
    constexpr std::string_view NBSP = "\xC2\xA0";
    auto quitar_blancos = [&] {
        for (bool quitado = true; quitado;) {
            quitado = false;
            for (std::string_view blanco : {std::string_view(" "), std::string_view("\t"), NBSP}) {
                if (texto.starts_with(blanco)) texto.remove_prefix(blanco.size()), quitado = true;
                if (texto.ends_with(blanco)) texto.remove_suffix(blanco.size()), quitado = true;
            }
        }
    };
    auto es_cifra = [](char c) { return c >= '0' && c <= '9'; };
    quitar_blancos();
    const bool euro = texto.ends_with(EURO);
    if (euro) {
        texto.remove_suffix(EURO.size());
        quitar_blancos();
    }
    std::string numero;  // as from_chars reads it
    std::size_t i = 0;
    if (i < texto.size() && (texto[i] == '-' || texto[i] == '+')) {
        if (texto[i] == '-') numero += '-';
        ++i;
    }
    std::size_t cifras = 0;
    while (i + cifras < texto.size() && es_cifra(texto[i + cifras])) ++cifras;
    if (cifras == 0) return std::nullopt;
    numero.append(texto, i, cifras);
    i += cifras;
    if (i < texto.size() && texto[i] == '.' && cifras > 3) return std::nullopt;  // "1234.567" has no thousands
    while (i < texto.size() && texto[i] == '.') {
        if (i + 3 >= texto.size()) return std::nullopt;
        for (std::size_t k = 1; k <= 3; ++k)
            if (!es_cifra(texto[i + k])) return std::nullopt;
        if (i + 4 < texto.size() && es_cifra(texto[i + 4])) return std::nullopt;
        numero.append(texto, i + 1, 3);
        i += 4;
    }
    const bool coma = i < texto.size() && texto[i] == ',';
    if (coma) {
        std::size_t decimales = 0;
        while (i + 1 + decimales < texto.size() && es_cifra(texto[i + 1 + decimales])) ++decimales;
        if (decimales == 0) return std::nullopt;
        numero += '.';
        numero.append(texto, i + 1, decimales);
        i += 1 + decimales;
    }
    if (i != texto.size() || (!coma && !euro)) return std::nullopt;
    double x = 0;
    if (std::from_chars(numero.data(), numero.data() + numero.size(), x).ec == std::errc::result_out_of_range) {
        // Too large, or too small: a whole part other than zeros is too large.
        const bool grande = numero.find_first_not_of("-0") < numero.find('.');
        x = grande ? HUGE_VAL : 0.0;
        if (numero.front() == '-') x = -x;
    }
    return x;
}

// A stock or price as it is bound: the real a Spanish number means, else the
// text for the column's affinity.
Value numero(const std::string& campo) {
    if (const std::optional<double> x = leer_numero_es(campo)) return *x;
    return campo;
}

// Why an article could not be inserted, in the user's words where the engine's are not.
std::string motivo_insercion(const Error& e, std::int64_t id, const std::string& nombre) {
    switch (e.causa()) {
        case Causa::IdRepetido:
            return "el id " + std::to_string(id) + " ya existe";
        case Causa::ValorRepetido:
            return "ya hay un artículo llamado «" + nombre + "»";
        default:
            return e.mensaje();
    }
}

// A text into a value, reusing the room of the text it held.
void asignar_texto(Value& valor, const std::string& texto) {
    if (auto* t = std::get_if<std::string>(&valor))
        t->assign(texto);
    else
        valor = texto;
}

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

    explicit InsercionArticulos(Database& db) : db_(db), una_(db, SQL_ARTICULO), lote_(db, sql_lote().c_str()) {}

    // Keeps a record to insert; the failure of the batch it completes.
    Motivo anadir(std::int64_t id, const std::vector<std::string>& campos, const Value& stock, const Value& pvp,
                  std::size_t linea) {
        Pendiente& p = pendientes_[cuantas_++];
        Row& v = p.valores;
        v[0] = id;
        asignar_texto(v[1], campos[1]);
        asignar_texto(v[2], campos[2]);
        v[3] = stock;
        asignar_texto(v[4], campos[4]);
        v[5] = pvp;
        asignar_texto(v[6], campos[6]);
        if (campos.size() > CAMPOS_MINIMOS)
            asignar_texto(v[7], campos[7]);
        else
            v[7] = Nulo{};
        p.linea = linea;
        return cuantas_ == FILAS_POR_LOTE ? vaciar() : std::nullopt;
    }

    // Inserts the records kept; the failure of the first that could not go in.
    Motivo vaciar() {
        const std::size_t cuantas = std::exchange(cuantas_, 0);
        if (cuantas == FILAS_POR_LOTE) {
            int n = 0;
            for (std::size_t i = 0; i < cuantas; ++i)
                for (const Value& valor : pendientes_[i].valores) lote_.bind_sin_copia(++n, valor);
            if (Motivo fallo = insertar(lote_, [&] { return static_cast<std::size_t>(db_.changes()); })) return fallo;
            escritas_ += static_cast<std::int64_t>(cuantas);
            if (!decidido_ && escritas_ >= NUEVO_INDICE_DESDE) quitar_indice_si_conviene();
            return std::nullopt;
        }
        for (std::size_t i = 0; i < cuantas; ++i) {
            const Row& v = pendientes_[i].valores;
            for (int c = 0; c < static_cast<int>(v.size()); ++c) una_.bind_sin_copia(c + 1, v[c]);
            if (Motivo fallo = insertar(una_, [i] { return i; })) return fallo;
        }
        return std::nullopt;
    }

    // Inserts the records kept and builds the name index if it was dropped.
    Motivo terminar() {
        if (Motivo fallo = vaciar()) return fallo;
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
        // The articles there were before are no more than those imported so far.
        if (contar_articulos(db_) > 2 * escritas_) return;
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
    Motivo insertar(Statement& insercion, F&& fallida) {
        try {
            insercion.step();
        } catch (const Error& e) {
            const Pendiente& p = pendientes_[fallida()];
            const std::string motivo =
                motivo_insercion(e, std::get<std::int64_t>(p.valores[0]), std::get<std::string>(p.valores[2]));
            insercion.reset();
            return en_linea(p.linea, motivo);
        }
        insercion.reset();
        return std::nullopt;
    }

    Database& db_;
    Statement una_;
    Statement lote_;
    std::array<Pendiente, FILAS_POR_LOTE> pendientes_;
    std::size_t cuantas_ = 0;
    std::int64_t escritas_ = 0;  // by the batches
    bool decidido_ = false;      // whether to drop the name index
    bool sin_indice_ = false;
};

// The import's connection, set up before its transaction begins.
struct ConexionImportacion : Database {
    // Names come in any order: a page cache that holds the name indexes'
    // pages keeps a large import from reading and writing them again and
    // again (SQLite's default is 2 MB; pages are taken only as needed).
    ConexionImportacion() { exec("PRAGMA cache_size = -65536"); }
};

// The article statements, prepared at the first record to store: a file that
// cannot be read leaves the database as it was, even uncreated.
struct Volcado {
    ConexionImportacion db;
    // The write lock from the start, so that the families looked up stay as read.
    Database::Transaction transaccion{db, Database::Transaction::Tipo::Inmediata};
    InsercionArticulos articulos{db};
};

// A family name as it first appears in the import file.
struct FamiliaNueva {
    std::string nombre;
    std::size_t linea;
};

// Stores the file's records and their new families in one transaction,
// committed only when everything went in. `titulos` tells whether a row of
// column titles was skipped.
Motivo volcar_importacion(const std::string& archivo, const Progreso& progreso, bool& titulos) {
    try {
        std::optional<Volcado> volcado;
        std::vector<FamiliaNueva> familias;
        std::unordered_set<std::string> vistas;
        std::size_t registros = 0;
        bool primer_registro = true;
        Motivo fallo_registro;

        auto fallar = [&](std::size_t linea, const std::string& motivo) {
            // The records kept before this one were read first, and fail first.
            if (volcado) fallo_registro = volcado->articulos.vaciar();
            if (!fallo_registro) fallo_registro = en_linea(linea, motivo);
            return false;
        };
        Motivo fallo_lectura =
            motivo_de(leer_csv(archivo, [&](const std::vector<std::string>& campos, std::size_t linea) {
                const bool primero = std::exchange(primer_registro, false);
                const std::optional<std::int64_t> id = leer_id(campos[0]);
                if (!id) {
                    if (primero) {
                        titulos = true;  // spreadsheets add a row of column titles
                        return true;
                    }
                    return fallar(
                        linea, campos[0].empty() ? "falta el id" : "el id «" + campos[0] + "» no es un número entero");
                }
                if (!volcado) {
                    if (Resultado<void> tablas = crear_tablas(); !tablas && tablas.fallo().bloqueada())
                        throw Error(tablas.fallo().mensaje, Causa::Bloqueada);
                    volcado.emplace();
                }
                const Value stock = numero(campos[3]);
                const Value pvp = numero(campos[5]);
                // 1e999 would be stored as an infinity.
                if (infinito_al_guardar(stock))
                    return fallar(linea, "la cantidad «" + campos[3] + "» es demasiado grande");
                if (infinito_al_guardar(pvp)) return fallar(linea, "el precio «" + campos[5] + "» es demasiado grande");
                fallo_registro = volcado->articulos.anadir(*id, campos, stock, pvp, linea);
                if (fallo_registro) return false;
                if (vistas.insert(campos[1]).second) familias.push_back({campos[1], linea});
                if (progreso && ++registros % CADA_REGISTROS == 0) progreso(registros);
                return true;
            }));
        if (volcado && !fallo_registro) fallo_registro = volcado->articulos.terminar();
        if (fallo_registro) return fallo_registro;
        if (fallo_lectura) return fallo_lectura;
        if (!volcado) return std::nullopt;

        // Looked up first: a failed insert would still use up an AUTOINCREMENT number.
        Statement busca(volcado->db, SQL_BUSCA_FAMILIA);
        Statement inserta(volcado->db, SQL_FAMILIA);
        for (const FamiliaNueva& familia : familias) {
            try {
                busca.reset();
                busca.bind(1, familia.nombre);
                if (busca.step()) continue;
                inserta.reset();
                inserta.bind(1, familia.nombre);
                inserta.step();
            } catch (const Error& e) {
                return en_linea(familia.linea, e.mensaje());
            }
        }
        volcado->transaccion.commit();
    } catch (const Error& e) {
        return e.mensaje();
    }
    return std::nullopt;
}

}  // namespace

// ---- Reading ---------------------------------------------------------------

LectorCsv::LectorCsv(DestinoRegistro destino, char separador, std::size_t max_campos)
    : destino_(std::move(destino)), separador_(separador), max_campos_(max_campos) {}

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

bool LectorCsv::fallar(FalloCsv::Causa causa, std::size_t linea) {
    fallo_ = FalloCsv{causa, linea};
    detenido_ = true;
    return false;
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
                    campo_ += c;
                    estado_ = Estado::Comillas;
                    break;
                }
                estado_ = Estado::Normal;
                [[fallthrough]];
            case Estado::Normal:
                if (c == separador_) {
                    en_registro_ = true;
                    // The field that begins here would be one too many.
                    if (campos_.size() + 2 > max_campos_)
                        return fallar(FalloCsv::Causa::DemasiadosCampos, linea_registro_);
                    campos_.push_back(std::move(campo_));
                    campo_.clear();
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
                    en_registro_ = true;
                    estado_ = Estado::Comillas;
                    linea_comillas_ = linea_;
                } else {
                    // The rest of an unquoted field in one go.
                    const char* resto = p;
                    while (resto < fin && *resto != separador_ && *resto != '\r' && *resto != '\n' && *resto != '\0')
                        ++resto;
                    en_registro_ = true;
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
    campos_.push_back(std::move(campo_));
    campo_.clear();
    detenido_ = !destino_(campos_, linea_registro_);
    campos_.clear();
    estado_ = Estado::Normal;
    en_registro_ = false;
    linea_registro_ = linea_;
    return !detenido_;
}

Resultado<void> leer_csv(const std::string& archivo, const DestinoRegistro& destino, std::size_t tam_bloque) {
    const auto fallar = [](std::string motivo) { return Fallo{std::move(motivo)}; };
    Descriptor entrada;
    if (Motivo fallo = abrir_entrada(archivo, entrada)) return fallar(*fallo);
    std::string bloque(tam_bloque, '\0');
    std::size_t leidos = 0;

    // A first reading of every byte chooses the encoding; the first record, the separator.
    ExamenCodificacion examen;
    PruebaSeparador coma(','), punto_y_coma(';');
    do {
        if (Motivo fallo = leer_bloque(entrada, archivo, bloque, leidos)) return fallar(*fallo);
        const std::string_view leido(bloque.data(), leidos);
        examen.examinar(leido);
        coma.leer(leido);
        punto_y_coma.leer(leido);
    } while (leidos > 0);
    const char separador = punto_y_coma.encaja() && !coma.encaja() ? ';' : ',';
    if (::lseek(entrada.fd, 0, SEEK_SET) != 0) return fallar(sin_lectura(archivo, errno));

    DecodificadorTexto decodificador(examen.codificacion());
    Motivo fallo_campos;
    LectorCsv lector(
        [&](const std::vector<std::string>& campos, std::size_t linea) {
            if (campos.size() < CAMPOS_MINIMOS || campos.size() > CAMPOS_MAXIMOS) {
                fallo_campos = en_linea(linea, campos_esperados(std::to_string(campos.size())));
                return false;
            }
            return destino(campos, linea);
        },
        separador, CAMPOS_LEIDOS);
    std::string texto;
    do {
        if (Motivo fallo = leer_bloque(entrada, archivo, bloque, leidos)) return fallar(*fallo);
        texto.clear();
        const bool decodificado = leidos > 0 ? decodificador.decodificar(std::string_view(bloque.data(), leidos), texto)
                                             : decodificador.terminar();
        if (!lector.leer(texto)) break;
        if (!decodificado) return fallar(en_linea(lector.linea(), decodificador.motivo()));
        if (leidos == 0) lector.terminar();
    } while (leidos > 0);
    if (fallo_campos) return fallar(*fallo_campos);
    if (lector.fallo()) return fallar(en_linea(lector.fallo()->linea, motivo_lectura(*lector.fallo())));
    return {};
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
