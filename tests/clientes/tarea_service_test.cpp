// The task service: the pending-task filter, the client enrichment with its
// placeholders and deciphering, and the write bodies.
#include "clientes_support.h"

#include "services/http/service_exception.h"
#include "services/tarea_service.h"

namespace clientestest {
namespace {

class TareaServiceTest : public ClientesTest {
protected:
    json tarea(long long cliente, const Account& a, const std::string& fecha, const std::string& estado) {
        return {{"fecha", fecha},           {"nombre", "Seguimiento"},
                {"tipo", "llamada"},        {"estado", estado},
                {"cliente", cliente},       {"consultora", a.consultoraId},
                {"categoria", "postventa"}, {"resultado", nullptr},
                {"descripcion", ""},        {"idPedido", 0},
                {"numeroPedido", ""}};
    }
};

TEST_F(TareaServiceTest, FilterTextEncodesEveryValue) {
    const QDateTime inicio(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime fin(QDate(2024, 1, 31), QTime(23, 59, 59, 999), Qt::UTC);
    EXPECT_EQ(TareaService::encodeIso(inicio), "2024-01-01T00%3A00%3A00.000Z");
    EXPECT_EQ(TareaService::tareasPendientesFilterQuery(inicio, fin, 7),
              "fecha_gte=2024-01-01T00%3A00%3A00.000Z&fecha_lte=2024-01-31T23%3A59%3A59.999Z"
              "&estado_nin=lista&estado_nin=anulada&estado_nin=cancelada&consultora.id=7");
}

TEST_F(TareaServiceTest, PendingPageHidesClosedTasksAndDeciphersItsClients) {
    const Account ana = dev().addConsultant("ana@example.com");
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Núñez"}}});
    dev().seed({{"tareas", json::array({tarea(ids[0], ana, "2024-01-10T15:00:00.000Z", "pendiente"),
                                        tarea(ids[0], ana, "2024-01-05T15:00:00.000Z", "tramite"),
                                        tarea(ids[0], ana, "2024-01-06T15:00:00.000Z", "lista"),
                                        tarea(ids[0], ana, "2024-01-07T15:00:00.000Z", "cancelada"),
                                        tarea(ids[0], ana, "2024-02-07T15:00:00.000Z", "pendiente")})}});
    signIn(ana);
    TareaService service(base(), AuthService());
    const TareasPendientesPageResult page =
        await(service.getTareasPendientes(token(ana), QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC),
                                          QDateTime(QDate(2024, 1, 31), QTime(23, 59), Qt::UTC), 0));
    EXPECT_EQ(page.total, 2);
    ASSERT_EQ(page.items.size(), 2u);
    const Tarea& first = page.items[0].tarea;
    EXPECT_EQ(first.estado, "tramite");  // oldest first
    ASSERT_TRUE(first.cliente);
    EXPECT_EQ(first.cliente->nombres, "Eva");
    EXPECT_EQ(first.cliente->apellidos, "Núñez");
    EXPECT_EQ(first.fecha, QDateTime(QDate(2024, 1, 5), QTime(15, 0), Qt::UTC));
    // A stored task reads through the strict reader too, so it can be edited.
    EXPECT_TRUE(page.items[0].completa);

    const json sent = dev().requestsTo("/tareas").back();
    EXPECT_EQ(param(sent, "fecha_gte"), "2024-01-01T00:00:00.000Z");
    EXPECT_EQ(param(sent, "_limit"), "40");
    EXPECT_NE(sent["query"].get<std::string>().find("T00%3A00%3A00.000Z"), std::string::npos);

    // No consultant id: refused before any request.
    testsupport::resetPlatformState();
    dev().clearRequests();
    try {
        await(service.getTareasPendientes("t", QDateTime::currentDateTimeUtc(), QDateTime::currentDateTimeUtc(), 0));
        ADD_FAILURE();
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), "No se encontró el ID de la consultora");
    }
    EXPECT_TRUE(dev().requests().empty());
}

TEST_F(TareaServiceTest, EnrichmentLooksEachClientUpOnceAndFillsPlaceholders) {
    const Account ana = dev().addConsultant("ana@example.com");
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Núñez"}}});
    signIn(ana);
    const json anidado = {{"id", 5}, {"nombres", "Ya"}, {"apellidos", "Anidada"}};
    std::vector<json> tareas = {{{"id", 1}, {"cliente", ids[0]}},        {{"id", 2}, {"cliente", nullptr}},
                                {{"id", 3}, {"cliente", ids[0]}},        {{"id", 4}, {"cliente", 987654}},
                                {{"id", 5}, {"cliente", anidado}},       {{"id", 6}, {"cliente", ids[0]}},
                                {{"id", 7}, {"cliente", json::object()}}};  // a client that was deleted
    tareas = await(TareaService::enrichTareasClientes(tareas, base(), token(ana)));
    EXPECT_EQ(dev().requestsTo("/clientes/" + std::to_string(ids[0])).size(), 1u);
    EXPECT_EQ(dev().requestsTo("/clientes/987654").size(), 1u);
    EXPECT_EQ(dev().requests().size(), 2u);  // the nested client is not looked up
    EXPECT_EQ(tareas[0]["cliente"], tareas[2]["cliente"]);
    EXPECT_EQ(tareas[0]["cliente"], tareas[5]["cliente"]);
    EXPECT_EQ(tareas[0]["cliente"]["id"], ids[0]);
    EXPECT_EQ(tareas[1]["cliente"],
              json({{"id", nullptr}, {"nombres", "Cliente no disponible"}, {"apellidos", "(Prospecto)"}}));
    EXPECT_EQ(tareas[3]["cliente"], json({{"id", 987654}, {"nombres", "Cliente"}, {"apellidos", "no disponible"}}));
    EXPECT_EQ(tareas[4]["cliente"], anidado);
    EXPECT_EQ(tareas[6]["cliente"], tareas[1]["cliente"]);

    // A looked-up client is enciphered as stored until it is deciphered.
    EXPECT_NE(tareas[0]["cliente"]["nombres"], "Eva");
    TareaService::descifrarClienteDeTarea(tareas[0]);
    TareaService::descifrarClienteDeTarea(tareas[1]);
    EXPECT_EQ(tareas[0]["cliente"]["nombres"], "Eva");
    EXPECT_EQ(tareas[1]["cliente"]["nombres"], "Cliente no disponible");
}

