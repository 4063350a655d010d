#include "services/stock_queue.h"

#include <exception>

#include "services/inventario_service.h"
#include "utils/log.h"

namespace {

// The real queue: the inventory service, with its webhook and audit fallback.
class InventarioStockQueue : public StockQueue {
public:
    QCoro::Task<> actualizarInventarioPorVenta(QString token, qint64 idProducto, qint64 cantidad, qint64 idItem,
                                               qint64 idConsultora, bool isEdicion) override {
        InventarioService service;
        co_await service.actualizarInventarioPorVenta(std::move(token), idProducto, cantidad, idItem, idConsultora,
                                                      isEdicion);
    }
};

StockQueue::Factory& factory() {
    static StockQueue::Factory f;
    return f;
}

QCoro::Task<> run(std::shared_ptr<StockQueue> queue, QString token, qint64 idProducto, qint64 cantidad, qint64 idItem,
                  qint64 idConsultora, bool isEdicion) {
    try {
        co_await queue->actualizarInventarioPorVenta(token, idProducto, cantidad, idItem, idConsultora, isEdicion);
    } catch (const std::exception& e) {
        // The queue promises not to throw; a sale must not fail if it does.
        qCWarning(lcServices).noquote() << "Error al encolar actualización de inventario:" << e.what();
    } catch (...) {
        qCWarning(lcServices) << "Error al encolar actualización de inventario";
    }
}

}  // namespace

std::shared_ptr<StockQueue> StockQueue::porDefecto() {
    if (factory()) return factory()();
    return std::make_shared<InventarioStockQueue>();
}

void StockQueue::setFactory(Factory f) { factory() = std::move(f); }

void StockQueue::iniciar(std::shared_ptr<StockQueue> queue, QString token, qint64 idProducto, qint64 cantidad,
                         qint64 idItem, qint64 idConsultora, bool isEdicion) {
    // A line without a product (id 0 or none) holds no units of hers.
    if (!queue || idProducto <= 0) return;
    // Not awaited: the task frees itself when the call ends.
    run(std::move(queue), std::move(token), idProducto, cantidad, idItem, idConsultora, isEdicion);
}
