#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>
#include <vector>

#include "models/catalogo.h"
#include "models/consultora.h"
#include "services/auditoria_service.h"
#include "services/http/service_result.h"

// The consultant's stock ("/inventarios"): one row per catalogue product she
// holds. The caller passes the session token to every operation; the
// consultant id is passed in or read from the secure store, as each
// operation says. Sales change stock only through the stock-update queue
// (actualizarInventarioPorVenta).
//
// List and read operations throw ServiceException with their Spanish text;
// registrarInventario and actualizarInventario answer a result map.
class InventarioService {
public:
    // Addresses from the settings.
    InventarioService();
    InventarioService(QString baseUrl, QString queueBaseUrl, QString webhookBaseUrl);

    // Category of the shipping products ("Envíos").
    static constexpr qint64 kCategoriaEnvios = 38;
    static constexpr int kPageSize = 20;

    // One page of 20 rows by product name: quantity above 0, or 0 and below
    // with `sinStock`. Any failure: "Error de conexión.".
    QCoro::Task<std::vector<Inventario>> getProductosInventario(QString token, qint64 consultoraId, int page = 1,
                                                                std::optional<QString> nombre = std::nullopt,
                                                                std::optional<qint64> categoriaId = std::nullopt,
                                                                bool sinStock = false);
    // None when the backend answers null. Any failure: "Error de conexión.".
    QCoro::Task<std::optional<Inventario>> getInventarioById(QString token, qint64 id);
    // The consultant's row of a product, whatever its quantity.
    QCoro::Task<std::optional<Inventario>> getProductoInventarioById(QString token, qint64 consultoraId,
                                                                     qint64 productoId);
    // Rows with units; without the shipping category unless `sinEnvios` is false.
    QCoro::Task<qint64> getTotalInventarios(QString token, bool sinEnvios = true);
    // Rows of any quantity outside the shipping category.
    QCoro::Task<qint64> countInventariosConsultora(QString token);
    QCoro::Task<std::vector<Inventario>> getInventariosConsultoraCualquierStock(QString token);
    // Every row with units (shipping included), by product name.
    QCoro::Task<std::vector<Inventario>> getAllProductosInventario(QString token);
    // Every row with units, in the backend's order.
    QCoro::Task<std::vector<Inventario>> getAllInventarios(QString token);

    // Adds units to the consultant's row of the product, creating the row
    // when she holds none.
    QCoro::Task<ServiceResultOf<Inventario>> registrarInventario(QString token, Consultora consultora,
                                                                 Producto producto, qint64 cantidad);
    // What a raise of her row answers when the count read is neither the one
    // an earlier raise of the same units (whose answer was lost) read nor
    // the one it wrote: nothing is added, and the message tells the count.
    static const QString kSinCerteza;  // "SIN_CERTEZA"

    // An add whose units are on her row and whose lot's answer was lost: her
    // next add of the same units of that product finishes the lot without
    // adding the units again. Notes on her machine, after ClaveLocal::preparar.
    static std::optional<qint64> lotePendiente(qint64 consultoraId, qint64 productoId, qint64 cantidad);
    static void anotarLotePendiente(qint64 consultoraId, qint64 productoId, qint64 cantidad, qint64 filaId);
    static void quitarLotePendiente(qint64 consultoraId, qint64 productoId, qint64 cantidad);

    // Before her add of `cantidad` units of a product goes out (the product's
    // add, the bulk add, a raise of her row): an earlier add of it whose try
    // is still owed is settled first. Of these same units, the retry's own
    // look stands: with their lot pending on a row still there, it answers
    // that row (only the lot is left to make). Of other units, the look their
    // retry would make: not stored, its note goes and the add goes out
    // (success, no row); stored, or its lot pending, nothing goes out and it
    // fails with kEntradaPrevia (its lot noted pending); not to be told,
    // kSinCerteza or the lost-answer failure. Going out, this add is noted as
    // the product's latest, on `filaId` when the row is known.
    QCoro::Task<ServiceResultOf<Inventario>> saldarEntradaPrevia(QString token, qint64 consultoraId, qint64 productoId,
                                                                 qint64 cantidad,
                                                                 std::optional<qint64> filaId = std::nullopt);
    static const QString kEntradaPrevia;  // "ENTRADA_PREVIA"

    // Sets a row's quantity; a negative quantity is refused without a request.
    QCoro::Task<ServiceResultOf<Inventario>> actualizarInventario(qint64 cantidad, qint64 id, QString token);
    // Raises a row just read (`fila`) by `unidades` (below 0: lowers it), a PUT of the sum. An
    // earlier raise of the same units whose answer was lost is settled first:
    // in the count read, it answers `fila` with nothing sent; not to be told,
    // kSinCerteza with nothing sent. `vista`: the count she saw when she
    // asked for it; an earlier raise from another count is one she has seen.
    QCoro::Task<ServiceResultOf<Inventario>> sumarInventario(Inventario fila, qint64 unidades, QString token,
                                                             std::optional<qint64> vista = std::nullopt);
    // Throws "Error al eliminar inventario: " + the answer on any status but 200 and 204.
    QCoro::Task<> eliminarInventario(QString token, qint64 id);

    // Posts a sale's signed stock change to the queue; when the queue does
    // not take it, to the contingency webhook, and writes an audit record in
    // the background. Never fails; callers start it without waiting.
    QCoro::Task<> actualizarInventarioPorVenta(QString token, qint64 idProducto, qint64 cantidad, qint64 idItem,
                                               qint64 idConsultora, bool isEdicion = false);

private:
    QString m_baseUrl;
    QString m_queueBaseUrl;
    QString m_webhookBaseUrl;
    AuditoriaService m_auditoria;
};
