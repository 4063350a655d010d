#include "models/cuenta.h"
#include "service_test_support.h"
#include "services/consultora_service.h"
#include "services/cuenta_service.h"
#include "services/empresa_service.h"
#include "services/http/service_exception.h"
#include "services/parametro_service.h"
#include "services/user_service.h"

using namespace svctest;

namespace {

// Each test gets a fresh consultant and her token, but no stored session; a test that needs one
// calls storeSession itself.
class RecordServicesTest : public ServiceTest {
protected:
    void SetUp() override {
        ServiceTest::SetUp();
        ana = consultant("ana@example.com");
        token = QString::fromStdString(ana.jwt);
    }
    // The message of the failure a task throws, or "" when it does not throw.
    template <typename T>
    std::string thrown(QCoro::Task<T> task) {
        // Only ServiceException is caught; any other type escapes and fails the test. The task's
        // value is dropped, so this suits calls where just the failure matters.
        try {
            await(std::move(task));
        } catch (const ServiceException& e) {
            return e.toString().toStdString();
        }
        return "";
    }
    testsupport::DevServerFixture::Account ana;
    QString token;
};

TEST_F(RecordServicesTest, ConsultoraReadsAndChangesHerRecord) {
    ConsultoraService service;
    // getConsultora reads the token from the session, and none is stored yet. It must fail before
    // anything is sent, as the next check shows.
    EXPECT_EQ(thrown(service.getConsultora(ana.consultoraId)), "Exception: No se encontró el token de autenticación");
    EXPECT_TRUE(dev().requests().empty());

    storeSession(ana);
    const Consultora c = await(service.getConsultora(ana.consultoraId));
    EXPECT_EQ(c.id, ana.consultoraId);
    const json get = only("/consultoras/" + std::to_string(ana.consultoraId));
    EXPECT_EQ(header(get, "Authorization"), "Bearer " + ana.jwt);
    EXPECT_EQ(header(get, "Content-Type"), "");

    await(service.actualizarConsultora(ana.consultoraId, token, {{"telefonoConfirmado", true}}));
    EXPECT_EQ(await(service.getConsultora(ana.consultoraId)).telefonoConfirmado, true);

    // The earlier GETs and the PUT went to the same path, so they are cleared to leave the coming
    // request as the one on record.
    dev().clearRequests();
    await(service.editarPerfilSocial("Líder", std::nullopt, "fb", ana.consultoraId, "ig", std::nullopt, token,
                                     std::nullopt, "https://x.co", std::nullopt));
    // All eight keys are sent: the four arguments given as nullopt go out as null rather than
    // being left out. Key order counts, because the body is compared as text.
    EXPECT_EQ(only("/consultoras/" + std::to_string(ana.consultoraId))["body"],
              R"({"instagram":"ig","tiktok":null,"facebook":"fb","website":"https://x.co","youtube":null,)"
              R"("cargo":"Líder","correo":null,"urlFoto":null})");
    dev().clearRequests();
    await(service.eliminarFotoPerfil(ana.consultoraId, token));
    // Removing the photo sends this single key, so the other profile fields are not part of the
    // request.
    EXPECT_EQ(only("/consultoras/" + std::to_string(ana.consultoraId))["body"], R"({"urlFoto":null})");

    // rfind with position 0 returns 0 only when the text starts with the prefix. What follows the
    // prefix is left open.
    EXPECT_EQ(thrown(service.getConsultora(999999)).rfind("Exception: Error al obtener la consultora: ", 0), 0u);
    EXPECT_EQ(thrown(service.actualizarConsultora(999999, token, json::object()))
                  .rfind("Exception: Error al actualizar consultora: ", 0),
              0u);
}

TEST_F(RecordServicesTest, CuentasWrapEveryFailure) {
    CuentaService service;
    EXPECT_TRUE(await(service.getCuentas(token, ana.consultoraId)).empty());

    Cuenta cuenta;
    cuenta.banco = "Banco Uno";
    cuenta.numero = "123";
    cuenta.tipo = "Ahorros";
    Consultora owner;
    owner.id = ana.consultoraId;
    cuenta.consultora = owner;
    const Cuenta created = await(service.crearCuenta(token, cuenta));
    // The id is dereferenced below for the update and the delete, so the test stops here when the
    // server gave none.
    ASSERT_TRUE(created.id);
    cuenta.numero = "456";
    EXPECT_EQ(await(service.actualizarCuenta(token, *created.id, cuenta)).numero, "456");
    const auto list = await(service.getCuentas(token, ana.consultoraId));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(param(dev().requestsTo("/cuentas").back(), "consultora.id"), std::to_string(ana.consultoraId));
    EXPECT_TRUE(await(service.eliminarCuenta(token, *created.id)));
    // Gone already (her retry after a lost answer): deleted, as she asked.
    EXPECT_TRUE(await(service.eliminarCuenta(token, *created.id)));

    struct Case {
        int status;
        std::string body;
        const char* get;
        const char* create;  // after "Error de conexión: "
        const char* update;
        // An empty text means the delete must not throw: 404 and 204 both count as deleted, while
        // 400 and 503 fail.
        const char* remove;
    } cases[] = {
        // Every request gets the same answer: the newest account, read before
        // the create, cannot be read either, and nothing is sent; the server's
        // error reads as the create's own would.
        {503, "{}", "Servicio no disponible - Mantenimiento programado", "Exception: Error al crear la cuenta: 503",
         "Servicio no disponible - Mantenimiento programado", "Servicio no disponible - Mantenimiento programado"},
        {400, R"({"message":"número repetido"})", "Error al obtener las cuentas: 400",
         "Exception: Datos inválidos: número repetido", "Datos inválidos: número repetido",
         "Error al eliminar la cuenta: 400"},
        {404, "{}", "Error al obtener las cuentas: 404", "Exception: Error al crear la cuenta: 404",
         "Cuenta no encontrada", ""},
        {204, "", "Error al obtener las cuentas: 204", "ClientException: el servidor respondió 204",
         "Error al actualizar la cuenta: 204", ""},
    };
    for (const Case& c : cases) {
        CannedServer server(c.status, c.body);
        // The service object was built before the loop, so this relies on it taking the address
        // from the current settings at each call.
        Settings::setInstance(testsupport::settingsFor(server.base()));
        // The inner failure is turned to text and wrapped, hence the doubled word. A 503 on
        // reading gives "Exception: Error de conexión: Exception: Servicio no disponible -
        // Mantenimiento programado". The create column carries its own inner prefix, since for 204
        // it is a ClientException.
        const std::string prefix = "Exception: Error de conexión: Exception: ";
        // Another account each time: a try left undecided looks first.
        cuenta.numero = QString::number(c.status);
        EXPECT_EQ(thrown(service.getCuentas(token, 1)), prefix + c.get) << c.status;
        EXPECT_EQ(thrown(service.crearCuenta(token, cuenta)), std::string("Exception: Error de conexión: ") + c.create)
            << c.status;
        EXPECT_EQ(thrown(service.actualizarCuenta(token, 1, cuenta)), prefix + c.update) << c.status;
        EXPECT_EQ(thrown(service.eliminarCuenta(token, 1)), *c.remove ? prefix + c.remove : "") << c.status;
    }
    // With no server behind the address the wrapped failure is a ClientException, and its network
    // detail is not compared.
    Settings::setInstance(testsupport::settingsFor("http://127.0.0.1:1"));
    EXPECT_EQ(thrown(service.getCuentas(token, 1)).rfind("Exception: Error de conexión: ClientException: ", 0), 0u);
}

TEST_F(RecordServicesTest, UserAndParameterLookups) {
    const json user = await(UserService().getUserById(token, ana.userId));
    EXPECT_EQ(user["email"], "ana@example.com");
    EXPECT_EQ(header(only("/users/" + std::to_string(ana.userId)), "Authorization"), "Bearer " + ana.jwt);
    // A token the server does not know is answered with 401, which ends up in the message.
    EXPECT_EQ(thrown(UserService().getUserById("malo", ana.userId)), "Exception: Error al cargar el usuario: 401");

    ParametroService parametros;
    // No such parameter is an empty optional, not a failure.
    EXPECT_FALSE(await(parametros.getParametroByName()));
    // The other code comes first, so taking the first record without filtering would give "x"
    // instead of "Promo".
    dev().seed({{"parametros", json::array({{{"codigo", "OTRO"}, {"mensaje", "x"}},
                                            {{"codigo", "BANNER"}, {"mensaje", "Promo"}, {"imagen", "b.png"}}})}});
    const auto banner = await(parametros.getParametroByName());
    ASSERT_TRUE(banner);
    EXPECT_EQ(banner->mensaje, "Promo");
    const json sent = dev().requestsTo("/parametros").back();
    EXPECT_EQ(sent["query"], "codigo=BANNER&_limit=1");
    // This lookup goes out without a sign-in token.
    EXPECT_TRUE(sent["headers"].find("Authorization") == sent["headers"].end());
    dev().setMaintenance(true);
    // The status is not part of this message, unlike the one for users.
    EXPECT_EQ(thrown(parametros.getParametroByName()), "Exception: Error al obtener el parámetro");
}

TEST_F(RecordServicesTest, EmpresaById) {
    EmpresaService service;
    ServiceResultOf<Empresa> r = await(service.obtenerEmpresaPorId(1));
    EXPECT_EQ(r.errorMessage, "No se encontró el token de autenticación");
    // Only the token is written, without the consultant's id, to reach the second of the two
    // checks made before a request.
    await(testsupport::memorySecureStore().write("auth_token", token));
    r = await(service.obtenerEmpresaPorId(1));
    EXPECT_EQ(r.errorMessage, "No se encontró el ID de la consultora");

    storeSession(ana);
    const json seeded =
        dev().seed({{"empresas", json::array({{{"nombre", "Acme"}, {"consultora", ana.consultoraId}}})}});
    // The server assigns the id while seeding, so it is read from the returned records.
    const long long id = seeded["empresas"][0]["id"];
    r = await(service.obtenerEmpresaPorId(id));
    ASSERT_TRUE(r.success) << r.errorMessage.toStdString();
    ASSERT_TRUE(r.data);
    EXPECT_EQ(r.data->nombre, "Acme");
    // The consultant's id comes from the session and is sent along to narrow the lookup to her own
    // companies.
    EXPECT_EQ(param(dev().requestsTo("/empresas/" + std::to_string(id)).back(), "consultora.id"),
              std::to_string(ana.consultoraId));
    EXPECT_EQ(await(service.obtenerEmpresaPorId(987654)).errorMessage, "Error al obtener empresa: 404");
    // An unreachable server is reported in the result as well; this call does not throw for it.
    EXPECT_TRUE(await(EmpresaService("http://127.0.0.1:1", AuthService()).obtenerEmpresaPorId(id))
                    .errorMessage.startsWith("Error de conexión: "));
}

}  // namespace
