#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>
#include <httplib.h>

#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>

#include "devserver/business_seed.h"
#include "devserver/crypto.h"
#include "devserver/http_client.h"
#include "crypto/cliente_decryption_session.h"
#include "support/dev_server_fixture.h"

namespace {

using devtest::Http;
using json = nlohmann::ordered_json;

TEST(ControlSurface, ArrangesDataAndReadsWhatWasSent) {
    testsupport::DevServerFixture dev;
    Http http(dev.port());
    const auto seeded = http.post(
        "/__dev/seed", {{"users", json::array({{{"email", "ana@example.com"}, {"password", "Secreta123"}}})}});
    ASSERT_EQ(seeded.status, 200) << seeded.body;
    const std::string jwt = seeded.parsed()["users"][0]["jwt"];
    EXPECT_EQ(Http(dev.port(), jwt).get("/users/me").status, 200);
    EXPECT_EQ(http.post("/__dev/seed", {{"nada", json::array()}}).status, 400);

    ASSERT_EQ(http.post("/__dev/maintenance", {{"on", true}}).status, 200);
    EXPECT_EQ(http.get("/ciudads").status, 503);
    ASSERT_EQ(http.post("/__dev/fail", {{"service", "sms"}, {"mode", "error"}}).status, 200);
    EXPECT_EQ(http.postRaw("/gateway/send-sms-ondemand.php?celular=1&mensaje=x", "", "text/plain").status, 500);
    EXPECT_EQ(http.post("/__dev/fail", {{"service", "fax"}, {"mode", "error"}}).status, 400);

    // Binary uploads are recorded too, and the list still reads as JSON.
    http.postMultipart("/api/import/clientes",
                       {{"file", std::string("PK\x03\x04\xff\xfe", 6), "c.xlsx", "application/octet-stream"}});
    const json requests = http.get("/__dev/requests").parsed();
    ASSERT_GE(requests.size(), 4u);
    EXPECT_EQ(requests[0]["path"], "/users/me");  // oldest first; control calls are not recorded
    EXPECT_EQ(requests[0]["headers"]["Authorization"], "Bearer " + jwt);
    EXPECT_TRUE(http.get("/__dev/outbox").parsed().is_array());

    ASSERT_EQ(http.post("/__dev/reset", json::object()).status, 200);
    EXPECT_EQ(http.get("/ciudads").status, 200);  // maintenance off again
    EXPECT_EQ(http.postRaw("/gateway/send-sms-ondemand.php?celular=1&mensaje=x", "", "text/plain").status, 200);
    EXPECT_EQ(Http(dev.port(), jwt).get("/users/me").status, 401);  // the user is gone
    EXPECT_EQ(http.get("/__dev/requests").parsed().size(), 3u);     // after the reset
}

TEST(ControlSurface, OneRouteFailsWhileTheOthersWork) {
    testsupport::DevServerFixture dev;
    Http http(dev.port());
    // Once, for one method and path: the next call and other routes work.
    ASSERT_EQ(
        http.post("/__dev/fail-path", {{"method", "GET"}, {"path", "/ciudads"}, {"status", 502}, {"times", 1}}).status,
        200);
    EXPECT_EQ(http.get("/parametros").status, 200);
    EXPECT_EQ(http.get("/ciudads").status, 502);
    EXPECT_EQ(http.get("/ciudads").status, 200);

    // Until reset, any method, by prefix; the failing calls are still recorded.
    dev.clearRequests();
    dev.failPath("", "/ciudads*");
    EXPECT_EQ(http.get("/ciudads/count").status, 500);
    EXPECT_EQ(http.get("/ciudads").status, 500);
    EXPECT_EQ(http.get("/ciudads").status, 500);
    EXPECT_EQ(dev.requestsTo("/ciudads").size(), 2u);
    dev.failPath("", "/ciudads*", devserver::FailMode::Off);
    EXPECT_EQ(http.get("/ciudads").status, 200);

    // A hanging route lets go at reset.
    dev.failPath("GET", "/parametros", devserver::FailMode::Hang);
    Http slow(dev.port());
    slow.setReadTimeout(1);
    EXPECT_EQ(slow.get("/parametros").status, -1);
    dev.reset();
    EXPECT_EQ(http.get("/parametros").status, 200);

    for (const json& bad : {json{{"mode", "error"}}, json{{"path", "/x"}, {"mode", "explode"}},
                            json{{"path", "/x"}, {"status", "500"}}, json{{"path", "/x"}, {"times", -1}}})
        EXPECT_EQ(http.post("/__dev/fail-path", bad).status, 400) << bad.dump();
}

// Every answer carries the server's time, as a real backend's do: a record,
// a refusal, an unknown route and a failure switched on alike.
TEST(ControlSurface, EveryAnswerIsDated) {
    testsupport::DevServerFixture dev;
    dev.failPath("GET", "/ciudads", 503, 1);
    httplib::Client cli("127.0.0.1", dev.port());
    for (const char* path : {"/parametros", "/clientes", "/nada", "/ciudads"}) {
        SCOPED_TRACE(path);
        const auto res = cli.Get(path);
        ASSERT_TRUE(res);
        QDateTime fecha = QLocale::c().toDateTime(QString::fromStdString(res->get_header_value("Date")),
                                                  QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
        fecha.setTimeZone(QTimeZone::utc());
        ASSERT_TRUE(fecha.isValid()) << res->get_header_value("Date");
        EXPECT_LE(std::abs(fecha.secsTo(QDateTime::currentDateTimeUtc())), 5);
    }
}

TEST(ControlSurface, IsOffUnlessAskedForAndListensOnLoopbackOnly) {
    devserver::Options o;
    o.port = 0;
    devserver::DevServer server(o);
    server.start();
    Http http(server.port());
    EXPECT_EQ(http.post("/__dev/reset", json::object()).status, 404);
    EXPECT_EQ(http.get("/__dev/requests").status, 404);
    server.stop();

    devserver::Options open;
    open.host = "0.0.0.0";
    EXPECT_THROW(devserver::DevServer{open}, std::runtime_error);
}

TEST(DemoSeed, GivesTheDemoConsultantDataToShow) {
    devserver::Options o;
    o.seed = "demo";
    o.demoPassword = "Demo-secret1";
    testsupport::DevServerFixture dev(o);
    Http http(dev.port());
    const auto login = http.post("/auth/local", {{"identifier", "demo@valdora.test"}, {"password", "Demo-secret1"}});
    ASSERT_EQ(login.status, 200) << login.body;
    const long long consultora = login.parsed()["user"]["consultora"]["id"];
    http.setToken(login.parsed()["jwt"]);

    std::set<std::string> paises;
    for (const auto& c : http.get("/ciudads?_limit=-1").parsed()) paises.insert(c["pais"]);
    EXPECT_EQ(paises, (std::set<std::string>{"CO", "MX", "PE"}));
    EXPECT_GT(std::stoi(http.get("/productos/count").body), 10);
    const json p = http.get("/productos?_limit=1&_sort=id:ASC").parsed()[0];
    EXPECT_TRUE(p["mxn"].is_number() && p["pen"].is_number());
    EXPECT_TRUE(p["categoria"].is_object());

    const json clientes =
        http.get("/clientes?idConsultora=" + std::to_string(consultora) + "&fijo_ne=500&_limit=-1").parsed();
    ASSERT_GT(clientes.size(), 10u);
    const devserver::crypto::ClienteCipher cipher{devserver::kDefaultEncryptionKeyPrefix,
                                                  devserver::kDefaultDigitPermutation, consultora};
    EXPECT_EQ(clientes[0]["isEncrypted"], true);
    EXPECT_NE(cipher.decrypt(clientes[0]["nombres"]), clientes[0]["nombres"].get<std::string>());

    const json facturas =
        http.get("/facturas?consultora.id=" + std::to_string(consultora) + "&_sort=fecha:ASC&_limit=-1").parsed();
    ASSERT_GT(facturas.size(), 30u);
    EXPECT_LT(facturas.front()["fecha"].get<std::string>(), facturas.back()["fecha"].get<std::string>());
    EXPECT_FALSE(facturas.back()["items"].empty());
    for (const char* c : {"/inventarios/count", "/ordens/count", "/costos/count", "/item-costos/count", "/tareas/count",
                          "/abonos/count", "/cuentas/count", "/empresas/count"})
        EXPECT_GT(std::stoi(http.get(c).body), 0) << c;
}

// Every demo receipt records as paid what its paid instalments add up to,
// and an issued one reads "Pagado" exactly when that is its whole total; a
// plan's rows not cancelled add up to the total; no number is given twice.
// The same with her business seeded beside the demo.
TEST(DemoSeed, EveryReceiptAgreesWithItsInstalments) {
    for (const char* seed : {"demo", "business"}) {
        SCOPED_TRACE(seed);
        devserver::Options o;
        o.seed = seed;
        o.business.clientes = 40;
        o.business.productos = 30;
        o.business.facturas = 400;
        o.business.hasta = "2026-12-01";
        testsupport::DevServerFixture dev(o);
        Http http(dev.port(), dev.server().tokenFor(1));  // the demo user
        std::map<long long, long long> pagadoDe, planDe;
        std::map<long long, int> filasDe;
        for (const json& a : http.get("/abonos?_limit=-1").parsed()) {
            ASSERT_TRUE(a["factura"].is_object()) << a.dump();
            const long long factura = a["factura"]["id"].get<long long>();
            if (a["estado"] == "Pagado") pagadoDe[factura] += a["valor"].get<long long>();
            if (a["estado"] != "Cancelado") planDe[factura] += a["valor"].get<long long>();
            ++filasDe[factura];
        }
        const json facturas = http.get("/facturas?_limit=-1").parsed();
        ASSERT_GT(facturas.size(), std::string(seed) == "demo" ? 30u : 400u);
        std::set<std::string> numeros;
        for (const json& f : facturas) {
            SCOPED_TRACE(f["numero"].get<std::string>());
            EXPECT_TRUE(numeros.insert(f["numero"].get<std::string>()).second) << "number given twice";
            const long long id = f["id"].get<long long>();
            const long long pagado = pagadoDe[id];
            EXPECT_EQ(f["totalAbonos"].get<long long>(), pagado);
            if (filasDe[id] > 0) {
                EXPECT_EQ(planDe[id], f["total"].get<long long>());
            }
            const std::string estado = f["estado"];
            if (estado == "Pagado" || estado == "Pendiente") {
                EXPECT_EQ(estado == "Pagado", pagado == f["total"].get<long long>());
            }
        }
    }
}

// Each demo order lists, before it is opened, the totals its lots give when
// it is: the products' value, what was paid for them and the difference.
TEST(DemoSeed, EveryOrderAgreesWithItsLots) {
    devserver::Options o;
    o.seed = "demo";
    testsupport::DevServerFixture dev(o);
    Http http(dev.port(), dev.server().tokenFor(1));  // the demo user
    struct Sumas {
        double valor = 0, invertido = 0, ganancia = 0;
    };
    std::map<long long, Sumas> deOrden;
    for (const json& c : http.get("/costos?_limit=-1").parsed()) {
        ASSERT_TRUE(c["orden"].is_object()) << c.dump();
        Sumas& s = deOrden[c["orden"]["id"].get<long long>()];
        const double cantidad = c["cantidad"].get<double>(), precio = c["precio"].get<double>(),
                     costo = c["costo"].get<double>();
        s.valor += precio * cantidad;
        s.invertido += costo * cantidad;
        s.ganancia += (precio - costo) * cantidad;
    }
    const json ordenes = http.get("/ordens?_limit=-1").parsed();
    ASSERT_GE(ordenes.size(), 9u);
    for (const json& orden : ordenes) {
        SCOPED_TRACE(orden["numero"].get<std::string>());
        const Sumas s = deOrden[orden["id"].get<long long>()];
        EXPECT_NEAR(orden["cargoPedido"].get<double>(), s.valor, 0.5);
        EXPECT_NEAR(orden["valorTotalPagado"].get<double>(), s.invertido, 0.5);
        EXPECT_NEAR(orden["importeTotal"].get<double>(), s.ganancia, 0.5);
    }
}

// Demo clients are written with the program's default key settings, so the
// program's own read side turns them back into plain text.
TEST(DemoSeed, ClientsReadBackWithTheProgramsDefaultKeys) {
    devserver::Options o;
    o.seed = "demo";
    testsupport::DevServerFixture dev(o);
    Http http(dev.port(), dev.server().tokenFor(1));  // the demo user
    const json c = http.get("/clientes/1").parsed();
    ASSERT_EQ(c["isEncrypted"], true);
    const long long consultora = c["idConsultora"];
    ClienteDecryptionSession::setSessionConsultoraId(consultora);
    const auto text = [&](const char* key) {
        return std::optional<QString>(QString::fromStdString(c[key].get<std::string>()));
    };
    EXPECT_EQ(maybeDecryptClienteField(text("nombres")), QString("Laura"));
    EXPECT_EQ(maybeDecryptClienteField(text("apellidos")), QString::fromUtf8("Martínez Pardo"));
    EXPECT_EQ(deobfuscateEmailLocalKeepDomain(text("email")), QString("laura.1@correo.example"));
    const QString phone = deobfuscateCelularDigits(text("celular"));
    EXPECT_EQ(phone.size(), 10);
    EXPECT_TRUE(phone.startsWith('3'));
    ClienteDecryptionSession::clear();
}

// The business seed the benchmarks share: the same size and day give the
// same records, spread over her months, with totals that add up.
TEST(BusinessSeed, MakesHerBusinessAtTheAskedSize) {
    devserver::BusinessSize size;
    size.clientes = 40;
    size.productos = 30;
    size.facturas = 600;
    size.hasta = "2026-12-01";
    const json records = devserver::businessRecords(7, size);
    EXPECT_EQ(records, devserver::businessRecords(7, size));
    ASSERT_EQ(records["clientes"].size(), 40u);
    ASSERT_EQ(records["productos"].size(), 30u);
    ASSERT_EQ(records["facturas"].size(), 600u);
    const double lines = double(records["items"].size()) / 600;
    EXPECT_GT(lines, 2.5);
    EXPECT_LT(lines, 3.5);

    std::set<std::string> months;
    std::map<long long, long long> lineTotal, instalments;
    for (const json& i : records["items"]) lineTotal[i["factura"]] += i["subtotal"].get<long long>();
    for (const json& a : records["abonos"]) ++instalments[a["factura"]];
    for (const json& f : records["facturas"]) {
        months.insert(f["fecha"].get<std::string>().substr(0, 7));
        EXPECT_EQ(f["total"], lineTotal[f["id"]]) << f.dump();
        EXPECT_EQ(f["consultora"], 7);
        EXPECT_LE(f["totalAbonos"].get<long long>(), f["total"].get<long long>());
    }
    EXPECT_GE(months.size(), 24u);
    EXPECT_LE(*months.rbegin(), "2026-12");
    long long most = 0;
    for (const auto& [_, n] : instalments) most = std::max(most, n);
    EXPECT_GT(instalments.size(), 100u);
    EXPECT_LE(most, 24);
    EXPECT_GT(most, 6);

    // On the server: her own, after what it holds, clients enciphered as the
    // program writes them; nobody else sees any of it.
    testsupport::DevServerFixture dev;
    const auto ana = dev.addConsultant("ana@example.com");
    const auto bea = dev.addConsultant("bea@example.com");
    Http http(dev.port());
    const auto seeded = http.post("/__dev/seed", {{"name", "business"},
                                                  {"consultora", ana.consultoraId},
                                                  {"clientes", 40},
                                                  {"productos", 30},
                                                  {"facturas", 600},
                                                  {"hasta", "2026-12-01"}});
    ASSERT_EQ(seeded.status, 200) << seeded.body;
    EXPECT_EQ(seeded.parsed()["facturas"], 600);
    http.setToken(ana.jwt);
    const json list =
        http.get("/facturas?consultora.id=" + std::to_string(ana.consultoraId) + "&_sort=fecha:DESC,id:DESC&_limit=-1")
            .parsed();
    ASSERT_EQ(list.size(), 600u);
    EXPECT_TRUE(list[0]["cliente"]["nombres"].is_string());
    EXPECT_EQ(list[0]["cliente"]["isEncrypted"], true);
    EXPECT_FALSE(list[0]["items"].empty());
    EXPECT_EQ(http.get("/clientes/count").body, "40");
    EXPECT_EQ(Http(dev.port(), bea.jwt).get("/facturas/count").body, "0");
    EXPECT_EQ(http.post("/__dev/seed", {{"name", "business"}, {"consultora", 999}}).status, 400);
}

// The program itself, as the demo script starts it.
TEST(DevServerProgram, PrintsItsAddressAndServes) {
    const auto exe = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    std::filesystem::path program;
    for (const auto& candidate : {exe / "devserver" / "devserver", exe / "devserver"})
        if (std::filesystem::is_regular_file(candidate)) program = candidate;
    if (program.empty()) GTEST_SKIP() << "devserver program not built";

    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    const std::string path = program.string();
    std::vector<std::string> args = {path, "--port", "0", "--seed", "empty", "--control", "--jwt-secret", "s3cret"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[256] = {};
    const bool gotLine = fgets(line, sizeof line, out) != nullptr;
    const std::string text(line);
    int port = 0;
    if (gotLine && text.rfind("listening on http://127.0.0.1:", 0) == 0)
        port = std::stoi(text.substr(std::string("listening on http://127.0.0.1:").size()));
    if (port > 0) {
        Http http(port);
        const auto seeded =
            http.post("/__dev/seed", {{"users", json::array({{{"email", "a@b.co"}, {"password", "Secreta123"}}})}});
        EXPECT_EQ(seeded.status, 200);
        EXPECT_EQ(http.post("/auth/local", {{"identifier", "a@b.co"}, {"password", "Secreta123"}}).status, 200);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    fclose(out);
    ASSERT_GT(port, 0) << text;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
