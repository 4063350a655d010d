#include <gtest/gtest.h>
#include <httplib.h>

#include "support/await.h"
#include "support/local_http_server.h"
#include <QNetworkAccessManager>

#include "services/http/error_readers.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

namespace {

// A small loopback server that echoes what it received. "/slow" answers
// only when `release` opens.
class EchoServer {
public:
    EchoServer() {
        server.http().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::ordered_json params = nlohmann::ordered_json::array();
            for (const auto& [key, value] : req.params) params.push_back({key, value});
            res.set_content(nlohmann::ordered_json{{"params", params}, {"auth", req.get_header_value("Authorization")}}.dump(),
                            "application/json");
        });
        server.http().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(nlohmann::ordered_json{{"body", req.body}, {"type", req.get_header_value("Content-Type")}}.dump(),
                            "application/json");
        });
        server.http().Get("/maintenance", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("Service Unavailable", "text/plain");
        });
        server.http().Get("/slow", [w = release.waiter()](const httplib::Request&, httplib::Response& res) {
            w.wait();
            res.set_content("{}", "application/json");
        });
        server.start();
        port = server.port();
    }
    ~EchoServer() { release.open(); }  // a held "/slow" would hold the stop
    QString base() const { return server.base(); }

    testsupport::Gate release;
    testsupport::LocalHttpServer server;
    int port = 0;
};

TEST(HttpClient, QueryValuesArriveUnchanged) {
    EchoServer server;
    const QString tricky = QStringLiteral("ana+maría & co=1 #2 %41 ñ");
    Query query;
    query.add("email", tricky).add("estado_nin", "Borrador").add("estado_nin", "Anulado");
    query.add("_where[_or][0][nombres_contains]", "x y");

    const HttpResponse response = testsupport::await(Http::get(buildUrl(server.base(), "/echo", query),
                                                          Http::jsonAuthHeaders("tok")));
    ASSERT_EQ(response.status, 200);
    const auto body = response.json();
    const auto& params = body["params"];
    auto values = [&](const std::string& key) {
        std::vector<std::string> out;
        for (const auto& pair : params)
            if (pair[0] == key) out.push_back(pair[1]);
        return out;
    };
    EXPECT_EQ(values("email"), std::vector<std::string>{tricky.toStdString()});
    EXPECT_EQ(values("estado_nin"), (std::vector<std::string>{"Borrador", "Anulado"}));
    EXPECT_EQ(values("_where[_or][0][nombres_contains]"), std::vector<std::string>{"x y"});
    EXPECT_EQ(body["auth"], "Bearer tok");
}

TEST(HttpClient, JsonBodyKeepsKeyOrderAndUtf8) {
    EchoServer server;
    nlohmann::ordered_json body;
    body["zeta"] = "ñandú";
    body["alfa"] = nullptr;
    const HttpResponse response =
        testsupport::await(Http::postJson(buildUrl(server.base(), "/echo"), Http::jsonHeaders(), body));
    ASSERT_EQ(response.status, 200);
    EXPECT_EQ(response.json()["body"], R"({"zeta":"ñandú","alfa":null})");
    EXPECT_EQ(response.json()["type"], "application/json");
}

TEST(HttpClient, StatusesAndPlainTextBodies) {
    EchoServer server;
    const HttpResponse maintenance = testsupport::await(Http::get(buildUrl(server.base(), "/maintenance")));
    EXPECT_EQ(maintenance.status, 503);
    EXPECT_FALSE(maintenance.transportError);
    EXPECT_EQ(maintenance.text(), "Service Unavailable");
    EXPECT_THROW(maintenance.json(), FormatException);

    const HttpResponse missing = testsupport::await(Http::get(buildUrl(server.base(), "/nothing")));
    EXPECT_EQ(missing.status, 404);
}

TEST(HttpClient, TimeOutEndsTheRequest) {
    EchoServer server;
    HttpRequest request;
    request.url = buildUrl(server.base(), "/slow");
    request.timeout = std::chrono::milliseconds(100);
    const HttpResponse response = testsupport::await(Http::send(request));
    EXPECT_TRUE(response.transportError);
    EXPECT_TRUE(response.timedOut);
    EXPECT_EQ(response.status, 0);
}

TEST(HttpClient, TransportErrorDoesNotEchoTheQuery) {
    int closedPort;
    {
        EchoServer server;
        closedPort = server.port;
    }
    const QString phone = QStringLiteral("+573001234567");
    const QUrl url = buildUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), "/send-sms-ondemand.php",
                              Query{{"phone", phone}, {"message", "Tu código es 123456"}});
    const HttpResponse response = testsupport::await(Http::get(url));
    ASSERT_TRUE(response.transportError);
    EXPECT_FALSE(response.errorDescription.isEmpty());
    EXPECT_FALSE(response.errorDescription.contains("573001234567"));
    EXPECT_FALSE(response.errorDescription.contains("123456"));
    try {
        response.throwIfTransportError();
        FAIL() << "expected a transport failure";
    } catch (const TransportException& e) {
        EXPECT_TRUE(e.toString().startsWith("ClientException: "));
    }
}

TEST(ServiceException, TextForm) {
    const ServiceException e(QStringLiteral("Error al obtener la consultora: 500"));
    EXPECT_EQ(e.toString(), "Exception: Error al obtener la consultora: 500");
    EXPECT_STREQ(e.what(), "Exception: Error al obtener la consultora: 500");
}

