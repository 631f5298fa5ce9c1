// Database work off the window's thread. One thread runs the store calls of
// every action, one action at a time, each on connections it opens itself;
// the window's thread paints and handles input. A handler hands its store
// calls to trabajo::esperar, which returns their result as a direct call
// would: meanwhile a local event loop paints and runs timers and drops the
// user's input, so that nothing else starts before the action ends.
#pragma once

#include <functional>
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
// Tells that function of a wait of the window's thread's own: a read there
// never waits, it meets the lock and tries again a moment later.
void avisar_espera(bool esperando);

}  // namespace trabajo
