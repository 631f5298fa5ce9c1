/*
 * Turns failures into the Spanish text shown to the user and into the Causa the program acts on.
 * It takes errno values, SQLite result codes with their messages, and PostgreSQL failures given as
 * an SQLSTATE or as libpq's connection text. For SQLite and for an SQLSTATE the most exact reason
 * is tried first, then the code's family, then a sentence with the bare code. Causes are worked
 * out from the codes separately from the texts, so a new code may need a change on both sides. The
 * sole state kept between calls is constant tables, among them the compiled message patterns.
 */
#include "store/motivos.h"

#include <sqlite3.h>

#include <cerrno>
#include <regex>
#include <vector>

namespace store {

// Each result is a clause that callers put after a colon. On Linux EWOULDBLOCK equals EAGAIN and
// ENOTSUP equals EOPNOTSUPP, so adding either as its own label would be a duplicate case there.
// Zero has no special treatment and reads as error number 0, which is why por_codigo tests for it
// before calling.
std::string motivo_sistema(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "falta permiso";
        case ENOENT:
            return "no existe";
        case ENOTDIR:
            return "no es una carpeta";
        case EISDIR:
            return "es una carpeta";
        case EEXIST:
            return "ya existe un archivo con ese nombre";
        case ENOSPC:
            return "el disco está lleno";
        case EDQUOT:
            return "se ha agotado la cuota de disco del usuario";
        case EROFS:
            return "el disco es de solo lectura";
        case ELOOP:
            return "hay un bucle de enlaces simbólicos, o demasiados encadenados";
        case ENAMETOOLONG:
            return "el nombre es demasiado largo";
        case EIO:
            return "error de lectura o escritura en el dispositivo";
        case ENXIO:
        case ENODEV:
            return "el dispositivo no está disponible";
        case EBUSY:
            return "el archivo o el dispositivo está ocupado";
        case ETXTBSY:
            return "el archivo está en uso";
        case EAGAIN:
            return "no está disponible ahora; inténtelo de nuevo";
        case EINTR:
            return "la operación se ha interrumpido";
        case ENOMEM:
            return "no queda memoria";
        case EMFILE:
        case ENFILE:
            return "hay demasiados archivos abiertos";
        case EFBIG:
        case EOVERFLOW:
            return "el archivo es demasiado grande";
        case EXDEV:
            return "está en otro disco";
        case EMLINK:
            return "hay demasiados enlaces";
        case ENOTEMPTY:
            return "la carpeta no está vacía";
        case ENOLCK:
            return "el sistema no admite más bloqueos de archivos";
        case ESTALE:
            return "el archivo de red ya no es válido";
        case ETIMEDOUT:
            return "se ha agotado el tiempo de espera";
        case EOPNOTSUPP:
            return "el sistema de archivos no admite esta operación";
        case ESPIPE:
            return "no es un archivo normal";
        case EINVAL:
        case EBADF:
            return "el sistema no admite esta operación con este archivo";
        default:
            return "error del sistema número " + std::to_string(error);
    }
}

// accion is an infinitive phrase: "abrir el archivo" with ENOENT gives "no se puede abrir el
// archivo: no existe".
std::string no_se_puede(std::string_view accion, int error) {
    return "no se puede " + std::string(accion) + ": " + motivo_sistema(error);
}

