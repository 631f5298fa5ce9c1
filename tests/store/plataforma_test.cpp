// What the store asks of the operating system, on this system's calls and on
// the standard library's fallbacks: the same tests run on both builds (the
// fallbacks' named Portable.…), each saying where a fallback does less.
#include "store/plataforma.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace pl = store::plataforma;
using test_support::read_file;
using test_support::write_file;

#if defined(TARVELLO_PLATAFORMA_PORTABLE)
constexpr bool CON_POSIX = false;
#else
constexpr bool CON_POSIX = true;
#endif

class Plataforma : public ::testing::Test {
    test_support::TempWorkDir dir_;
};

TEST_F(Plataforma, ReadsAFileInChunksAndFromTheStartAgain) {
    write_file("a.csv", "abcdefghij");
    pl::Archivo archivo;
    ASSERT_EQ(archivo.abrir_lectura("a.csv"), 0);
    EXPECT_TRUE(archivo.normal());
    std::string bloque(4, '\0'), leido;
    std::size_t n = 0;
    do {
        ASSERT_EQ(archivo.leer(bloque.data(), bloque.size(), n), 0);
        leido.append(bloque.data(), n);
    } while (n > 0);
    EXPECT_EQ(leido, "abcdefghij");
    ASSERT_EQ(archivo.al_principio(), 0);
    ASSERT_EQ(archivo.leer(bloque.data(), bloque.size(), n), 0);
    EXPECT_EQ(std::string(bloque.data(), n), "abcd");

    pl::Archivo falta;
    EXPECT_EQ(falta.abrir_lectura("falta.csv"), ENOENT);
}

// A FIFO's open does not wait for a writer, and neither it nor a folder is
// taken for a regular file.
TEST_F(Plataforma, SaysThatAFolderOrAFifoIsNoRegularFile) {
    fs::create_directory("carpeta");
    pl::Archivo carpeta;
    ASSERT_EQ(carpeta.abrir_lectura("carpeta"), 0);
    EXPECT_FALSE(carpeta.normal());
    if (!CON_POSIX) GTEST_SKIP() << "without POSIX a FIFO's open waits for a writer";
    ASSERT_EQ(::mkfifo("tuberia", 0600), 0);
    pl::Archivo tuberia;
    ASSERT_EQ(tuberia.abrir_lectura("tuberia"), 0);
    EXPECT_FALSE(tuberia.normal());
}

// Nothing that has the name is written through: a file, or a link that points nowhere.
TEST_F(Plataforma, CreatesAFileOnlyWhereNothingHasTheName) {
    write_file("hay", "viejo");
    fs::create_symlink("a-ninguna-parte", "enlace");
    for (const char* nombre : {"hay", "enlace"}) {
        pl::Archivo archivo;
        EXPECT_EQ(archivo.crear(nombre), EEXIST) << nombre;
    }
    EXPECT_EQ(read_file("hay"), "viejo");
    EXPECT_FALSE(fs::exists("a-ninguna-parte"));

    pl::Archivo nuevo;
    ASSERT_EQ(nuevo.crear("nuevo"), 0);
    ASSERT_EQ(nuevo.escribir("contenido"), 0);
    ASSERT_EQ(nuevo.sincronizar(), 0);
    EXPECT_EQ(read_file("nuevo"), "contenido");
}

TEST_F(Plataforma, RenamesWithoutEverReplacing) {
    write_file("de", "nuevo");
    write_file("ocupado", "viejo");
    EXPECT_EQ(pl::renombrar_sin_reemplazar("de", "ocupado"), EEXIST);
    EXPECT_EQ(read_file("ocupado"), "viejo");
    EXPECT_EQ(read_file("de"), "nuevo");
    EXPECT_EQ(pl::renombrar_sin_reemplazar("de", "libre"), 0);
    EXPECT_EQ(read_file("libre"), "nuevo");
    EXPECT_FALSE(fs::exists("de"));
}

// Only regular files under the names given, and none that a running save
// holds locked; without locks, none at all.
TEST_F(Plataforma, RemovesOnlyTheLeftoversThatNoRunHoldsLocked) {
    write_file("resto.1", "x");
    write_file("resto.2", "x");
    write_file("otro.1", "x");
    fs::create_symlink("otro.1", "resto.3");
    pl::Archivo en_uso;
    ASSERT_EQ(en_uso.crear("resto.4"), 0);
    ASSERT_TRUE(en_uso.bloquear());
    pl::quitar_abandonados(".", [](std::string_view nombre) { return nombre.starts_with("resto."); });
    std::set<std::string> quedan;
    for (const fs::directory_entry& e : fs::directory_iterator(".")) quedan.insert(e.path().filename().string());
    const std::set<std::string> esperados =
        CON_POSIX ? std::set<std::string>{"otro.1", "resto.3", "resto.4"}
                  : std::set<std::string>{"otro.1", "resto.1", "resto.2", "resto.3", "resto.4"};
    EXPECT_EQ(quedan, esperados);
}

// Another run's cleaning took the file before it was locked: it is no longer the save's.
TEST_F(Plataforma, ALockIsRefusedToAFileThatLostItsName) {
    pl::Archivo archivo;
    ASSERT_EQ(archivo.crear("temporal"), 0);
    fs::remove("temporal");
    EXPECT_FALSE(archivo.bloquear());
}

TEST_F(Plataforma, GivesTheLocalTimeAndTheHomeFolder) {
    const std::tm tm = pl::hora_local(test_support::hora_local(2025, 3, 14, 9, 30, 5));
    EXPECT_EQ(tm.tm_year + 1900, 2025);
    EXPECT_EQ(tm.tm_mon + 1, 3);
    EXPECT_EQ(tm.tm_mday, 14);
    EXPECT_EQ(tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec, 9 * 3600 + 30 * 60 + 5);

    const std::string antes = std::getenv("HOME") ? std::getenv("HOME") : "";
    ::setenv("HOME", "/casa/de/prueba", 1);
    EXPECT_EQ(pl::carpeta_personal(), "/casa/de/prueba");
    ::setenv("HOME", antes.c_str(), 1);
}

// A long text's memory: on large pages' boundaries, and moved by its page
// tables where the system can, its bytes kept either way.
TEST(PlataformaMemoria, GrowsKeepingItsBytes) {
    const std::size_t bytes = 2 * pl::PAGINA_GRANDE;
    auto* viejo = static_cast<char*>(pl::pedir_memoria(bytes, true));
    ASSERT_NE(viejo, nullptr);
    if (CON_POSIX) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(viejo) % pl::PAGINA_GRANDE, 0u);
    }
    for (std::size_t i = 0; i < bytes; ++i) viejo[i] = static_cast<char>(i % 251);
    const std::string antes(viejo, bytes);
    auto* nuevo = static_cast<char*>(pl::pedir_memoria(2 * bytes, true));
    ASSERT_NE(nuevo, nullptr);
    const bool movida = pl::mover_memoria(viejo, bytes, nuevo);
#if defined(__linux__) && !defined(TARVELLO_PLATAFORMA_PORTABLE)
    EXPECT_TRUE(movida);
#else
    EXPECT_FALSE(movida);
#endif
    if (!movida) {
        std::memcpy(nuevo, viejo, bytes);
        pl::devolver_memoria(viejo, bytes);
    }
    EXPECT_EQ(std::string(nuevo, bytes), antes);
    pl::devolver_memoria(nuevo, 2 * bytes);
}

}  // namespace
