// Rows kept packed in one buffer, each value as its type and its bytes, so
// that a long list held for showing costs about the values' own size rather
// than a vector of variants per row.
#pragma once

#include "store/stock_db.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace store {

class PackedRows {
public:
    void push_back(const Row& fila);
    // The row as it was given: the same types, the same values.
    Row operator[](std::size_t i) const;
    std::size_t size() const { return inicios_.size(); }
    // Gives back the room kept for more rows.
    void shrink_to_fit();
    // The memory it holds.
    std::size_t bytes() const { return datos_.capacity() + inicios_.capacity() * sizeof(std::uint32_t); }

private:
    std::string datos_;
    std::vector<std::uint32_t> inicios_;
};

}  // namespace store
