// The store on a PostgreSQL server against the same on a file: one stock
// entry as CONFIRMAR makes it (the look-up by the whole name, then
// entradas_stock) and the article table's refresh (a connection and the 64
// newest rows), each also against libpq doing the least the same work needs
// on the server; taking turns, medians, load average printed. Then three
// programs making ENTRIES entries each at once on one article, on the server
// and on the file: entries per second, and that none was lost.
//   TARVELLO_BENCH_SERVIDOR=postgresql://127.0.0.1:PORT/tarvello?user=tarvello
//     server_bench [ARTICLES] [ROUNDS] [ENTRIES]
#include "bench/bench_support.h"
#include "bench/dataset.h"
#include "store/backup.h"
#include "store/catalogo.h"
#include "store/stock_db.h"
#include "tests/support/temp_dir.h"

#include <libpq-fe.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

const store::Value CERO = std::int64_t{0};

PGresult* sql(PGconn* pg, const char* texto, std::vector<const char*> valores = {}) {
    PGresult* r =
        PQexecParams(pg, texto, static_cast<int>(valores.size()), nullptr, valores.data(), nullptr, nullptr, 0);
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_COMMAND_OK && s != PGRES_TUPLES_OK) throw std::runtime_error(PQresultErrorMessage(r));
    return r;
}

double entrada(const std::string& nombre) {
    const auto t0 = bench::reloj::now();
    auto articulo = store::buscar_articulo(nombre);
    (void)store::entradas_stock((**articulo)[store::art::ID], std::string("1"), CERO, std::string("0.5"),
                                store::fecha());
    return bench::ms_desde(t0);
}

// The same statements by hand: the look-up, then the transaction that reads
// the stock for update, stores the movement and writes the new stock.
double entrada_libpq(PGconn* pg, const std::string& nombre) {
    const auto t0 = bench::reloj::now();
    PGresult* a = sql(pg, "SELECT * FROM articulos WHERE nombre = $1", {nombre.c_str()});
    const std::string id = PQgetvalue(a, 0, 0);
    PQclear(a);
    PQclear(sql(pg, "BEGIN"));
    PGresult* s = sql(pg, "SELECT stock FROM articulos WHERE id = $1::bigint FOR UPDATE", {id.c_str()});
    const std::string antes = PQgetvalue(s, 0, 0);
    PQclear(s);
    const std::string nuevo = store::texto_real(std::strtod(antes.c_str(), nullptr) + 1);
    const std::string fecha = store::fecha();
    PQclear(sql(pg, "INSERT INTO entsal VALUES (DEFAULT, $1, $2, '1.0', '0.0', '0.5', $3)",
                {id.c_str(), antes.c_str(), fecha.c_str()}));
    PQclear(sql(pg, "UPDATE articulos SET stock = $1 WHERE id = $2::bigint", {nuevo.c_str(), id.c_str()}));
    PQclear(sql(pg, "COMMIT"));
    return bench::ms_desde(t0);
}

double refresco() {
    const auto t0 = bench::reloj::now();
    std::size_t bytes = 0;
    (void)store::leer_articulos(store::Sentido::Descendente, std::nullopt, 0, 64,
                                [&](const store::Statement& st) { bytes += st.row().size(); });
    return bench::ms_desde(t0);
}

double refresco_libpq(PGconn* pg) {
    const auto t0 = bench::reloj::now();
    PQclear(sql(pg, "SELECT * FROM articulos ORDER BY id DESC LIMIT 64"));
    return bench::ms_desde(t0);
}

// The stock of the article and its movements' count, as stored.
std::pair<double, std::int64_t> estado(std::int64_t id) {
    store::Database db;
    store::Statement st(
        db, "SELECT Stock, (SELECT count(*) FROM EntSal WHERE id_articulo = ?) FROM Articulos WHERE id = ?");
    st.bind_all({id, id});
    st.step();
    return {st.real(0), st.integer(1)};
}

// Whether each of the last `n` movements of the article starts from the stock
// the one before it left.
bool encadenados(std::int64_t id, int n) {
    store::Rows filas;
    (void)store::consulta_ES(id, store::juntar(filas));
    for (std::size_t i = filas.size() - n + 1; i < filas.size(); ++i)
        if (*store::como_real(filas[i][store::mov::CANTIDAD]) !=
            *store::como_real(filas[i - 1][store::mov::CANTIDAD]) + 1)
            return false;
    return true;
}

