/*
 * Reads and changes a consultant's record over HTTP, addressed by its id. The read takes its token
 * from the session, while the writes receive theirs from the caller. Each write only prepares a
 * JSON body and an error prefix, then hands both to put, which sends the request and checks the
 * answer.
 */
#include "services/consultora_service.h"

#include "services/http/api.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/session.h"

namespace {
using json = nlohmann::ordered_json;

// An absent value becomes an explicit null, while a present but empty text stays an empty string.
json textOrNull(const std::optional<QString>& value) { return value ? json(value->toStdString()) : json(nullptr); }

QUrl consultoraUrl(const QString& base, qint64 id) {
    return buildUrl(base, QStringLiteral("/consultoras/") + QString::number(id));
}
}  // namespace

ConsultoraService::ConsultoraService() = default;
ConsultoraService::ConsultoraService(AuthService authService) : m_authService(std::move(authService)) {}

QCoro::Task<Consultora> ConsultoraService::getConsultora(qint64 id) {
    const QString base = m_authService.baseUrl();  // before any wait: the owner may be gone by the answer
    const QString token = co_await Session::requireToken();
    const HttpResponse response = co_await Http::get(consultoraUrl(base, id), Http::authHeaders(token));
    // Checked before parsing, so fromJson runs only on an answer that passed.
    Api::expect(response, QStringLiteral("Error al obtener la consultora: "));
    co_return Consultora::fromJson(response.json());
}

// Everything arrives by value and lives in the coroutine's frame, because the callers return
// before the request ends. The answer's body is not read: completion without an exception is the
// success signal.
QCoro::Task<> ConsultoraService::put(QString base, qint64 id, QString token, json body, QString errorPrefix) {
    const HttpResponse response =
        co_await Http::putJson(consultoraUrl(base, id), Http::jsonAuthHeaders(token), std::move(body));
    Api::expect(response, errorPrefix);
}

// Not a coroutine itself: the address is read during the call and put's task is returned directly.
// The changes go out exactly as given, so the caller decides which keys are present.
QCoro::Task<> ConsultoraService::actualizarConsultora(qint64 id, QString token, json cambios) {
    return put(m_authService.baseUrl(), id, std::move(token), std::move(cambios),
               QStringLiteral("Error al actualizar consultora: "));
}

QCoro::Task<> ConsultoraService::eliminarFotoPerfil(qint64 id, QString token) {
    json body;
    // Assigning a key turns the empty json into an object, so the body is {"urlFoto": null}.
    body["urlFoto"] = nullptr;
    return put(m_authService.baseUrl(), id, std::move(token), std::move(body),
               QStringLiteral("Error al eliminar foto de perfil: "));
}

QCoro::Task<> ConsultoraService::editarPerfilSocial(std::optional<QString> cargo, std::optional<QString> correo,
                                                    std::optional<QString> facebook, qint64 id,
                                                    std::optional<QString> instagram, std::optional<QString> tiktok,
                                                    QString token, std::optional<QString> urlFoto,
                                                    std::optional<QString> website, std::optional<QString> youtube) {
    // All eight keys are sent on each call. To keep a value the caller must pass it again, since
    // leaving it out sends null.
    json body;
    body["instagram"] = textOrNull(instagram);
    body["tiktok"] = textOrNull(tiktok);
    body["facebook"] = textOrNull(facebook);
    body["website"] = textOrNull(website);
    body["youtube"] = textOrNull(youtube);
    body["cargo"] = textOrNull(cargo);
    body["correo"] = textOrNull(correo);
    body["urlFoto"] = textOrNull(urlFoto);
    return put(m_authService.baseUrl(), id, std::move(token), std::move(body),
               QStringLiteral("Error al editar perfil social: "));
}
