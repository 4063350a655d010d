#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/catalogo.h"
#include "services/auth_service.h"
#include "services/http/service_result.h"

// Links between invoice lines and cost batches ("/item-costos"), written by
// the backend and only read here. Reads the session token itself; answers a
// result map and never throws.
class ItemCostosService {
public:
    ItemCostosService();  // a new AuthService and the backend address from the settings
    ItemCostosService(AuthService authService, QString baseUrl);

    QCoro::Task<ServiceResultOf<std::vector<ItemCosto>>> buscarPorCosto(qint64 costoId);
    // An empty list of lines answers an empty list without a request.
    QCoro::Task<ServiceResultOf<std::vector<ItemCosto>>> buscarPorListaItems(std::vector<qint64> itemIds);

private:
    AuthService m_authService;
    QString m_baseUrl;
};
