#pragma once

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

// Where a sold line's stock change goes: one signed quantity per line,
// queued on the stock-update queue (with its own fallback and audit). The
// inventory service is the real queue; the line service only needs this one
// operation, so it depends on this interface and tests hand it a double.
class StockQueue {
public:
    virtual ~StockQueue() = default;

    // Completes with nothing and never throws: every outcome is handled and
    // logged inside. `cantidad` is signed: negative gives units back.
    virtual QCoro::Task<> actualizarInventarioPorVenta(QString token, qint64 idProducto, qint64 cantidad, qint64 idItem,
                                                       qint64 idConsultora, bool isEdicion = false) = 0;

    // The queue services use unless told otherwise (a new one per call).
    static std::shared_ptr<StockQueue> porDefecto();
    // Replaces what porDefecto() builds; an empty function restores the
    // built-in default.
    using Factory = std::function<std::shared_ptr<StockQueue>()>;
    static void setFactory(Factory factory);

    // Starts the change without waiting for it; the queue is kept alive by
    // the running call.
    static void iniciar(std::shared_ptr<StockQueue> queue, QString token, qint64 idProducto, qint64 cantidad,
                        qint64 idItem, qint64 idConsultora, bool isEdicion);
};