namespace {

// The engine's messages that name what they are about, and the same in
// Spanish with those names kept ($1, $2…).
struct MensajeMotor {
    std::regex ingles;
    // A format for the match's format call, where $1 is the first captured group and a literal
    // dollar sign has to be written $$.
    const char* espanol;
};

const std::vector<MensajeMotor>& mensajes_motor() {
    // Built on the first call and then reused, because compiling regular expressions is slow.
    static const std::vector<MensajeMotor> mensajes = [] {
        // The first matching row wins, so a broader pattern has to stand below a narrower one.
        // "table Familia has 2 columns but 3 values were supplied" puts Familia in $1, 2 in $2 and
        // 3 in $3.
        const std::pair<const char*, const char*> pares[] = {
            {"no such table: (.+)", "no existe la tabla $1"},
            {"no such column: (.+)", "no existe la columna $1"},
            {"no such index: (.+)", "no existe el índice $1"},
            {"no such function: (.+)", "la base de datos usa una función que este programa no tiene: $1"},
            {"no such collation sequence: (.+)", "la base de datos usa una ordenación que este programa no tiene: $1"},
            {"there is already an index named (.+)", "ya hay un índice llamado $1"},
            {"there is already a table named (.+)", "ya hay una tabla llamada $1"},
            {"table (.+) has (\\d+) columns but (\\d+) values were supplied",
             "la tabla $1 tiene $2 columnas y se le dan $3 valores"},
            {"table (.+) has no column named (.+)", "la tabla $1 no tiene ninguna columna llamada $2"},
            {"cannot modify (.+) because it is a view", "$1 es una vista y no se puede modificar"},
            {"integer overflow", "un número entero es demasiado grande"},
            {"unsupported file format", "la base de datos tiene un formato que este programa no entiende"},
            // What may follow the object's name is the engine's English.
            {"malformed database schema \\(([^)]*)\\).*", "la definición de $1 en la base de datos está dañada"},
            {"UNIQUE constraint failed: (.+)", "ya hay un valor igual en $1"},
            {"NOT NULL constraint failed: (.+)", "falta el valor de $1"},
            {"CHECK constraint failed: (.+)", "no se cumple la condición $1"},
            {"FOREIGN KEY constraint failed", "el valor no existe en la tabla a la que se refiere"},
            {"cannot store \\S+ value in \\S+ column (.+)", "el valor no es del tipo de la columna $1"},
        };
        std::vector<MensajeMotor> m;
        for (const auto& [ingles, espanol] : pares) m.push_back({std::regex(ingles), espanol});
        return m;
    }();
    return mensajes;
}

// What the engine was doing when the system failed it.
std::string que_hacia(int codigo) {
    switch (codigo) {
        case SQLITE_IOERR_READ:
        case SQLITE_IOERR_SHORT_READ:
        case SQLITE_IOERR_MMAP:
            return "leer la base de datos";
        case SQLITE_IOERR_WRITE:
        case SQLITE_IOERR_TRUNCATE:
            return "escribir en la base de datos";
        case SQLITE_IOERR_FSYNC:
        case SQLITE_IOERR_DIR_FSYNC:
            return "guardar en el disco la base de datos";
        case SQLITE_IOERR_DELETE:
        case SQLITE_IOERR_DELETE_NOENT:
            return "borrar el diario de la base de datos";
        case SQLITE_IOERR_LOCK:
        case SQLITE_IOERR_RDLOCK:
        case SQLITE_IOERR_UNLOCK:
        case SQLITE_IOERR_CHECKRESERVEDLOCK:
            return "bloquear la base de datos";
        default:
            return "usar la base de datos";
    }
}

// The engine's failure when its message names nothing.
std::string por_codigo(int codigo, int error_sistema) {
    // Adds the system's reason when there is one: ENOSPC after a failed write ends in ": el disco
    // está lleno". Zero means no errno, and the text stays as it is.
    const auto con_sistema = [&](std::string texto) {
        return error_sistema != 0 ? texto + ": " + motivo_sistema(error_sistema) : texto;
    };
    switch (codigo) {
        case SQLITE_READONLY_DBMOVED:
            return "el archivo de la base de datos se ha movido o borrado mientras estaba abierto";
        case SQLITE_READONLY_DIRECTORY:
            return "la carpeta de la base de datos es de solo lectura";
        case SQLITE_READONLY_ROLLBACK:
            return "la base de datos es de solo lectura y tiene a medias un cambio que habría que deshacer";
        case SQLITE_CANTOPEN_ISDIR:
            return "no se puede abrir la base de datos: es una carpeta";
        case SQLITE_CANTOPEN_NOTEMPDIR:
            return "no hay carpeta temporal para la base de datos";
        case SQLITE_CORRUPT_INDEX:
            return "un índice de la base de datos está dañado";
        // Its primary code is SQLITE_IOERR, so without this case running out of memory would be
        // told as a disk failure.
        case SQLITE_IOERR_NOMEM:
            return "no queda memoria";
        case SQLITE_IOERR_CORRUPTFS:
            return "el sistema de archivos del disco está dañado";
        case SQLITE_ABORT_ROLLBACK:
            return "la operación se ha cancelado porque se ha deshecho la transacción";
        default:
            break;
    }
    // The low byte of an extended code is its primary code: 266, SQLITE_IOERR_READ, leaves 10,
    // SQLITE_IOERR.
    switch (codigo & 0xff) {
        case SQLITE_ERROR:
            return "la base de datos ha rechazado la consulta";
        case SQLITE_INTERNAL:
        case SQLITE_MISUSE:
        case SQLITE_RANGE:
        case SQLITE_NOTFOUND:
        case SQLITE_EMPTY:
        case SQLITE_FORMAT:
            return "error interno del motor de la base de datos (código " + std::to_string(codigo) + ")";
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "no se permite el acceso a la base de datos";
        case SQLITE_ABORT:
            return "la operación se ha cancelado";
        case SQLITE_BUSY:
            return TEXTO_BLOQUEADA;
        // Unlike SQLITE_BUSY, this conflict arises inside one connection or a shared cache.
        // causa_motor gives it Causa::Otra, not Causa::Bloqueada.
        case SQLITE_LOCKED:
            return "otra consulta de este programa está usando la misma tabla; inténtelo de nuevo";
        case SQLITE_NOMEM:
            return "no queda memoria";
        case SQLITE_READONLY:
            return "la base de datos es de solo lectura";
        case SQLITE_INTERRUPT:
            return "la operación se ha interrumpido";
        case SQLITE_IOERR:
            return con_sistema("error de lectura o escritura al " + que_hacia(codigo));
        case SQLITE_CORRUPT:
            return "la base de datos está dañada";
        case SQLITE_FULL:
            return "no queda espacio: el disco o la base de datos están llenos";
        case SQLITE_CANTOPEN:
            return con_sistema("no se puede abrir o crear un archivo de la base de datos");
        case SQLITE_PROTOCOL:
            return "el bloqueo de la base de datos ha fallado; inténtelo de nuevo";
        case SQLITE_SCHEMA:
            return "otro programa ha cambiado las tablas durante la operación; inténtelo de nuevo";
        case SQLITE_TOOBIG:
            return "un texto o un valor es demasiado grande para la base de datos";
        case SQLITE_CONSTRAINT:
            return "los datos no cumplen una regla de la base de datos";
        case SQLITE_MISMATCH:
            return "un valor no es del tipo que pide su columna";
        case SQLITE_NOLFS:
            return "el sistema no admite archivos tan grandes";
        case SQLITE_NOTADB:
            return "el archivo no es una base de datos";
        default:
            return "error de la base de datos (código " + std::to_string(codigo) + ")";
    }
}

}  // namespace

