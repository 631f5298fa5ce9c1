#include "ui/long_text.h"

#include "store/plataforma.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace {

using store::plataforma::PAGINA;
using store::plataforma::PAGINA_GRANDE;
// A text that grows past a short message's size is likely a long one: it goes
// straight to this size, in large pages (a 2 MB page taken for a short message
// would be wasted).
constexpr std::size_t CORTO = std::size_t{64} << 10;
constexpr std::size_t PAGINAS_GRANDES = std::size_t{4} << 20;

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
    if (datos_) store::plataforma::devolver_memoria(datos_, capacidad_);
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
    void* nuevos = store::plataforma::pedir_memoria(capacidad, grande);
    if (!nuevos) throw std::bad_alloc();
    // A long text moves by its page tables, not by copying; a short one is
    // copied, or its small pages would keep the first large page from forming.
    if (datos_ && (capacidad_ < PAGINAS_GRANDES || !store::plataforma::mover_memoria(datos_, capacidad_, nuevos))) {
        std::memcpy(nuevos, datos_, largo_);
        store::plataforma::devolver_memoria(datos_, capacidad_);
    }
    datos_ = static_cast<char*>(nuevos);
    capacidad_ = capacidad;
}
