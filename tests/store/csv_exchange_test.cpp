#include "store/csv_exchange.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using store::Nulo;
using store::Row;
using store::Rows;
using store::Value;
using test_support::read_file;
using test_support::write_file;

namespace {

using Campos = std::vector<std::string>;

struct Registro {
    Campos campos;
    std::size_t linea;
    bool operator==(const Registro&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Registro& r) {
    os << "línea " << r.linea << ":";
    for (const auto& c : r.campos) os << " [" << c << "]";
    return os;
}

// Test cases are named by their `nombre` in failure messages.
template <typename Caso>
requires requires(const Caso& c) { c.nombre; }
void PrintTo(const Caso& caso, std::ostream* os) { *os << caso.nombre; }

// Feeds `texto` to the reader in chunks of `tam` bytes.
std::vector<Registro> leer_en_trozos(std::string_view texto, std::size_t tam) {
    std::vector<Registro> registros;
    store::LectorCsv lector([&](const Campos& campos, std::size_t linea) {
        registros.push_back({campos, linea});
        return true;
    });
    for (std::size_t i = 0; i < texto.size(); i += tam) lector.leer(texto.substr(i, tam));
    lector.terminar();
    return registros;
}

Rows consulta(const char* sql) {
    store::Database db;
    store::Statement st(db, sql);
    Rows filas;
    while (st.step()) filas.push_back(st.row());
    return filas;
}

void ejecutar(const char* sql, const Row& valores = {}) {
    store::Database db;
    store::Statement st(db, sql);
    st.bind_all(valores);
    st.step();
}

// A movement stored as it is: article, stock before, entry, exit, price, date.
void movimiento_guardado(const Row& valores) {
    ejecutar("INSERT INTO EntSal VALUES (null, ?, ?, ?, ?, ?, ?)", valores);
}

// What an operation that returns a text said: its text, or its failure's.
std::string texto(const store::Resultado<std::string>& resultado) {
    return resultado ? *resultado : resultado.fallo().mensaje;
}

// ---- Reading ---------------------------------------------------------------

struct CasoLectura {
    const char* nombre;
    std::string texto;
    std::vector<Registro> esperado;
};

class LecturaCsv : public testing::TestWithParam<CasoLectura> {};

// Every chunk size, so every line end and quote straddles a chunk boundary.
TEST_P(LecturaCsv, SameRecordsWhateverTheChunkSize) {
    const CasoLectura& caso = GetParam();
    for (std::size_t tam = 1; tam <= caso.texto.size() + 1; ++tam) {
        EXPECT_EQ(leer_en_trozos(caso.texto, tam), caso.esperado) << "chunk size " << tam;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LecturaCsv,
    testing::Values(
        CasoLectura{"crlf", "a,b,c\r\nd,e,f\r\n", {{{"a", "b", "c"}, 1}, {{"d", "e", "f"}, 2}}},
        CasoLectura{"lf", "a,b\nc,d\n", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        CasoLectura{"cr", "a,b\rc,d\r", {{{"a", "b"}, 1}, {{"c", "d"}, 2}}},
        CasoLectura{
            "mixed_endings_last_without_break", "a\r\nb\nc\rd", {{{"a"}, 1}, {{"b"}, 2}, {{"c"}, 3}, {{"d"}, 4}}},
        CasoLectura{"comma_and_doubled_quotes", "\"x,y\",\"di \"\"hola\"\"\"\n", {{{"x,y", "di \"hola\""}, 1}}},
        CasoLectura{"line_breaks_inside_quotes",
                    "\"l1\r\nl2\",\"a\rb\",\"c\nd\"\r\nz\r\n",
                    {{{"l1\r\nl2", "a\rb", "c\nd"}, 1}, {{"z"}, 5}}},
        CasoLectura{"empty_fields", ",,\r\n\"\",x,\r\n", {{{"", "", ""}, 1}, {{"", "x", ""}, 2}}},
        CasoLectura{"spaces_kept", " a , b \n\" c \"\n", {{{" a ", " b "}, 1}, {{" c "}, 2}}},
        CasoLectura{"accents", "ñandú,árbol\r\n", {{{"ñandú", "árbol"}, 1}}},
        CasoLectura{"byte_order_mark", "\xEF\xBB\xBFid,x\n", {{{"id", "x"}, 1}}},
        CasoLectura{"start_like_a_mark_is_data", "\xEF\xBBx\n\xBB\n", {{{"\xEF\xBBx"}, 1}, {{"\xBB"}, 2}}},
        CasoLectura{"only_part_of_a_mark", "\xEF\xBB", {{{"\xEF\xBB"}, 1}}},
        CasoLectura{"blank_lines_skipped", "\r\n\na\n\r\rb\r\n\r\n", {{{"a"}, 3}, {{"b"}, 6}}},
        CasoLectura{"quoted_last_field_at_end", "a,\"b\"", {{{"a", "b"}, 1}}},
        CasoLectura{"trailing_comma", "a,\n", {{{"a", ""}, 1}}},
        CasoLectura{"quote_inside_unquoted_field", "5\" tubo,x\n", {{{"5\" tubo", "x"}, 1}}},
        CasoLectura{"text_after_closing_quote", "\"ab\"c,d\n", {{{"abc", "d"}, 1}}}, CasoLectura{"empty_text", "", {}},
        CasoLectura{"only_a_mark", "\xEF\xBB\xBF", {}}),
    [](const testing::TestParamInfo<CasoLectura>& info) { return info.param.nombre; });

TEST(LectorCsv, StopsWhenTheDestinationSaysSo) {
    std::vector<std::size_t> lineas;
    store::LectorCsv lector([&](const Campos&, std::size_t linea) {
        lineas.push_back(linea);
        return linea < 2;
    });
    EXPECT_FALSE(lector.leer("a\nb\nc\n"));
    EXPECT_FALSE(lector.terminar());
    EXPECT_EQ(lineas, (std::vector<std::size_t>{1, 2}));
}

TEST(LeerCsv, ReadsAFileInSmallChunks) {
    test_support::TempWorkDir dir;
    write_file("datos.csv", "\xEF\xBB\xBF\"a\r\nb\",c\r\nd,e");
    for (std::size_t tam : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 16}) {
        std::vector<Registro> registros;
        auto fallo = store::leer_csv(
            "datos.csv",
            [&](const Campos& campos, std::size_t linea) {
                registros.push_back({campos, linea});
                return true;
            },
            tam);
        EXPECT_TRUE(fallo);
        EXPECT_EQ(registros, (std::vector<Registro>{{{"a\r\nb", "c"}, 1}, {{"d", "e"}, 3}})) << "chunk size " << tam;
    }
}

TEST(LeerCsv, MissingFileIsAFailure) {
    test_support::TempWorkDir dir;
    auto leido = store::leer_csv("no_existe.csv", [](const Campos&, std::size_t) { return true; });
    EXPECT_EQ(leido, store::Fallo{"no se ha podido abrir el archivo no_existe.csv: No such file or directory"});
}

// ---- Writing ---------------------------------------------------------------

struct CasoEscritura {
    const char* nombre;
    Row fila;
    std::string bytes;
};

class EscrituraCsv : public testing::TestWithParam<CasoEscritura> {};

TEST_P(EscrituraCsv, WritesTheExactBytes) {
    std::string salida;
    store::anadir_registro(salida, GetParam().fila);
    EXPECT_EQ(salida, GetParam().bytes);
}

TEST_P(EscrituraCsv, ReadsBackAsTheValuesTexts) {
    const Row& fila = GetParam().fila;
    std::string salida;
    store::anadir_registro(salida, fila);
    Campos textos;
    for (const Value& v : fila) textos.push_back(store::texto_valor(v));
    EXPECT_EQ(leer_en_trozos(salida, salida.size()), (std::vector<Registro>{{textos, 1}}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, EscrituraCsv,
    testing::Values(
        CasoEscritura{"values_as_stored",
                      {std::int64_t{1}, std::string("Tornillos"), 5.0, 2.5, Nulo{}, std::string(""), std::int64_t{-7}},
                      "1,Tornillos,5.0,2.5,,,-7\r\n"},
        CasoEscritura{"quoted_only_when_needed",
                      {std::string("a,b"), std::string("di \"x\""), std::string("l1\r\nl2"), std::string("cr\r"),
                       std::string("lf\n"), std::string("simple")},
                      "\"a,b\",\"di \"\"x\"\"\",\"l1\r\nl2\",\"cr\r\",\"lf\n\",simple\r\n"},
        CasoEscritura{
            "spaces_and_accents", {std::string(" espacios "), std::string("ñandú á")}, " espacios ,ñandú á\r\n"},
        CasoEscritura{"shortest_real", {0.1 + 0.2, 1e16, -0.5}, "0.30000000000000004,1e+16,-0.5\r\n"}),
    [](const testing::TestParamInfo<CasoEscritura>& info) { return info.param.nombre; });

// ---- Import ----------------------------------------------------------------

const std::string FIN_ERROR = " Se ha producido un error al volcar la importacion";

// A database that already holds the family B and the article 1 "Existente".
class Importacion : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(store::crear_tablas());
        ASSERT_EQ(store::insertar_datos_fam({std::string("B")}), "Datos guardados correctamente");
        ASSERT_EQ(
            store::insertar_datos_art({std::string("B"), std::string("Existente"), std::string("1"), std::string("Ud"),
                                       std::string("1"), std::string("01-01-24"), std::string("")}),
            "Datos guardados correctamente");
    }

    // Imports `contenido` as the import file; the result and what went to stdout.
    std::pair<std::string, std::string> importar(const std::string& contenido, const store::Progreso& progreso = {}) {
        write_file(store::ARCHIVO_IMPORTACION, contenido);
        testing::internal::CaptureStdout();
        std::string resultado = texto(store::importacion_csv(progreso));
        return {resultado, testing::internal::GetCapturedStdout()};
    }

    static Rows estado() {
        Rows filas = consulta("SELECT * FROM Articulos");
        for (Row& f : consulta("SELECT * FROM Familia ORDER BY id")) filas.push_back(f);
        for (Row& f : consulta("SELECT * FROM sqlite_sequence")) filas.push_back(f);
        return filas;
    }

    test_support::TempWorkDir dir_;
};

struct CasoRechazo {
    const char* nombre;
    std::string contenido;
    std::string motivo;
};

class ImportacionRechazada : public Importacion, public testing::WithParamInterface<CasoRechazo> {};

TEST_P(ImportacionRechazada, StoresNothingAndNamesTheLine) {
    const Rows antes = estado();
    auto [resultado, salida] = importar(GetParam().contenido);
    const std::string esperado = "Error 13: " + GetParam().motivo + FIN_ERROR;
    EXPECT_EQ(resultado, esperado);
    EXPECT_EQ(salida, esperado + "\n");
    EXPECT_EQ(estado(), antes);
}

const std::string BUENA = "2,C,Bueno,5,Ud,2.5,14-12-24\r\n";

INSTANTIATE_TEST_SUITE_P(
    Casos, ImportacionRechazada,
    testing::Values(
        CasoRechazo{"header", "id,familia,nombre,stock,unidades,pvp,alta\r\n" + BUENA, "línea 1: datatype mismatch"},
        CasoRechazo{"eight_fields", BUENA + "3,C,Otro,5,Ud,2.5,14-12-24,15-12-24\r\n",
                    "línea 2: se esperaban 7 campos y hay 8"},
        CasoRechazo{"trailing_comma", BUENA + "3,C,Otro,5,Ud,2.5,14-12-24,\r\n",
                    "línea 2: se esperaban 7 campos y hay 8"},
        CasoRechazo{"six_fields", BUENA + "3,C,Otro,5,Ud,2.5\r\n", "línea 2: se esperaban 7 campos y hay 6"},
        CasoRechazo{"empty_id", BUENA + ",C,Otro,5,Ud,2.5,14-12-24\r\n", "línea 2: datatype mismatch"},
        CasoRechazo{"id_already_stored", BUENA + "1,C,Otro,5,Ud,2.5,14-12-24\r\n",
                    "línea 2: UNIQUE constraint failed: Articulos.id"},
        CasoRechazo{"id_twice_in_file", BUENA + "2,C,Otro,5,Ud,2.5,14-12-24\r\n",
                    "línea 2: UNIQUE constraint failed: Articulos.id"},
        CasoRechazo{"name_already_stored", BUENA + "3,C,Existente,5,Ud,2.5,14-12-24\r\n",
                    "línea 2: UNIQUE constraint failed: Articulos.Nombre"},
        // Lines of the file, not records: a quoted line break and blank lines count.
        CasoRechazo{"name_twice_after_line_breaks",
                    "3,C,\"dos\r\nlíneas\",5,Ud,2.5,14-12-24\r\n\r\n" + BUENA + "\n4,C,Bueno,5,Ud,2.5,14-12-24\r\n",
                    "línea 6: UNIQUE constraint failed: Articulos.Nombre"}),
    [](const testing::TestParamInfo<CasoRechazo>& info) { return info.param.nombre; });

TEST_F(Importacion, MissingFileSaysItCouldNotBeOpened) {
    const Rows antes = estado();
    testing::internal::CaptureStdout();
    const std::string resultado = texto(store::importacion_csv());
    const std::string esperado =
        "Error 13: no se ha podido abrir el archivo dbstock_import.csv: No such file or directory" + FIN_ERROR;
    EXPECT_EQ(resultado, esperado);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), esperado + "\n");
    EXPECT_EQ(estado(), antes);
}

TEST_F(Importacion, StoresTheFieldsByColumnAffinity) {
    auto [resultado, salida] = importar("7,007,\"Tornillo, \"\"M6\"\"\r\nñ\", 5 ,Ud,abc,14-12-24\r\n");
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(salida, "");
    EXPECT_EQ(consulta("SELECT typeof(id), typeof(id_familia), typeof(Nombre), typeof(Stock), typeof(Unidades), "
                       "typeof(PVP), typeof(Alta), typeof(Baja) FROM Articulos WHERE id = 7"),
              (Rows{{std::string("integer"), std::string("integer"), std::string("text"), std::string("real"),
                     std::string("text"), std::string("text"), std::string("text"), std::string("null")}}));
    EXPECT_EQ(consulta("SELECT * FROM Articulos WHERE id = 7"),
              (Rows{{std::int64_t{7}, std::int64_t{7}, std::string("Tornillo, \"M6\"\r\nñ"), 5.0, std::string("Ud"),
                     std::string("abc"), std::string("14-12-24"), Nulo{}}}));
    // The family keeps its text; only the article's id_familia became a number.
    EXPECT_EQ(consulta("SELECT typeof(Nombre), Nombre FROM Familia WHERE id = 2"),
              (Rows{{std::string("text"), std::string("007")}}));

    ASSERT_EQ(store::insertar_datos_art({std::string("B"), std::string("Nuevo"), std::string("1"), std::string("Ud"),
                                         std::string("1"), std::string("15-12-24"), std::string("")}),
              "Datos guardados correctamente");
    EXPECT_EQ(consulta("SELECT id FROM Articulos WHERE Nombre = 'Nuevo'"), (Rows{{std::int64_t{8}}}));
}

TEST_F(Importacion, SkipsMarkAndBlankLinesAndTakesTheLastLineWithoutBreak) {
    auto [resultado, salida] = importar("\xEF\xBB\xBF\r\n2,C,Dos,1,Ud,1,d\r\n\r\n\n\r3,C,Tres,1,Ud,1,d");
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(consulta("SELECT id, Nombre FROM Articulos ORDER BY id"),
              (Rows{{std::int64_t{1}, std::string("Existente")},
                    {std::int64_t{2}, std::string("Dos")},
                    {std::int64_t{3}, std::string("Tres")}}));
}

struct CasoFamilias {
    const char* nombre;
    std::vector<std::string> familias_archivo;
    Rows familias_guardadas;
};

class FamiliasImportadas : public Importacion, public testing::WithParamInterface<CasoFamilias> {};

// New families in order of first appearance, each once, with no gap in their ids.
TEST_P(FamiliasImportadas, AddsEachNewFamilyOnce) {
    std::string contenido;
    std::int64_t id = 10;
    for (const std::string& familia : GetParam().familias_archivo) {
        contenido += std::to_string(id) + "," + familia + ",Art" + std::to_string(id) + ",1,Ud,1,d\r\n";
        ++id;
    }
    auto [resultado, salida] = importar(contenido);
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(salida, "");
    EXPECT_EQ(consulta("SELECT * FROM Familia ORDER BY id"), GetParam().familias_guardadas);
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"),
              (Rows{{static_cast<std::int64_t>(GetParam().familias_archivo.size()) + 1}}));
}

