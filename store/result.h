// How every operation of the store reports its outcome: a Resultado holds the
// operation's value on success and a Fallo otherwise, and converts to true
// only on success, whatever the value's type.
#pragma once

#include <exception>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <variant>

namespace store {

// Why an operation failed, where the program acts on the difference.
enum class Causa {
    Otra,
    // Another program held the database for longer than the store waits.
    Bloqueada,
    // An id, or another value that must be unique, is already stored.
    IdRepetido,
    ValorRepetido,
    // The file is not a database, or a damaged one.
    NoEsBaseDeDatos,
    Danada,
    // Stopped on the user's request (fijar_interrupcion); nothing was changed.
    Interrumpida,
};

// What the program says when another program held the database too long.
inline constexpr const char* TEXTO_BLOQUEADA = "La base de datos está bloqueada por otro programa; inténtelo de nuevo";

// The engine's failure, or the store's own, with its message. Thrown inside
// the store only; operations turn it into a Fallo.
class Error : public std::exception {
public:
    explicit Error(std::string mensaje, Causa causa = Causa::Otra) : mensaje_(std::move(mensaje)), causa_(causa) {}
    const char* what() const noexcept override { return mensaje_.c_str(); }
    const std::string& mensaje() const { return mensaje_; }
    Causa causa() const { return causa_; }

private:
    std::string mensaje_;
    Causa causa_;
};

// A failed operation: its message (the engine's, or the operation's own text
// where it has one) and why.
struct Fallo {
    std::string mensaje;
    Causa causa = Causa::Otra;

    static Fallo de(const Error& e) { return {e.mensaje(), e.causa()}; }
    bool bloqueada() const { return causa == Causa::Bloqueada; }
    bool operator==(const Fallo&) const = default;
    friend void PrintTo(const Fallo& f, std::ostream* os) {
        *os << "fallo (causa " << static_cast<int>(f.causa) << "): " << f.mensaje;
    }
};

template <class T>
class [[nodiscard]] Resultado {
public:
    Resultado(T valor) : v_(std::in_place_index<0>, std::move(valor)) {}
    Resultado(Fallo fallo) : v_(std::in_place_index<1>, std::move(fallo)) {}

    explicit operator bool() const { return v_.index() == 0; }
    const T& operator*() const& { return std::get<0>(v_); }
    T& operator*() & { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    const T* operator->() const { return &std::get<0>(v_); }
    T* operator->() { return &std::get<0>(v_); }
    const Fallo& fallo() const { return std::get<1>(v_); }
    // The value, or `alternativa` after a failure.
    T valor_o(T alternativa) const& { return *this ? **this : std::move(alternativa); }

    friend bool operator==(const Resultado& r, const T& valor) { return r && *r == valor; }
    friend bool operator==(const Resultado& r, const Fallo& fallo) { return !r && r.fallo() == fallo; }

private:
    std::variant<T, Fallo> v_;
};

template <>
class [[nodiscard]] Resultado<void> {
public:
    Resultado() = default;
    Resultado(Fallo fallo) : fallo_(std::move(fallo)) {}

    explicit operator bool() const { return !fallo_; }
    const Fallo& fallo() const { return *fallo_; }

    friend bool operator==(const Resultado& r, const Fallo& fallo) { return !r && r.fallo() == fallo; }

private:
    std::optional<Fallo> fallo_;
};

// How a test shows either kind of result when a check fails.
template <class T>
void PrintTo(const Resultado<T>& r, std::ostream* os) {
    if (r)
        *os << "éxito";
    else
        PrintTo(r.fallo(), os);
}

}  // namespace store
