// Database work off the window's thread. One thread runs every store call of
// the program, one at a time, each on connections it opens itself; the
// window's thread paints and handles input. Two kinds of work go there:
//
// - An action's store calls: its handler hands them to trabajo::esperar,
//   which returns their result as a direct call would. Meanwhile a local
//   event loop paints and runs timers and drops the user's input, so that
//   nothing else starts before the action ends.
// - The reads a window shows as they come (Lecturas): the article table's
//   pages and count, the suggestion list's names. The window asks and goes
//   on painting and taking input; what was read is handed to it later.
//
// Both share the one thread rather than the reads having one of their own:
// with two connections of this program open at once, a read would meet the
// lock of the program's own write (and the other way round), wait for it and
// tell the user that another program holds the database. Here no read ever
// runs beside an action's statements, and the refresh after GUARDAR reads
// what GUARDAR wrote. An action goes before the reads not yet run and stops
// the one running (it fails with Causa::Interrumpida, and its window asks
// for it again, to run after the action): a read waiting for another
// program's lock never makes an action wait twice.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace trabajo {

// Runs `tarea` on the database thread and waits for it; rethrows what it threw.
void ejecutar(const std::function<void()>& tarea);

template <class F>
std::invoke_result_t<F&> esperar(F&& f) {
    using T = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<T>) {
        ejecutar([&] { f(); });
    } else {
        std::optional<T> resultado;
        ejecutar([&] { resultado.emplace(f()); });
        return std::move(*resultado);
    }
}

// Stops the work running or queued now: its statements fail with Causa::Interrumpida.
void cancelar();

// On the window's thread: told `true` while the database thread waits for
// another program's lock, and `false` once that wait is over. Returns the
// function it replaces.
std::function<void(bool esperando)> fijar_aviso_espera(std::function<void(bool esperando)> aviso);

// The reads of one model of a window, in the order asked. A model that
// starts over (a refresh, a new search text) forgets the reads it asked for
// before: those not yet run never run, the one running is stopped, and what
// any of them read is never shown.
class Lecturas {
public:
    Lecturas();
    ~Lecturas();  // forgets every read
    Lecturas(const Lecturas&) = delete;
    Lecturas& operator=(const Lecturas&) = delete;

    // Runs `leer` on the database thread and hands what it returned to
    // `mostrar` on the window's thread, unless forgotten since. `leer` must
    // touch nothing of the window's.
    template <class F, class G>
    void pedir(F leer, G mostrar) {
        encolar([leer = std::move(leer), mostrar = std::move(mostrar)]() -> std::function<void()> {
            auto leido = std::make_shared<std::invoke_result_t<const F&>>(leer());
            return [mostrar, leido] { mostrar(std::move(*leido)); };
        });
    }
    void olvidar();

    struct Estado;

private:
    void encolar(std::function<std::function<void()>()> leer);

    std::shared_ptr<Estado> estado_;
};

// Reads asked for by every window and neither shown nor forgotten yet: tests
// and benchmarks wait until there are none.
int lecturas_pendientes();

}  // namespace trabajo
