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
        for (std::size_t c = 0; c < fila.size(); ++c) salida += (c ? " " : "") + store::texto_valor(fila[c]);
    }
    return salida;
}

}  // namespace test_support
