// Rows kept packed, each value as its type and its bytes, so that a long list
// held for showing costs about the values' own size rather than a vector of
// variants per row.
#pragma once

#include "store/stock_db.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace store {

class PackedRows {
public:
    void push_back(const Row& fila);
    // The row as it was given: the same types, the same values.
    Row operator[](std::size_t i) const;
    std::size_t size() const { return filas_; }
    // Gives back the room kept for more rows.
    void shrink_to_fit();
    // The memory it holds.
    std::size_t bytes() const;

private:
    // Rows go into blocks of a fixed size, from the front, and where each
    // starts into the same block from the back; a row larger than a block
    // has one of its own. Growing never copies nor touches again what is
    // already packed.
    struct Bloque {
        std::unique_ptr<char[]> datos;
        std::uint32_t capacidad = 0;
        std::uint32_t usado = 0;  // by the rows, from the front
        std::uint32_t filas = 0;  // their starts, from the back
        std::size_t primera = 0;  // the index of its first row
    };
    std::vector<Bloque> bloques_;
    std::size_t filas_ = 0;
};

}  // namespace store