INSTANTIATE_TEST_SUITE_P(Casos, FamiliasImportadas,
                         testing::Values(CasoFamilias{"repeated",
                                                      {"D", "D", "C"},
                                                      {{std::int64_t{1}, std::string("B")},
                                                       {std::int64_t{2}, std::string("D")},
                                                       {std::int64_t{3}, std::string("C")}}},
                                         CasoFamilias{"already_stored",
                                                      {"C", "B", "D", "B"},
                                                      {{std::int64_t{1}, std::string("B")},
                                                       {std::int64_t{2}, std::string("C")},
                                                       {std::int64_t{3}, std::string("D")}}},
                                         CasoFamilias{"exact_text",
                                                      {"b", " B", "B"},
                                                      {{std::int64_t{1}, std::string("B")},
                                                       {std::int64_t{2}, std::string("b")},
                                                       {std::int64_t{3}, std::string(" B")}}}),
                         [](const testing::TestParamInfo<CasoFamilias>& info) { return info.param.nombre; });

TEST_F(Importacion, TellsTheProgressEveryThousandRecords) {
    std::string contenido;
    for (int id = 2; id < 2502; ++id) contenido += std::to_string(id) + ",C,Art" + std::to_string(id) + ",1,Ud,1,d\n";
    std::vector<std::size_t> avisos;
    auto [resultado, salida] = importar(contenido, [&](std::size_t n) { avisos.push_back(n); });
    EXPECT_EQ(resultado, "Datos importados correctamente");
    EXPECT_EQ(avisos, (std::vector<std::size_t>{1000, 2000}));
}