// Three programs at once, `entradas` entries of 1 each on the article `id`,
// started together: entries per second, and whether every one counted.
void tres_programas(const char* que, std::int64_t id, int entradas) {
    const auto [stock_antes, movimientos_antes] = estado(id);
    int salida[2];
    if (::pipe(salida) != 0) std::exit(1);
    int arranque[2];
    if (::pipe(arranque) != 0) std::exit(1);
    std::vector<pid_t> hijos;
    for (int p = 0; p < 3; ++p) {
        const pid_t hijo = ::fork();
        if (hijo == 0) {
            // A writer may wait for the other two's entries longer than 5 s
            // on a loaded machine; a refused entry would be a lost one.
            store::fijar_limite_espera(std::chrono::minutes(10));
            char c;
            if (::read(arranque[0], &c, 1) != 1) ::_exit(2);
            int hechas = 0;
            for (int i = 0; i < entradas; ++i)
                if (store::entradas_stock(id, std::string("1"), CERO, std::string("0.5"), "05-03-25")) ++hechas;
            ::_exit(hechas == entradas ? 0 : 1);
        }
        hijos.push_back(hijo);
    }
    const auto t0 = bench::reloj::now();
    if (::write(arranque[1], "xxx", 3) != 3) std::exit(1);
    bool todas = true;
    for (pid_t h : hijos) {
        int estado_hijo = 0;
        ::waitpid(h, &estado_hijo, 0);
        todas = todas && WIFEXITED(estado_hijo) && WEXITSTATUS(estado_hijo) == 0;
    }
    const double ms = bench::ms_desde(t0);
    const auto [stock, movimientos] = estado(id);
    std::printf(
        "%-8s 3 programs x %d entries: %7.0f ms, %6.0f entries/s; refused %s, stock %+.0f, movements %+lld, "
        "chain %s   load %.2f\n",
        que, entradas, ms, 3 * entradas / (ms / 1000), todas ? "none" : "SOME", stock - stock_antes,
        static_cast<long long>(movimientos - movimientos_antes), encadenados(id, 3 * entradas) ? "whole" : "BROKEN",
        bench::carga());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    const int articulos = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int rondas = argc > 2 ? std::atoi(argv[2]) : 201;
    const int entradas = argc > 3 ? std::atoi(argv[3]) : 1000;
    const char* uri = std::getenv("TARVELLO_BENCH_SERVIDOR");
    if (!uri) {
        std::fprintf(stderr, "TARVELLO_BENCH_SERVIDOR is not set (see bench/README.md)\n");
        return 2;
    }
    test_support::TempWorkDir trabajo;
    bench::copiar_conjunto(articulos);
    (void)store::crear_tablas();
    (void)store::crear_indices();

    // A schema of the bench's own on the server, the file copied into it.
    const std::string esquema = "banco_" + std::to_string(::getpid());
    PGconn* pg = PQconnectdb(uri);
    if (PQstatus(pg) != CONNECTION_OK) {
        std::fprintf(stderr, "%s", PQerrorMessage(pg));
        return 1;
    }
    PQclear(sql(pg, ("CREATE SCHEMA " + esquema).c_str()));
    PQclear(sql(pg, ("SET search_path = " + esquema).c_str()));
    const store::Destino archivo = store::destino();
    const store::Destino servidor{store::Destino::Motor::Servidor,
                                  std::string(uri) + (std::string(uri).find('?') == std::string::npos ? "?" : "&") +
                                      "options=-csearch_path%3D" + esquema};
    auto t0 = bench::reloj::now();
    if (!store::copiar_a(servidor)) return 1;
    std::printf("--copia of %d articles to the server: %.0f ms\n", articulos, bench::ms_desde(t0));
    std::fflush(stdout);
    store::fijar_destino(servidor);
    t0 = bench::reloj::now();
    (void)store::crear_indices();
    std::printf("the two indexes on the server: %.0f ms\n", bench::ms_desde(t0));

    std::string nombre;
    std::int64_t id = 0;
    {
        store::Database db;
        store::Statement st(db, "SELECT id, Nombre FROM Articulos WHERE id >= ? ORDER BY id LIMIT 1");
        st.bind(1, std::int64_t{articulos / 3});
        st.step();
        id = st.integer(0);
        nombre = std::string(st.text(1));
    }
    std::printf("articles %d, %d rounds each, medians\n", articulos, rondas);
    const auto linea = [](const char* que, double nuestro, const char* suelo, double ms_suelo) {
        std::printf("%-24s %8.3f ms   %-28s %8.3f ms   %5.2f   load %.2f\n", que, nuestro, suelo, ms_suelo,
                    nuestro / ms_suelo, bench::carga());
        std::fflush(stdout);
    };
    const auto en = [](const store::Destino& d, auto f) {
        return [d, f] {
            store::fijar_destino(d);
            return f();
        };
    };
    auto [e_srv, e_arch] = bench::por_turnos(rondas, en(servidor, [&] { return entrada(nombre); }),
                                             en(archivo, [&] { return entrada(nombre); }));
    linea("stock entry, server", e_srv, "stock entry, file", e_arch);
    auto [e_srv2, e_pq] = bench::por_turnos(rondas, en(servidor, [&] { return entrada(nombre); }),
                                            [&] { return entrada_libpq(pg, nombre); });
    linea("stock entry, server", e_srv2, "the same statements, libpq", e_pq);
    auto [r_srv, r_arch] = bench::por_turnos(rondas, en(servidor, refresco), en(archivo, refresco));
    linea("table refresh, server", r_srv, "table refresh, file", r_arch);
    auto [r_srv2, r_pq] = bench::por_turnos(rondas, en(servidor, refresco), [&] { return refresco_libpq(pg); });
    linea("table refresh, server", r_srv2, "64 newest rows, libpq", r_pq);

    store::fijar_destino(servidor);
    tres_programas("server", id, entradas);
    store::fijar_destino(archivo);
    tres_programas("file", id, entradas);

    store::fijar_destino(archivo);
    PQsetNoticeProcessor(
        pg, [](void*, const char*) {}, nullptr);
    PQclear(sql(pg, ("DROP SCHEMA " + esquema + " CASCADE").c_str()));
    PQfinish(pg);
}