// --- error readers -------------------------------------------------------

struct NestedCase {
    const char* name;
    const char* body;
    bool throws;
    const char* code;
    const char* message;
};

TEST(ErrorReaders, MessageAndErrorObject) {
    const NestedCase cases[] = {
        {"full", R"({"M":{"code":"X_CODE","message":"texto"}})", false, "X_CODE", "texto"},
        {"missing outer", R"({"other":1})", false, "DEF", "Mensaje"},
        {"null outer", R"({"M":null})", false, "DEF", "Mensaje"},
        {"missing code", R"({"M":{"message":"solo"}})", false, "DEF", "solo"},
        {"numeric code", R"({"M":{"code":42}})", false, "42", "Mensaje"},
        {"outer is a list", R"({"M":[{"messages":[]}]})", true, "", ""},
        {"outer is text", R"({"M":"Bad Request"})", true, "", ""},
        {"body is a list", R"([1,2])", true, "", ""},
        {"not json", "<html>502</html>", true, "", ""},
        {"empty body", "", true, "", ""},
    };
    for (const char* outer : {"message", "error"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(outer) + ": " + c.name);
            const QByteArray body = QByteArray(c.body).replace("\"M\"", QByteArray("\"") + outer + "\"");
            auto read = [&] {
                return QByteArray(outer) == "message"
                           ? ErrorReaders::messageObject(body, "DEF", "Mensaje")
                           : ErrorReaders::errorObject(body, "DEF", "Mensaje");
            };
            if (c.throws) {
                EXPECT_THROW(read(), FormatException);
            } else {
                const auto text = read();
                EXPECT_EQ(text.code, c.code);
                EXPECT_EQ(text.message, c.message);
            }
        }
    }
}

TEST(ErrorReaders, ErrorThenMessage) {
    using ErrorReaders::errorThenMessage;
    auto t = errorThenMessage(R"({"error":{"code":"C","message":"interno"},"message":"externo"})", "D", "M");
    EXPECT_EQ(t.code, "C");
    EXPECT_EQ(t.message, "interno");
    t = errorThenMessage(R"({"error":{"code":"C"},"message":"externo"})", "D", "M");
    EXPECT_EQ(t.message, "externo");
    t = errorThenMessage(R"({"message":"solo externo"})", "D", "M");
    EXPECT_EQ(t.code, "D");
    EXPECT_EQ(t.message, "solo externo");
    t = errorThenMessage(R"({})", "D", "M");
    EXPECT_EQ(t.message, "M");
    EXPECT_THROW(errorThenMessage("no json", "D", "M"), FormatException);
}

TEST(ErrorReaders, SignIn) {
    using ErrorReaders::SignInError;
    auto form = [](const char* id) {
        return QByteArray(R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[{"id":")") + id +
               R"(","message":"x"}]}]})";
    };
    EXPECT_EQ(ErrorReaders::signIn(form("Auth.form.error.invalid")), SignInError::Invalid);
    EXPECT_EQ(ErrorReaders::signIn(form("Auth.form.error.confirmed")), SignInError::Unconfirmed);
    EXPECT_EQ(ErrorReaders::signIn(form("Auth.form.error.blocked")), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request","message":[]})"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request"})"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":401,"error":"Unauthorized","message":[]})"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn("<html>"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn("[1]"), SignInError::General);
    EXPECT_THROW(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request","message":"texto"})"),
                 FormatException);
    EXPECT_THROW(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[]}]})"),
                 FormatException);
}

HttpResponse answer(int status, const char* body) {
    HttpResponse r;
    r.status = status;
    r.body = body;
    return r;
}

TEST(ErrorReaders, Gateway) {
    const HttpResponse ok = answer(200, R"({"success":true,"data":{"sid":"S1"}})");
    auto r = ErrorReaders::gateway(ok, "WHATSAPP_ERROR", "Error al enviar WhatsApp");
    EXPECT_TRUE(r.success);
    EXPECT_EQ(r.data["sid"], "S1");

    r = ErrorReaders::gateway(answer(200, R"({"success":true})"), "WHATSAPP_ERROR", "m");
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.data.is_object() && r.data.empty());

    r = ErrorReaders::gateway(answer(200, R"({"success":false,"errorCode":"TWILIO_21211"})"), "WHATSAPP_ERROR", "Error al enviar WhatsApp");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorCode, "TWILIO_21211");
    EXPECT_EQ(r.errorMessage, "Error al enviar WhatsApp");

    r = ErrorReaders::gateway(answer(500, "Internal"), "WHATSAPP_ERROR", "m");
    EXPECT_EQ(r.errorCode, "WHATSAPP_HTTP_ERROR");
    EXPECT_EQ(r.errorMessage, "Error al enviar WhatsApp: HTTP 500");
    EXPECT_EQ(r.extras["responseBody"], "Internal");

    EXPECT_THROW(ErrorReaders::gateway(answer(200, "<html>"), "WHATSAPP_ERROR", "m"), FormatException);
}

TEST(ErrorReaders, Validation) {
    EXPECT_EQ(ErrorReaders::validation(R"({"message":"Número requerido"})"), "Datos inválidos: Número requerido");
    EXPECT_EQ(ErrorReaders::validation(R"({})"), "Datos inválidos: Error de validación");
}

}  // namespace
