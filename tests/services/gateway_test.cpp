/*
 * Sends WhatsApp and SMS messages through the gateway scripts and checks numbers, bodies, error
 * codes and the fallback from one channel to the next. The development server records the
 * requests, and setFail makes one channel refuse, fail or hang until it is set again, so later
 * steps of a test often build on the mode left by earlier ones. The result's extras tell which
 * channel delivered, while the recorded requests tell what was really sent. The audit tests add a
 * stored record, a webhook and an alert that runs unawaited, so they wait for it before counting.
 */
#include <QTest>

#include "platform/preferences.h"
#include "service_test_support.h"
#include "services/auditoria_service.h"
#include "services/auth_service.h"
#include "services/whatsapp_service.h"
#include "support/wait.h"

using namespace svctest;
using devserver::FailMode;
using devserver::Service;

namespace {

const QString kPhone = QStringLiteral("3109998877");

class GatewayTest : public ServiceTest {
protected:
    void SetUp() override {
        // The override replaces the base set-up, so it has to call it, or the shared fixture would
        // not be prepared.
        ServiceTest::SetUp();
        watchSecret(kPhone);
    }
    json gatewayRequests(const std::string& script) { return dev().requestsTo("/gateway/" + script); }
    json lastWhatsApp() {
        const json all = gatewayRequests("send-whatsapp-twillio.php");
        // The recorded body is text and is parsed here. When nothing was sent the result is an
        // empty object, so a check on a field fails instead of reading the last element of an
        // empty list.
        return all.empty() ? json::object() : json::parse(all.back()["body"].get<std::string>());
    }
    void setPais(const QString& pais) { AppContext::instance().preferences().setString("pais_seleccionado", pais); }
};

TEST_F(GatewayTest, DialPrefixFollowsTheStoredCountryInAnyCase) {
    // No stored country, and one without a prefix of its own such as AR, both fall back to +57.
    // Lower case gives the same prefix as upper case.
    struct Case {
        std::optional<QString> pais;
        const char* prefix;
    } cases[] = {{std::nullopt, "+57"}, {"CO", "+57"}, {"MX", "+52"}, {"PE", "+51"},
                 {"pe", "+51"},         {"mx", "+52"}, {"AR", "+57"}};
    // Both services are built once, before any country is stored, so the prefix has to be worked
    // out at each send and not in the constructor.
    WhatsAppService whatsapp(Settings::instance().gatewayBaseUrl);
    AuthService auth;
    for (const Case& c : cases) {
        // Drops the country left by the row before, so a row without one really finds none.
        testsupport::resetPlatformState();
        if (c.pais) setPais(*c.pais);
        ASSERT_TRUE(await(whatsapp.enviarMensajeTexto(kPhone, "hola")).success);
        // The prefix is joined straight to the local number, with no space. WhatsApp carries it in
        // the JSON body, while the SMS below carries it as a query parameter.
        EXPECT_EQ(lastWhatsApp()["celular"], c.prefix + kPhone.toStdString()) << c.pais.value_or("none").toStdString();
        ASSERT_TRUE(await(auth.enviarSMS(kPhone, "hola")).success);
        EXPECT_EQ(param(gatewayRequests("send-sms-ondemand.php").back(), "celular"), c.prefix + kPhone.toStdString());
    }
}

TEST_F(GatewayTest, TemplateSendCarriesItsBodyAndAlwaysSpanish) {
    WhatsAppService whatsapp(Settings::instance().gatewayBaseUrl);
    // The language "en" is passed on purpose: the body below must still say es_CO, because the
    // argument does not reach the gateway.
    const ServiceResult r = await(whatsapp.enviarMensajeConPlantilla(kPhone, "plantilla_x", {"Ana", "$10.000"}, "en"));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.extras["metodoUsado"], "whatsapp");
    EXPECT_EQ(r.extras["usandoPlantilla"], true);
    EXPECT_EQ(r.extras["nombrePlantilla"], "plantilla_x");
    EXPECT_TRUE(r.data.contains("sid"));
    const json body = lastWhatsApp();
    // Comparing the dumped text covers the order of the fields and any extra or missing one, not
    // just the values.
    EXPECT_EQ(body.dump(), json({{"celular", "+57" + kPhone.toStdString()},
                                 {"tipo", "plantilla"},
                                 {"nombrePlantilla", "plantilla_x"},
                                 {"idioma", "es_CO"},
                                 {"parametros", {"Ana", "$10.000"}},
                                 {"usarPlantilla", true}})
                               .dump());
    const json sent = gatewayRequests("send-whatsapp-twillio.php").back();
    EXPECT_EQ(header(sent, "Content-Type"), "application/json");

