/*
 * Posts WhatsApp messages to the gateway as JSON and turns the outcome into a ServiceResult. The
 * text and template calls settle the dial prefix, build a body whose "tipo" tells the two kinds
 * apart, and pass it to the static send(), which makes the request and sorts timeout, lost
 * connection, gateway answer and exception. A code is sent as a template message with prepared
 * components. All instances share one request timeout. The country is read before send() is
 * entered, so a failure there reaches the caller as an exception.
 */
#include "services/whatsapp_service.h"

#include "services/http/error_readers.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "services/storage_service.h"
#include "utils/log.h"
#include "utils/pais_formato.h"

namespace {

using json = nlohmann::ordered_json;

// Shared by all instances and read as each request is built, so a change leaves requests already
// under way alone.
std::chrono::milliseconds g_timeout{30000};

json textList(const QStringList& values) {
    // Starts as an array so that an empty list is sent as [] and not as null.
    json list = json::array();
    for (const QString& v : values) list.push_back(v.toStdString());
    return list;
}

}  // namespace

// A missing country is looked up as an empty code and so falls to the default prefix; " pe "
// becomes "PE" and gives +51.
QString dialPrefixForPais(const std::optional<QString>& pais) {
    // A stored code may carry blanks or lower case ("pe").
    return PaisFormato::dialCode(pais.value_or(QString()).trimmed().toUpper());
}

QCoro::Task<QString> selectedDialPrefix() {
    const std::optional<QString> pais = co_await StorageService::getPais();
    co_return dialPrefixForPais(pais);
}

WhatsAppService::WhatsAppService(QString gatewayBaseUrl) : m_gatewayBaseUrl(std::move(gatewayBaseUrl)) {}

QString WhatsAppService::_whatsappSendUrl() const {
    return m_gatewayBaseUrl + QStringLiteral("/send-whatsapp-twillio.php");
}

void WhatsAppService::setRequestTimeout(std::chrono::milliseconds timeout) { g_timeout = timeout; }

QCoro::Task<ServiceResult> WhatsAppService::enviarMensajeTexto(QString phone, QString text,
                                                               std::optional<QString> dialPrefix) {
    const QString sendUrl = _whatsappSendUrl();  // before any wait: the owner may be gone by the answer
    // A prefix given by the caller wins even when it is an empty string, and the stored country is
    // then not read at all.
    QString prefix;
    if (dialPrefix)
        prefix = *dialPrefix;
    else
        prefix = co_await selectedDialPrefix();
    json body;
    // Plain joining: prefix "+51" and phone "987" give "+51987", so a phone that already carries
    // its prefix would get it twice.
    body["celular"] = (prefix + phone).toStdString();
    body["mensaje"] = text.toStdString();
    body["tipo"] = "texto";
    co_return co_await send(sendUrl, std::move(body), QStringLiteral("Error al enviar WhatsApp"),
                            QStringLiteral("Error al enviar WhatsApp: "));
}

QCoro::Task<ServiceResult> WhatsAppService::enviarMensajeConPlantilla(QString phone, QString nombrePlantilla,
                                                                      QStringList parametros, QString idioma,
                                                                      bool usarPlantilla,
                                                                      std::optional<json> components) {
    // The gateway's templates are approved in Spanish only.
    if (idioma != QLatin1String("es_CO"))
        qCDebug(lcGateway).noquote() << "WhatsApp: idioma no soportado para la plantilla" << nombrePlantilla
                                     << "- se envía es_CO";
    const QString sendUrl = _whatsappSendUrl();  // before any wait
    const QString prefix = co_await selectedDialPrefix();
    json body;
    body["celular"] = (prefix + phone).toStdString();
    body["tipo"] = "plantilla";
    body["nombrePlantilla"] = nombrePlantilla.toStdString();
    // Fixed whatever idioma holds: a request for another language is logged above and still goes
    // out in this one.
    body["idioma"] = "es_CO";
    body["parametros"] = textList(parametros);
    body["usarPlantilla"] = usarPlantilla;
    // Without components the key is left out of the body, not sent as null.
    if (components) body["components"] = *components;
    ServiceResult result =
        co_await send(sendUrl, std::move(body), QStringLiteral("Error al enviar WhatsApp con plantilla"),
                      QStringLiteral("Error al enviar WhatsApp con plantilla: "));
    // These extras mark a sent template; a failed result keeps just what send() put in it.
    if (result.success) {
        result.with("usandoPlantilla", true);
        result.with("nombrePlantilla", nombrePlantilla.toStdString());
    }
    co_return result;
}

