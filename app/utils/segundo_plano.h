#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <QThreadPool>
#include <exception>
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

// Called by each job as it starts: the worker's thread yields the processor
// to the window's. Where both share a core, a window's answer of a few
// milliseconds otherwise waited out the worker's turn (tens of ms).
void cederAlaVentana();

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
    trabajadores().start([estado, trabajo = std::move(trabajo)]() mutable {
        cederAlaVentana();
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
