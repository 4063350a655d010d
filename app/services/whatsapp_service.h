#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

#include "services/http/service_result.h"

// Dial prefix of the consultant's selected country ("MX" +52, "PE" +51,
// anything else +57). The stored code is compared upper-cased.
QString dialPrefixForPais(const std::optional<QString>& pais);
// The prefix of the selected country, read from the preferences at each
// send; a failure to read them reaches the caller.
QCoro::Task<QString> selectedDialPrefix();

// Client of the gateway's WhatsApp script. Every send answers a result map
// and never throws, except when the country preference cannot be read.
// Numbers are national digits; the prefix is put in front here, unless the
// caller gives the prefix itself (the administrator's number has its own).
class WhatsAppService {
public:
    // Extra of a failed send whose request went out and got no answer: the
    // message may have reached her client, so no fallback is sent.
    static constexpr const char* kSinRespuesta = "sinRespuesta";
    static bool sinRespuesta(const ServiceResult& result) {
        const auto it = result.extras.find(kSinRespuesta);
        return !result.success && it != result.extras.end() && *it == true;
    }

    explicit WhatsAppService(QString gatewayBaseUrl);

    QString _whatsappSendUrl() const;

    QCoro::Task<ServiceResult> enviarMensajeTexto(QString phone, QString text,
                                                  std::optional<QString> dialPrefix = std::nullopt);
    QCoro::Task<ServiceResult> enviarMensajeConPlantilla(
        QString phone, QString nombrePlantilla, QStringList parametros, QString idioma = QStringLiteral("es_CO"),
        bool usarPlantilla = true, std::optional<nlohmann::ordered_json> components = std::nullopt);
    QCoro::Task<ServiceResult> enviarCodigoOTP(QString phone, QString code);

    // How long a WhatsApp request may take before it is given up (30 s).
    // Tests shorten it instead of waiting.
    static void setRequestTimeout(std::chrono::milliseconds timeout);

private:
    // Static: the sends copy the address before their first wait.
    static QCoro::Task<ServiceResult> send(QString sendUrl, nlohmann::ordered_json body, QString defaultErrorMessage,
                                           QString exceptionPrefix);

    QString m_gatewayBaseUrl;
};
