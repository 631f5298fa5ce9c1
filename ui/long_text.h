// A UTF-8 text of any length, written by appending, held in one block of
// memory asked of the system directly (store/plataforma): it grows in place
// by moving its page tables instead of being copied, and from 4 MB on in
// large pages, so that writing 80 MB does not pay a page fault every 4 KB
// (10-25 µs each on a virtual machine). Where the system cannot move pages,
// the text is copied as it grows.
#pragma once

#include <cstddef>
#include <string_view>

class TextoLargo {
public:
    TextoLargo() = default;
    explicit TextoLargo(std::string_view texto) { *this += texto; }
    TextoLargo(TextoLargo&& otro) noexcept;
    TextoLargo& operator=(TextoLargo&& otro) noexcept;
    TextoLargo(const TextoLargo&) = delete;
    TextoLargo& operator=(const TextoLargo&) = delete;
    ~TextoLargo();

    TextoLargo& operator+=(std::string_view texto);
    // Room for `n` more bytes: write through the pointer, then say where it ended.
    char* espacio(std::size_t n) {
        if (n > capacidad_ - largo_) crecer(n);
        return datos_ + largo_;
    }
    void avanzar(const char* fin) { largo_ = static_cast<std::size_t>(fin - datos_); }

    bool empty() const { return largo_ == 0; }
    std::size_t size() const { return largo_; }
    std::string_view vista() const { return {datos_, largo_}; }
    // Puts `por` in place of the bytes [desde, hasta).
    void reemplazar(std::size_t desde, std::size_t hasta, std::string_view por);

private:
    void crecer(std::size_t cuanto);

    char* datos_ = nullptr;
    std::size_t largo_ = 0;
    std::size_t capacidad_ = 0;
};
