#include "ui/worker.h"

#include "store/stock_db.h"
#include "ui/busy_input.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace trabajo {

struct Lecturas::Estado {
    // Changed by olvidar, on the window's thread; a read of an older one is not shown.
    std::atomic<std::uint64_t> generacion{0};
    // On the window's thread only.
    int pendientes = 0;
    bool vivo = true;
};

namespace {

std::function<void(bool)>& aviso_ventana() {
    static std::function<void(bool)> aviso;
    return aviso;
}

void avisar_espera(bool esperando) {
    if (aviso_ventana()) aviso_ventana()(esperando);
}

// On the window's thread only.
int& pendientes() {
    static int n = 0;
    return n;
}

// Queued to the window's thread, which runs it between two paints.
template <class F>
void en_la_ventana(F&& f) {
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::QueuedConnection);
}

class Hilo {
public:
    Hilo() : hilo_([this] { atender(); }) {}
    ~Hilo() {
        {
            std::lock_guard<std::mutex> cerrojo(mutex_);
            fin_ = true;
        }
        hay_tarea_.notify_one();
        hilo_.join();
    }

    // An action goes before every read not yet run, and stops the one running.
    void encolar(std::function<void()> accion) {
        {
            std::lock_guard<std::mutex> cerrojo(mutex_);
            cola_.insert(primera_lectura(), Tarea{std::move(accion), {}, nullptr, 0});
            if (leyendo_) cancelada = true;
        }
        hay_tarea_.notify_one();
    }

    void leer(std::function<std::function<void()>()> lectura, std::shared_ptr<Lecturas::Estado> dueno) {
        {
            std::lock_guard<std::mutex> cerrojo(mutex_);
            const std::uint64_t generacion = dueno->generacion;
            cola_.push_back(Tarea{{}, std::move(lectura), std::move(dueno), generacion});
        }
        hay_tarea_.notify_one();
    }

    // Drops the reads of `dueno` not yet run and stops the one running.
    void olvidar(const Lecturas::Estado* dueno) {
        std::lock_guard<std::mutex> cerrojo(mutex_);
        cola_.erase(std::remove_if(cola_.begin(), cola_.end(), [&](const Tarea& t) { return t.dueno.get() == dueno; }),
                    cola_.end());
        if (leyendo_ == dueno) cancelada = true;
    }

    std::atomic<bool> cancelada{false};
    // Cancelar pressed for the action the window waits for, also while it
    // waits in the queue: on a loaded machine the press can come before the
    // thread takes the action up.
    std::atomic<bool> accion_cancelada{false};

private:
    struct Tarea {
        std::function<void()> accion;
        // A read: what it gives is shown on the window's thread.
        std::function<std::function<void()>()> lectura;
        std::shared_ptr<Lecturas::Estado> dueno;
        std::uint64_t generacion;

        bool vigente() const { return dueno->generacion == generacion; }
    };

    std::deque<Tarea>::iterator primera_lectura() {
        return std::find_if(cola_.begin(), cola_.end(), [](const Tarea& t) { return !t.accion; });
    }

    void atender() {
        store::fijar_interrupcion(&cancelada);
        store::fijar_aviso_espera([](bool esperando) { en_la_ventana([esperando] { avisar_espera(esperando); }); });
        for (;;) {
            Tarea tarea;
            {
                std::unique_lock<std::mutex> cerrojo(mutex_);
                hay_tarea_.wait(cerrojo, [this] { return fin_ || !cola_.empty(); });
                if (cola_.empty()) return;
                tarea = std::move(cola_.front());
                cola_.pop_front();
                if (!tarea.accion && !tarea.vigente()) continue;
                leyendo_ = tarea.dueno.get();
                cancelada = tarea.accion && accion_cancelada;
            }
            if (tarea.accion) {
                tarea.accion();
                continue;
            }
            std::function<void()> mostrar;
            try {
                mostrar = tarea.lectura();
            } catch (...) {
                // Nothing to show; the read is over all the same.
            }
            {
                std::lock_guard<std::mutex> cerrojo(mutex_);
                leyendo_ = nullptr;
            }
            en_la_ventana([dueno = std::move(tarea.dueno), generacion = tarea.generacion, mostrar] {
                if (!dueno->vivo || dueno->generacion != generacion) return;
                --dueno->pendientes;
                --pendientes();
                if (mostrar) mostrar();
            });
        }
    }

    std::mutex mutex_;
    std::condition_variable hay_tarea_;
    std::deque<Tarea> cola_;
    const Lecturas::Estado* leyendo_ = nullptr;  // whose read runs now
    bool fin_ = false;
    std::thread hilo_;  // last: it starts once the rest is built
};

Hilo& hilo() {
    static Hilo h;
    return h;
}

}  // namespace

void ejecutar(const std::function<void()>& tarea) {
    EntradaDescartada sin_entrada;
    QEventLoop bucle;
    std::exception_ptr error;
    hilo().accion_cancelada = false;
    hilo().encolar([&] {
        try {
            tarea();
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&bucle, &QEventLoop::quit, Qt::QueuedConnection);
    });
    bucle.exec();
    // Clicks the window system still holds go now, before they could start anything.
    QCoreApplication::processEvents();
    if (error) std::rethrow_exception(error);
}

void cancelar() {
    hilo().accion_cancelada = true;
    hilo().cancelada = true;
}

std::function<void(bool)> fijar_aviso_espera(std::function<void(bool)> aviso) {
    return std::exchange(aviso_ventana(), std::move(aviso));
}

Lecturas::Lecturas() : estado_(std::make_shared<Estado>()) {}

Lecturas::~Lecturas() {
    olvidar();
    estado_->vivo = false;
}

void Lecturas::encolar(std::function<std::function<void()>()> leer) {
    ++estado_->pendientes;
    ++pendientes();
    hilo().leer(std::move(leer), estado_);
}

void Lecturas::olvidar() {
    ++estado_->generacion;
    pendientes() -= std::exchange(estado_->pendientes, 0);
    hilo().olvidar(estado_.get());
}

int lecturas_pendientes() { return pendientes(); }

}  // namespace trabajo
