// Every file the program writes whole goes through one mechanism, so its
// failure paths are checked once for each of its writers: both exports, the
// copy to a chosen file and the safety copy. Real faults where the machine
// has them (a process killed halfway, a target that is a mount point, a FIFO
// or a link planted), the flush replaced where it has none.
#include "store/safe_save.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/backup.h"
#include "store/csv_exchange.h"
#include "tests/support/query.h"
#include "tests/support/real_faults.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using test_support::AzarFijo;
using test_support::read_file;
using test_support::Sincronizar;
using test_support::write_file;

const std::time_t MOMENTO = test_support::hora_local(2025, 3, 14, 9, 30, 5);
const char* const COPIA_NUEVA = "copias/stockdb-20250314-093005.db";

struct Escritor {
    const char* nombre;
    // The folder it writes in, and the name its temporary files are made of.
    fs::path carpeta;
    std::string base;
    // The file it replaces; none for a new file.
    std::optional<fs::path> reemplaza;
    std::function<store::Resultado<void>()> escribir;
    // What its messages say it could not do.
    std::string accion;
};
void PrintTo(const Escritor& e, std::ostream* os) { *os << e.nombre; }

store::Resultado<void> copia_de_seguridad() {
    store::Resultado<std::optional<std::string>> copia = store::copia_seguridad(MOMENTO);
    if (!copia) return copia.fallo();
    if (!*copia) return store::Fallo{"sin copia"};
    return {};
}

const std::vector<Escritor>& escritores() {
    static const std::vector<Escritor> e = {
        {"ArticleExport", ".", store::ARCHIVO_EXPORTACION, fs::path(store::ARCHIVO_EXPORTACION),
         [] { return store::exportacion_csv(); }, "escribir dbstock_export.csv"},
        {"MovementExport", ".", store::ARCHIVO_MOVIMIENTOS, fs::path(store::ARCHIVO_MOVIMIENTOS),
         [] { return store::exportar_movimientos(std::int64_t{1}); }, "escribir movimientos_export.csv"},
        {"CopyToAFile", "destino", "copia.db", fs::path("destino/copia.db"),
         [] { return store::copiar_bd("destino/copia.db"); }, "escribir destino/copia.db"},
        {"SafetyCopy", "copias", store::ARCHIVO_BD, std::nullopt, copia_de_seguridad, "escribir en copias"},
    };
    return e;
}

std::vector<Escritor> que_reemplazan() {
    std::vector<Escritor> r;
    for (const Escritor& e : escritores())
        if (e.reemplaza) r.push_back(e);
    return r;
}

// What a folder holds: each name with its bytes, or what else it is.
std::map<std::string, std::string> contenido(const fs::path& carpeta) {
    std::map<std::string, std::string> c;
    for (const fs::directory_entry& e : fs::directory_iterator(carpeta)) {
        const std::string nombre = e.path().filename().string();
        if (e.is_symlink())
            c[nombre] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_fifo())
            c[nombre] = "FIFO";
        else if (e.is_regular_file())
            c[nombre] = read_file(e.path());
        else
            c[nombre] = "?";
    }
    return c;
}

// The names this writer's temporary files take.
std::vector<std::string> temporales(const Escritor& e) {
    const std::regex patron(std::regex_replace(e.base, std::regex(R"(\.)"), R"(\.)") + R"(\.[a-z0-9]{12}\.tmp)");
    std::vector<std::string> t;
    for (const auto& [nombre, bytes] : contenido(e.carpeta))
        if (std::regex_match(nombre, patron)) t.push_back(nombre);
    return t;
}

class CadaEscritor : public testing::TestWithParam<Escritor> {
protected:
    void SetUp() override {
        ASSERT_TRUE(store::crear_tablas());
        test_support::ejecutar(
            "INSERT INTO Articulos VALUES (1, 'Bebidas', 'Agua', 5.0, 'Ud', 0.5, '14-12-24', '');"
            "INSERT INTO EntSal VALUES (null, 1, 0.0, 5.0, 0.0, 0.5, '14-12-24')");
        fs::create_directories("destino");
        fs::create_directories("copias");
        write_file(store::ARCHIVO_EXPORTACION, "viejo\r\n");
        write_file(store::ARCHIVO_MOVIMIENTOS, "viejo\r\n");
        write_file("destino/copia.db", "copia vieja");
        write_file("copias/stockdb-20240101-000000.db", "copia vieja");
    }
    const Escritor& escritor() const { return GetParam(); }
    std::string fallo(const std::string& motivo) const { return "no se puede " + escritor().accion + ": " + motivo; }

