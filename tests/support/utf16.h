// Files as "Texto Unicode" and "Unicode" save them, for the import's tests.
#pragma once

#include <string>
#include <string_view>

namespace test_support {

// UTF-16 with its byte-order mark, little-endian or big-endian.
inline std::string utf16(std::u16string_view texto, bool le = true) {
    std::string bytes = le ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : texto) {
        const char alto = static_cast<char>(u >> 8), bajo = static_cast<char>(u & 0xFF);
        bytes += le ? bajo : alto;
        bytes += le ? alto : bajo;
    }
    return bytes;
}

}  // namespace test_support