    const QString code = QStringLiteral("739201");
    watchSecret(code);
    ASSERT_TRUE(await(whatsapp.enviarCodigoOTP(kPhone, code)).success);
    const json otp = lastWhatsApp();
    EXPECT_EQ(otp["nombrePlantilla"], "number_verificacion_valdora");
    // The code travels in the first component, and the second one describes a button of type url.
    // Its index is the text "0", so a numeric 0 would not match.
    EXPECT_EQ(otp["components"][0]["parameters"][0]["text"], "739201");
    EXPECT_EQ(otp["components"][1]["sub_type"], "url");
    EXPECT_EQ(otp["components"][1]["index"], "0");
}

TEST_F(GatewayTest, WhatsAppFailuresMapToTheirCodes) {
    WhatsAppService whatsapp(Settings::instance().gatewayBaseUrl);
    dev().setFail(Service::WhatsApp, FailMode::Refuse);
    const ServiceResult refused = await(whatsapp.enviarMensajeTexto(kPhone, "hola"));
    EXPECT_FALSE(refused.success);
    // Only the presence of a code is asked for here. The exact codes are checked against the
    // canned answers below.
    EXPECT_FALSE(refused.errorCode.isEmpty());

    // The answer has neither code nor message, so the service supplies its own, and the text
    // differs between a plain message and a template.
    CannedServer bare(200, R"({"success":false})");
    const ServiceResult texto = await(WhatsAppService(bare.base()).enviarMensajeTexto(kPhone, "hola"));
    EXPECT_EQ(texto.errorCode, "WHATSAPP_ERROR");
    EXPECT_EQ(texto.errorMessage, "Error al enviar WhatsApp");
    const ServiceResult plantilla = await(WhatsAppService(bare.base()).enviarMensajeConPlantilla(kPhone, "p", {}));
    EXPECT_EQ(plantilla.errorMessage, "Error al enviar WhatsApp con plantilla");

    CannedServer broken(500, "fallo interno", "text/plain");
    const ServiceResult http = await(WhatsAppService(broken.base()).enviarMensajeTexto(kPhone, "hola"));
    EXPECT_EQ(http.errorCode, "WHATSAPP_HTTP_ERROR");
    EXPECT_EQ(http.errorMessage, "Error al enviar WhatsApp: HTTP 500");
    // The message shown to the user holds only the status, and the raw answer is kept apart in the
    // extras.
    EXPECT_EQ(http.extras["responseBody"], "fallo interno");

    CannedServer html(200, "<html>", "text/html");
    const ServiceResult format = await(WhatsAppService(html.base()).enviarMensajeConPlantilla(kPhone, "p", {}));
    // A 200 whose body is not JSON counts as an exception, not as an HTTP error, because the
    // status alone does not show that the message was accepted.
    EXPECT_EQ(format.errorCode, "WHATSAPP_EXCEPTION");
    EXPECT_TRUE(format.errorMessage.startsWith("Error al enviar WhatsApp con plantilla: "));

    const ServiceResult offline = await(WhatsAppService("http://127.0.0.1:1").enviarMensajeTexto(kPhone, "hola"));
    EXPECT_EQ(offline.errorCode, "WHATSAPP_NETWORK_ERROR");
    EXPECT_TRUE(offline.errorMessage.startsWith("Error de conexión. Verifica tu conexión a internet: "));

    // The stand-in holds the answer; the limit is shortened instead of waited.
    WhatsAppService::setRequestTimeout(std::chrono::milliseconds(300));
    // The limit is set on the class, so it also applies to the object created at the top of this
    // test.
    dev().setFail(Service::WhatsApp, FailMode::Hang);
    const ServiceResult late = await(whatsapp.enviarMensajeTexto(kPhone, "hola"));
    dev().setFail(Service::WhatsApp, FailMode::Off);
    EXPECT_EQ(late.errorCode, "WHATSAPP_TIMEOUT");
    EXPECT_EQ(late.errorMessage, "La petición tardó demasiado. Verifica tu conexión a internet.");
}

