// Pieces shared by the benchmarks: timing, medians taken in turns, the
// machine's load, memory, and a bare connection to measure floors with.
#pragma once

#include "store/stock_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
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

// The machine's load average over the last minute, printed beside each figure.
inline double carga() {
    double uno = 0;
    std::ifstream("/proc/loadavg") >> uno;
    return uno;
}

// A line of /proc/self/status in kB: "VmRSS" now, "VmHWM" at its peak.
inline long memoria_kb(const std::string& campo) {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind(campo + ":", 0) == 0) return std::stol(linea.substr(campo.size() + 1));
    return 0;
}

// The medians of pieces of work measured in turns, each round starting at
// the next one; each returns its own time in ms.
inline std::vector<double> por_turnos(int rondas, const std::vector<std::function<double()>>& trabajos) {
    std::vector<std::vector<double>> tiempos(trabajos.size());
    for (int ronda = 0; ronda < rondas; ++ronda)
        for (std::size_t i = 0; i < trabajos.size(); ++i) {
            const std::size_t cual = (i + static_cast<std::size_t>(ronda)) % trabajos.size();
            tiempos[cual].push_back(trabajos[cual]());
        }
    std::vector<double> medianas;
    for (const auto& t : tiempos) medianas.push_back(mediana(t));
    return medianas;
}

// The same for two, each going first in every other round.
template <class A, class B>
std::pair<double, double> por_turnos(int rondas, A&& a, B&& b) {
    const std::vector<double> m = por_turnos(rondas, {std::forward<A>(a), std::forward<B>(b)});
    return {m[0], m[1]};
}

// One line of figures: what, ours, the floor, their ratio, and the load.
inline void linea(const char* que, double nuestro, const char* suelo, double ms_suelo) {
    std::printf("%-34s %9.1f ms   %-34s %9.1f ms   %6.2f   load %.2f\n", que, nuestro, suelo, ms_suelo,
                nuestro / ms_suelo, carga());
    std::fflush(stdout);
}

// The article an action on a search text works on, as the store looks it up:
// the one named exactly so, else the first match. ?1 the text, ?2 the text + "%".
inline constexpr const char* ARTICULO_BUSCADO =
    "SELECT * FROM Articulos WHERE id = coalesce((SELECT id FROM Articulos WHERE Nombre = ?1), "
    "(SELECT id FROM Articulos WHERE Nombre LIKE ?2 ORDER BY id LIMIT 1))";
// The article table's first page, the rows a refresh reads.
inline constexpr const char* PRIMERA_PAGINA = "SELECT * FROM Articulos ORDER BY id DESC LIMIT 64";

// A connection straight to the engine, with the store's flags, for floors.
class Conexion {
public:
    Conexion() {
        sqlite3_open_v2(store::ARCHIVO_BD, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Conexion() { sqlite3_close_v2(db_); }
    Conexion(const Conexion&) = delete;
    Conexion& operator=(const Conexion&) = delete;

    void exec(const char* sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    // Steps every row, reading each column by its type; the rows stepped.
    long filas(const char* sql, const store::Row& valores = {}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &st, nullptr);
        for (std::size_t i = 0; i < valores.size(); ++i) {
            const store::Value& v = valores[i];
            const int n = static_cast<int>(i) + 1;
            if (auto* e = std::get_if<std::int64_t>(&v))
                sqlite3_bind_int64(st, n, *e);
            else if (auto* r = std::get_if<double>(&v))
                sqlite3_bind_double(st, n, *r);
            else if (auto* t = std::get_if<std::string>(&v))
                sqlite3_bind_text(st, n, t->data(), static_cast<int>(t->size()), SQLITE_TRANSIENT);
        }
        long filas = 0, bytes = 0;
        for (; sqlite3_step(st) == SQLITE_ROW; ++filas)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                if (sqlite3_column_type(st, c) == SQLITE_TEXT) bytes += sqlite3_column_bytes(st, c);
        sqlite3_finalize(st);
        return bytes < 0 ? -1 : filas;
    }

private:
    sqlite3* db_ = nullptr;
};

}  // namespace bench
