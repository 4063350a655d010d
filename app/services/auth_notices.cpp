// AuthService: messages through the gateway (codes, the administrator's
// alert, the notices to a client), WhatsApp first and SMS as the fallback.
#include <QCoroTask>

#include "config/settings.h"
#include "services/auth_internal.h"
#include "services/auth_service.h"
#include "services/http/api.h"
#include "services/http/http_client.h"
#include "utils/log.h"

using namespace AuthInternal;

namespace {

QCoro::Task<ServiceResult> sendSms(QString gateway, QString phone, QString message, std::optional<QString> dialPrefix) {
    // An explicit prefix wins, as for the administrator's phone; otherwise the selected one is
    // read. This happens before the guarded operation, so an exception from that read goes to the
    // caller and not into SMS_EXCEPTION.
    QString prefix;
    if (dialPrefix)
        prefix = *dialPrefix;
    else
        prefix = co_await selectedDialPrefix();
    auto operation = [gateway, phone, message, prefix]() -> QCoro::Task<ServiceResult> {
        Query query;
        // Prefix and phone are joined without a separator: "57" and "300" give "57300". The phone
        // must therefore come without its prefix.
        query.add(QStringLiteral("celular"), prefix + phone).add(QStringLiteral("mensaje"), message);
        // No headers and no body; the gateway reads the query.
        HttpHeaders noHeaders;
        QByteArray noBody;
        const HttpResponse response = co_await Http::post(url(gateway, QStringLiteral("/send-sms-ondemand.php"), query),
                                                          std::move(noHeaders), std::move(noBody));
        const bool enviado = Api::accepted(response);
        // Logs the status alone; the phone and the text, which may hold a verification code, stay
        // out of the log.
        qCDebug(lcGateway) << "SMS: respuesta HTTP" << response.status;
        if (enviado) co_return ServiceResult::ok();
        co_return ServiceResult::fail(QStringLiteral("SMS_ERROR"), QStringLiteral("Error al enviar SMS"));
    };
    // A named task: g++ 12 destroys the by-value arguments of a call inside a
    // co_await expression twice.
    QCoro::Task<ServiceResult> sending =
        Api::guarded(QStringLiteral("SMS_EXCEPTION"), QStringLiteral("Error al enviar SMS: "), std::move(operation));
    co_return co_await std::move(sending);
}

// WhatsApp failed: the same text by SMS, marked as the fallback when it goes.
QCoro::Task<ServiceResult> smsFallback(QString gateway, QString phone, QString message,
                                       std::optional<QString> dialPrefix) {
    ServiceResult sms =
        co_await sendSms(std::move(gateway), std::move(phone), std::move(message), std::move(dialPrefix));
    // The marks are added to a success alone. If the SMS fails too, the caller gets the plain SMS
    // failure, and the earlier WhatsApp error is not part of it.
    if (sms.success) {
        sms.with("usadoRespaldo", true);
        sms.with("metodoOriginal", "whatsapp");
        sms.with("metodoUsado", "sms");
    }
    co_return sms;
}

}  // namespace