TEST_F(GatewayTest, SmsCarriesItsTextWholeAndHidesTheAddressOnFailure) {
    AuthService auth;
    // Each special character would damage an unescaped query: & would end the parameter, # would
    // start a fragment and + could be read as a space. The letter ñ checks that the text goes out
    // as UTF-8.
    const QString text = QStringLiteral("Pago #3 & saldo +10% = ñ");
    ASSERT_TRUE(await(auth.enviarSMS(kPhone, text)).success);
    const json sent = gatewayRequests("send-sms-ondemand.php").back();
    EXPECT_EQ(param(sent, "mensaje"), text.toStdString());
    // Everything travels in the query, so the request has no body and no content type.
    EXPECT_EQ(sent["body"], "");
    EXPECT_EQ(header(sent, "Content-Type"), "");

    dev().setFail(Service::Sms, FailMode::Error);
    const ServiceResult refused = await(auth.enviarSMS(kPhone, text));
    EXPECT_EQ(refused.errorCode, "SMS_ERROR");
    EXPECT_EQ(refused.errorMessage, "Error al enviar SMS");

    // Sending an SMS needs only the second address, the gateway's, so the backend's is left empty.
    const ServiceResult offline = await(AuthService("", "http://127.0.0.1:1").enviarSMS(kPhone, text));
    EXPECT_EQ(offline.errorCode, "SMS_EXCEPTION");
    EXPECT_TRUE(offline.errorMessage.startsWith("Error al enviar SMS: "));
    // The address of the request contains the phone number and the text. Neither the number nor
    // the parameter name may show up in the error, which would happen if the address were copied
    // into it.
    EXPECT_FALSE(offline.errorMessage.contains(kPhone));
    EXPECT_FALSE(offline.errorMessage.contains("celular"));
}

TEST_F(GatewayTest, OtpGoesBySmsThenWhatsApp) {
    const QString code = QStringLiteral("564738");
    watchSecret(code);
    AuthService auth;

    const ServiceResult both = await(auth.enviarCodigoOTP(kPhone, code));
    ASSERT_TRUE(both.success);
    // The whole JSON is compared, so each channel must report its own outcome, with a null
    // errorMessage where it succeeded.
    EXPECT_EQ(both.toJson().dump(),
              R"({"success":true,"metodoUsado":"sms_y_whatsapp","sms":{"success":true,"errorMessage":null},)"
              R"("whatsapp":{"success":true,"errorMessage":null}})");
    EXPECT_EQ(param(gatewayRequests("send-sms-ondemand.php").back(), "mensaje"),
              "Tu código de verificación de celular es 564738");

    dev().setFail(Service::Sms, FailMode::Error);
    const ServiceResult waOnly = await(auth.enviarCodigoOTP(kPhone, code));
    // One delivered channel is enough for success. The SMS failure is still reported in the
    // extras.
    EXPECT_TRUE(waOnly.success);
    EXPECT_EQ(waOnly.extras["metodoUsado"], "whatsapp");
    EXPECT_EQ(waOnly.extras["sms"]["errorMessage"], "Error al enviar SMS");

    // SMS is still failing from the step above, so now no channel is left.
    dev().setFail(Service::WhatsApp, FailMode::Error);
    const ServiceResult none = await(auth.enviarCodigoOTP(kPhone, code));
    EXPECT_FALSE(none.success);
    EXPECT_EQ(none.errorCode, "OTP_SEND_FAILED");
    // Both reasons are joined into one message, so the user sees why each channel failed.
    EXPECT_EQ(none.errorMessage,
              "No se pudo enviar el código por SMS ni por WhatsApp. SMS: Error al enviar SMS. "
              "WhatsApp: Error al enviar WhatsApp: HTTP 500.");
    EXPECT_EQ(none.extras["whatsapp"]["success"], false);

    // Only SMS is restored. WhatsApp keeps failing, which makes this the opposite of the
    // WhatsApp-only case.
    dev().setFail(Service::Sms, FailMode::Off);
    const ServiceResult smsOnly = await(auth.enviarCodigoOTP(kPhone, code));
    EXPECT_EQ(smsOnly.extras["metodoUsado"], "sms");

    // The message is present but empty and there is no code, so the service has to fall back to
    // its own code.
    CannedServer silent(200, R"({"success":false,"errorMessage":""})");
    const ServiceResult unknown = await(AuthService("", silent.base()).enviarCodigoOTPPorWhatsApp(kPhone, code));
    EXPECT_EQ(unknown.errorCode, "WHATSAPP_ERROR");
}