// ---- Exports ---------------------------------------------------------------

class Exportacion : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(store::crear_tablas()); }

    static void articulo(const Row& fila) { ejecutar("INSERT INTO Articulos VALUES (?, ?, ?, ?, ?, ?, ?, ?)", fila); }

    test_support::TempWorkDir dir_;
};

TEST_F(Exportacion, ArticlesByteForByte) {
    articulo({std::int64_t{1}, std::string("B"), std::string("Tornillo, M6"), 5.0, std::string("Ud"), 2.5,
              std::string("14-12-24"), Nulo{}});
    articulo({std::int64_t{3}, std::int64_t{7}, std::string("Cable \"rojo\"\r\n2 m"), std::string("abc"),
              std::string("m"), 0.30000000000000004, std::string(""), std::string("15-12-24")});
    articulo({std::int64_t{2}, std::string("Ñandú"), std::string(" espacios "), 0.0, std::string("Kg"), 1e-05,
              std::string("14-12-24"), std::string("")});
    EXPECT_TRUE(store::exportacion_csv());
    EXPECT_EQ(read_file(store::ARCHIVO_EXPORTACION),
              "1,B,\"Tornillo, M6\",5.0,Ud,2.5,14-12-24,\r\n"
              "2,Ñandú, espacios ,0.0,Kg,1e-05,14-12-24,\r\n"
              "3,7,\"Cable \"\"rojo\"\"\r\n2 m\",abc,m,0.30000000000000004,,15-12-24\r\n");
}

