#include "ui/long_text.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace {

constexpr std::size_t PAGINA = 4096;
// A text that grows past a short message's size is likely a long one: it goes
// straight to this size, in large pages (a 2 MB page taken for a short message
// would be wasted).
constexpr std::size_t CORTO = std::size_t{64} << 10;
constexpr std::size_t PAGINAS_GRANDES = std::size_t{4} << 20;
constexpr std::size_t PAGINA_GRANDE = std::size_t{2} << 20;

// Fresh memory starting on a 2 MB boundary, which large pages need, asked
// to be given in them.
void* en_paginas_grandes(std::size_t bytes) {
    void* reservado =
        mmap(nullptr, bytes + PAGINA_GRANDE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (reservado == MAP_FAILED) return MAP_FAILED;
    auto* inicio = static_cast<char*>(reservado);
    auto* alineado = reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(inicio) + PAGINA_GRANDE - 1) &
                                             ~(std::uintptr_t{PAGINA_GRANDE} - 1));
    if (alineado > inicio) munmap(inicio, static_cast<std::size_t>(alineado - inicio));
    munmap(alineado + bytes, static_cast<std::size_t>(inicio + bytes + PAGINA_GRANDE - (alineado + bytes)));
    madvise(alineado, bytes, MADV_HUGEPAGE);
    return alineado;
}

}  // namespace

TextoLargo::TextoLargo(TextoLargo&& otro) noexcept
    : datos_(std::exchange(otro.datos_, nullptr)),
      largo_(std::exchange(otro.largo_, 0)),
      capacidad_(std::exchange(otro.capacidad_, 0)) {}

TextoLargo& TextoLargo::operator=(TextoLargo&& otro) noexcept {
    if (this != &otro) {
        TextoLargo viejo(std::move(*this));
        datos_ = std::exchange(otro.datos_, nullptr);
        largo_ = std::exchange(otro.largo_, 0);
        capacidad_ = std::exchange(otro.capacidad_, 0);
    }
    return *this;
}

TextoLargo::~TextoLargo() {
    if (datos_) munmap(datos_, capacidad_);
}

TextoLargo& TextoLargo::operator+=(std::string_view texto) {
    if (texto.size() > capacidad_ - largo_) crecer(texto.size());
    if (!texto.empty()) std::memcpy(datos_ + largo_, texto.data(), texto.size());
    largo_ += texto.size();
    return *this;
}

void TextoLargo::reemplazar(std::size_t desde, std::size_t hasta, std::string_view por) {
    const std::size_t quitados = hasta - desde;
    if (por.size() > quitados && por.size() - quitados > capacidad_ - largo_) crecer(por.size() - quitados);
    std::memmove(datos_ + desde + por.size(), datos_ + hasta, largo_ - hasta);
    if (!por.empty()) std::memcpy(datos_ + desde, por.data(), por.size());
    largo_ = largo_ - quitados + por.size();
}

void TextoLargo::crecer(std::size_t cuanto) {
    std::size_t capacidad = std::max(2 * capacidad_, largo_ + cuanto);
    const bool grande = capacidad > CORTO;
    if (grande) capacidad = std::max(capacidad, PAGINAS_GRANDES);
    const std::size_t unidad = grande ? PAGINA_GRANDE : PAGINA;
    capacidad = (capacidad + unidad - 1) / unidad * unidad;
    void* nuevos = grande ? en_paginas_grandes(capacidad) : mmap(nullptr, capacidad, PROT_READ | PROT_WRITE,
                                                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (nuevos == MAP_FAILED) throw std::bad_alloc();
    // A long text moves by its page tables, not by copying; a short one is
    // copied, or its small pages would keep the first large page from forming.
    if (datos_ && (capacidad_ < PAGINAS_GRANDES ||
                   mremap(datos_, capacidad_, capacidad_, MREMAP_MAYMOVE | MREMAP_FIXED, nuevos) == MAP_FAILED)) {
        std::memcpy(nuevos, datos_, largo_);
        munmap(datos_, capacidad_);
    }
    datos_ = static_cast<char*>(nuevos);
    capacidad_ = capacidad;
}
