// The company service: three-key results for every answer, never a throw.
#include "clientes_support.h"

#include "services/empresa_service.h"

namespace clientestest {
namespace {

class EmpresaServiceTest : public ClientesTest {};

// The smallest company used here: name and country. The other texts stay unset and must still
// appear in the body as empty strings.
EmpresaDatos acme() {
    EmpresaDatos d;
    d.nombre = "Acme";
    d.pais = "CO";
    return d;
}

TEST_F(EmpresaServiceTest, StandInRoundTripAndOwnership) {
    const Account ana = dev().addConsultant("ana@example.com");
    const Account bea = dev().addConsultant("bea@example.com");
    signIn(ana);
    // One service is used for both accounts. It reads the session at each call, so a later signIn
    // is enough to change who is asking.
    EmpresaService service(base(), AuthService());

    const auto creada = await(service.crearEmpresa(acme()));
    ASSERT_TRUE(creada.success) << creada.errorMessage.toStdString();
    const json body = json::parse(dev().requestsTo("/empresas").back()["body"].get<std::string>());
    // The owner is taken from the session, not from the caller's data. The json type is ordered,
    // so the sequence of the keys is compared as well.
    EXPECT_EQ(body, json({{"nombre", "Acme"},
                          {"direccion", ""},
                          {"ciudad", ""},
                          {"telefono", ""},
                          {"pais", "CO"},
                          {"nit", ""},
                          {"consultora", ana.consultoraId}}));
    EmpresaDatos otra = acme();
    otra.nombre = "Beta";
    await(service.crearEmpresa(otra));

    const auto lista = await(service.obtenerEmpresas());
    ASSERT_TRUE(lista.success);
    ASSERT_EQ(lista.data->size(), 2u);
    EXPECT_EQ((*lista.data)[0].nombre, "Acme");
    EXPECT_EQ(EmpresaService::resultMap(lista)["data"].size(), 2u);

    // Taken from the answer to the create, and used below both by its owner and by another
    // consultant.
    const qint64 id = *creada.data->id;
    otra.nombre = "Acme S.A.S.";
    EXPECT_EQ(await(service.actualizarEmpresa(id, otra)).data->nombre, "Acme S.A.S.");

    // Another consultant reaches neither the company nor the list.
    signIn(bea);
    // A refusal arrives as a result with the status in its text. The list is different: it
    // succeeds for Bea and is simply empty.
    EXPECT_EQ(await(service.obtenerEmpresaPorId(id)).errorMessage, "Error al obtener empresa: 403");
    EXPECT_EQ(await(service.actualizarEmpresa(id, otra)).errorMessage, "Error al actualizar empresa: 403");
    EXPECT_EQ(await(service.eliminarEmpresa(id)).errorMessage, "Error al eliminar empresa: 403");
    EXPECT_TRUE(await(service.obtenerEmpresas()).data->empty());

    signIn(ana);
    const auto borrada = await(service.eliminarEmpresa(id));
    // A deletion has nothing to return, yet "data" and "errorMessage" are present as nulls.
    EXPECT_EQ(EmpresaService::resultMap(borrada),
              json({{"success", true}, {"data", nullptr}, {"errorMessage", nullptr}}));
}

TEST_F(EmpresaServiceTest, StatusesAndBrokenBodiesBecomeResults) {
    // Both session parts must be in the store, or the calls would end with a missing-session
    // message before reaching the scripted answers.
    await(testsupport::memorySecureStore().write("auth_token", "t"));
    await(testsupport::memorySecureStore().write("id_consultora", "7"));
    const std::string empresa = R"({"id":3,"nombre":"Acme"})";
    struct Case {
        const char* name;
        int status;
        std::string body;
        // Holds the call rather than a task, because each case builds its own service later and
        // the task can't be started before that.
        std::function<QCoro::Task<json>(EmpresaService&)> call;
        json expected;  // the whole map; a "data" or "errorMessage" prefix is checked by text
    };
    // Turns a typed result into its three-key map, so that calls with different result types fit
    // in one table. The task is taken by value and thus lives as long as the coroutine that awaits
    // it.
    auto map = [](auto task) -> QCoro::Task<json> { co_return EmpresaService::resultMap(co_await std::move(task)); };
    // The accepted statuses depend on the operation: 201 is a success for a create and a failure
    // for an update. A body that can't be parsed, or an object where a list is due, becomes a
    // connection error even with status 200.
    const std::vector<Case> cases = {
        {"crear 201",
         201,
         empresa,
         [&](EmpresaService& s) { return map(s.crearEmpresa(acme())); },
         {{"success", true}, {"nombre", "Acme"}}},
        {"crear 200",
         200,
         empresa,
         [&](EmpresaService& s) { return map(s.crearEmpresa(acme())); },
         {{"success", true}, {"nombre", "Acme"}}},
        {"actualizar 201",
         201,
         empresa,
         [&](EmpresaService& s) { return map(s.actualizarEmpresa(3, acme())); },
         {{"success", false}, {"errorMessage", "Error al actualizar empresa: 201"}}},
        {"eliminar 204", 204, "", [&](EmpresaService& s) { return map(s.eliminarEmpresa(3)); }, {{"success", true}}},
        {"lista 500 con cuerpo de error",
         500,
         R"({"statusCode":500,"message":"boom"})",
         [&](EmpresaService& s) { return map(s.obtenerEmpresas()); },
         {{"success", false}, {"errorMessage", "Error al obtener empresas: 500"}}},
        {"lista vacía", 200, "[]", [&](EmpresaService& s) { return map(s.obtenerEmpresas()); }, {{"success", true}}},
        {"lista que es un objeto",
         200,
         empresa,
         [&](EmpresaService& s) { return map(s.obtenerEmpresas()); },
         {{"success", false}, {"errorMessage", "Error de conexión: "}}},
        {"cuerpo roto",
         200,
         "{no es json",
         [&](EmpresaService& s) { return map(s.obtenerEmpresaPorId(3)); },
         {{"success", false}, {"errorMessage", "Error de conexión: "}}},
    };
    for (const Case& c : cases) {
        ScriptedServer server([&c](const httplib::Request& req, httplib::Response& res) {
            // A create first reads the newest record it may be found among.
            if (req.method == "GET" && req.get_param_value("_sort") == "id:DESC" &&
                req.get_param_value("_limit") == "1")
                return res.set_content("[]", "application/json");
            // An empty body is left out altogether, as a 204 answer carries none.
            res.status = c.status;
            if (!c.body.empty()) res.set_content(c.body, "application/json");
        });
        EmpresaService service(server.base(), AuthService());
        const json r = await(c.call(service));
        // Success or failure, the map has three keys; the unused one is null, not missing.
        ASSERT_EQ(r.size(), 3u) << c.name;
        EXPECT_EQ(r["success"], c.expected["success"]) << c.name;
        if (c.expected["success"]) {
            EXPECT_TRUE(r["errorMessage"].is_null()) << c.name;
            // The deletion and the empty list expect no name. The key is tested first because
            // reading a missing key from a const json object is not allowed.
            if (c.expected.contains("nombre")) {
                EXPECT_EQ(r["data"]["nombre"], c.expected["nombre"]) << c.name;
            }
        } else {
            EXPECT_TRUE(r["data"].is_null()) << c.name;
            const std::string message = r["errorMessage"];
            const std::string expected = c.expected["errorMessage"];
            // A prefix check: after "Error de conexión: " comes the cause, whose wording isn't
            // fixed here.
            EXPECT_EQ(message.rfind(expected, 0), 0u) << c.name << ": " << message;
            // "boom" is the server's own message in the 500 case; the result must carry the status
            // and not that text.
            EXPECT_EQ(message.find("boom"), std::string::npos) << c.name;
        }
    }
}

TEST_F(EmpresaServiceTest, MissingSessionPartsAnswerInTheirOrderWithoutARequest) {
    // Would answer 200 to everything, so a request sent by mistake shows up in hits rather than as
    // a failed connection.
    ScriptedServer server([](const httplib::Request&, httplib::Response& res) { res.status = 200; });
    EmpresaService service(server.base(), AuthService());
    const QString token = "No se encontró el token de autenticación";
    const QString consultora = "No se encontró el ID de la consultora";
    // With both parts missing, the message shows which is looked at first: the token for the reads
    // and the deletion, the consultant's id for the create and the update.
    EXPECT_EQ(await(service.obtenerEmpresas()).errorMessage, token);
    EXPECT_EQ(await(service.obtenerEmpresaPorId(1)).errorMessage, token);
    EXPECT_EQ(await(service.crearEmpresa(acme())).errorMessage, consultora);
    EXPECT_EQ(await(service.actualizarEmpresa(1, acme())).errorMessage, consultora);
    EXPECT_EQ(await(service.eliminarEmpresa(1)).errorMessage, token);
    await(testsupport::memorySecureStore().write("id_consultora", "7"));
    // Now that the id is there, the same create gets one step further and reports the token.
    EXPECT_EQ(await(service.crearEmpresa(acme())).errorMessage, token);
    EXPECT_EQ(server.hits.load(), 0);
}

}  // namespace
}  // namespace clientestest
