// Pieces shared by the benchmarks: timing, medians and a catalogue of
// articles to measure on.
#pragma once

#include "store/stock_db.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

using reloj = std::chrono::steady_clock;

inline double ms_desde(reloj::time_point t0) {
    return std::chrono::duration<double, std::milli>(reloj::now() - t0).count();
}

inline double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Articles named "articulo 000000", "articulo 000001", … in five families,
// stored in one transaction in the working directory's database.
inline void llenar_articulos(int articulos) {
    (void)store::crear_tablas();
    store::Database db;
    store::Database::Transaction t(db);
    store::Statement st(db, "INSERT INTO Articulos VALUES (null, ?, ?, ?, ?, ?, ?, ?)");
    const char* familias[] = {"Bebidas", "Frutas", "Limpieza", "Droguería", "Frutas secas"};
    for (int i = 0; i < articulos; ++i) {
        char nombre[32];
        std::snprintf(nombre, sizeof nombre, "articulo %06d", i);
        st.bind_all({std::string(familias[i % 5]), std::string(nombre), double(i % 97), std::string("Ud"), 0.5 + i % 13,
                     std::string("14-12-24"), std::string()});
        st.step();
        st.reset();
    }
    t.commit();
}

}  // namespace bench