TEST_F(TareaServiceTest, WritesSendRelationsByIdAndReportRefusals) {
    const Account ana = dev().addConsultant("ana@example.com");
    const Account bea = dev().addConsultant("bea@example.com");
    const auto ids = seedClientes(ana, {json{{"nombres", "Eva"}, {"apellidos", "Núñez"}, {"celular", "3001234567"}}});
    signIn(ana);
    TareaService service(base(), AuthService());

    Tarea t;
    t.fecha = QDateTime(QDate(2024, 5, 1), QTime(15, 0), Qt::UTC);
    t.nombre = "Seguimiento";
    t.tipo = "llamada";
    t.estado = "pendiente";
    Cliente cliente;
    cliente.id = ids[0];
    cliente.nombres = "Eva";
    cliente.celular = "3001234567";
    t.cliente = std::make_shared<const Cliente>(cliente);
    t.consultora.id = ana.consultoraId;
    t.consultora.nombres = "Ana";
    t.categoria = "postventa";
    t.descripcion = "";
    const ServiceResultOf<Tarea> creada = await(service.crearTarea(t));
    ASSERT_TRUE(creada.success) << creada.errorMessage.toStdString();
    EXPECT_EQ(creada.data->cliente->nombres, "Eva");
    const json body = json::parse(dev().requestsTo("/tareas").back()["body"].get<std::string>());
    EXPECT_EQ(body["cliente"], json({{"id", ids[0]}}));
    EXPECT_EQ(body["consultora"], json({{"id", ana.consultoraId}}));
    EXPECT_EQ(body.size(), 12u);

    Tarea cambiada = creada.data->copyWith("postventa", "Hecho", "lista", "Seguimiento", "positivo", "llamada");
    EXPECT_EQ(await(service.editarTarea(cambiada)).estado, "lista");
    const std::vector<Tarea> deEva = await(service.consultarTareasPorCliente(ids[0]));
    ASSERT_EQ(deEva.size(), 1u);
    EXPECT_EQ(param(dev().requestsTo("/tareas").back(), "_limit"), "1");

    // Another consultant's task is refused by the stand-in.
    signIn(bea);
    try {
        await(service.editarTarea(cambiada));
        ADD_FAILURE();
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), "Error al editar la tarea: 403");
    }
    try {
        await(service.eliminarTarea(cambiada.id));
        ADD_FAILURE();
    } catch (const ServiceException& e) {
        EXPECT_EQ(e.message(), "Error al eliminar la tarea: 403");
    }
    signIn(ana);
    await(service.eliminarTarea(cambiada.id));

    ScriptedServer refusing([](const httplib::Request&, httplib::Response& res) {
        res.status = 400;
        res.set_content(R"({"statusCode":400})", "application/json");
    });
    const ServiceResultOf<Tarea> rechazada = await(TareaService(refusing.base(), AuthService()).crearTarea(t));
    EXPECT_FALSE(rechazada.success);
    EXPECT_EQ(rechazada.errorMessage, "Error al crear la tarea: 400");
}

TEST_F(TareaServiceTest, VocabularyOrdersAndClosedStates) {
    auto valores = [](const std::vector<TareaVocabulario::Opcion>& opciones) {
        std::vector<std::string> out;
        for (const auto& o : opciones) out.push_back(o.valor.toStdString());
        return out;
    };
    EXPECT_EQ(valores(TareaVocabulario::tiposEdicion()),
              (std::vector<std::string>{"llamada", "visita", "correo", "chat", "evento", "otro"}));
    EXPECT_EQ(valores(TareaVocabulario::estadosClienteEdicion()),
              (std::vector<std::string>{"pendiente", "tramite", "reprogramada", "cancelada", "anulada", "lista"}));
    EXPECT_EQ(TareaVocabulario::estadosProspecto()[1].etiqueta, "Volver a Llamar");
    for (const char* cerrado : {"lista", "anulada", "cancelada"})
        EXPECT_TRUE(TareaVocabulario::esEstadoCerrado(QString(cerrado)));
    for (const char* abierto : {"pendiente", "completada", "Lista"})
        EXPECT_FALSE(TareaVocabulario::esEstadoCerrado(QString(abierto)));
    EXPECT_FALSE(TareaVocabulario::esEstadoCerrado(std::nullopt));
}

}  // namespace
}  // namespace clientestest