TEST_F(Exportacion, MovementsOfOneArticleByteForByte) {
    for (const Row& movimiento :
         {Row{std::int64_t{1}, 5.0, std::string("3"), std::int64_t{0}, std::string("1.5"), std::string("01-03-24")},
          Row{std::int64_t{2}, 1.0, std::int64_t{1}, std::int64_t{0}, std::int64_t{0}, std::string("02-03-24")},
          Row{std::int64_t{1}, 8.0, std::int64_t{0}, std::string("2"), std::string("abc"), std::string("01-05-24")}})
        movimiento_guardado(movimiento);
    EXPECT_TRUE(store::exportar_movimientos(std::int64_t{1}));
    EXPECT_EQ(read_file(store::ARCHIVO_MOVIMIENTOS),
              "1,1,5.0,3.0,0.0,1.5,01-03-24\r\n"
              "3,1,8.0,0.0,2.0,abc,01-05-24\r\n");
}

TEST_F(Exportacion, TellsTheProgressEveryThousandRecords) {
    {
        store::Database db;
        store::Database::Transaction t(db);
        store::Statement st(db, "INSERT INTO Articulos (id, Nombre) VALUES (?, ?)");
        for (std::int64_t id = 1; id <= 2500; ++id) {
            st.reset();
            st.bind_all({id, "Art" + std::to_string(id)});
            st.step();
        }
        t.commit();
    }
    std::vector<std::size_t> avisos;
    EXPECT_TRUE(store::exportacion_csv([&](std::size_t n) { avisos.push_back(n); }));
    EXPECT_EQ(avisos, (std::vector<std::size_t>{1000, 2000}));
}

