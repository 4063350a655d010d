// Two consultants against each other through links, malformed writes, the
// request log and the store file: what a person trying the stand-in first
// must never see or be able to do.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <sys/stat.h>

#include "devserver/http_client.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using json = nlohmann::ordered_json;

class PartitionTest : public testsupport::DevServerTest {
protected:
    void SetUp() override {
        a = dev().addConsultant("ana@example.com");
        b = dev().addConsultant("bea@example.com");
    }
    testsupport::DevServerFixture::Account a, b;
};

// Ana links a task to a client id nobody holds yet; Bea's new client takes
// that id. Ana must not read Bea's client through the task, nor find the task
// by Bea's client's fields.
TEST_F(PartitionTest, AForwardLinkNeverShowsAnotherConsultantsRecord) {
    Http ana(dev().port(), a.jwt), bea(dev().port(), b.jwt);
    const auto tarea = ana.post("/tareas", {{"nombre", "Llamar"}, {"cliente", 1}, {"consultora", a.consultoraId}});
    ASSERT_EQ(tarea.status, 200) << tarea.body;
    const auto cliente = bea.post("/clientes", {{"nombres", "Secreta"}, {"consultora", b.consultoraId}});
    ASSERT_EQ(cliente.status, 200) << cliente.body;
    ASSERT_EQ(cliente.parsed()["id"], 1);

    const std::string path = "/tareas/" + tarea.parsed()["id"].dump();
    EXPECT_EQ(ana.get(path).parsed()["cliente"], json::object());
    EXPECT_EQ(ana.get("/tareas").parsed().at(0)["cliente"], json::object());
    EXPECT_EQ(ana.get("/tareas?cliente.nombres=Secreta").parsed(), json::array());
    EXPECT_EQ(ana.get("/tareas/count?cliente.nombres_contains=secr").body, "0");
    EXPECT_EQ(ana.get("/tareas?_where[_or][0][cliente.nombres]=Secreta").parsed(), json::array());
    EXPECT_EQ(ana.get("/tareas/count?cliente.nombres_null=true").body, "1");
    // The client itself stays Bea's, and her own link to it reads whole.
    EXPECT_EQ(ana.get("/clientes/1").status, 403);
    const auto suya = bea.post("/tareas", {{"nombre", "Visitar"}, {"cliente", 1}, {"consultora", b.consultoraId}});
    EXPECT_EQ(suya.parsed()["cliente"]["nombres"], "Secreta");
}

// Bea writes a line for the invoice id Ana will get next; Ana's new invoice
// must not list it, and the line stays Bea's.
TEST_F(PartitionTest, AChildPlantedUnderAnotherConsultantsRecordIsNotListed) {
    Http ana(dev().port(), a.jwt), bea(dev().port(), b.jwt);
    const auto plantado = bea.post("/items", {{"factura", 1}, {"producto", "Plantado"}, {"cantidad", 1}});
    ASSERT_EQ(plantado.status, 200) << plantado.body;
    const auto factura = ana.post("/facturas", {{"numero", "00001"}, {"consultora", a.consultoraId}});
    ASSERT_EQ(factura.status, 200) << factura.body;
    ASSERT_EQ(factura.parsed()["id"], 1);
    const auto propio = ana.post("/items", {{"factura", 1}, {"producto", "Propio"}, {"cantidad", 2}});
    ASSERT_EQ(propio.status, 200) << propio.body;

    const json items = ana.get("/facturas/1").parsed()["items"];
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["producto"], "Propio");
    EXPECT_EQ(ana.get("/items?factura=1").parsed().size(), 1u);
    EXPECT_EQ(ana.get("/facturas/count?items.producto=Plantado").body, "0");
    const std::string planted = "/items/" + plantado.parsed()["id"].dump();
    EXPECT_EQ(ana.get(planted).status, 403);
    EXPECT_EQ(ana.del(planted).status, 403);
    EXPECT_EQ(bea.get(planted).status, 200);
    // Bea cannot move her line under Ana's invoice now that it exists.
    EXPECT_EQ(bea.put(planted, {{"factura", 1}}).status, 403);
}