    test_support::TempWorkDir dir_;
};

// The new content is on disk before it takes its name: the flush is made on
// the whole content, while the old file is still what it was.
TEST_P(CadaEscritor, FlushesTheWholeContentBeforeTheRename) {
    const auto antes = contenido(escritor().carpeta);
    std::vector<std::string> vistos;
    {
        Sincronizar sincronizar([&](int fd) {
            struct stat st {};
            ::fstat(fd, &st);
            auto ahora = contenido(escritor().carpeta);
            for (const std::string& t : temporales(escritor())) ahora.erase(t);
            vistos.push_back(std::to_string(st.st_size) + (ahora == antes ? " bytes, lo de antes intacto" : " bytes"));
            return ::fsync(fd);
        });
        ASSERT_TRUE(escritor().escribir());
    }
    const fs::path escrito = escritor().reemplaza.value_or(COPIA_NUEVA);
    EXPECT_EQ(vistos, std::vector<std::string>{std::to_string(fs::file_size(escrito)) + " bytes, lo de antes intacto"});
    EXPECT_NE(contenido(escritor().carpeta), antes);
    EXPECT_EQ(temporales(escritor()), std::vector<std::string>{});
}

// A flush that fails: nothing takes the name, what was there stays, and why
// is told in Spanish.
TEST_P(CadaEscritor, AFailedFlushKeepsWhatWasThereAndTellsWhy) {
    const auto antes = contenido(escritor().carpeta);
    Sincronizar sincronizar([](int) {
        errno = EIO;
        return -1;
    });
    EXPECT_EQ(escritor().escribir(), store::Fallo{fallo("error de lectura o escritura en el dispositivo")});
    EXPECT_EQ(contenido(escritor().carpeta), antes);
}

// Killed halfway, the writer leaves its temporary file and nothing else: no
// name taken, no old file touched. The next run removes it.
TEST_P(CadaEscritor, KilledHalfwayItLeavesOnlyATemporaryFileThatTheNextRunRemoves) {
    const auto antes = contenido(escritor().carpeta);
    {
        test_support::OtroProceso matado([&] {
            store::fijar_sincronizar([](int) { return ::raise(SIGKILL); });
            return escritor().escribir() ? 0 : 1;
        });
        const std::optional<int> estado = matado.esperar(std::chrono::seconds(30));
        ASSERT_TRUE(estado && WIFSIGNALED(*estado) && WTERMSIG(*estado) == SIGKILL);
    }
    const std::vector<std::string> restos = temporales(escritor());
    ASSERT_EQ(restos.size(), 1u);
    auto despues = contenido(escritor().carpeta);
    despues.erase(restos[0]);
    EXPECT_EQ(despues, antes);

    ASSERT_TRUE(escritor().escribir());
    EXPECT_EQ(temporales(escritor()), std::vector<std::string>{});
}