QCoro::Task<ServiceResult> WhatsAppService::enviarCodigoOTP(QString phone, QString code) {
    // The same parameter fills both the body and the button: for code "4821" each list holds one
    // text entry "4821".
    const json parameter = {{"type", "text"}, {"text", code.toStdString()}};
    json components = json::array();
    components.push_back({{"type", "body"}, {"parameters", json::array({parameter})}});
    components.push_back(
        {{"type", "button"}, {"sub_type", "url"}, {"index", "0"}, {"parameters", json::array({parameter})}});
    QStringList parametros{code};
    QString plantilla = QStringLiteral("number_verificacion_valdora");
    QString idioma = QStringLiteral("es_CO");
    // The call is made outside the co_await expression: g++ 12 destroys the
    // by-value arguments of a call inside one twice.
    QCoro::Task<ServiceResult> sending =
        enviarMensajeConPlantilla(phone, plantilla, parametros, idioma, true, std::optional<json>(components));
    co_return co_await std::move(sending);
}

// defaultErrorMessage goes to the reader of the gateway's answer, while exceptionPrefix is used
// only when something throws. The arguments are taken by value so that they live in the coroutine
// through the wait.
QCoro::Task<ServiceResult> WhatsAppService::send(QString sendUrl, json body, QString defaultErrorMessage,
                                                 QString exceptionPrefix) {
    HttpRequest request;
    request.method = "POST";
    request.url = QUrl(sendUrl);
    request.headers = Http::jsonHeaders();
    request.body = Http::toBody(body);
    request.timeout = g_timeout;

    QString failure;
    try {
        const HttpResponse response = co_await Http::send(std::move(request));
        // Settled before the status is looked at, since a transport error leaves no answer to
        // judge. The timeout is picked out first because it has its own code and text.
        if (response.transportError) {
            if (response.timedOut) {
                qCDebug(lcGateway) << "WhatsApp: la petición superó el tiempo límite";
                co_return ServiceResult::fail(
                    QStringLiteral("WHATSAPP_TIMEOUT"),
                    QStringLiteral("La petición tardó demasiado. Verifica tu conexión a internet."));
            }
            qCDebug(lcGateway) << "WhatsApp: error de conexión con la pasarela";
            ServiceResult failed = ServiceResult::fail(
                QStringLiteral("WHATSAPP_NETWORK_ERROR"),
                QStringLiteral("Error de conexión. Verifica tu conexión a internet: ") + response.errorDescription);
            // The gateway may have sent it: no other channel goes after it.
            if (response.sinRespuesta) failed.with(kSinRespuesta, true);
            co_return failed;
        }
        qCDebug(lcGateway) << "WhatsApp: respuesta HTTP" << response.status;
        // An answered request comes here whatever its HTTP status; the reader decides between
        // success and failure.
        ServiceResult result = ErrorReaders::gateway(response, QStringLiteral("WHATSAPP_ERROR"), defaultErrorMessage);
        if (result.success) result.with("metodoUsado", "whatsapp");
        co_return result;
    } catch (const std::exception& e) {
        failure = failureText(e);
    }
    co_return ServiceResult::fail(QStringLiteral("WHATSAPP_EXCEPTION"), exceptionPrefix + failure);
}