TEST_F(PartitionTest, MalformedWritesAreBadRequests) {
    Http ana(dev().port(), a.jwt);
    const std::string forty(40, '9');
    struct Row {
        const char* what;
        std::string path;
        std::string body;
    };
    const Row rows[] = {
        {"invalid JSON", "/clientes", "{\"nombres\":"},
        {"a list", "/clientes", "[{\"nombres\":\"Ana\"}]"},
        {"a text", "/clientes", "\"Ana\""},
        {"a number", "/tareas", "42"},
        {"link id of 40 digits in text", "/tareas", "{\"cliente\":\"" + forty + "\"}"},
        {"link id of 40 digits", "/tareas", "{\"cliente\":" + forty + "}"},
        {"link id beyond any number", "/tareas", "{\"cliente\":{\"id\":1e300}}"},
        {"fractional link id", "/tareas", "{\"cliente\":1.5}"},
        {"sign-in, a list", "/auth/local", "[]"},
    };
    for (const Row& r : rows) {
        const auto reply = ana.postRaw(r.path, r.body, "application/json");
        EXPECT_EQ(reply.status, 400) << r.what << ": " << reply.body;
    }
    const auto cliente = ana.post("/clientes", {{"nombres", "Ana"}, {"consultora", a.consultoraId}});
    ASSERT_EQ(cliente.status, 200);
    const std::string path = "/clientes/" + cliente.parsed()["id"].dump();
    EXPECT_EQ(ana.raw().Put(path, {{"Authorization", "Bearer " + a.jwt}}, "no es json", "application/json")->status,
              400);
    EXPECT_EQ(ana.put(path, {{"empresa", forty}}).status, 400);
    EXPECT_EQ(ana.put(path, {{"empresa", "12"}}).status, 200);  // an id in text is still an id
    EXPECT_EQ(ana.get(path).parsed()["nombres"], "Ana");
    EXPECT_EQ(ana.put("/users/" + std::to_string(a.userId), {{"consultora", forty}}).status, 400);
    EXPECT_EQ(ana.get("/users/me").parsed()["consultora"], a.consultoraId);
}

TEST_F(PartitionTest, WebhookRefusesAMessageWithoutProduct) {
    Http anon(dev().port());
    // The audit's trigger carries no body and is taken.
    EXPECT_EQ(anon.postRaw("/webhook/trigger-contingencia-colas", "", "application/json").status, 200);
    const json forged = {{"token", a.jwt}, {"cantidad", 2}, {"idItem", 1}, {"idConsultora", a.consultoraId}};
    for (const std::string& body : {forged.dump(), std::string("[]"), std::string("{\"idProducto\":")}) {
        const auto reply = anon.postRaw("/webhook/trigger-contingencia-colas", body, "application/json");
        EXPECT_EQ(reply.status, 400) << body;
        EXPECT_EQ(reply.parsed()["success"], false) << body;
        EXPECT_EQ(reply.parsed()["errorCode"], "INVALID_REQUEST") << body;
    }
}

// The log a developer reads with --control: what was sent, without the
// secrets in it.
class RequestLogTest : public ::testing::Test {
protected:
    void SetUp() override { server.start(); }
    void TearDown() override { server.stop(); }
    devserver::DevServer server{[] {
        devserver::Options options;
        options.port = 0;
        options.control = true;
        return options;
    }()};
};

