#include "store/catalogo.h"

#include <algorithm>
#include <iterator>
#include <limits>

namespace store {

namespace {

constexpr const char* SQL_CONTAR = "SELECT count(*) FROM Articulos";
constexpr const char* SQL_POR_ID = "SELECT * FROM Articulos WHERE id = ?";
// [campo]: only the column asked for is read out of each row.
constexpr const char* SQL_CAMPO[] = {
    "SELECT id, id FROM Articulos ORDER BY id",       "SELECT id, id_familia FROM Articulos ORDER BY id",
    "SELECT id, Nombre FROM Articulos ORDER BY id",   "SELECT id, Stock FROM Articulos ORDER BY id",
    "SELECT id, Unidades FROM Articulos ORDER BY id", "SELECT id, PVP FROM Articulos ORDER BY id",
    "SELECT id, Alta FROM Articulos ORDER BY id",     "SELECT id, Baja FROM Articulos ORDER BY id",
};
// [sentido][con ancla]: ?1 the rows, ?2 the rows skipped, ?3 the anchor id.
constexpr const char* SQL_PAGINA[2][2] = {
    {"SELECT * FROM Articulos ORDER BY id LIMIT ?1 OFFSET ?2",
     "SELECT * FROM Articulos WHERE id > ?3 ORDER BY id LIMIT ?1 OFFSET ?2"},
    {"SELECT * FROM Articulos ORDER BY id DESC LIMIT ?1 OFFSET ?2",
     "SELECT * FROM Articulos WHERE id < ?3 ORDER BY id DESC LIMIT ?1 OFFSET ?2"},
};

void recorrer(Database& db, const char* sql, const Row& valores, const std::function<void(const Statement&)>& fila) {
    Statement st(db, sql);
    st.bind_all(valores);
    while (st.step()) fila(st);
}

}  // namespace

Resultado<void> crear_indices() {
    try {
        Database db;
        Database::Transaction t(db);
        db.exec(SQL_INDICE_NOMBRES);
        db.exec(SQL_INDICE_MOVIMIENTOS);
        t.commit();
        return {};
    } catch (const Error& e) {
        return fallo_numerado("Error 1: ", e);
    }
}

Resultado<bool> faltan_indices() {
    try {
        Database db;
        Statement st(db,
                     "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                     "('Articulos_Nombre_nocase', 'EntSal_id_articulo')");
        st.step();
        return st.integer(0) < 2;
    } catch (const Error& e) {
        return fallo_numerado("Error 1: ", e);
    }
}

std::int64_t contar_articulos(Database& db) {
    Statement st(db, SQL_CONTAR);
    st.step();
    return st.integer(0);
}

void leer_articulos(Database& db, Sentido sentido, std::optional<std::int64_t> tras, std::int64_t saltar,
                    std::int64_t limite, const std::function<void(const Statement&)>& fila) {
    const char* sql = SQL_PAGINA[sentido == Sentido::Descendente][tras.has_value()];
    recorrer(db, sql, tras ? Row{limite, saltar, *tras} : Row{limite, saltar}, fila);
}

bool leer_articulo(Database& db, std::int64_t id, const std::function<void(const Statement&)>& fila) {
    bool hallado = false;
    recorrer(db, SQL_POR_ID, {id}, [&](const Statement& st) {
        hallado = true;
        fila(st);
    });
    return hallado;
}

void recorrer_campo(Database& db, std::size_t campo, const std::function<void(const Statement&)>& fila) {
    if (campo >= std::size(SQL_CAMPO)) throw Error{"no hay campo " + std::to_string(campo)};
    recorrer(db, SQL_CAMPO[campo], {}, fila);
}

BusquedaNombres::BusquedaNombres(const std::string& texto)
    : db_(ARCHIVO_BD, Database::Apertura::Crear, Database::Espera::Ninguna),
      patron_(texto + "%"),
      desde_id_(std::numeric_limits<std::int64_t>::min()) {
    // A pattern that starts with a wildcard gives the index no range to search.
    if (texto.empty() || texto.front() == '%' || texto.front() == '_') return;
    recorrer(db_, SQL_NOMBRES_POR_INDICE, {patron_, MAXIMO_POR_INDICE + 1},
             [this](const Statement& st) { todas_.emplace_back(st.integer(0), std::string(st.text(1))); });
    if (static_cast<std::int64_t>(todas_.size()) > MAXIMO_POR_INDICE) {
        // So many match that a scan in id order finds the first ones sooner.
        todas_.clear();
        return;
    }
    std::sort(todas_.begin(), todas_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    por_indice_ = true;
    terminada_ = todas_.empty();
}

void BusquedaNombres::siguientes(std::size_t nombres, std::size_t filas,
                                 const std::function<void(std::string_view)>& nombre) {
    if (por_indice_) {
        for (; nombres > 0 && siguiente_ < todas_.size(); --nombres) nombre(todas_[siguiente_++].second);
        terminada_ = siguiente_ == todas_.size();
        return;
    }
    if (terminada_) return;
    Statement st(db_, SQL_NOMBRES_POR_ID);
    st.bind_all({patron_, desde_id_, static_cast<std::int64_t>(filas)});
    std::size_t vistas = 0;
    bool hay_fila = true;
    while (nombres > 0 && (hay_fila = st.step())) {
        ++vistas;
        std::int64_t id = st.integer(0);
        if (id == std::numeric_limits<std::int64_t>::max())
            terminada_ = true;
        else
            desde_id_ = id + 1;
        if (st.integer(1)) {
            nombre(st.text(2));
            --nombres;
        }
    }
    // Fewer rows than asked for: the table has ended.
    if (!hay_fila && vistas < filas) terminada_ = true;
}

}  // namespace store
