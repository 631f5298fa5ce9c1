// A server as the settings dialog asks for it: its fields make the URI the
// program works on and remembers, and come back from it unchanged.
#include "store/stock_db.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using store::DatosServidor;
using store::Destino;

// One case, checked in both directions: datos has to give exactly uri, and uri has to give back an
// equal datos. The inner braces fill DatosServidor by position: host, port, database, user,
// whether encryption is required, and the other settings as name and value pairs.
struct Campos {
    const char* nombre;
    DatosServidor datos;
    std::string uri;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name.
void PrintTo(const Campos& c, std::ostream* os) { *os << c.nombre; }

class CamposDelServidor : public testing::TestWithParam<Campos> {};

TEST_P(CamposDelServidor, MakeTheUriAndComeBackFromIt) {
    const store::Resultado<Destino> destino = Destino::de_servidor(GetParam().datos);
    // Stops here on a refusal, since the next lines dereference the result.
    ASSERT_TRUE(destino) << destino.fallo().mensaje;
    EXPECT_EQ(*destino, (Destino{Destino::Motor::Servidor, GetParam().uri}));
    EXPECT_EQ(destino->datos_servidor(), GetParam().datos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CamposDelServidor,
    testing::Values(
        Campos{"AHostAndPort",
               {"servidor.tienda", "5432", "tienda", "caja", false, {}},
               "postgresql://caja@servidor.tienda:5432/tienda"},
        Campos{"ASocketFolder",
               {"/var/run/postgresql", "5433", "tienda", "caja", false, {}},
               "postgresql://caja@/tienda?host=/var/run/postgresql&port=5433"},
        Campos{"AnAddressOfSixteenBytes",
               {"::1", "5432", "tienda", "caja", false, {}},
               "postgresql://caja@[::1]:5432/tienda"},
        Campos{"EncryptionRequired",
               {"192.168.1.10", "", "tienda", "caja", true, {}},
               "postgresql://caja@192.168.1.10/tienda?sslmode=require"},
        Campos{"LettersAURINeedsEncoded",
               {"servidor", "", "stock&más?", "josé m@tienda", false, {}},
               "postgresql://jos%C3%A9%20m%40tienda@servidor/stock%26m%C3%A1s%3F"},
        Campos{"EveryDefault", {"", "", "", "", false, {}}, "postgresql:///"},
        // A stricter mode than require stays as it was, with the rest of the URI.
        Campos{"OtherSettingsKept",
               {"servidor", "", "tienda", "caja", true, {{"connect_timeout", "3"}, {"sslmode", "verify-full"}}},
               "postgresql://caja@servidor/tienda?connect_timeout=3&sslmode=verify-full"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// With the flag off, sslmode leaves the URI altogether, even when it comes among the other
// settings, so no query part remains.
TEST(CamposDelServidor, EncryptionLeftOutDropsTheStricterModeToo) {
    const DatosServidor datos{"servidor", "", "tienda", "caja", false, {{"sslmode", "verify-full"}}};
    EXPECT_EQ(Destino::de_servidor(datos)->texto, "postgresql://caja@servidor/tienda");
}

TEST(CamposDelServidor, AUriGivenOnTheCommandLineKeepsWhatTheFieldsDoNotShow) {
    const Destino dado{Destino::Motor::Servidor,
                       "postgresql://caja@servidor/tienda?sslmode=require&options=-csearch_path%3Dcaja2"};
    // Of the two settings in the query, sslmode=require becomes the flag and only options stays in
    // the list, with its %3D decoded to an equals sign.
    const DatosServidor datos = *dado.datos_servidor();
    EXPECT_EQ(datos, (DatosServidor{"servidor", "", "tienda", "caja", true, {{"options", "-csearch_path=caja2"}}}));
    EXPECT_EQ(Destino::de_servidor(datos)->datos_servidor(), datos);
    // A default Destino is no server, so it has no fields to show.
    EXPECT_EQ(Destino{}.datos_servidor(), std::nullopt);
}

class PuertoNoValido : public testing::TestWithParam<const char*> {};

// An empty port is accepted in the cases above, so these are ports that were given. 0 and 65536
// lie just outside the range; 54 32 and 5432x start with digits but are not a number throughout.
TEST_P(PuertoNoValido, IsRefusedInSpanish) {
    const store::Resultado<Destino> destino =
        Destino::de_servidor({"servidor", GetParam(), "tienda", "caja", false, {}});
    ASSERT_FALSE(destino);
    EXPECT_EQ(destino.fallo().mensaje, "el puerto debe ser un número entre 1 y 65535");
}

INSTANTIATE_TEST_SUITE_P(Casos, PuertoNoValido, testing::Values("0", "65536", "abc", "54 32", "-1", "5432x"));

}  // namespace
