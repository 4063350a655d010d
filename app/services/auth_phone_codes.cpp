// AuthService: the one-time codes that confirm a consultant's phone.
#include <QCoroTask>
#include <QDateTime>
#include <openssl/rand.h>

#include "platform/app_context.h"
#include "services/auth_internal.h"
#include "services/auth_service.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "utils/clock.h"
#include "utils/log.h"

using namespace AuthInternal;

// Makes, registers and checks the one-time codes that prove a phone belongs to the user. The
// backend holds the state: sendPhoneConfirmationCode posts a record with phone, code, expiry and
// an unused mark, and verifyPhoneConfirmationCode later fetches the newest unused record for that
// phone, compares it and marks it used. The code and its expiry come from the caller, so the
// random draw here and the registration are separate steps. Both requests run inside Api::guarded,
// which receives what they throw.
QString AuthService::generateOtpCode() {
    // Rejection sampling keeps the 900000 values equally likely.
    constexpr quint32 kRange = 900000;
    // 4294967295 / 900000 is 4772 in whole numbers, so the limit is 4294800000. Draws from there
    // up are thrown away, because they would make the lowest remainders slightly more likely.
    constexpr quint32 kLimit = (0xFFFFFFFFu / kRange) * kRange;
    for (;;) {
        quint32 value = 0;
        if (RAND_bytes(reinterpret_cast<unsigned char*>(&value), sizeof value) != 1)
            throw std::runtime_error("No hay fuente aleatoria segura disponible");
        // A draw of 1234567 leaves 334567 and gives "434567". Adding 100000 keeps six digits
        // without leading zeros.
        if (value < kLimit) return QString::number(100000 + value % kRange);
    }
}

QCoro::Task<ServiceResult> AuthService::sendPhoneConfirmationCode(QString code, QDateTime expiresAt, QString phone,
                                                                  QString token) {
    json body;
    body["phone"] = utf8(phone);
    body["used"] = false;
    // Sent in UTC so that the instant survives a change of time zone: 10:00 at UTC-5 is written as
    // 15:00:00.000Z.
    body["expiresAt"] = utf8(expiresAt.toUTC().toString(Qt::ISODateWithMs));
    body["code"] = utf8(code);
    QString base = m_baseUrl;
    auto operation = [base, body, token]() -> QCoro::Task<ServiceResult> {
        const HttpResponse response = co_await Http::postJson(url(base, QStringLiteral("/phone-confirmation-codes")),
                                                              Http::jsonAuthHeaders(token), body);
        // Must come before the status is read: without an answer there is no refusal to report,
        // and the failure leaves as an exception instead of PHONE_CODE_SEND_ERROR.
        response.throwIfTransportError();
        json reply = response.json();
        if (response.ok()) co_return ServiceResult::ok(std::move(reply));
        qCDebug(lcAuth) << "Registro del código rechazado, HTTP" << response.status;
        co_return failFrom(
            ErrorReaders::errorThenMessage(response.body, QStringLiteral("PHONE_CODE_SEND_ERROR"),
                                           QStringLiteral("No se pudo enviar el código de confirmación")));
    };
    return Api::guarded(QStringLiteral("PHONE_CODE_SEND_EXCEPTION"), QString(), std::move(operation));
}

QCoro::Task<ServiceResult> AuthService::verifyPhoneConfirmationCode(QString code, QString phone, QString token) {
    QString base = m_baseUrl;
    auto operation = [base, code, phone, token]() -> QCoro::Task<ServiceResult> {
        // Newest first with a limit of one means a later code replaces the earlier ones. If 111111
        // and then 222222 were registered, typing 111111 ends in PHONE_CODE_INVALID.
        Query query;
        query.add(QStringLiteral("phone"), phone)
            .add(QStringLiteral("used"), QStringLiteral("false"))
            .add(QStringLiteral("_limit"), QStringLiteral("1"))
            .add(QStringLiteral("_sort"), QStringLiteral("created_at:DESC"));
        const HttpResponse response = co_await Http::get(url(base, QStringLiteral("/phone-confirmation-codes"), query),
                                                         Http::jsonAuthHeaders(token));
        response.throwIfTransportError();
        if (!response.ok())
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_FETCH_ERROR"),
                                          QStringLiteral("No se pudo consultar el código de verificación"));
        const json list = response.json();
        if (!list.is_array() || list.empty())
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_NOT_FOUND"),
                                          QStringLiteral("No se encontró un código activo para este teléfono"));
        const json& record = list.front();
        const json* storedCode = memberOf(record, "code");
        const QString stored = storedCode ? text(*storedCode) : QString();
        // The empty test matters when the record has no code: stored is then empty and would equal
        // an empty code passed by the caller.
        if (stored.isEmpty() || stored != code)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_INVALID"), QStringLiteral("Código inválido"));

        // The query already asks for unused records; this second look covers a record that comes
        // back marked as used all the same. The capitalised key is tried only when the first is
        // absent.
        const json* used = memberOf(record, "used");
        if (!used) used = memberOf(record, "Used");
        if (used && *used == true)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_ALREADY_USED"),
                                          QStringLiteral("Este código ya fue utilizado"));

        const json* expires = memberOf(record, "expiresAt");
        if (!expires) expires = memberOf(record, "ExpiresAt");
        if (expires && expires->is_string()) {
            const QString expiresText = text(*expires);
            QDateTime expiry = QDateTime::fromString(expiresText, Qt::ISODateWithMs);
            if (!expiry.isValid()) expiry = QDateTime::fromString(expiresText, Qt::ISODate);
            // The comparison is between instants, so the zones of the two sides need not match. It
            // is strict: a code is still accepted at the exact millisecond of its expiry.
            if (!expiresText.isEmpty() && expiry.isValid() && AppContext::instance().clock().now() > expiry)
                co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_EXPIRED"),
                                              QStringLiteral("El código ha expirado"));
        }

        const json* id = memberOf(record, "id");
        if (!id)
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_ENTRY_INVALID"),
                                          QStringLiteral("Entrada de código inválida"));
        json body;
        body["used"] = true;
        // Success depends on this write. Until the backend accepts the used mark the code is not
        // reported as confirmed, since it could otherwise be presented again.
        const HttpResponse put =
            co_await Http::putJson(url(base, QStringLiteral("/phone-confirmation-codes/") + text(*id)),
                                   Http::jsonAuthHeaders(token), std::move(body));
        put.throwIfTransportError();
        if (!put.ok())
            co_return ServiceResult::fail(QStringLiteral("PHONE_CODE_CONFIRM_ERROR"),
                                          QStringLiteral("No se pudo confirmar el código en el backend"));
        co_return ServiceResult::ok(put.json());
    };
    return Api::guarded(QStringLiteral("PHONE_CODE_VERIFY_EXCEPTION"), QString(), std::move(operation));
}
