#pragma once

#include <QCoroTask>
#include <QString>

#include "services/auth_service.h"

// Audit records of stock changes the update queue did not take.
class AuditoriaService {
public:
    AuditoriaService();
    AuditoriaService(AuthService authService, QString baseUrl, QString webhookBaseUrl);

    // Stores the record on the backend (true when it was stored) and then
    // calls the contingency webhook; also alerts the administrator without
    // waiting. Never throws. `mensaje` and `mensajeError` are stored as
    // given: callers leave tokens and other secrets out of them.
    QCoro::Task<bool> registrarMensajeNoEncolado(QString codigoError, bool contingencia, QString mensaje,
                                                 QString mensajeError);

private:
    AuthService m_authService;
    QString m_baseUrl;
    QString m_webhookBaseUrl;
};
