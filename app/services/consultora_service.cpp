#include "services/consultora_service.h"

#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

namespace {
using json = nlohmann::ordered_json;

json textOrNull(const std::optional<QString>& value) { return value ? json(value->toStdString()) : json(nullptr); }
}  // namespace

ConsultoraService::ConsultoraService() = default;
ConsultoraService::ConsultoraService(AuthService authService) : m_authService(std::move(authService)) {}

QCoro::Task<Consultora> ConsultoraService::getConsultora(qint64 id) {
    const std::optional<QString> token = co_await m_authService.getToken();
    if (!token) throw ServiceException(QStringLiteral("No se encontró el token de autenticación"));
    const HttpResponse response =
        co_await Http::get(buildUrl(m_authService.baseUrl(), QStringLiteral("/consultoras/") + QString::number(id)),
                           Http::authHeaders(*token));
    response.throwIfTransportError();
    if (response.status != 200)
        throw ServiceException(QStringLiteral("Error al obtener la consultora: ") + QString::number(response.status));
    co_return Consultora::fromJson(response.json());
}

QCoro::Task<> ConsultoraService::put(qint64 id, QString token, json body, QString errorPrefix) {
    const HttpResponse response =
        co_await Http::putJson(buildUrl(m_authService.baseUrl(), QStringLiteral("/consultoras/") + QString::number(id)),
                               Http::jsonAuthHeaders(token), std::move(body));
    response.throwIfTransportError();
    if (response.status != 200) throw ServiceException(errorPrefix + QString::number(response.status));
}

QCoro::Task<> ConsultoraService::actualizarConsultora(qint64 id, QString token, json cambios) {
    co_await put(id, std::move(token), std::move(cambios), QStringLiteral("Error al actualizar consultora: "));
}

QCoro::Task<> ConsultoraService::eliminarFotoPerfil(qint64 id, QString token) {
    json body;
    body["urlFoto"] = nullptr;
    co_await put(id, std::move(token), std::move(body), QStringLiteral("Error al eliminar foto de perfil: "));
}

QCoro::Task<> ConsultoraService::editarPerfilSocial(std::optional<QString> cargo, std::optional<QString> correo,
                                                    std::optional<QString> facebook, qint64 id,
                                                    std::optional<QString> instagram, std::optional<QString> tiktok,
                                                    QString token, std::optional<QString> urlFoto,
                                                    std::optional<QString> website, std::optional<QString> youtube) {
    json body;
    body["instagram"] = textOrNull(instagram);
    body["tiktok"] = textOrNull(tiktok);
    body["facebook"] = textOrNull(facebook);
    body["website"] = textOrNull(website);
    body["youtube"] = textOrNull(youtube);
    body["cargo"] = textOrNull(cargo);
    body["correo"] = textOrNull(correo);
    body["urlFoto"] = textOrNull(urlFoto);
    co_await put(id, std::move(token), std::move(body), QStringLiteral("Error al editar perfil social: "));
}
