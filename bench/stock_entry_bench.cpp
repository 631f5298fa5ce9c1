// One CONFIRMAR's work in the store: the stock entry as one write
// transaction that reads the stock, stores the movement and writes the new
// stock, against the two-step way it replaced (the stock read on one
// connection, then the movement and the new stock written as fixed values).
// Both look the article up by its name first, as CONFIRMAR does; and the
// floor, the same work on bare connections.
//   stock_entry_bench [ARTICLES] [ENTRIES]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

const store::Value CERO = std::int64_t{0};

double atomica(const std::string& nombre) {
    const auto t0 = bench::reloj::now();
    auto articulo = store::buscar_articulo(nombre);
    (void)store::entradas_stock((**articulo)[store::art::ID], std::string("1"), CERO, std::string("0.5"),
                                store::fecha());
    return bench::ms_desde(t0);
}

// The stock read by the look-up is written back plus the entry, in a
// transaction of its own after the movement's.
double en_dos_pasos(const std::string& nombre) {
    const auto t0 = bench::reloj::now();
    auto articulo = store::buscar_articulo(nombre);
    const store::Row& a = **articulo;
    (void)store::crear_tablas();
    {
        store::Database db;
        store::Database::Transaction t(db);
        store::Statement st(db, "INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)");
        st.bind_all(
            {a[store::art::ID], a[store::art::STOCK], std::string("1"), CERO, std::string("0.5"), store::fecha()});
        st.step();
        t.commit();
    }
    store::Database db;
    store::Database::Transaction t(db);
    store::Statement st(db, "UPDATE Articulos SET Nombre = ?, Stock = ?, Unidades = ?, PVP = ? WHERE id = ?");
    st.bind_all({a[store::art::NOMBRE], store::como_real(a[store::art::STOCK]).value_or(0) + 1, a[store::art::UNIDADES],
                 a[store::art::PVP], a[store::art::ID]});
    st.step();
    t.commit();
    return bench::ms_desde(t0);
}

// The floor: the same work on bare connections, the look-up on one, the
// entry's transaction on another, as the store opens them.
double suelo(const std::string& nombre, const store::Value& id) {
    const auto t0 = bench::reloj::now();
    bench::Conexion().filas(bench::ARTICULO_BUSCADO, {nombre, nombre + "%"});
    bench::Conexion c;
    c.exec("BEGIN IMMEDIATE");
    // The stock before read where the movement stores it.
    c.filas("INSERT INTO EntSal VALUES (null, ?, (SELECT Stock FROM Articulos WHERE id = ?1), '1', 0, '0.5', ?2)",
            {id, store::fecha()});
    c.filas("UPDATE Articulos SET Stock = Stock + 1 WHERE id = ?", {id});
    c.exec("COMMIT");
    return bench::ms_desde(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int entradas = argc > 2 ? std::atoi(argv[2]) : 200;
    test_support::TempWorkDir trabajo(test_support::TempWorkDir::Soporte::Disco);
    bench::copiar_conjunto(articulos);
    (void)store::crear_tablas();
    // An article of the middle, found by its whole name.
    std::string nombre;
    store::Value id;
    {
        store::Database db;
        store::Statement st(db, "SELECT Nombre, id FROM Articulos WHERE id >= ? ORDER BY id LIMIT 1");
        st.bind(1, std::int64_t{articulos / 3});
        st.step();
        nombre = std::string(st.text(0));
        id = st.integer(1);
    }

    const double carga_antes = bench::carga();
    const std::vector<double> m = bench::por_turnos(
        entradas,
        {[&] { return atomica(nombre); }, [&] { return en_dos_pasos(nombre); }, [&] { return suelo(nombre, id); }});
    std::printf("articles %d, %d entries each way, medians, load %.2f then %.2f\n", articulos, entradas, carga_antes,
                bench::carga());
    std::printf("one transaction     %7.2f ms\ntwo steps           %7.2f ms   ratio %.2f\n", m[0], m[1], m[0] / m[1]);
    std::printf("floor               %7.2f ms   ratio %.2f (look-up; stock read, movement, new stock, commit)\n", m[2],
                m[0] / m[2]);
}
