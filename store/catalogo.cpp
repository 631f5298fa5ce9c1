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

// An operation of the article table on a connection of its own.
template <class F>
auto leyendo(F&& leer) -> Resultado<decltype(leer(std::declval<Database&>()))> {
    try {
        Database db;
        return leer(db);
    } catch (const Error& e) {
        return fallo_numerado("Error 4: ", e);
    }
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

Resultado<std::int64_t> contar_articulos() {
    return leyendo([](Database& db) {
        Statement st(db, SQL_CONTAR);
        st.step();
        return st.integer(0);
    });
}

Resultado<std::size_t> leer_articulos(Sentido sentido, std::optional<std::int64_t> tras, std::int64_t saltar,
                                      std::int64_t limite, const Lector& fila) {
    return leyendo([&](Database& db) {
        const char* sql = SQL_PAGINA[sentido == Sentido::Descendente][tras.has_value()];
        return recorrer(db, sql, tras ? Row{limite, saltar, *tras} : Row{limite, saltar}, fila);
    });
}

Resultado<std::size_t> leer_articulos_con_id(const std::vector<std::int64_t>& ids, const Lector& fila) {
    return leyendo([&](Database& db) {
        std::size_t n = 0;
        for (std::int64_t id : ids) n += recorrer(db, SQL_POR_ID, {id}, fila);
        return n;
    });
}

Resultado<std::size_t> recorrer_campo(std::size_t campo, const Lector& fila) {
    return leyendo([&](Database& db) {
        if (campo >= std::size(SQL_CAMPO)) throw Error{"no hay campo " + std::to_string(campo)};
        return recorrer(db, SQL_CAMPO[campo], {}, fila);
    });
}

BusquedaNombres::BusquedaNombres(std::string texto)
    : patron_(std::move(texto) + "%"), desde_id_(std::numeric_limits<std::int64_t>::min()) {}

Resultado<void> BusquedaNombres::siguientes(std::size_t nombres, std::size_t filas,
                                            const std::function<void(std::string_view)>& nombre,
                                            std::chrono::steady_clock::time_point hasta) {
    if (terminada_) return {};
    // Once read through the index, the names are all here.
    if (!empezada_ || !por_indice_) {
        try {
            Database db;
            if (!empezada_) empezar(db);
            if (!por_indice_) {
                escanear(db, nombres, filas, nombre, hasta);
                return {};
            }
        } catch (const Error& e) {
            return fallo_numerado("Error 10: ", e);
        }
    }
    for (; nombres > 0 && siguiente_ < todas_.size(); --nombres) nombre(todas_[siguiente_++].second);
    terminada_ = siguiente_ == todas_.size();
    return {};
}

void BusquedaNombres::empezar(Database& db) {
    // A pattern that starts with a wildcard gives the index no range to search.
    const char primera = patron_.front();
    if (patron_.size() > 1 && primera != '%' && primera != '_') {
        std::vector<std::pair<std::int64_t, std::string>> halladas;
        recorrer(db, SQL_NOMBRES_POR_INDICE, {patron_, MAXIMO_POR_INDICE + 1},
                 [&](const Statement& st) { halladas.emplace_back(st.integer(0), std::string(st.text(1))); });
        // So many match that a scan in id order finds the first ones sooner.
        if (static_cast<std::int64_t>(halladas.size()) <= MAXIMO_POR_INDICE) {
            std::sort(halladas.begin(), halladas.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            todas_ = std::move(halladas);
            por_indice_ = true;
        }
    }
    empezada_ = true;
}

void BusquedaNombres::escanear(Database& db, std::size_t nombres, std::size_t filas,
                               const std::function<void(std::string_view)>& nombre,
                               std::chrono::steady_clock::time_point hasta) {
    // A statement steps every row it is given, so each looks at as many rows
    // as the names still wanted need at the rate found so far (at first one
    // row a name, then eight times more rows while none has matched): a call
    // ends soon after its names, whether every row matches or one in a
    // million. Nothing changes until every statement has ended.
    std::vector<std::string> halladas;
    std::int64_t desde = desde_id_;
    bool fin = false;
    filas = std::max<std::size_t>(filas, 1);
    std::size_t vistas = 0;  // in this piece of `filas` rows
    std::size_t todas = 0;   // in every piece
    std::size_t tanda = std::max<std::size_t>(nombres, 1);
    for (;;) {
        // The next `filas` rows, on the same connection, while there is time.
        if (vistas == filas) {
            if (std::chrono::steady_clock::now() >= hasta) break;
            vistas = 0;
        }
        if (fin || halladas.size() >= nombres) break;
        const std::size_t limite = std::min(tanda, filas - vistas);
        const std::size_t leidas = recorrer(db, SQL_NOMBRES_POR_ID, {patron_, desde, static_cast<std::int64_t>(limite)},
                                            [&](const Statement& st) {
                                                const std::int64_t id = st.integer(0);
                                                if (id == std::numeric_limits<std::int64_t>::max())
                                                    fin = true;
                                                else
                                                    desde = id + 1;
                                                if (st.integer(1)) halladas.emplace_back(st.text(2));
                                            });
        vistas += leidas;
        todas += leidas;
        // Fewer rows than asked for: the table has ended.
        if (leidas < limite) fin = true;
        const std::size_t faltan = nombres - std::min(nombres, halladas.size());
        tanda = halladas.empty() ? tanda * 8 : std::max<std::size_t>(faltan * todas / halladas.size(), 1);
    }
    desde_id_ = desde;
    terminada_ = fin;
    for (const std::string& n : halladas) nombre(n);
}

}  // namespace store
