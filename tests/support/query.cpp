/*
 * Runs raw SQL for tests and turns what it reads into text that can be compared. Each function
 * opens its own store::Database or goes through one that does, so no connection outlives a call
 * and the next call sees only what was stored.
 */
#include "tests/support/query.h"

namespace test_support {

void ejecutar(const char* sql, const store::Row& valores) {
    store::Database db;
    if (valores.empty()) return db.exec(sql);
    store::Statement st(db, sql);
    st.bind_all(valores);
    st.step();
}

store::Rows consulta(const char* sql, const store::Row& valores) {
    store::Database db;
    store::Rows filas;
    store::recorrer(db, sql, valores, store::juntar(filas));
    return filas;
}

std::string consulta_texto(const char* sql, const store::Row& valores) {
    std::string salida;
    bool primera = true;
    for (const store::Row& fila : consulta(sql, valores)) {
        if (!primera) salida += '|';
        primera = false;
        // The first column gets no space before it: rows (1, NULL) and (2, x) give "1 |2 x".
        for (std::size_t c = 0; c < fila.size(); ++c) salida += (c ? " " : "") + store::texto_valor(fila[c]);
    }
    return salida;
}

std::string contenido(const std::filesystem::path& archivo) {
    store::Database db(archivo, store::Database::Apertura::Existente);
    std::string texto;
    // The fixed order by id or name keeps two dumps comparable whatever order the rows are stored
    // in.
    for (const char* sql : {"SELECT * FROM Familia ORDER BY id", "SELECT * FROM Articulos ORDER BY id",
                            "SELECT * FROM EntSal ORDER BY id", "SELECT * FROM sqlite_sequence ORDER BY name"}) {
        store::Statement st(db, sql);
        while (st.step()) {
            for (int c = 0; c < st.columns(); ++c) texto += store::texto_valor(st.value(c)) + "|";
            texto += "\n";
        }
    }
    return texto;
}

}  // namespace test_support
