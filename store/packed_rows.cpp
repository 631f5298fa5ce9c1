/*
 * Packs rows into blocks of bytes and rebuilds them by index. push_back writes a tag before each
 * value and chooses the narrowest form that gives the value back unchanged; operator[] decodes by
 * the same tags, so the two must change together. In a block the rows grow from the front and
 * their 2-byte starts from the back, until the gap between them is too small for another row. Each
 * block knows the index of its first row, which lets a lookup find the block by binary search.
 */
#include "store/packed_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace store {

namespace {

// A value's type and the width it is kept in: integers in the fewest bytes
// that hold them, reals in 4 when a float holds them exactly, a text's
// length in 1 byte up to 255.
enum Etiqueta : char { NULO, ENTERO_1, ENTERO_2, ENTERO_4, ENTERO_8, REAL_4, REAL_8, TEXTO_1, TEXTO_4 };

// 64 KiB: a row's start fits in 2 bytes, and a block is small enough for the
// allocator to take it from freed room.
constexpr std::size_t TAMANO_BLOQUE = std::size_t{1} << 16;
using Inicio = std::uint16_t;

// The most a row can take packed: its count of values, then each value's
// type and its bytes (a text's length first).
std::size_t tamano_maximo(const Row& fila) {
    std::size_t n = 1;
    for (const Value& v : fila) {
        const auto* t = std::get_if<std::string>(&v);
        // Counts the widest form of each value, so it is a bound and not the exact size. The row
        // {5, "abc"} counts 1 + 9 + 8 = 18 bytes, though it packs into 1 + 2 + 5 = 8.
        n += t ? 1 + sizeof(std::uint32_t) + t->size() : 1 + 8;
    }
    return n;
}

// Copies byte by byte because values follow each other without padding, so `p` may not be aligned
// for T.
template <class T>
void poner(char*& p, T valor) {
    std::memcpy(p, &valor, sizeof valor);
    p += sizeof valor;
}

// T must be the very type that `poner` wrote there, or every later value of the row is read from
// the wrong place.
template <class T>
T tomar(const char*& p) {
    T valor;
    std::memcpy(&valor, p, sizeof valor);
    p += sizeof valor;
    return valor;
}

template <class Estrecho>
bool cabe(std::int64_t e) {
    return e >= std::numeric_limits<Estrecho>::min() && e <= std::numeric_limits<Estrecho>::max();
}

// With its tag, 127 takes 2 bytes, 128 takes 3 and 40000 takes 5.
void poner_entero(char*& p, std::int64_t e) {
    if (cabe<std::int8_t>(e)) {
        *p++ = ENTERO_1;
        poner(p, static_cast<std::int8_t>(e));
    } else if (cabe<std::int16_t>(e)) {
        *p++ = ENTERO_2;
        poner(p, static_cast<std::int16_t>(e));
    } else if (cabe<std::int32_t>(e)) {
        *p++ = ENTERO_4;
        poner(p, static_cast<std::int32_t>(e));
    } else {
        *p++ = ENTERO_8;
        poner(p, e);
    }
}

void poner_real(char*& p, double r) {
    // Bit for bit, so that -0.0 and every NaN come back as they were.
    const auto f = static_cast<float>(r);
    // 2.5 survives the trip through float and takes 5 bytes with its tag; 0.1 comes back as about
    // 0.1000000015, so it is kept in 9.
    const auto de_vuelta = static_cast<double>(f);
    if (std::memcmp(&de_vuelta, &r, sizeof r) == 0) {
        *p++ = REAL_4;
        poner(p, f);
    } else {
        *p++ = REAL_8;
        poner(p, r);
    }
}

void poner_texto(char*& p, const std::string& t) {
    if (t.size() <= std::numeric_limits<std::uint8_t>::max()) {
        *p++ = TEXTO_1;
        poner(p, static_cast<std::uint8_t>(t.size()));
    } else {
        *p++ = TEXTO_4;
        // The length fits in 32 bits because push_back has already refused any row whose bound
        // does not.
        poner(p, static_cast<std::uint32_t>(t.size()));
    }
    std::memcpy(p, t.data(), t.size());
    p += t.size();
}

std::string tomar_texto(const char*& p, std::size_t largo) {
    std::string t(p, largo);
    p += largo;
    return t;
}

}  // namespace

