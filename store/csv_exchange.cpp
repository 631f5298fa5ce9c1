#include "store/csv_exchange.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unordered_set>
#include <utility>

namespace fs = std::filesystem;

namespace store {

namespace {

// Why a step failed, in words for the user; none when it did not.
using Motivo = std::optional<std::string>;

constexpr std::string_view BOM = "\xEF\xBB\xBF";
constexpr std::size_t CAMPOS_IMPORTACION = 7;
constexpr std::size_t CADA_REGISTROS = 1000;
// Output is gathered in memory and written in pieces of this size.
constexpr std::size_t TAM_ESCRITURA = std::size_t{1} << 20;

struct CierraArchivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Archivo = std::unique_ptr<std::FILE, CierraArchivo>;

std::string razon_sistema() { return std::strerror(errno); }

std::string en_linea(std::size_t linea, const std::string& mensaje) {
    return "línea " + std::to_string(linea) + ": " + mensaje;
}

// ---- Writing fields --------------------------------------------------------

void anadir_texto(std::string& salida, std::string_view texto) {
    if (texto.find_first_of(",\"\r\n") == std::string_view::npos) {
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
    SalidaCsv(std::FILE* archivo, const Progreso& progreso) : archivo_(archivo), progreso_(progreso) {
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
        if (!fallo_ && std::fwrite(texto_.data(), 1, texto_.size(), archivo_) != texto_.size()) {
            fallo_ = "no se ha podido escribir el archivo: " + razon_sistema();
        }
        texto_.clear();
        return !fallo_;
    }

    std::FILE* archivo_;
    const Progreso& progreso_;
    std::string texto_;
    std::size_t registros_ = 0;
    Motivo fallo_;
};

// Writes `archivo` through a temporary file beside it, which replaces it only
// once every record is written, so a failed export never destroys the last one.
Motivo escribir_csv(const fs::path& archivo, const Progreso& progreso,
                    const std::function<void(SalidaCsv&)>& registros) {
    fs::path temporal = archivo;
    temporal += ".tmp";
    Motivo fallo;
    {
        Archivo salida{std::fopen(temporal.c_str(), "wb")};
        if (!salida) return "no se ha podido crear el archivo " + temporal.string() + ": " + razon_sistema();
        try {
            SalidaCsv csv(salida.get(), progreso);
            registros(csv);
            fallo = csv.terminar();
        } catch (const Error& e) {
            fallo = e.mensaje();
        }
        if (std::fclose(salida.release()) != 0 && !fallo) {
            fallo = "no se ha podido escribir el archivo: " + razon_sistema();
        }
    }
    std::error_code ec;
    if (!fallo) {
        fs::rename(temporal, archivo, ec);
        if (ec) fallo = "no se ha podido reemplazar " + archivo.string() + ": " + ec.message();
    }
    if (fallo) fs::remove(temporal, ec);
    return fallo;
}

// ---- Import ----------------------------------------------------------------

// A family name as it first appears in the import file.
struct FamiliaNueva {
    std::string nombre;
    std::size_t linea;
};

// Stores the file's records and their new families in one transaction,
// committed only when everything went in.
Motivo volcar_importacion(const std::string& archivo, const Progreso& progreso) {
    try {
        Database db;
        Database::Transaction transaccion(db);
        Statement articulo(db,
                           "INSERT INTO Articulos (id, id_familia, Nombre, Stock, Unidades, PVP, Alta) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?)");
        std::vector<FamiliaNueva> familias;
        std::unordered_set<std::string> vistas;
        std::size_t registros = 0;
        Motivo fallo_registro;

        Resultado<void> lectura = leer_csv(archivo, [&](const std::vector<std::string>& campos, std::size_t linea) {
            if (campos.size() != CAMPOS_IMPORTACION) {
                fallo_registro = en_linea(linea, "se esperaban 7 campos y hay " + std::to_string(campos.size()));
                return false;
            }
            try {
                articulo.reset();
                for (std::size_t i = 0; i < campos.size(); ++i) articulo.bind(static_cast<int>(i) + 1, campos[i]);
                articulo.step();
            } catch (const Error& e) {
                fallo_registro = en_linea(linea, e.mensaje());
                return false;
            }
            if (vistas.insert(campos[1]).second) familias.push_back({campos[1], linea});
            if (progreso && ++registros % CADA_REGISTROS == 0) progreso(registros);
            return true;
        });
        if (fallo_registro) return fallo_registro;
        if (!lectura) return lectura.fallo().mensaje;

        // Looked up first: a failed insert would still use up an AUTOINCREMENT number.
        Statement busca(db, "SELECT 1 FROM Familia WHERE Nombre = ?");
        Statement inserta(db, "INSERT INTO Familia (Nombre) VALUES (?)");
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
        transaccion.commit();
    } catch (const Error& e) {
        return e.mensaje();
    }
    return std::nullopt;
}

}  // namespace

// ---- Reading ---------------------------------------------------------------

LectorCsv::LectorCsv(DestinoRegistro destino) : destino_(std::move(destino)) {}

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
    return !en_registro_ || fin_de_registro();
}

bool LectorCsv::procesar(std::string_view texto) {
    const char* p = texto.data();
    const char* const fin = p + texto.size();
    while (p < fin && !detenido_) {
        const char c = *p++;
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
                if (c == ',') {
                    en_registro_ = true;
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
                } else {
                    // The rest of an unquoted field in one go.
                    const char* resto = p;
                    while (resto < fin && *resto != ',' && *resto != '\r' && *resto != '\n') ++resto;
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
    Archivo entrada{std::fopen(archivo.c_str(), "rb")};
    if (!entrada) return Fallo{"no se ha podido abrir el archivo " + archivo + ": " + razon_sistema()};
    LectorCsv lector(destino);
    std::string bloque(tam_bloque, '\0');
    for (;;) {
        const std::size_t leidos = std::fread(bloque.data(), 1, bloque.size(), entrada.get());
        if (!lector.leer(std::string_view(bloque.data(), leidos))) return {};
        if (leidos < bloque.size()) break;
    }
    if (std::ferror(entrada.get())) return Fallo{"no se ha podido leer el archivo " + archivo + ": " + razon_sistema()};
    lector.terminar();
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
    Resultado<void> tablas = crear_tablas();
    const Motivo fallo =
        tablas || !tablas.fallo().bloqueada() ? volcar_importacion(archivo, progreso) : tablas.fallo().mensaje;
    if (!fallo) return std::string(IMPORTACION_CORRECTA);
    std::string texto = "Error 13: " + *fallo + " Se ha producido un error al volcar la importacion";
    diagnostico(texto);
    return Fallo{texto};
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
    if (!cursor) return Fallo{"no se han podido leer los artículos de la base de datos"};
    return como_resultado(escribir_csv(ARCHIVO_EXPORTACION, progreso, [&](SalidaCsv& salida) {
        // Written while stepping: the rows are never all in memory.
        while (cursor->paso()) {
            anadir_registro(salida.texto(), cursor->actual());
            if (!salida.registro_hecho()) return;
        }
    }));
}

Resultado<void> exportar_movimientos(const Value& id_articulo, const Progreso& progreso) {
    Rows movimientos;
    if (!consulta_ES(id_articulo, juntar(movimientos)))
        return Fallo{"no se han podido leer los movimientos de la base de datos"};
    return como_resultado(escribir_csv(ARCHIVO_MOVIMIENTOS, progreso, [&](SalidaCsv& salida) {
        for (const Row& movimiento : movimientos) {
            anadir_registro(salida.texto(), movimiento);
            if (!salida.registro_hecho()) return;
        }
    }));
}

}  // namespace store