// Here SMS is no fallback: both channels are tried, one after the other, whatever the first one
// answers. One success is enough for the whole.
QCoro::Task<ServiceResult> AuthService::enviarCodigoOTP(QString phone, QString code) {
    // Copies: the caller may be gone before the sends answer.
    const QString gateway = m_gatewayBaseUrl;
    WhatsAppService whatsApp = m_whatsApp;
    const QString smsText = QStringLiteral("Tu código de verificación de celular es ") + code;
    const ServiceResult sms = co_await sendSms(gateway, phone, smsText, std::nullopt);
    // Holds the service by reference, which works because the local copy lives in this coroutine's
    // frame until the send has been awaited below.
    auto sendCode = [&whatsApp, phone, code]() { return whatsApp.enviarCodigoOTP(phone, code); };
    QCoro::Task<ServiceResult> sending = Api::guarded(
        QStringLiteral("WHATSAPP_EXCEPTION"), QStringLiteral("Error al enviar por WhatsApp: "), std::move(sendCode));
    const ServiceResult whatsapp = co_await std::move(sending);

    // Gives the caller each channel's outcome: a success reads {"success": true, "errorMessage":
    // null}, a failure carries its text instead of the null.
    auto channel = [](const ServiceResult& r) {
        json out;
        out["success"] = r.success;
        out["errorMessage"] = r.success ? json(nullptr) : json(utf8(r.errorMessage));
        return out;
    };
    if (sms.success || whatsapp.success) {
        ServiceResult result = ServiceResult::ok();
        // Both sent gives "sms_y_whatsapp"; SMS refused and WhatsApp sent gives "whatsapp".
        result.with("metodoUsado", sms.success && whatsapp.success ? "sms_y_whatsapp"
                                   : sms.success                   ? "sms"
                                                                   : "whatsapp");
        result.with("sms", channel(sms));
        result.with("whatsapp", channel(whatsapp));
        co_return result;
    }
    // An empty error text is replaced, so the joined message below has no gap after "SMS:" or
    // "WhatsApp:".
    const QString smsMessage = sms.errorMessage.isEmpty() ? kUnknownMessage : sms.errorMessage;
    const QString waMessage = whatsapp.errorMessage.isEmpty() ? kUnknownMessage : whatsapp.errorMessage;
    qCDebug(lcGateway) << "No se pudo enviar el código por ningún canal";
    ServiceResult result =
        ServiceResult::fail(QStringLiteral("OTP_SEND_FAILED"),
                            QStringLiteral("No se pudo enviar el código por SMS ni por WhatsApp. SMS: ") + smsMessage +
                                QStringLiteral(". WhatsApp: ") + waMessage + QStringLiteral("."));
    // The failure has the same two entries as the success, so a screen can read them without first
    // asking which case it has.
    result.with("sms", channel(sms));
    result.with("whatsapp", channel(whatsapp));
    co_return result;
}

// WhatsApp alone: a failure is returned as it is and no SMS follows. The guard turns an exception
// into WHATSAPP_EXCEPTION.
QCoro::Task<ServiceResult> AuthService::enviarCodigoOTPPorWhatsApp(QString phone, QString code) {
    WhatsAppService whatsApp = m_whatsApp;
    auto sendCode = [&whatsApp, phone, code]() { return whatsApp.enviarCodigoOTP(phone, code); };
    QCoro::Task<ServiceResult> sending =
        Api::guarded(QStringLiteral("WHATSAPP_EXCEPTION"), QStringLiteral("Error al enviar OTP por WhatsApp: "),
                     std::move(sendCode));
    co_return co_await std::move(sending);
}

QCoro::Task<ServiceResult> AuthService::enviarSMS(QString phone, QString text, std::optional<QString> dialPrefix) {
    // The gateway address is copied into the task's own parameter during this call, so the
    // returned task does not depend on this object.
    return sendSms(m_gatewayBaseUrl, std::move(phone), std::move(text), std::move(dialPrefix));
}

QCoro::Task<ServiceResult> AuthService::enviarMensaje() {
    const Settings& settings = Settings::instance();
    // The alert goes to the configured phone with its own prefix, not with the one selected in the
    // app.
    const QString phone = settings.adminAlertPhone;
    const QString prefix = settings.adminAlertDialPrefix;
    const QString texto = QStringLiteral("App Valdora: Alerta de auditoría. Se registró un mensaje no encolado.");
    const QString gateway = m_gatewayBaseUrl;
    WhatsAppService whatsApp = m_whatsApp;
    ServiceResult sent = co_await whatsApp.enviarMensajeTexto(phone, texto, prefix);
    if (sent.success) {
        sent.with("metodoUsado", "whatsapp");
        co_return sent;
    }
    // No answer means the message may have arrived. The unclear result is returned as it is, since
    // an SMS now could deliver the alert twice; a definite refusal goes on to the SMS.
    if (WhatsAppService::sinRespuesta(sent)) co_return sent;
    co_return co_await smsFallback(gateway, phone, texto, prefix);
}