// Tries a trigger's own text, then the patterns that keep names, then the bare code. "UNIQUE
// constraint failed: Familia.Nombre" becomes "ya hay un valor igual en Familia.Nombre", while
// "database is locked" matches no pattern and is answered from its code.
std::string motivo_motor(int codigo, std::string_view mensaje, int error_sistema) {
    // A trigger's RAISE gives its author's own words.
    if (codigo == SQLITE_CONSTRAINT_TRIGGER) return std::string(mensaje);
    // partes holds iterators into this string, so the string must outlive the format call.
    const std::string texto(mensaje);
    for (const MensajeMotor& m : mensajes_motor()) {
        std::smatch partes;
        // regex_match wants the whole message to fit, so one with extra words around a known
        // phrase goes on to por_codigo.
        if (std::regex_match(texto, partes, m.ingles)) return partes.format(m.espanol);
    }
    return por_codigo(codigo, error_sistema);
}

// Needs the extended code. The switch masks it, so SQLITE_BUSY_SNAPSHOT (517, low byte 5) also
// counts as a lock. The two constraint causes compare the full value, because 1555 and 2067 both
// reduce to SQLITE_CONSTRAINT.
Causa causa_motor(int codigo) {
    switch (codigo & 0xff) {
        case SQLITE_BUSY:
            return Causa::Bloqueada;
        case SQLITE_NOTADB:
            return Causa::NoEsBaseDeDatos;
        case SQLITE_CORRUPT:
            return Causa::Danada;
        default:
            break;
    }
    if (codigo == SQLITE_CONSTRAINT_PRIMARYKEY) return Causa::IdRepetido;
    if (codigo == SQLITE_CONSTRAINT_UNIQUE) return Causa::ValorRepetido;
    return Causa::Otra;
}

