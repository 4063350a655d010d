/*
 * Lists, creates, updates and deletes accounts under "/cuentas" with the token the caller
 * supplies. Each method sends its request, lets Api::expect judge the status, and only then builds
 * its result. The whole sequence sits in a try whose handler calls wrap, so refused statuses and
 * unreadable answers leave by the same route. No state is kept between calls; the backend address
 * is read from Settings each time.
 */
#include "services/cuenta_service.h"

#include "config/settings.h"
#include "services/alta_unica.h"
#include "services/auth_service.h"
#include "services/http/api.h"
#include "services/http/error_readers.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

namespace {

const QString kMantenimiento = QStringLiteral("Servicio no disponible - Mantenimiento programado");
const QString kNoEncontrada = QStringLiteral("Cuenta no encontrada");

// A suffix of "/5" addresses one account; the defaults address the whole collection.
QUrl cuentasUrl(const QString& suffix = {}, const Query& query = {}) {
    return buildUrl(Settings::instance().backendUrl, QStringLiteral("/cuentas") + suffix, query);
}

// Being noreturn, it lets a coroutine's handler end without a co_return. The prefix is added to
// any std::exception, including a refusal that already has its own message.
[[noreturn]] void wrap(const std::exception& e) {
    throw ServiceException(QStringLiteral("Error de conexión: ") + failureText(e));
}

}  // namespace

QCoro::Task<std::vector<Cuenta>> CuentaService::getCuentas(QString token, qint64 consultoraId) {
    std::exception_ptr failure;
    try {
        Query query;
        query.add(QStringLiteral("consultora.id"), consultoraId);
        auto pidiendo = Http::get(cuentasUrl({}, query), Http::jsonAuthHeaders(token));
        const HttpResponse response = co_await std::move(pidiendo);
        Api::expect(response, QStringLiteral("Error al obtener las cuentas: "), {200}, {{503, kMantenimiento}});
        co_return Api::listOf<Cuenta>(response, QStringLiteral("cuentas"));
    } catch (const std::exception& e) {
        wrap(e);
    }
}

QCoro::Task<Cuenta> CuentaService::crearCuenta(QString token, Cuenta cuenta) {
    try {
        // Creation goes through AltaUnica instead of a direct Http call, unlike the update below.
        const AltaUnica::Alta alta = AltaUnica::porCampos(
            Settings::instance().backendUrl, QStringLiteral("/cuentas"), Http::jsonAuthHeaders(token),
            Api::conRelacionesPorId(cuenta.toJson(), {"consultora"}), "consultora");
        auto creando = AltaUnica::crear(alta);
        const HttpResponse response = co_await std::move(creando);
        // Both 200 and 201 count as created. A 400 is given a reader function rather than a fixed
        // text.
        Api::expect(response, QStringLiteral("Error al crear la cuenta: "), {200, 201},
                    {{400, ErrorReaders::validation}});
        co_return Cuenta::fromJson(response.json());
    } catch (const std::exception& e) {
        wrap(e);
    }
}

QCoro::Task<Cuenta> CuentaService::actualizarCuenta(QString token, qint64 id, Cuenta cuenta) {
    try {
        const auto body = Api::conRelacionesPorId(cuenta.toJson(), {"consultora"});
        const HttpResponse response = co_await Http::putJson(cuentasUrl(QStringLiteral("/") + QString::number(id)),
                                                             Http::jsonAuthHeaders(token), body);
        // A 404 is a failure here, because there is no account left to change; eliminarCuenta
        // accepts the same status.
        Api::expect(response, QStringLiteral("Error al actualizar la cuenta: "), {200},
                    {{404, kNoEncontrada}, {400, ErrorReaders::validation}, {503, kMantenimiento}});
        // Parsed inside the try, so an exception from a malformed body is wrapped too.
        co_return Cuenta::fromJson(response.json());
    } catch (const std::exception& e) {
        wrap(e);
    }
}

QCoro::Task<bool> CuentaService::eliminarCuenta(QString token, qint64 id) {
    try {
        const HttpResponse response =
            co_await Http::del(cuentasUrl(QStringLiteral("/") + QString::number(id)), Http::jsonAuthHeaders(token));
        // Gone already (a try whose answer was lost): deleted, as asked.
        Api::expect(response, QStringLiteral("Error al eliminar la cuenta: "), {200, 204, 404},
                    {{503, kMantenimiento}});
        // The result is never false: a failed deletion reaches the caller as an exception.
        co_return true;
    } catch (const std::exception& e) {
        wrap(e);
    }
}
