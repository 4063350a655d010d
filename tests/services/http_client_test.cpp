/*
 * Checks three layers of the HTTP code: the client that sends requests, the readers that turn
 * error bodies into a code and a text, and the Api checks that turn a refused answer into an
 * exception. The client tests start a loopback server, build a URL on its base, send through Http
 * and wait in await for an HttpResponse. The reader and check tests use no server: they pass in
 * literal bodies or hand-filled HttpResponse values. A rule shared by all three layers is that an
 * answer with a bad status or an odd body is still an answer, and only a request without one
 * counts as a transport failure.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include "support/await.h"
#include "support/local_http_server.h"
#include <QNetworkAccessManager>

#include "services/http/api.h"
#include "services/http/error_readers.h"
#include "services/http/http_client.h"
#include "services/http/query.h"
#include "services/http/service_exception.h"

namespace {

// A small loopback server that echoes what it received. "/slow" answers
// only when `release` opens.
class EchoServer {
public:
    // The routes are registered before the server starts, and port is copied only after the start;
    // until then it holds 0.
    EchoServer() {
        // Parameters go back as an array of [key, value] pairs rather than an object, because an
        // object would hold only one value for a repeated key such as estado_nin.
        server.http().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
            nlohmann::ordered_json params = nlohmann::ordered_json::array();
            for (const auto& [key, value] : req.params) params.push_back({key, value});
            res.set_content(
                nlohmann::ordered_json{{"params", params}, {"auth", req.get_header_value("Authorization")}}.dump(),
                "application/json");
        });
        // The received body is placed as a string inside the JSON answer, not parsed, so a test
        // can compare the exact text that was sent, key order and spacing included.
        server.http().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content(
                nlohmann::ordered_json{{"body", req.body}, {"type", req.get_header_value("Content-Type")}}.dump(),
                "application/json");
        });
        server.http().Get("/maintenance", [](const httplib::Request&, httplib::Response& res) {
            res.status = 503;
            res.set_content("Service Unavailable", "text/plain");
        });
        // The handler owns its own waiter, taken from the gate when the route is registered, and
        // blocks in it until the gate opens. Nothing opens the gate before the destructor, so a
        // client gets no answer here while the EchoServer lives.
        server.http().Get("/slow", [w = release.waiter()](const httplib::Request&, httplib::Response& res) {
            w.wait();
            res.set_content("{}", "application/json");
        });
        server.start();
        port = server.port();
    }
    ~EchoServer() { release.open(); }  // a held "/slow" would hold the stop
    QString base() const { return server.base(); }

    // Declared before server on purpose: members are destroyed in reverse order, so the gate still
    // exists while the server, and any handler waiting on it, is being torn down.
    testsupport::Gate release;
    testsupport::LocalHttpServer server;
    int port = 0;
};

TEST(HttpClient, QueryValuesArriveUnchanged) {
    EchoServer server;
    // Each special character breaks a badly escaped query in its own way: a raw + reads back as a
    // space, & starts a new parameter, # cuts the rest off as a fragment, and %41 turns into A
    // unless its percent sign is escaped again. The accented letters check that the value travels
    // as UTF-8.
    const QString tricky = QStringLiteral("ana+maría & co=1 #2 %41 ñ");
    Query query;
    // Adding estado_nin twice must send two parameters; a Query that replaced the first value
    // would lose Borrador.
    query.add("email", tricky).add("estado_nin", "Borrador").add("estado_nin", "Anulado");
    // Here the key itself holds brackets, which must come back from the server as they were
    // written.
    query.add("_where[_or][0][nombres_contains]", "x y");

    const HttpResponse response =
        testsupport::await(Http::get(buildUrl(server.base(), "/echo", query), Http::jsonAuthHeaders("tok")));
    ASSERT_EQ(response.status, 200);
    const auto body = response.json();
    const auto& params = body["params"];
    // Collects the values sent under one key in the order the server lists them. An absent key
    // gives an empty vector, so a lost parameter fails the comparison instead of being skipped.
    auto values = [&](const std::string& key) {
        std::vector<std::string> out;
        for (const auto& pair : params)
            if (pair[0] == key) out.push_back(pair[1]);
        return out;
    };
    EXPECT_EQ(values("email"), std::vector<std::string>{tricky.toStdString()});
    // The extra parentheses keep the comma inside the braces from being read by the macro as an
    // argument separator.
    EXPECT_EQ(values("estado_nin"), (std::vector<std::string>{"Borrador", "Anulado"}));
    EXPECT_EQ(values("_where[_or][0][nombres_contains]"), std::vector<std::string>{"x y"});
    EXPECT_EQ(body["auth"], "Bearer tok");
}

TEST(HttpClient, JsonBodyKeepsKeyOrderAndUtf8) {
    EchoServer server;
    // ordered_json keeps insertion order. The keys are added as zeta then alfa because a sorting
    // JSON type would send alfa first and so fail the comparison below.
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
    // A 503 came from a server that answered, so it must not be flagged as a transport error;
    // callers tell the two apart by this flag.
    EXPECT_FALSE(maintenance.transportError);
    EXPECT_EQ(maintenance.text(), "Service Unavailable");
    // Parsing is left to the caller: the response itself is fine with plain text, and only json()
    // throws when the body is not JSON.
    EXPECT_THROW(maintenance.json(), FormatException);

    // No route is registered for this path, so the server library itself answers with 404.
    const HttpResponse missing = testsupport::await(Http::get(buildUrl(server.base(), "/nothing")));
    EXPECT_EQ(missing.status, 404);
}

TEST(HttpClient, TimeOutEndsTheRequest) {
    EchoServer server;
    HttpRequest request;
    request.url = buildUrl(server.base(), "/slow");
    // The gate stays shut until the server object is destroyed at the end of the test, so this
    // limit of 100 ms is the only thing that can end the request.
    request.timeout = std::chrono::milliseconds(100);
    const HttpResponse response = testsupport::await(Http::send(request));
    // A time-out is a kind of transport error: both flags are set, and the status stays 0 because
    // no status line ever arrived.
    EXPECT_TRUE(response.transportError);
    EXPECT_TRUE(response.timedOut);
    EXPECT_EQ(response.status, 0);
}

TEST(HttpClient, TransportErrorDoesNotEchoTheQuery) {
    // The inner scope starts a server just to learn a port and then destroys it, so the request
    // below goes to a port where that server no longer listens and gets no answer.
    int closedPort;
    {
        EchoServer server;
        closedPort = server.port;
    }
    const QString phone = QStringLiteral("+573001234567");
    // The query carries a phone number and a one-time code, the sort of data that must not reach a
    // log or a screen through an error text.
    const QUrl url = buildUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort), "/send-sms-ondemand.php",
                              Query{{"phone", phone}, {"message", "Tu código es 123456"}});
    const HttpResponse response = testsupport::await(Http::get(url));
    ASSERT_TRUE(response.transportError);
    // The description must still say something; an empty one would pass the two checks below
    // without proving anything.
    EXPECT_FALSE(response.errorDescription.isEmpty());
    // The number is searched without its plus sign, so it is found whether the plus was left as it
    // is or escaped as %2B.
    EXPECT_FALSE(response.errorDescription.contains("573001234567"));
    EXPECT_FALSE(response.errorDescription.contains("123456"));
    try {
        response.throwIfTransportError();
        // Reached only if nothing was thrown; FAIL records the failure and leaves the test.
        FAIL() << "expected a transport failure";
    } catch (const TransportException& e) {
        // A transport failure has its own prefix in the text form, unlike the "Exception: " of a
        // ServiceException.
        EXPECT_TRUE(e.toString().startsWith("ClientException: "));
    }
}

TEST(ServiceException, TextForm) {
    const ServiceException e(QStringLiteral("Error al obtener la consultora: 500"));
    EXPECT_EQ(e.toString(), "Exception: Error al obtener la consultora: 500");
    // what() gives a C string, so EXPECT_STREQ is needed to compare the characters; EXPECT_EQ
    // would compare two pointers.
    EXPECT_STREQ(e.what(), "Exception: Error al obtener la consultora: 500");
}

// --- error readers -------------------------------------------------------

struct NestedCase {
    const char* name;
    // Written with "M" as the outer key; the test swaps in the real key, so one row serves both
    // readers.
    const char* body;
    bool throws;
    const char* code;
    const char* message;
};

// Code and message fall back to their defaults independently. A body with only "solo" as message
// gives DEF and solo, while one with only the number 42 as code gives the text "42" and Mensaje. A
// body that is no JSON object gives both defaults and does not throw.
TEST(ErrorReaders, MessageAndErrorObject) {
    // The object form reads as it always did; the other shapes give the
    // defaults (the id forms are covered below).
    const NestedCase cases[] = {
        {"full", R"({"M":{"code":"X_CODE","message":"texto"}})", false, "X_CODE", "texto"},
        {"missing outer", R"({"other":1})", false, "DEF", "Mensaje"},
        {"null outer", R"({"M":null})", false, "DEF", "Mensaje"},
        {"missing code", R"({"M":{"message":"solo"}})", false, "DEF", "solo"},
        {"numeric code", R"({"M":{"code":42}})", false, "42", "Mensaje"},
        {"outer is an empty list", R"({"M":[{"messages":[]}]})", false, "DEF", "Mensaje"},
        {"outer is the reason phrase", R"({"M":"Bad Request"})", false, "DEF", "Mensaje"},
        {"body is a list", R"([1,2])", false, "DEF", "Mensaje"},
        {"not json", "<html>502</html>", false, "DEF", "Mensaje"},
        {"empty body", "", false, "DEF", "Mensaje"},
    };
    for (const char* outer : {"message", "error"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(outer) + ": " + c.name);
            // The quotes are part of the search, so only the whole key "M" is replaced and not a
            // capital M inside some other text. For the outer key error, {"M":null} becomes
            // {"error":null}.
            const QByteArray body = QByteArray(c.body).replace("\"M\"", QByteArray("\"") + outer + "\"");
            auto read = [&] {
                // Wrapping outer in a QByteArray makes this a comparison of text; two bare char
                // pointers would be compared by address.
                return QByteArray(outer) == "message" ? ErrorReaders::messageObject(body, "DEF", "Mensaje")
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

// Every shape a real backend answers, through every reader of a result map:
// a known id gives its Spanish text, anything else the reader's defaults,
// and nothing throws (the server answered: never "no connection").
TEST(ErrorReaders, EveryBackendShapeThroughEveryReader) {
    // Builds the body that nests the id in lists, under message and again under data. Its English
    // text is there to be replaced: for a known id the readers must return the Spanish one.
    auto listForm = [](const std::string& id) {
        return R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[{"id":")" + id +
               R"(","message":"English text"}]}],"data":[{"messages":[{"id":")" + id + R"("}]}]})";
    };
    // The same id given directly as the message text, with no list around it.
    auto textForm = [](const std::string& id) {
        return R"({"statusCode":400,"error":"Bad Request","message":")" + id + R"("})";
    };
    struct Id {
        std::string id;
        const char* code;     // "" : the reader's default
        const char* message;  // "" : the reader's default
    };
    // Most known ids come back as their own code, but two are renamed: the ratelimit id gives
    // RATE_LIMITED and the confirmed id gives ACCOUNT_UNCONFIRMED. A row with an empty code marks
    // an id that must be treated like an unknown one.
    const Id ids[] = {
        {"Auth.form.error.email.taken", "Auth.form.error.email.taken", "El correo electrónico ya está registrado."},
        {"Auth.form.error.user.not-exist", "Auth.form.error.user.not-exist", "El correo ingresado no está registrado."},
        {"Auth.form.error.code.provide", "Auth.form.error.code.provide", "El código no es válido o ya expiró."},
        {"Auth.form.error.ratelimit", "RATE_LIMITED", "Demasiados intentos. Intenta de nuevo en un minuto."},
        {"token.invalid", "token.invalid", "El código de confirmación no es válido."},
        {"already.confirmed", "already.confirmed", "Este correo ya fue confirmado. Inicia sesión."},
        {"Auth.form.error.confirmed", "ACCOUNT_UNCONFIRMED", "Usuario ya registrado, pero no ha confirmado su cuenta."},
        {"Auth.form.error.blocked", "", ""},  // known to the server, not to us
    };
    struct Body {
        std::string name;
        std::string body;
        // Points into the ids array, which is fixed and outlives the bodies, so the pointer stays
        // valid while the vector grows.
        const Id* id;  // null: no id in it
    };
    std::vector<Body> bodies;
    for (const Id& id : ids) {
        bodies.push_back({"list " + id.id, listForm(id.id), &id});
        bodies.push_back({"text " + id.id, textForm(id.id), &id});
    }
    // Drops statusCode and error to show that the id alone is enough. The index 3 is the ratelimit
    // row, so a row added above it in ids must shift this index too.
    bodies.push_back(
        {"rate limit without status keys",
         R"({"message":[{"messages":[{"id":"Auth.form.error.ratelimit","message":"Too many attempts"}]}]})", &ids[3]});
    // Bodies without a known id: plain reason texts, a list whose id is really a sentence,
    // non-JSON text and an empty body. The null id makes the loop below expect the defaults.
    for (
        const char* other :
        {R"({"statusCode":401,"error":"Unauthorized","message":"Invalid token."})",
         R"({"statusCode":403,"error":"Forbidden","message":"Forbidden"})",
         R"({"statusCode":500,"error":"Internal Server Error","message":"An internal server error occurred"})",
         R"({"statusCode":400,"error":"Bad Request","message":"ValidationError","data":{"errors":{"x":["y"]}}})",
         R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[{"id":"No authorization header was found"}]}]})",
         "Not Found", "<html><body>Bad gateway</body></html>", ""})
        bodies.push_back({std::string("other: ") + other, other, nullptr});

    using Reader = ErrorReaders::ErrorText (*)(const QByteArray&, const QString&, const QString&);
    // Both readers have the same signature, so function pointers let a single loop run the same
    // expectations on them.
    const std::pair<const char*, Reader> readers[] = {{"messageObject", &ErrorReaders::messageObject},
                                                      {"errorObject", &ErrorReaders::errorObject}};
    for (const Body& b : bodies) {
        SCOPED_TRACE(b.name);
        // The null test comes first because the body may have no id at all; after that, an empty
        // code means the id is listed but not translated.
        const bool known = b.id && *b.id->code;
        for (const auto& [name, read] : readers) {
            SCOPED_TRACE(name);
            ErrorReaders::ErrorText t;
            // An assertion rather than an expectation: after a throw t would still be empty, and
            // the comparisons below would only add noise.
            ASSERT_NO_THROW(t = read(QByteArray::fromStdString(b.body), "DEF", "Mensaje"));
            EXPECT_EQ(t.code.toStdString(), known ? b.id->code : "DEF");
            EXPECT_EQ(t.message.toStdString(), known ? b.id->message : "Mensaje");
        }
        // The reader whose top-level text passes unchanged still turns ids
        // into their Spanish text, and never shows a list.
        ErrorReaders::ErrorText t;
        ASSERT_NO_THROW(t = ErrorReaders::errorThenMessage(QByteArray::fromStdString(b.body), "DEF", "Mensaje"));
        // The code stays at the default even for a known id, since error in these bodies is a
        // plain text or absent and never an object that could supply a code.
        EXPECT_EQ(t.code, "DEF");
        // The message is pinned only for known ids. Otherwise a plain top-level text may pass
        // through, so the check left for those bodies is the one on brackets.
        if (known) {
            EXPECT_EQ(t.message.toStdString(), b.id->message);
        }
        // A bracket or brace in the text would mean that raw JSON had been shown to the user.
        EXPECT_FALSE(t.message.contains('[') || t.message.contains('{')) << t.message.toStdString();
        const QString validation = ErrorReaders::validation(QByteArray::fromStdString(b.body));
        EXPECT_FALSE(validation.contains('[') || validation.contains('{')) << validation.toStdString();
        if (known) {
            EXPECT_EQ(validation.toStdString(), std::string("Datos inválidos: ") + b.id->message);
        }
    }
}

TEST(ErrorReaders, ErrorThenMessage) {
    using ErrorReaders::errorThenMessage;
    // When both texts exist, the one inside the error object wins over the top-level message.
    auto t = errorThenMessage(R"({"error":{"code":"C","message":"interno"},"message":"externo"})", "D", "M");
    EXPECT_EQ(t.code, "C");
    EXPECT_EQ(t.message, "interno");
    // The error object has no message of its own, so the text comes from the top level.
    t = errorThenMessage(R"({"error":{"code":"C"},"message":"externo"})", "D", "M");
    EXPECT_EQ(t.message, "externo");
    t = errorThenMessage(R"({"message":"solo externo"})", "D", "M");
    EXPECT_EQ(t.code, "D");
    EXPECT_EQ(t.message, "solo externo");
    // With neither source present the default is used, and the same holds below for a body that is
    // not JSON.
    t = errorThenMessage(R"({})", "D", "M");
    EXPECT_EQ(t.message, "M");
    t = errorThenMessage("no json", "D", "M");
    EXPECT_EQ(t.code, "D");
    EXPECT_EQ(t.message, "M");
}

TEST(ErrorReaders, SignIn) {
    using ErrorReaders::SignInError;
    // Starts from a QByteArray so that the + operators join texts; two bare literals cannot be
    // added.
    auto form = [](const char* id) {
        return QByteArray(R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[{"id":")") + id +
               R"(","message":"x"}]}]})";
    };
    // The id decides the result: two ids have a sign-in error of their own here, and an unlisted
    // one such as blocked falls to General.
    EXPECT_EQ(ErrorReaders::signIn(form("Auth.form.error.invalid")), SignInError::Invalid);
    EXPECT_EQ(ErrorReaders::signIn(form("Auth.form.error.confirmed")), SignInError::Unconfirmed);
    EXPECT_EQ(ErrorReaders::signIn(form("Auth.form.error.blocked")), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request","message":[]})"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request"})"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":401,"error":"Unauthorized","message":[]})"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn("<html>"), SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn("[1]"), SignInError::General);
    // A text where the list was expected and an empty "messages" list are
    // read too, not thrown: the server answered.
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request","message":"texto"})"),
              SignInError::General);
    EXPECT_EQ(ErrorReaders::signIn(R"({"statusCode":400,"error":"Bad Request","message":[{"messages":[]}]})"),
              SignInError::General);
    // Recognised without statusCode or error in the body, so the rate limit is read from the id
    // and not from the status.
    EXPECT_EQ(ErrorReaders::signIn(
                  R"({"message":[{"messages":[{"id":"Auth.form.error.ratelimit","message":"Too many attempts"}]}]})"),
              SignInError::RateLimited);
}

// Stands in for a completed request: only status and body are filled, and the transport fields
// keep their defaults.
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

    // A success without data gives an empty object rather than null, so callers can look up keys
    // without testing for it first.
    r = ErrorReaders::gateway(answer(200, R"({"success":true})"), "WHATSAPP_ERROR", "m");
    EXPECT_TRUE(r.success);
    EXPECT_TRUE(r.data.is_object() && r.data.empty());

    // A 200 can still carry a refusal. The gateway's own errorCode is kept, and the missing
    // message is filled from the default passed in.
    r = ErrorReaders::gateway(answer(200, R"({"success":false,"errorCode":"TWILIO_21211"})"), "WHATSAPP_ERROR",
                              "Error al enviar WhatsApp");
    EXPECT_FALSE(r.success);
    EXPECT_EQ(r.errorCode, "TWILIO_21211");
    EXPECT_EQ(r.errorMessage, "Error al enviar WhatsApp");

    // A failed status takes another path: the code becomes WHATSAPP_HTTP_ERROR, the text names the
    // status and does not use the "m" passed in, and the raw body is kept in extras for diagnosis.
    r = ErrorReaders::gateway(answer(500, "Internal"), "WHATSAPP_ERROR", "m");
    EXPECT_EQ(r.errorCode, "WHATSAPP_HTTP_ERROR");
    EXPECT_EQ(r.errorMessage, "Error al enviar WhatsApp: HTTP 500");
    EXPECT_EQ(r.extras["responseBody"], "Internal");

    // Unlike the error readers above, this one throws when a 200 is not JSON, since there is no
    // way to tell whether the message was sent.
    EXPECT_THROW(ErrorReaders::gateway(answer(200, "<html>"), "WHATSAPP_ERROR", "m"), FormatException);
}

TEST(ErrorReaders, Validation) {
    // The prefix is fixed; only the part after it comes from the body, or from a general text when
    // the body has no message.
    EXPECT_EQ(ErrorReaders::validation(R"({"message":"Número requerido"})"), "Datos inválidos: Número requerido");
    EXPECT_EQ(ErrorReaders::validation(R"({})"), "Datos inválidos: Error de validación");
}

}  // namespace

namespace {

// Overloads the helper that takes a const char* body. A literal body selects that one, while
// answer(201) without a body and answer(500, largo) with a QByteArray come here.
HttpResponse answer(int status, QByteArray body = {}) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// The failure text `check` throws, or "" when it lets the answer through.
template <typename Check>
QString failureOf(Check check) {
    // The "transport: " prefix lets one string comparison check both the kind of exception and its
    // text. Other exception types are not caught and so fail the test.
    try {
        check();
    } catch (const TransportException& e) {
        return QStringLiteral("transport: ") + e.message();
    } catch (const ServiceException& e) {
        return e.message();
    }
    return {};
}

}  // namespace

TEST(ApiChecks, RefusalTexts) {
    const QString p = QStringLiteral("Error al guardar: ");
    // Longer than the 280 characters that StatusAndStart keeps, so the expected text is the
    // prefix, "(500): ", 280 times x and an ellipsis.
    const QByteArray largo(300, 'x');
    struct Case {
        const char* name;
        HttpResponse response;
        // Holds the call to Api::expect with its own arguments. The lambdas capture p by
        // reference, which works because the table does not outlive the test.
        std::function<void(const HttpResponse&)> check;
        QString expected;
    };
    // An empty expected text means the check must let the answer through; otherwise it is the full
    // message of the exception.
    const std::vector<Case> cases = {
        {"accepted", answer(201),
         [&](const HttpResponse& r) {
             Api::expect(r, p, {200, 201});
         },
         QString()},
        {"status", answer(500, "{}"), [&](const HttpResponse& r) { Api::expect(r, p); }, p + "500"},
        {"fixed refusal", answer(503),
         [&](const HttpResponse& r) {
             // The refusal is picked by status: 503 gives exactly "Cerrado", without the prefix p.
             Api::expect(r, p, {200}, {{404, QStringLiteral("No está")}, {503, "Cerrado"}});
         },
         "Cerrado"},
        {"refusal read from the body", answer(400, R"({"message":"nombre vacío"})"),
         [&](const HttpResponse& r) {
             // A refusal may also be a function; it gets the body and returns the text, here
             // through the validation reader.
             Api::expect(r, p, {200}, {{400, ErrorReaders::validation}});
         },
         "Datos inválidos: nombre vacío"},
        {"other status past the refusals", answer(502),
         [&](const HttpResponse& r) {
             // 502 is neither accepted nor among the refusals, so the text falls back to the
             // prefix and the status.
             Api::expect(r, p, {200}, {{503, "Cerrado"}});
         },
         p + "502"},
        {"body", answer(409, "ocupado"), [&](const HttpResponse& r) { Api::expect(r, p, Api::Failure::Body); },
         p + "ocupado"},
        {"status and body", answer(409, "ocupado"),
         [&](const HttpResponse& r) { Api::expect(r, p, Api::Failure::StatusAndBody); }, p + "409 - ocupado"},
        {"status and the body's start", answer(500, largo),
         [&](const HttpResponse& r) { Api::expect(r, p, Api::Failure::StatusAndStart); },
         p + "(500): " + QString(280, 'x') + QChar(0x2026)},
        {"good answer with a body mode", answer(200, "{}"),
         [&](const HttpResponse& r) { Api::expect(r, p, Api::Failure::StatusAndBody); }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(failureOf([&] { c.check(c.response); }), c.expected);
    }
}

TEST(ApiChecks, NoAnswerIsATransportFailureExceptForAnswered) {
    HttpResponse none;
    none.transportError = true;
    none.errorDescription = QStringLiteral("sin red");
    const QString p = QStringLiteral("Error: ");
    // The refusal listed under status 0 must never be used: the transport failure has to be raised
    // before the refusals are looked at.
    EXPECT_EQ(failureOf([&] { Api::expect(none, p, {200}, {{0, "nunca"}}); }), "transport: sin red");
    EXPECT_EQ(failureOf([&] { Api::expect(none, p, Api::Failure::Body); }), "transport: sin red");
    EXPECT_EQ(failureOf([&] { Api::accepted(none); }), "transport: sin red");
    // answered reports the missing answer as false where the other two checks throw, so it suits
    // callers that need only a yes or no.
    EXPECT_FALSE(Api::answered(none));
    EXPECT_TRUE(Api::answered(answer(204), {200, 204}));
    // Without a list of statuses, 404 does not count as answered even though a server replied.
    EXPECT_FALSE(Api::answered(answer(404)));
}
