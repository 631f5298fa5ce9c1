// Writing a file whole or not at all, as careful editors and databases do:
// the new content goes to a temporary file in the file's folder, created
// exclusively under an unpredictable name (never through a symbolic link,
// never into a FIFO or another file planted there), flushed to disk and
// renamed into place; then the folder is flushed.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "store/plataforma.h"
#include "store/stock_db.h"

namespace store {

class GuardadoSeguro {
public:
    // Replaces `archivo` (confirmar), named as the user knows it: every
    // message names it, never the temporary file.
    explicit GuardadoSeguro(std::filesystem::path archivo);
    // A new file in `carpeta` that never replaces another: confirmar_nuevo
    // gives it the first free name. Its temporary files are named after
    // `base`, so that every run cleans what killed runs left whatever name
    // they were to get; every message names the folder.
    GuardadoSeguro(std::filesystem::path carpeta, std::string_view base);
    // Removes the temporary file unless it took the file's place.
    ~GuardadoSeguro();
    GuardadoSeguro(const GuardadoSeguro&) = delete;
    GuardadoSeguro& operator=(const GuardadoSeguro&) = delete;

    // Checks that the file may be replaced as writing it directly would
    // (a write-protected file is refused) and creates the temporary file in the
    // folder of the file a symbolic link names, so the link stays; a new file's
    // in its folder. First removes the temporary files that earlier runs,
    // killed halfway, left there.
    Resultado<void> abrir();
    Resultado<void> escribir(std::string_view bytes);
    // The temporary file, once open, for a writer that needs its name
    // (SQLite's backup): what it writes is flushed and renamed as the rest,
    // and its failure to write told as no_se_puede_escribir tells it.
    const std::filesystem::path& temporal() const { return temporal_; }
    Fallo no_se_puede_escribir(int error) const;
    // Flushes the new content to disk, puts it in the file's place with the
    // file's permission bits, and flushes the folder.
    Resultado<void> confirmar();
    // The same for a new file: it takes the first of nombre(1), nombre(2), …
    // that nothing in the folder has, never replacing anything. The name taken.
    Resultado<std::string> confirmar_nuevo(const std::function<std::string(int n)>& nombre);

private:
    Resultado<void> sincronizar();

    std::filesystem::path archivo_;  // as messages name it
    std::filesystem::path destino_;  // the file itself, symbolic links followed; for a new file, folder / base
    bool nuevo_ = false;
    // Closed after the destructor has removed it, so that its lock holds until then.
    std::unique_ptr<plataforma::Archivo> archivo_temporal_;
    std::filesystem::path temporal_;
};

// Tests fix the random part of the temporary names (twelve characters among
// a-z and 0-9); an empty function brings back the system's randomness.
void fijar_azar_temporal(std::function<std::string()> azar);
// Tests replace the flush of the new content before its rename, to make it
// fail (returning -1 with errno set) or to plant a fault at that moment; an
// empty function brings back fsync.
void fijar_sincronizar(std::function<int(int fd)> sincronizar);

}  // namespace store
