#include "store/packed_rows.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace store {

namespace {

enum Tipo : char { NULO, ENTERO, REAL, TEXTO };

template <class T>
void poner(std::string& datos, T valor) {
    datos.append(reinterpret_cast<const char*>(&valor), sizeof valor);
}

template <class T>
T tomar(const char*& p) {
    T valor;
    std::memcpy(&valor, p, sizeof valor);
    p += sizeof valor;
    return valor;
}

}  // namespace

void PackedRows::push_back(const Row& fila) {
    if (datos_.size() > std::numeric_limits<std::uint32_t>::max() || fila.size() > 255)
        throw std::length_error("PackedRows");
    inicios_.push_back(static_cast<std::uint32_t>(datos_.size()));
    poner(datos_, static_cast<std::uint8_t>(fila.size()));
    for (const Value& v : fila) {
        if (const auto* e = std::get_if<std::int64_t>(&v)) {
            datos_ += ENTERO;
            poner(datos_, *e);
        } else if (const auto* r = std::get_if<double>(&v)) {
            datos_ += REAL;
            poner(datos_, *r);
        } else if (const auto* t = std::get_if<std::string>(&v)) {
            datos_ += TEXTO;
            poner(datos_, static_cast<std::uint32_t>(t->size()));
            datos_ += *t;
        } else {
            datos_ += NULO;
        }
    }
}

Row PackedRows::operator[](std::size_t i) const {
    const char* p = datos_.data() + inicios_[i];
    Row fila(tomar<std::uint8_t>(p));
    for (Value& v : fila) {
        switch (*p++) {
            case ENTERO:
                v = tomar<std::int64_t>(p);
                break;
            case REAL:
                v = tomar<double>(p);
                break;
            case TEXTO: {
                const auto largo = tomar<std::uint32_t>(p);
                v = std::string(p, largo);
                p += largo;
                break;
            }
            default:
                v = Nulo{};
        }
    }
    return fila;
}

void PackedRows::shrink_to_fit() {
    datos_.shrink_to_fit();
    inicios_.shrink_to_fit();
}

}  // namespace store
