/*
 * Registers a SQLite VFS that sits in front of the default one and calls a notice before each read
 * and write. Opening a file through it fills in an Archivo whose method table points at the
 * forwarders here, and each forwarder passes its call on to the base's file behind it. The file
 * system calls go straight to the base. `base` and `aviso` are shared by all of this and set once
 * in vfs_con_aviso, so that function has to run before a connection is opened under the name it
 * returns.
 */
#include "store/notifying_vfs.h"

#include <sqlite3.h>

#include <mutex>

namespace store {

namespace {

constexpr const char* NOMBRE = "tarvello-avisos";

// Both are set before the VFS is registered, so no forwarder can run while they are null.
sqlite3_vfs* base = nullptr;
void (*aviso)() = nullptr;

// Our file: the base's file lies right behind it, in the same allocation.
struct Archivo {
    // Must stay the first member: SQLite only knows a sqlite3_file*, and `de` casts that same
    // address back to Archivo.
    sqlite3_file propio;
    sqlite3_io_methods metodos;  // ours, at the version of the base's
    // The address just past this object is valid only because szOsFile asks SQLite for room for
    // both. With an Archivo of 160 bytes, the base's file starts at offset 160.
    sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

Archivo* de(sqlite3_file* f) { return reinterpret_cast<Archivo*>(f); }
// Usable only once the base has set its methods, which `abrir` checks before it exposes the
// forwarders.
const sqlite3_io_methods& m(sqlite3_file* f) { return *de(f)->real()->pMethods; }

int cerrar(sqlite3_file* f) { return m(f).xClose(de(f)->real()); }
int leer(sqlite3_file* f, void* datos, int n, sqlite3_int64 desde) {
    // Runs on the thread that does the reading, in the middle of SQLite's own work and before the
    // base is asked for the data.
    aviso();
    return m(f).xRead(de(f)->real(), datos, n, desde);
}
int escribir(sqlite3_file* f, const void* datos, int n, sqlite3_int64 desde) {
    aviso();
    return m(f).xWrite(de(f)->real(), datos, n, desde);
}
int truncar(sqlite3_file* f, sqlite3_int64 n) { return m(f).xTruncate(de(f)->real(), n); }
int sincronizar(sqlite3_file* f, int flags) { return m(f).xSync(de(f)->real(), flags); }
int tamano(sqlite3_file* f, sqlite3_int64* n) { return m(f).xFileSize(de(f)->real(), n); }
int bloquear(sqlite3_file* f, int nivel) { return m(f).xLock(de(f)->real(), nivel); }
int desbloquear(sqlite3_file* f, int nivel) { return m(f).xUnlock(de(f)->real(), nivel); }
int reservado(sqlite3_file* f, int* r) { return m(f).xCheckReservedLock(de(f)->real(), r); }
int control(sqlite3_file* f, int op, void* arg) { return m(f).xFileControl(de(f)->real(), op, arg); }
int sector(sqlite3_file* f) { return m(f).xSectorSize(de(f)->real()); }
int caracteristicas(sqlite3_file* f) { return m(f).xDeviceCharacteristics(de(f)->real()); }
// SQLite calls the four shm functions only when the table's version is 2 or more, and the fetch
// pair only from 3, so a base without them is never asked for them.
int shm_map(sqlite3_file* f, int region, int tam, int extender, void volatile** p) {
    return m(f).xShmMap(de(f)->real(), region, tam, extender, p);
}
int shm_lock(sqlite3_file* f, int desde, int n, int flags) { return m(f).xShmLock(de(f)->real(), desde, n, flags); }
void shm_barrier(sqlite3_file* f) { m(f).xShmBarrier(de(f)->real()); }
int shm_unmap(sqlite3_file* f, int borrar) { return m(f).xShmUnmap(de(f)->real(), borrar); }
int fetch(sqlite3_file* f, sqlite3_int64 desde, int n, void** p) { return m(f).xFetch(de(f)->real(), desde, n, p); }
int unfetch(sqlite3_file* f, sqlite3_int64 desde, void* p) { return m(f).xUnfetch(de(f)->real(), desde, p); }

int abrir(sqlite3_vfs*, const char* nombre, sqlite3_file* f, int flags, int* flags_abierto) {
    Archivo* a = de(f);
    // Null methods tell SQLite that there is nothing to close, which holds if the base's open
    // gives up early.
    a->propio.pMethods = nullptr;
    // Cleared so that the test after xOpen sees what the base set and not what the memory held
    // before.
    a->real()->pMethods = nullptr;
    const int rc = base->xOpen(base, nombre, a->real(), flags, flags_abierto);
    // A file the base gave methods to is closed through them, even if it failed.
    if (!a->real()->pMethods) return rc;
    // The order is that of sqlite3_io_methods, so an entry out of place would be called as another
    // operation. The version is copied from the base so that SQLite expects no more than the base
    // offers.
    a->metodos = {a->real()->pMethods->iVersion,
                  cerrar,
                  leer,
                  escribir,
                  truncar,
                  sincronizar,
                  tamano,
                  bloquear,
                  desbloquear,
                  reservado,
                  control,
                  sector,
                  caracteristicas,
                  shm_map,
                  shm_lock,
                  shm_barrier,
                  shm_unmap,
                  fetch,
                  unfetch};
    // The table lives inside the file's own allocation, so the pointer lasts as long as the open
    // file does.
    a->propio.pMethods = &a->metodos;
    return rc;
}

// Everything but opening a file is the base's own.
int borrar(sqlite3_vfs*, const char* n, int sync) { return base->xDelete(base, n, sync); }
int acceso(sqlite3_vfs*, const char* n, int flags, int* r) { return base->xAccess(base, n, flags, r); }
int ruta(sqlite3_vfs*, const char* n, int tam, char* salida) { return base->xFullPathname(base, n, tam, salida); }
void* dl_abrir(sqlite3_vfs*, const char* n) { return base->xDlOpen(base, n); }
void dl_error(sqlite3_vfs*, int n, char* e) { base->xDlError(base, n, e); }
void (*dl_simbolo(sqlite3_vfs*, void* p, const char* s))(void) { return base->xDlSym(base, p, s); }
void dl_cerrar(sqlite3_vfs*, void* p) { base->xDlClose(base, p); }
int azar(sqlite3_vfs*, int n, char* salida) { return base->xRandomness(base, n, salida); }
int dormir(sqlite3_vfs*, int us) { return base->xSleep(base, us); }
int hora(sqlite3_vfs*, double* t) { return base->xCurrentTime(base, t); }
int ultimo_error(sqlite3_vfs*, int n, char* e) { return base->xGetLastError(base, n, e); }
int hora_64(sqlite3_vfs*, sqlite3_int64* t) { return base->xCurrentTimeInt64(base, t); }

}  // namespace

const char* vfs_con_aviso(void (*avisar)()) {
    static std::once_flag una_vez;
    // Threads arriving together wait here until the registration is done. Only the first caller's
    // `avisar` is kept; later calls just get the name.
    std::call_once(una_vez, [avisar] {
        base = sqlite3_vfs_find(nullptr);
        aviso = avisar;
        // Static because SQLite keeps the pointer in its list of VFSs and does not copy the
        // structure.
        static sqlite3_vfs propio{};
        // Version 2 is the one that adds xCurrentTimeInt64; the system call methods of version 3
        // are left out.
        propio.iVersion = 2;
        propio.szOsFile = static_cast<int>(sizeof(Archivo)) + base->szOsFile;
        propio.mxPathname = base->mxPathname;
        propio.zName = NOMBRE;
        propio.xOpen = abrir;
        propio.xDelete = borrar;
        propio.xAccess = acceso;
        propio.xFullPathname = ruta;
        propio.xDlOpen = dl_abrir;
        propio.xDlError = dl_error;
        propio.xDlSym = dl_simbolo;
        propio.xDlClose = dl_cerrar;
        propio.xRandomness = azar;
        propio.xSleep = dormir;
        propio.xCurrentTime = hora;
        propio.xGetLastError = ultimo_error;
        propio.xCurrentTimeInt64 = hora_64;
        // The 0 leaves the default VFS as it was, so only connections that ask for this name go
        // through the notice.
        sqlite3_vfs_register(&propio, 0);
    });
    return NOMBRE;
}

}  // namespace store
