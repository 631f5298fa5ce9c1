#include "ui/worker.h"

#include "store/stock_db.h"
#include "ui/busy_input.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace trabajo {

namespace {

std::function<void(bool)>& aviso_ventana() {
    static std::function<void(bool)> aviso;
    return aviso;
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

    void encolar(std::function<void()> tarea) {
        {
            std::lock_guard<std::mutex> cerrojo(mutex_);
            cola_.push_back(std::move(tarea));
        }
        hay_tarea_.notify_one();
    }

    std::atomic<bool> cancelada{false};

private:
    void atender() {
        store::fijar_interrupcion(&cancelada);
        // Queued to the window's thread, which shows it between two paints.
        store::fijar_aviso_espera([](bool esperando) {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [esperando] { avisar_espera(esperando); }, Qt::QueuedConnection);
        });
        for (;;) {
            std::function<void()> tarea;
            {
                std::unique_lock<std::mutex> cerrojo(mutex_);
                hay_tarea_.wait(cerrojo, [this] { return fin_ || !cola_.empty(); });
                if (cola_.empty()) return;
                tarea = std::move(cola_.front());
                cola_.pop_front();
            }
            tarea();
        }
    }

    std::mutex mutex_;
    std::condition_variable hay_tarea_;
    std::deque<std::function<void()>> cola_;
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
    // Cancelar stops this work from now on, also while it waits in the queue:
    // on a loaded machine it can be pressed before the thread takes the work up.
    hilo().cancelada = false;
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

void cancelar() { hilo().cancelada = true; }

std::function<void(bool)> fijar_aviso_espera(std::function<void(bool)> aviso) {
    return std::exchange(aviso_ventana(), std::move(aviso));
}

void avisar_espera(bool esperando) {
    if (aviso_ventana()) aviso_ventana()(esperando);
}

}  // namespace trabajo
