#pragma once

#include <QCoroTask>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

#include "models/consultora.h"
#include "services/auth_service.h"

// The signed-in consultant's own record. Thrown failures: ServiceException
// with the Spanish message; transport and reply-format failures unwrapped.
class ConsultoraService {
public:
    ConsultoraService();
    explicit ConsultoraService(AuthService authService);

    // Uses the stored token.
    QCoro::Task<Consultora> getConsultora(qint64 id);
    QCoro::Task<> actualizarConsultora(qint64 id, QString token, nlohmann::ordered_json cambios);
    QCoro::Task<> eliminarFotoPerfil(qint64 id, QString token);
    // Each value is sent as its text, or null when absent.
    QCoro::Task<> editarPerfilSocial(std::optional<QString> cargo, std::optional<QString> correo,
                                     std::optional<QString> facebook, qint64 id, std::optional<QString> instagram,
                                     std::optional<QString> tiktok, QString token, std::optional<QString> urlFoto,
                                     std::optional<QString> website, std::optional<QString> youtube);

private:
    // Static: the operations copy the address before any wait, so the screen
    // that holds this service may close while a call is out.
    static QCoro::Task<> put(QString base, qint64 id, QString token, nlohmann::ordered_json body, QString errorPrefix);

    AuthService m_authService;
};