TEST_F(GatewayTest, NoticesFallBackFromTemplateToTextToSms) {
    AuthService auth;
    // Template accepted.
    ServiceResult r = await(auth.enviarNotificacionFacturaGenerada(kPhone, "Eva", "Ana", "F-12", "$50.000"));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.extras["usandoPlantilla"], true);
    EXPECT_EQ(lastWhatsApp()["nombrePlantilla"], "notificacion_factura_generada");
    // The template takes its values in another order than the call. The call passes Eva, Ana, F-12
    // and $50.000, and the template gets Eva, $50.000 and F-12, without Ana's name.
    EXPECT_EQ(lastWhatsApp()["parametros"], json({"Eva", "$50.000", "F-12"}));

    // Both WhatsApp forms refused with 200 {"success": false}: three sends.
    dev().clearRequests();
    dev().setFail(Service::WhatsApp, FailMode::Refuse);
    r = await(auth.enviarNotificacionPagoRecibido(kPhone, "Eva", "F-12", "$20.000", "$30.000"));
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.extras["metodoUsado"], "sms");
    // The two sends are the template and then the free text. The SMS follows only after both are
    // refused.
    EXPECT_EQ(gatewayRequests("send-whatsapp-twillio.php").size(), 2u);
    // The balance comes before the payment in the call: $20.000 is what is still owed and $30.000
    // is what was paid. Swapping the two would still compile and would send a wrong notice.
    EXPECT_EQ(lastWhatsApp()["mensaje"],
              "Eva, se ha registrado tu pago por valor de $30.000. Quedando un saldo para "
              "el recibo F-12 de $20.000. ¡Gracias por preferirnos!");
    EXPECT_EQ(gatewayRequests("send-sms-ondemand.php").size(), 1u);
    dev().setFail(Service::WhatsApp, FailMode::Off);

    // Both WhatsApp forms refused, SMS delivered.
    dev().clearRequests();
    dev().setFail(Service::WhatsApp, FailMode::Error);
    r = await(auth.enviarRecordatorioPagoVencido(kPhone, "Eva", "Ana", "$9.000"));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.extras["metodoUsado"], "sms");
    // These two extras show that the SMS stood in for WhatsApp, so a caller can tell a fallback
    // from a first choice.
    EXPECT_EQ(r.extras["usadoRespaldo"], true);
    EXPECT_EQ(r.extras["metodoOriginal"], "whatsapp");
    EXPECT_EQ(param(gatewayRequests("send-sms-ondemand.php").back(), "mensaje"),
              "Ana te recuerda pago vencido de productos Belcora por valor de $9.000. Si ya pagaste por favor omite "
              "este mensaje.");

    // Everything refused: the SMS failure.
    dev().setFail(Service::Sms, FailMode::Error);
    // WhatsApp is still failing from the step before, so the SMS is the last resort, and its code
    // is the one returned.
    r = await(auth.enviarNotificacionPagoRecibido(kPhone, "Eva", "F-12", "$20.000", "$30.000"));
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorCode, "SMS_ERROR");
}

TEST_F(GatewayTest, TemplateRefusedFreeTextDelivered) {
    // A gateway that refuses templates only.
    testsupport::LocalHttpServer server;
    // The pattern matches every path, so the answer depends only on the kind of message in the
    // body. The handler is registered before the server starts.
    server.http().Post(".*", [](const httplib::Request& req, httplib::Response& res) {
        const json body = json::parse(req.body);
        if (body["tipo"] == "plantilla")
            res.set_content(R"({"success":false,"errorCode":"TPL"})", "application/json");
        else
            res.set_content(R"({"success":true,"data":{"sid":"x"}})", "application/json");
    });
    server.start();
    AuthService auth("", server.base());
    const ServiceResult r = await(auth.enviarNotificacionPagoRecibido(kPhone, "Eva", "F-12", "$20.000", "$30.000"));
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.extras["metodoUsado"], "whatsapp");
    // After a free-text delivery the key is absent, not false, so readers have to test for its
    // presence. The method is still whatsapp, because the fallback stopped before SMS.
    EXPECT_FALSE(r.extras.contains("usandoPlantilla"));
}