namespace {

// The program's names of its tables and columns, as the server folds them.
std::string nombre_propio(std::string_view nombre) {
    // The last row changes the name itself: sqlite_sequence is where SQLite keeps its
    // AUTOINCREMENT counters, so the user sees one name with either database.
    static const std::pair<const char*, const char*> nombres[] = {
        {"articulos", "Articulos"},
        {"familia", "Familia"},
        {"entsal", "EntSal"},
        {"nombre", "Nombre"},
        {"stock", "Stock"},
        {"unidades", "Unidades"},
        {"pvp", "PVP"},
        {"alta", "Alta"},
        {"baja", "Baja"},
        {"cantidad", "Cantidad"},
        {"entrada", "Entrada"},
        {"salida", "Salida"},
        {"precio", "Precio"},
        {"fecha", "Fecha"},
        {"contador_ids", "sqlite_sequence"},
    };
    for (const auto& [servidor, propio] : nombres)
        if (nombre == servidor) return propio;
    return std::string(nombre);
}

// "articulos_nombre_key" → "Articulos.Nombre", "familia_pkey" → "Familia.id".
std::string columna_de_restriccion(std::string_view restriccion) {
    std::string_view r = restriccion;
    for (std::string_view fin : {"_key", "_pkey"}) {
        if (!r.ends_with(fin)) continue;
        r.remove_suffix(fin.size());
        if (fin == "_pkey") return nombre_propio(r) + ".id";
        const std::size_t corte = r.find('_');
        // With no underscore left there is no column to name, and the constraint's full name is
        // returned, suffix included.
        if (corte == std::string_view::npos) break;
        return nombre_propio(r.substr(0, corte)) + "." + nombre_propio(r.substr(corte + 1));
    }
    return std::string(restriccion);
}

// The last name a message of the server quotes: role "caja" does not exist.
std::string entre_comillas(std::string_view mensaje) {
    const std::size_t fin = mensaje.find("does not exist");
    const std::size_t b = mensaje.rfind('"', fin == std::string_view::npos ? mensaje.size() : fin);
    // With b at 0, b - 1 would wrap round to npos and search the whole message again. Fewer than
    // two quotes give an empty name.
    const std::size_t a = b == std::string_view::npos || b == 0 ? std::string_view::npos : mensaje.rfind('"', b - 1);
    if (a == std::string_view::npos) return {};
    return std::string(mensaje.substr(a + 1, b - a - 1));
}

}  // namespace

// Looks for known English fragments, and the first test that succeeds decides, whatever their
// order in the message. If libpq tried two addresses, one refused and the other rejecting the
// password, the answer is the password.
std::string motivo_conexion(std::string_view mensaje) {
    const std::string m(mensaje);
    const auto dice = [&](const char* texto) { return m.find(texto) != std::string::npos; };
    if (dice("password authentication failed") || dice("authentication failed"))
        return "el usuario o la contraseña no son válidos";
    if (dice("no password supplied")) return "falta la contraseña: póngala en ~/.pgpass";
    if (dice("no pg_hba.conf entry")) return "el servidor no admite conexiones de este equipo o de este usuario";
    if (dice("does not exist")) {
        const std::string nombre = entre_comillas(m);
        if (dice("database")) return "no existe la base de datos " + nombre;
        if (dice("role")) return "no existe el usuario " + nombre;
    }
    if (dice("SSL") && (dice("does not support") || dice("not supported")))
        return "el servidor no admite conexiones cifradas y se han pedido";
    if (dice("timeout expired") || dice("timed out")) return "se ha agotado el tiempo de espera";
    if (dice("could not translate host name") || dice("Name or service not known"))
        return "no se encuentra el equipo del servidor";
    if (dice("No route to host") || dice("Network is unreachable")) return "no hay red hasta el equipo del servidor";
    // A missing socket file is how a stopped local server shows itself, so it counts with a
    // refused TCP connection.
    if (dice("Connection refused") || dice("No such file or directory"))
        return "el servidor no está en marcha o no acepta conexiones";
    // Has to stand before the lost-connection test: on a shutdown the text can hold both the
    // server's notice and "server closed the connection unexpectedly", and the notice tells more.
    if (dice("terminating connection due to administrator command") || dice("shutting down") || dice("starting up") ||
        dice("in recovery"))
        return "el servidor se está deteniendo o arrancando";
    if (dice("too many connections") || dice("remaining connection slots"))
        return "el servidor tiene demasiadas conexiones abiertas";
    if (dice("invalid URI") || dice("invalid connection option") || dice("missing \"=\"") ||
        dice("invalid integer value") || dice("invalid sslmode value") || dice("unterminated quoted string"))
        return "la dirección del servidor no es válida";
    if (dice("server closed the connection") || dice("connection to server was lost") || dice("EOF detected") ||
        dice("Connection reset") || dice("Broken pipe") || dice("no connection to the server"))
        return "se ha perdido la conexión con el servidor";
    return "la conexión con el servidor ha fallado";
}