TEST_F(RequestLogTest, SecretsAreMaskedInBodiesAndQueries) {
    Http http(server.port());
    http.post("/auth/local", {{"identifier", "ana@example.com"}, {"password", "Secreta123"}});
    http.post("/auth/reset-password", {{"email", "ana@example.com"},
                                       {"code", "123456"},
                                       {"password", "Nueva123"},
                                       {"passwordConfirmation", "Nueva123"}});
    http.post("/webhook/trigger-contingencia-colas", {{"token", "eyJ.secreto"}, {"idProducto", 7}, {"cantidad", 1}});
    http.get("/auth/email-confirmation?email=ana%40example.com&code=654321");
    http.postRaw("/phone-confirmation-codes", "phone=%2B573001112233&code=778899", "application/x-www-form-urlencoded");

    const std::string log = server.requests().dump();
    for (const char* secret : {"Secreta123", "123456", "Nueva123", "eyJ.secreto", "654321", "778899"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // The rest stays as sent, so the log still tells what happened.
    const json first = json::parse(server.requests()[0]["body"].get<std::string>());
    EXPECT_EQ(first, json({{"identifier", "ana@example.com"}, {"password", "***"}}));
    EXPECT_NE(log.find("idProducto"), std::string::npos);
    EXPECT_NE(log.find("email=ana%40example.com&code=***"), std::string::npos);
    // A form body is not what a backend route reads: its size only.
    EXPECT_EQ(server.requests()[4]["body"], "[33 bytes]");
}

// Secrets are masked by what the server reads, not by what a request
// claims: a JSON body under a form type, header names in any case, keys
// with brackets, a bare key.
TEST_F(RequestLogTest, SecretsAreMaskedAsTheServerReadsThem) {
    Http http(server.port());
    http.postRaw("/auth/local", R"({"identifier":"ana","p\u0061ssword":"Json1secret"})",
                 "application/x-www-form-urlencoded");
    for (const char* name : {"AUTHORIZATION", "AuThOrIzAtIoN", "x-api-key", "Cookie"})
        http.raw().Get("/users/me", {{name, std::string("Bearer Hdr1secret-") + name}});
    http.get(
        "/auth/email-confirmation?email=a%40b.co&code[]=Qry1secret&api_key%5B%5D=Qry2secret"
        "&user[password]=Qry3secret&Qry4secret");
    http.postRaw("/v1_1/valdora-demo/image/upload",
                 "upload_preset=p&api_key[]=Frm1secret&signature%5B0%5D=Frm2secret&Frm3secret&file=data%3Ax",
                 "application/json");
    http.postRaw("/auth/local", "identifier=ana&password=Frm4secret", "application/x-www-form-urlencoded");

    const json log = server.requests();
    const std::string text = log.dump();
    for (const char* secret : {"Json1secret", "Hdr1secret", "Qry1secret", "Qry2secret", "Qry3secret", "Qry4secret",
                               "Frm1secret", "Frm2secret", "Frm3secret", "Frm4secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    ASSERT_EQ(log.size(), 8u) << text.substr(0, 3000);
    EXPECT_EQ(json::parse(log[0]["body"].get<std::string>()), json({{"identifier", "ana"}, {"password", "***"}}));
    EXPECT_EQ(log[1]["headers"]["AUTHORIZATION"], "Bearer ***");
    EXPECT_EQ(log[5]["params"][0], json({"email", "a@b.co"}));
    EXPECT_EQ(log[6]["body"], "upload_preset=p&api_key[]=***&signature%5B0%5D=***&***&file=data%3Ax");
    EXPECT_EQ(log[7]["body"], "[34 bytes]");
}

// A body the log cannot read is kept as its size only, and a secret field is
// masked whatever its kind: nothing of these reaches the log.
TEST_F(RequestLogTest, UnreadableBodiesAreLoggedAsTheirSizeOnly) {
    Http http(server.port());
    std::string deep = R"({"password":"Deep1secret","x":)";
    for (int i = 0; i < 70; ++i) deep += "[";
    for (int i = 0; i < 70; ++i) deep += "]";
    deep += "}";
    const std::string truncated = R"({"identifier":"ana","password":"Trunc1secret")";
    struct Case {
        std::string path, body, type;
        bool sizeOnly;
    } cases[] = {
        {"/auth/local", R"({"identifier":"ana","password":["Arr1secret"]})", "application/json", false},
        {"/auth/local", R"({"identifier":"ana","password":{"v":"Obj1secret"}})", "application/json", false},
        {"/auth/local", deep, "application/json", true},
        {"/auth/local", truncated, "application/json", true},
        {"/auth/local", "password Plain1secret", "text/plain", true},
        {"/v1_1/valdora-demo/image/upload",
         "file=data%3Aimage%2Fpng%3Bbase64%2CiVBO&upload_preset=p&api_key=Key1secret&signature=Sig1secret",
         "application/x-www-form-urlencoded", false},
        {"/v1_1/valdora-demo/image/upload", R"({"file":"x","api_key":"Key2secret","signature":"Sig2secret"})",
         "application/json", false},
    };
    for (const Case& c : cases) http.postRaw(c.path, c.body, c.type);
    const httplib::MultipartFormDataItems parts = {
        {"file", "iVBO", "a.png", "image/png"}, {"api_key", "Key3secret", "", ""}, {"signature", "Sig3secret", "", ""}};
    http.postMultipart("/v1_1/valdora-demo/image/upload", parts);
    http.postMultipart("/importar", parts);

    const json log = server.requests();
    const std::string text = log.dump();
    for (const char* secret : {"Deep1secret", "Trunc1secret", "Arr1secret", "Obj1secret", "Plain1secret", "Key1secret",
                               "Sig1secret", "Key2secret", "Sig2secret", "Key3secret", "Sig3secret"})
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    ASSERT_EQ(log.size(), std::size(cases) + 2) << text.substr(0, 3000);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const std::string kept = log[i]["body"];
        if (cases[i].sizeOnly)
            EXPECT_EQ(kept, "[" + std::to_string(cases[i].body.size()) + " bytes]") << i;
        else
            EXPECT_NE(kept.find("***"), std::string::npos) << i;  // masked, the rest as sent
    }
    EXPECT_NE(log[5]["body"].get<std::string>().find("upload_preset=p"), std::string::npos);
    EXPECT_EQ(json::parse(log[0]["body"].get<std::string>()), json({{"identifier", "ana"}, {"password", "***"}}));
}

TEST(StoreFileTest, TheStoreFileIsPrivateFromItsCreation) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string path = dir.filePath(QStringLiteral("valdora.db")).toStdString();
    const mode_t old = ::umask(0022);
    {
        devserver::Options options;
        options.port = 0;
        options.dbPath = path;
        devserver::DevServer server(options);
        server.start();
        Http http(server.port());
        http.post("/auth/local/register",
                  {{"username", "ana@example.com"}, {"email", "ana@example.com"}, {"password", "Secreta123"}});
        server.stop();
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A store file left readable by an older run is made private too.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    {
        devserver::DevServer again([&] {
            devserver::Options o;
            o.dbPath = path;
            return o;
        }());
    }
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::umask(old);
}

// A restart on the same database keeps the sessions it signed.
TEST(StoreFileTest, ARestartOnTheSameFileKeepsEverySession) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    devserver::Options options;
    options.port = 0;
    options.dbPath = dir.filePath(QStringLiteral("valdora.db")).toStdString();
    std::string token;
    {
        devserver::DevServer first(options);
        const auto users =
            first.seed({{"users", json::array({{{"email", "ana@example.com"}, {"password", "Secreta123"}}})}});
        token = users["users"][0]["jwt"];
    }
    devserver::DevServer again(options);
    again.start();
    EXPECT_EQ(Http(again.port(), token).get("/users/me").status, 200);
    again.stop();
}

}  // namespace