void PackedRows::push_back(const Row& fila) {
    const std::size_t maximo = tamano_maximo(fila) + sizeof(Inicio);
    // The count of values is kept in one byte and the block's offsets in 32 bits. The check comes
    // before any change, so a refused row leaves the list as it was.
    if (fila.size() > std::numeric_limits<std::uint8_t>::max() || maximo > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("PackedRows");
    // A block larger than TAMANO_BLOQUE holds a single row, from 0: no other
    // start would fit in an Inicio.
    if (bloques_.empty() || bloques_.back().capacidad > TAMANO_BLOQUE ||
        bloques_.back().capacidad - bloques_.back().usado - bloques_.back().filas * sizeof(Inicio) < maximo) {
        // A new block is opened when the gap is smaller than the row's bound, even if the packed
        // row would have fitted; that gap is not filled later.
        const std::size_t capacidad = std::max(maximo, TAMANO_BLOQUE);
        bloques_.push_back(
            {std::make_unique_for_overwrite<char[]>(capacidad), static_cast<std::uint32_t>(capacidad), 0, 0, filas_});
    }
    Bloque& b = bloques_.back();
    char* p = b.datos.get() + b.usado;
    // Loses nothing: a shared block has just been found to have room for the row, so `usado` is
    // below 65536, and in a larger block it is 0.
    const auto inicio = static_cast<Inicio>(b.usado);
    // In a block of 65536 bytes the first row's start is at 65534 and the second's at 65532.
    std::memcpy(b.datos.get() + b.capacidad - (b.filas + 1) * sizeof(Inicio), &inicio, sizeof inicio);
    poner(p, static_cast<std::uint8_t>(fila.size()));
    for (const Value& v : fila) {
        if (const auto* e = std::get_if<std::int64_t>(&v))
            poner_entero(p, *e);
        else if (const auto* r = std::get_if<double>(&v))
            poner_real(p, *r);
        else if (const auto* t = std::get_if<std::string>(&v))
            poner_texto(p, *t);
        else
            *p++ = NULO;
    }
    b.usado = static_cast<std::uint32_t>(p - b.datos.get());
    ++b.filas;
    ++filas_;
}

Row PackedRows::operator[](std::size_t i) const {
    // Finds the first block that begins after row i and steps back one. With blocks beginning at
    // 0, 900 and 1800, row 900 gives the second. `i` must be less than size(); it is not checked.
    const Bloque& b = *(std::upper_bound(bloques_.begin(), bloques_.end(), i,
                                         [](std::size_t fila, const Bloque& bloque) { return fila < bloque.primera; }) -
                        1);
    Inicio inicio;
    std::memcpy(&inicio, b.datos.get() + b.capacidad - (i - b.primera + 1) * sizeof(Inicio), sizeof inicio);
    const char* p = b.datos.get() + inicio;
    Row fila(tomar<std::uint8_t>(p));
    for (Value& v : fila) {
        switch (*p++) {
            case ENTERO_1:
                // Widened back to 64 bits with its sign, so the value has the type it was given
                // with.
                v = std::int64_t{tomar<std::int8_t>(p)};
                break;
            case ENTERO_2:
                v = std::int64_t{tomar<std::int16_t>(p)};
                break;
            case ENTERO_4:
                v = std::int64_t{tomar<std::int32_t>(p)};
                break;
            case ENTERO_8:
                v = tomar<std::int64_t>(p);
                break;
            case REAL_4:
                v = static_cast<double>(tomar<float>(p));
                break;
            case REAL_8:
                v = tomar<double>(p);
                break;
            case TEXTO_1:
                // `p` is passed by reference, so reading the length has already moved it to the
                // first letter when tomar_texto starts.
                v = tomar_texto(p, tomar<std::uint8_t>(p));
                break;
            case TEXTO_4:
                v = tomar_texto(p, tomar<std::uint32_t>(p));
                break;
            default:
                v = Nulo{};
        }
    }
    return fila;
}

// Only the last block is trimmed. A later push_back still works: it finds no gap there and opens a
// new block.
void PackedRows::shrink_to_fit() {
    if (!bloques_.empty()) {
        Bloque& ultimo = bloques_.back();
        const std::uint32_t inicios = ultimo.filas * sizeof(Inicio);
        const std::uint32_t justo = ultimo.usado + inicios;
        if (justo < ultimo.capacidad) {
            auto datos = std::make_unique_for_overwrite<char[]>(justo);
            std::memcpy(datos.get(), ultimo.datos.get(), ultimo.usado);
            // The starts move to just behind the rows. Lookups count them from the block's end, so
            // they stay valid once `capacidad` is lowered: 300 bytes of rows and 10 starts make
            // 320.
            std::memcpy(datos.get() + ultimo.usado, ultimo.datos.get() + ultimo.capacidad - inicios, inicios);
            ultimo.datos = std::move(datos);
            ultimo.capacidad = justo;
        }
    }
    bloques_.shrink_to_fit();
}

std::size_t PackedRows::bytes() const {
    // Counts reserved room too, both the vector's spare entries and the unused gap of each block.
    std::size_t n = bloques_.capacity() * sizeof(Bloque);
    for (const Bloque& b : bloques_) n += b.capacidad;
    return n;
}

}  // namespace store