struct CasoExportacion {
    const char* nombre;
    const char* archivo;
    std::function<store::Resultado<void>()> exportar;
    // Breaks the database so the export cannot read it; the diagnostic expected.
    std::function<void()> estropear;
    std::string diagnostico;
};

class CadaExportacion : public Exportacion, public testing::WithParamInterface<CasoExportacion> {
protected:
    void TearDown() override { EXPECT_FALSE(fs::exists(std::string(GetParam().archivo) + ".tmp")); }
};

TEST_P(CadaExportacion, NothingToWriteGivesAnEmptyFile) {
    EXPECT_TRUE(GetParam().exportar());
    ASSERT_TRUE(fs::exists(GetParam().archivo));
    EXPECT_EQ(fs::file_size(GetParam().archivo), 0u);
}

TEST_P(CadaExportacion, ReplacesTheWholePreviousFile) {
    articulo(
        {std::int64_t{1}, std::string("B"), std::string("A"), 5.0, std::string("Ud"), 1.0, std::string("d"), Nulo{}});
    movimiento_guardado({std::int64_t{1}, 5.0, std::int64_t{1}, std::int64_t{0}, std::int64_t{2}, std::string("d")});
    write_file(GetParam().archivo, std::string(1000, 'x'));
    EXPECT_TRUE(GetParam().exportar());
    EXPECT_TRUE(GetParam().exportar());
    const std::string escrito = read_file(GetParam().archivo);
    EXPECT_EQ(escrito.find('x'), std::string::npos);
    EXPECT_EQ(escrito.substr(escrito.size() - 2), "\r\n");
}