// Exact SQLSTATEs go before the two-character classes, which would otherwise swallow them: 57014,
// a cancelled query, would be told as a lost server through class 57.
std::string motivo_servidor(std::string_view sqlstate, std::string_view mensaje, std::string_view tabla,
                            std::string_view columna, std::string_view restriccion) {
    const std::string clase(sqlstate.substr(0, 2));
    if (sqlstate == "55P03" || sqlstate == "40P01") return TEXTO_BLOQUEADA;
    if (sqlstate == "23505") return "ya hay un valor igual en " + columna_de_restriccion(restriccion);
    if (sqlstate == "23502") return "falta el valor de " + nombre_propio(tabla) + "." + nombre_propio(columna);
    if (sqlstate == "23514") return "no se cumple la condición " + std::string(restriccion);
    if (sqlstate == "23503") return "el valor no existe en la tabla a la que se refiere";
    if (sqlstate == "42P01") return "no existe la tabla " + nombre_propio(entre_comillas(mensaje));
    if (sqlstate == "42703") return "no existe la columna " + nombre_propio(entre_comillas(mensaje));
    if (sqlstate == "42883") return "la base de datos usa una función que este programa no tiene";
    // PostgreSQL keeps tables and indexes in one namespace and reports a clash of either with this
    // code.
    if (sqlstate == "42P07") return "ya hay una tabla o un índice llamado " + nombre_propio(entre_comillas(mensaje));
    if (sqlstate == "42501") return "el usuario del servidor no tiene permiso para esta operación";
    if (sqlstate == "57014") return "la operación se ha interrumpido";
    if (sqlstate == "40001") return "otro programa ha cambiado los mismos datos a la vez; inténtelo de nuevo";
    if (sqlstate == "25006") return "la base de datos del servidor es de solo lectura";
    if (sqlstate == "53100") return "no queda espacio en el disco del servidor";
    if (sqlstate == "53200") return "no queda memoria en el servidor";
    if (sqlstate == "53300") return "el servidor tiene demasiadas conexiones abiertas";
    if (sqlstate == "22021" || sqlstate == "22P05") return "un texto tiene caracteres que el servidor no admite";
    if (sqlstate == "54000") return "un texto o un valor es demasiado grande para la base de datos";
    if (sqlstate == "22003") return "un número es demasiado grande";
    // These classes concern the connection or the server's state, not the statement. 57P01 with
    // "terminating connection due to administrator command" ends in "el servidor se está
    // deteniendo o arrancando".
    if (clase == "57" || clase == "08") return TEXTO_SIN_SERVIDOR + motivo_conexion(mensaje);
    if (clase == "42") return "la base de datos ha rechazado la consulta";
    if (clase == "22") return "un valor no es del tipo que pide su columna";
    if (clase == "23") return "los datos no cumplen una regla de la base de datos";
    if (clase == "XX") return "la base de datos del servidor está dañada";
    return "error del servidor de la base de datos (código " + std::string(sqlstate) + ")";
}

// The codes for a lock and for damage match those of motivo_servidor, so change both together.
// PostgreSQL has one SQLSTATE for a repeated value, so the constraint's suffix decides:
// "familia_pkey" is IdRepetido, "familia_nombre_key" is ValorRepetido.
Causa causa_servidor(std::string_view sqlstate, std::string_view restriccion) {
    if (sqlstate == "55P03" || sqlstate == "40P01") return Causa::Bloqueada;
    if (sqlstate == "23505") return restriccion.ends_with("_pkey") ? Causa::IdRepetido : Causa::ValorRepetido;
    if (sqlstate.starts_with("XX")) return Causa::Danada;
    return Causa::Otra;
}

}  // namespace store