// Tries up to three ways in turn: the template, the same notice as free WhatsApp text, then SMS. A
// step is taken when the one before it failed for certain.
QCoro::Task<ServiceResult> AuthService::notify(QString phone, QString plantilla, QStringList parametros,
                                               QString texto) {
    const QString gateway = m_gatewayBaseUrl;
    WhatsAppService whatsApp = m_whatsApp;
    QString idioma = QStringLiteral("es_CO");
    ServiceResult answer =
        co_await whatsApp.enviarMensajeConPlantilla(phone, plantilla, std::move(parametros), std::move(idioma), true);
    // A send whose answer was lost may have reached her client: nothing more goes.
    if (!answer.success && !WhatsAppService::sinRespuesta(answer))
        answer = co_await whatsApp.enviarMensajeTexto(phone, texto);
    if (answer.success) {
        answer.with("metodoUsado", "whatsapp");
        co_return answer;
    }
    // Covers a lost answer from either WhatsApp send. For example, a refused template followed by
    // a free text without an answer stops here, and no SMS goes out.
    if (WhatsAppService::sinRespuesta(answer)) co_return answer;
    co_return co_await smsFallback(gateway, phone, texto, std::nullopt);
}

QCoro::Task<ServiceResult> AuthService::enviarNotificacionFacturaGenerada(QString phone, QString nombreCliente,
                                                                          QString nombreConsultora,
                                                                          QString numeroFactura, QString monto) {
    QString texto = nombreConsultora +
                    QStringLiteral(" ha generado un recibo de productos Belcora a tu nombre por un valor de ") + monto +
                    QStringLiteral(". ¡Gracias por preferirnos!");
    // The template gets its values by position, so this order is part of its contract. The
    // consultant's name appears in the free text alone, the client's name and the receipt number
    // in the template alone.
    QStringList parametros{nombreCliente, monto, numeroFactura};
    return notify(std::move(phone), QStringLiteral("notificacion_factura_generada"), std::move(parametros),
                  std::move(texto));
}

QCoro::Task<ServiceResult> AuthService::enviarNotificacionPagoRecibido(QString phone, QString nombreCliente,
                                                                       QString numeroFactura, QString saldo,
                                                                       QString montoAbonado) {
    QString texto = nombreCliente + QStringLiteral(", se ha registrado tu pago por valor de ") + montoAbonado +
                    QStringLiteral(". Quedando un saldo para el recibo ") + numeroFactura + QStringLiteral(" de ") +
                    saldo + QStringLiteral(". ¡Gracias por preferirnos!");
    // The amount paid comes before the balance here, while the method's own parameters have the
    // balance first. Both are strings, so the compiler would not notice a swap.
    QStringList parametros{nombreCliente, montoAbonado, numeroFactura, saldo};
    return notify(std::move(phone), QStringLiteral("notificacion_pago_recibido"), std::move(parametros),
                  std::move(texto));
}

QCoro::Task<ServiceResult> AuthService::enviarRecordatorioPagoVencido(QString phone, QString nombreCliente,
                                                                      QString nombreConsultora, QString monto) {
    QString texto = nombreConsultora + QStringLiteral(" te recuerda pago vencido de productos Belcora por valor de ") +
                    monto + QStringLiteral(". Si ya pagaste por favor omite este mensaje.");
    // Two values for this template: client, then amount. The consultant's name reaches the client
    // through the free text, which is used for the second WhatsApp try and for the SMS.
    QStringList parametros{nombreCliente, monto};
    return notify(std::move(phone), QStringLiteral("recordatorio_pago_vencido"), std::move(parametros),
                  std::move(texto));
}
