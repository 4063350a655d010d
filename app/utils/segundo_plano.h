#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "platform/memoria.h"

// The workers of `enSegundoPlano`: a pool of our own, not Qt's global one.
// The window's painting splits large fills and image conversions over the
// global pool and waits for them; behind a job of ours there (a month list,
// half a second on one core) the window would stop answering as long.
inline QThreadPool& trabajadores() {
    static QThreadPool* const pool = [] {
        auto* p = new QThreadPool;  // never destroyed: a job may still run as the program ends
        p->setMaxThreadCount(QThread::idealThreadCount());
        return p;
    }();
    return *pool;
}

// Starts `trabajo` on a worker: the one way a job of ours reaches the pool.
// The workers keep the usual priority. The window's thread awaits most of
// what they do, so on a desktop where another program is busy a lower one
// left the window waiting on the other program (bench/arranque_bench.cpp,
// BM_InicioJuntoAOcupado).
void alTrabajador(std::function<void()> trabajo);

// `trabajo` run on a worker thread; the caller resumes on its own thread
// with the result, or the exception `trabajo` threw. For work on values of
// its own only (writing out, enciphering, ranking): nothing the UI thread
// touches meanwhile.
template <typename R, typename F>
QCoro::Task<R> enSegundoPlano(F trabajo) {
    struct Estado {
        std::optional<R> valor;
        std::exception_ptr error;
        QPromise<void> listo;
    };
    auto estado = std::make_shared<Estado>();
    QFuture<void> listo = estado->listo.future();
    estado->listo.start();
    alTrabajador([estado, trabajo = std::move(trabajo)]() mutable {
        {
            F propio = std::move(trabajo);  // what it holds is freed here, before the memory goes back
            try {
                estado->valor.emplace(propio());
            } catch (...) {
                estado->error = std::current_exception();
            }
        }
        memoria::devolverLiberada();
        estado->listo.finish();
    });
    co_await listo;
    if (estado->error) std::rethrow_exception(estado->error);
    co_return std::move(*estado->valor);
}