TEST_F(GatewayTest, AdministratorAlertUsesItsOwnPrefix) {
    // Works on a copy and installs it as a whole, so the other settings keep their values.
    Settings s = Settings::instance();
    s.adminAlertPhone = "3000000001";
    s.adminAlertDialPrefix = "+57";
    Settings::setInstance(s);
    // A stored MX would give +52 to an ordinary message, so the +57 below can only come from the
    // alert's own setting.
    setPais("MX");
    AuthService auth;
    ServiceResult r = await(auth.enviarMensaje());
    ASSERT_TRUE(r.success);
    EXPECT_EQ(lastWhatsApp()["celular"], "+573000000001");
    EXPECT_EQ(lastWhatsApp()["mensaje"], "App Valdora: Alerta de auditoría. Se registró un mensaje no encolado.");

    // The fallback to SMS has to keep the alert's prefix too, and not return to the stored
    // country.
    dev().setFail(Service::WhatsApp, FailMode::Error);
    r = await(auth.enviarMensaje());
    ASSERT_TRUE(r.success);
    EXPECT_EQ(r.extras["metodoUsado"], "sms");
    EXPECT_EQ(r.extras["usadoRespaldo"], true);
    EXPECT_EQ(param(gatewayRequests("send-sms-ondemand.php").back(), "celular"), "+573000000001");
}

class AuditoriaTest : public ServiceTest {
protected:
    // The alert runs unawaited; let it finish before reading the recordings.
    void settle(size_t gatewayCalls) {
        // Waits up to two seconds for at least this many sends since the recordings were last
        // cleared. Running out of time does not fail the test here, so a test that needs an exact
        // number checks it afterwards.
        testsupport::waitUntil(
            [&] { return dev().requestsTo("/gateway/send-whatsapp-twillio.php").size() >= gatewayCalls; }, 2000);
    }
};

TEST_F(AuditoriaTest, StoresTheRecordThenCallsTheWebhook) {
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    AuditoriaService service;
    // The second argument picks the state of the record: true gives CONTINGENCIA here, and false
    // gives ERROR in the second call below.
    ASSERT_TRUE(await(service.registrarMensajeNoEncolado("HTTP_500", true, R"({"idProducto":3})", "cola caída")));
    settle(1);
    const json record = json::parse(only("/auditorias")["body"].get<std::string>());
    std::vector<std::string> keys;
    // The names are collected in the order they stand in the record, so the comparison also fixes
    // the order of the fields.
    for (auto it = record.begin(); it != record.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"fechaHora", "nombreProceso", "mensaje", "estado", "codigoError",
                                              "mensajeError"}));
    EXPECT_EQ(record["estado"], "CONTINGENCIA");
    EXPECT_EQ(record["nombreProceso"], "inventario-update");
    EXPECT_TRUE(QDateTime::fromString(QString::fromStdString(record["fechaHora"]), Qt::ISODateWithMs).isValid());
    // The time is in ISO format with milliseconds but without the mark for UTC.
    EXPECT_FALSE(QString::fromStdString(record["fechaHora"]).endsWith('Z'));
    const json hook = only("/webhook/trigger-contingencia-colas");
    EXPECT_EQ(hook["body"], "");
    EXPECT_EQ(dev().requestsTo("/gateway/send-whatsapp-twillio.php").size(), 1u);

    // Starts the count again, so the next wait is for the second alert and not satisfied by the
    // first.
    dev().clearRequests();
    ASSERT_TRUE(await(service.registrarMensajeNoEncolado("EXCEPTION_X", false, "{}", "e")));
    EXPECT_EQ(json::parse(only("/auditorias")["body"].get<std::string>())["estado"], "ERROR");
    // Nothing is counted after this. The wait lets the alert finish before the fixture is taken
    // down.
    settle(1);
}

TEST_F(AuditoriaTest, WithoutTokenOrWhenRefusedNoWebhook) {
    AuditoriaService service;
    // No session is stored yet, so there is no token and the record is not even attempted.
    EXPECT_FALSE(await(service.registrarMensajeNoEncolado("HTTP_500", false, "{}", "e")));
    settle(1);
    EXPECT_TRUE(dev().requestsTo("/auditorias").empty());
    EXPECT_EQ(dev().requestsTo("/gateway/send-whatsapp-twillio.php").size(), 1u);  // the alert still goes

    CannedServer refused(400, "{}");
    auto ana = consultant("ana@example.com");
    storeSession(ana);
    // The record and the webhook both go to the refusing server, while the default AuthService
    // still sends the alert to the development gateway.
    AuditoriaService toRefused(AuthService(), refused.base(), refused.base());
    EXPECT_FALSE(await(toRefused.registrarMensajeNoEncolado("HTTP_500", false, "{}", "e")));
    // With both addresses on this server, a webhook call would raise the count to 2.
    EXPECT_EQ(refused.hits.load(), 1);  // the record only, no webhook
    // The recordings were not cleared, so the alert from the first half still counts and this one
    // is the second.
    settle(2);
}

}  // namespace
