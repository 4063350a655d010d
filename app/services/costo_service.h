#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/catalogo.h"
#include "services/auth_service.h"
#include "services/http/service_result.h"

// Cost batches ("/costos"): units of one stock row bought in one order.
// Reads the session token itself; every operation answers a result map and
// never throws ("NO_TOKEN" before any request).
class CostoService {
public:
    CostoService();  // a new AuthService and the backend address from the settings
    CostoService(AuthService authService, QString baseUrl);

    // Merges into the batch of the same row and order when there is one
    // (units added, cost and margin replaced), else creates the batch.
    QCoro::Task<ServiceResultOf<Costo>> crearCosto(Costo costo);
    QCoro::Task<ServiceResultOf<Costo>> editarCosto(Costo costo);
    // "data" is null on success.
    QCoro::Task<ServiceResult> eliminarCosto(qint64 id);
    // The batch of the row and order of `costo` ("NO_COST" when none).
    QCoro::Task<ServiceResultOf<Costo>> buscarCostoByInventarioId(Costo costo);
    // The order's batches that belong to a stock row.
    QCoro::Task<ServiceResultOf<std::vector<Costo>>> listarCostosPorOrden(qint64 ordenId);

private:
    AuthService m_authService;
    QString m_baseUrl;
};
