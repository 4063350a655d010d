#pragma once

#include <QCoroTask>
#include <QString>
#include <vector>

#include "models/catalogo.h"
#include "services/auth_service.h"
#include "services/http/service_result.h"

// The consultant's purchase orders to the brand ("/ordens"). Reads the
// session itself; every operation answers a result map and never throws
// ("NO_TOKEN" and "NO_CONSULTORA" before any request).
class OrdenService {
public:
    OrdenService();  // a new AuthService and the backend address from the settings
    OrdenService(AuthService authService, QString baseUrl);

    // Newest date first.
    QCoro::Task<ServiceResultOf<std::vector<Orden>>> listarOrdenes();
    QCoro::Task<ServiceResultOf<Orden>> crearOrden(Orden orden);
    // The first of her orders whose number is exactly `numero` ("NOT_FOUND" when none).
    QCoro::Task<ServiceResultOf<Orden>> buscarOrdenPorNumero(QString numero);
    QCoro::Task<ServiceResultOf<Orden>> editarOrden(Orden orden);
    // "data" is null on success.
    QCoro::Task<ServiceResult> eliminarOrden(qint64 id);

private:
    AuthService m_authService;
    QString m_baseUrl;
};
