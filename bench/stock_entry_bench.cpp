// One CONFIRMAR's work in the store: the stock entry as one write
// transaction that reads the stock, stores the movement and writes the new
// stock, against the two-step way it replaced (the stock read on one
// connection, then the movement and the new stock written as fixed values).
// Both look the article up by its name first, as CONFIRMAR does.
//   stock_entry_bench [ARTICLES] [ENTRIES]
#include "bench/bench_support.h"
#include "store/stock_db.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

const store::Value CERO = std::int64_t{0};

void atomica(const std::string& nombre) {
    auto articulo = store::buscar_articulo(nombre);
    (void)store::entradas_stock((**articulo)[store::art::ID], std::string("1"), CERO, std::string("0.5"),
                                store::fecha());
}

// The stock read by the look-up is written back plus the entry, in a
// transaction of its own after the movement's.
void en_dos_pasos(const std::string& nombre) {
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
    st.bind_all({a[store::art::NOMBRE], *store::como_real(a[store::art::STOCK]) + 1, a[store::art::UNIDADES],
                 a[store::art::PVP], a[store::art::ID]});
    st.step();
    t.commit();
}

double carga() {
    double uno = 0;
    std::ifstream("/proc/loadavg") >> uno;
    return uno;
}

}  // namespace

int main(int argc, char** argv) {
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int entradas = argc > 2 ? std::atoi(argv[2]) : 201;
    const auto trabajo = std::filesystem::temp_directory_path() / "tarvello-stock-entry-bench";
    std::filesystem::remove_all(trabajo);
    std::filesystem::create_directories(trabajo);
    std::filesystem::current_path(trabajo);
    bench::llenar_articulos(articulos);
    const std::string nombre = "articulo 000123";

    std::vector<double> una, dos;
    for (int i = 0; i < entradas; ++i) {
        // Taking turns, so that a slow moment of the machine hits both alike.
        auto t0 = bench::reloj::now();
        (i % 2 ? en_dos_pasos : atomica)(nombre);
        (i % 2 ? dos : una).push_back(bench::ms_desde(t0));
    }
    const double a = bench::mediana(una), d = bench::mediana(dos);
    std::printf("articles %d, %d entries each way, load %.2f\n", articulos, entradas / 2, carga());
    std::printf("one transaction     %7.2f ms\ntwo steps           %7.2f ms\nratio               %7.2f\n", a, d, a / d);
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(trabajo);
}