// What another user planted where the temporary file goes, at the names this
// writer takes and at the one an earlier version took: a FIFO, which a
// write would hang on for ever, a hard link and a symbolic link to a file
// that must stay as it is. The writer goes round them all, in another
// process so that a hang cannot stop the tests.
TEST_P(CadaEscritor, GoesRoundAFifoOrALinkPlantedWhereItsTemporaryFileGoes) {
    struct Plantado {
        const char* que;
        std::function<void(const fs::path&)> plantar;
    };
    const Plantado plantados[] = {
        {"FIFO", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0) << p; }},
        {"hard link", [](const fs::path& p) { fs::create_hard_link("precioso.txt", p); }},
        {"symbolic link", [](const fs::path& p) { fs::create_symlink(fs::absolute("precioso.txt"), p); }},
    };
    for (const Plantado& plantado : plantados) {
        SCOPED_TRACE(plantado.que);
        write_file("precioso.txt", "intacto");
        const fs::path primero = escritor().carpeta / (escritor().base + ".aaaaaaaaaaaa.tmp");
        plantado.plantar(primero);
        std::optional<int> estado;
        {
            AzarFijo azar({"aaaaaaaaaaaa", "bbbbbbbbbbbb"});
            test_support::OtroProceso otro([&] {
                const fs::path de_antes =
                    escritor().carpeta / ("." + escritor().base + "." + std::to_string(::getpid()) + ".tmp");
                plantado.plantar(de_antes);
                return escritor().escribir() ? 0 : 1;
            });
            estado = otro.esperar(std::chrono::seconds(20));
        }
        ASSERT_TRUE(estado) << "still running after 20 s";
        EXPECT_TRUE(WIFEXITED(*estado) && WEXITSTATUS(*estado) == 0);
        EXPECT_EQ(read_file("precioso.txt"), "intacto");
        EXPECT_EQ(fs::exists(escritor().carpeta / (escritor().base + ".bbbbbbbbbbbb.tmp")), false);
        if (std::string(plantado.que) == "FIFO") {
            EXPECT_TRUE(fs::is_fifo(primero));
        }
        for (const auto& [nombre, bytes] : contenido(escritor().carpeta))
            if (nombre.ends_with(".tmp")) fs::remove(escritor().carpeta / nombre);
    }
}

INSTANTIATE_TEST_SUITE_P(Escritores, CadaEscritor, testing::ValuesIn(escritores()),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A file bound over itself for the object's life: a mount point, which
// cannot be renamed over.
class Montado {
public:
    explicit Montado(fs::path archivo) : archivo_(fs::absolute(archivo)) {
        if (::mount(archivo_.c_str(), archivo_.c_str(), nullptr, MS_BIND, nullptr) != 0)
            throw std::runtime_error("mount: " + std::string(std::strerror(errno)));
    }
    ~Montado() { ::umount2(archivo_.c_str(), MNT_DETACH); }
    Montado(const Montado&) = delete;
    Montado& operator=(const Montado&) = delete;

private:
    fs::path archivo_;
};

class QueReemplaza : public CadaEscritor {};

// The rename itself fails: the old file stays whole, why is told, and the
// temporary file goes.
TEST_P(QueReemplaza, ATargetThatCannotBeReplacedStaysWholeAndNoTemporaryFileIsLeft) {
    const auto antes = contenido(escritor().carpeta);
    {
        Montado montado(*escritor().reemplaza);
        EXPECT_EQ(escritor().escribir(), store::Fallo{fallo("el archivo o el dispositivo está ocupado")});
        EXPECT_EQ(contenido(escritor().carpeta), antes);
    }
    EXPECT_EQ(contenido(escritor().carpeta), antes);
}

INSTANTIATE_TEST_SUITE_P(Escritores, QueReemplaza, testing::ValuesIn(que_reemplazan()),
                         [](const auto& info) { return std::string(info.param.nombre); });

// A new file never replaces one: a name another program took in the last
// moment, between the flush and the rename, is left to it.
TEST(GuardadoNuevo, ANameTakenAtTheLastMomentIsLeftToItsOwner) {
    test_support::TempWorkDir dir;
    ASSERT_TRUE(store::crear_tablas());
    test_support::ejecutar("INSERT INTO Familia VALUES (null, 'Bebidas')");
    store::Resultado<std::optional<std::string>> copia = store::Fallo{"sin hacer"};
    {
        Sincronizar sincronizar([](int fd) {
            write_file(COPIA_NUEVA, "de otro programa");
            return ::fsync(fd);
        });
        copia = store::copia_seguridad(MOMENTO);
    }
    ASSERT_TRUE(copia && *copia);
    EXPECT_EQ(**copia, "copias/stockdb-20250314-093005-2.db");
    EXPECT_EQ(read_file(COPIA_NUEVA), "de otro programa");
    EXPECT_EQ(test_support::consulta_texto("SELECT count(*) FROM Familia"), "1");
}

}  // namespace
