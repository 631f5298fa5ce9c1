// Replacing a file whole or not at all, as careful editors and databases do:
// the new content goes to a temporary file beside the file, created
// exclusively under an unpredictable name (never through a symbolic link),
// flushed to disk and renamed over the file; then the folder is flushed.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "store/stock_db.h"

namespace store {

class GuardadoSeguro {
public:
    // `archivo` as the user knows it: every message names it, never the
    // temporary file.
    explicit GuardadoSeguro(std::filesystem::path archivo);
    // Removes the temporary file unless it took the file's place.
    ~GuardadoSeguro();
    GuardadoSeguro(const GuardadoSeguro&) = delete;
    GuardadoSeguro& operator=(const GuardadoSeguro&) = delete;

    // Checks that the file may be replaced as writing it directly would
    // (a write-protected file is refused) and creates the temporary file in the
    // folder of the file a symbolic link names, so the link stays. First removes
    // the temporary files that earlier runs, killed halfway, left there.
    Resultado<void> abrir();
    Resultado<void> escribir(std::string_view bytes);
    // Flushes the new content to disk, puts it in the file's place with the
    // file's permission bits, and flushes the folder.
    Resultado<void> confirmar();

private:
    std::filesystem::path archivo_;
    std::filesystem::path destino_;  // the file itself, symbolic links followed
    std::filesystem::path temporal_;
    int fd_ = -1;
};

// Tests fix the random part of the temporary names (twelve characters among
// a-z and 0-9); an empty function brings back the system's randomness.
void fijar_azar_temporal(std::function<std::string()> azar);

}  // namespace store