TEST_P(CadaExportacion, DatabaseFailureKeepsThePreviousFile) {
    write_file(GetParam().archivo, "viejo\r\n");
    GetParam().estropear();
    testing::internal::CaptureStdout();
    const store::Resultado<void> exportado = GetParam().exportar();
    const std::string salida = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exportado);
    EXPECT_NE(salida.find(GetParam().diagnostico), std::string::npos) << salida;
    EXPECT_EQ(read_file(GetParam().archivo), "viejo\r\n");
}

// The finished temporary file cannot take the target's place: it is removed.
TEST_P(CadaExportacion, TargetThatCannotBeReplacedIsAFailure) {
    fs::create_directory(GetParam().archivo);
    write_file(fs::path(GetParam().archivo) / "dentro", "x");
    const store::Resultado<void> exportado = GetParam().exportar();
    ASSERT_FALSE(exportado);
    const std::string& mensaje = exportado.fallo().mensaje;
    EXPECT_EQ(mensaje.rfind("no se ha podido reemplazar " + std::string(GetParam().archivo) + ": ", 0), 0u) << mensaje;
    EXPECT_EQ(read_file(fs::path(GetParam().archivo) / "dentro"), "x");
}

void borrar_tabla_articulos() { ejecutar("DROP TABLE Articulos"); }
void estropear_archivo_bd() { write_file(store::ARCHIVO_BD, std::string(4096, 'x')); }

INSTANTIATE_TEST_SUITE_P(Casos, CadaExportacion,
                         testing::Values(CasoExportacion{"articles", store::ARCHIVO_EXPORTACION,
                                                         [] { return store::exportacion_csv(); },
                                                         borrar_tabla_articulos, "Error:  no such table: Articulos\n"},
                                         CasoExportacion{"movements", store::ARCHIVO_MOVIMIENTOS,
                                                         [] { return store::exportar_movimientos(std::int64_t{1}); },
                                                         estropear_archivo_bd, "Error 14:  file is not a database\n"}),
                         [](const testing::TestParamInfo<CasoExportacion>& info) { return info.param.nombre; });

TEST_F(Exportacion, ExportedFileIsRefusedByTheImport) {
    articulo(
        {std::int64_t{1}, std::string("B"), std::string("A"), 5.0, std::string("Ud"), 1.0, std::string("d"), Nulo{}});
    ASSERT_TRUE(store::exportacion_csv());
    fs::copy_file(store::ARCHIVO_EXPORTACION, store::ARCHIVO_IMPORTACION);
    ejecutar("DELETE FROM Articulos");
    testing::internal::CaptureStdout();
    EXPECT_EQ(store::importacion_csv(), store::Fallo{"Error 13: línea 1: se esperaban 7 campos y hay 8" + FIN_ERROR});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(consulta("SELECT count(*) FROM Articulos"), (Rows{{std::int64_t{0}}}));
}

}  // namespace
