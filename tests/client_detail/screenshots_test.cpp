// Looks of the client detail with demo-like data at three window sizes
// (saved into the folder VALDORA_SCREENSHOT_DIR names).
#include <QDir>

#include "client_detail_support.h"
#include "support/screenshots.h"

namespace clientdetail {
namespace {

class ClientDetailShots : public ClientDetailTest {};

// Fills the three tabs and the header, checks that the rows arrived, and then takes ten pictures:
// three tabs at three sizes, and one more with the header sections open. Nothing compares the
// pictures here; the assertions cover only the row counts.
TEST_F(ClientDetailShots, EveryTabAtThreeSizes) {
    // seed() answers with the created rows grouped by collection, which is how the new company's
    // id is read back to be set on the client.
    const long long empresa = dev().seed(
        {{"empresas",
          json::array({{{"nombre", "Belleza Andina SAS"}, {"consultora", ana.consultoraId}}})}})["empresas"][0]["id"];
    // Seeded before the link below, which needs the ids of both women.
    const Cliente rosa = seedCliente({{"nombres", "Rosa"}, {"apellidos", "Pérez"}});
    // "concretado" matters here: the detail looks up who referred a client when she has that
    // state, so Rosa's name can appear in the header.
    const Cliente eva = seedCliente({{"nombres", "Eva María"},
                                     {"apellidos", "Núñez Restrepo"},
                                     {"estadoReferido", "concretado"},
                                     {"idEmpresa", empresa},
                                     {"email", "eva.nunez@example.com"},
                                     {"direccion", "Calle 45 # 12-30"},
                                     {"barrio", "Chapinero"},
                                     {"ciudad", "Bogotá"},
                                     {"tipoDocumento", "CC"},
                                     {"documento", "1020304050"},
                                     {"cumple", "1990-05-10T00:00:00.000Z"},
                                     {"tipoPiel", "mixta"},
                                     {"skinAnalizer", true},
                                     {"necesidad", "Hidratación y manchas"}});
    // In a link row, refiere is the one who recommends and prospecto the one recommended. Here Eva
    // is the recommended one; further down she is the one who recommends.
    dev().seed(
        {{"referidos", json::array({{{"refiere", *rosa.id}, {"prospecto", *eva.id}, {"fecha", "2024-01-01"}}})}});
    // The four receipts differ in state so that each look appears. By the sums the receipts test
    // expects, the totals are 185000 + 240000 + 45000 = 470000 sold and 185000 + 90000 = 275000
    // paid, leaving 195000; the annulled 60000 stays out.
    seedFactura(eva, {{"numero", "00031"},
                      {"fecha", "2025-03-12T15:00:00.000Z"},
                      {"estado", "Pagado"},
                      {"total", 185000},
                      {"totalAbonos", 185000}});
    seedFactura(eva, {{"numero", "00027"},
                      {"fecha", "2025-02-20T15:00:00.000Z"},
                      {"estado", "Pendiente"},
                      {"total", 240000},
                      {"totalAbonos", 90000}});
    // The long cause makes the annulled card lay out a full sentence, which is hardest at the
    // 800-wide window.
    seedFactura(eva, {{"numero", "00019"},
                      {"fecha", "2025-01-08T15:00:00.000Z"},
                      {"estado", "Anulado"},
                      {"total", 60000},
                      {"totalAbonos", 0},
                      {"causa", "La clienta cambió el pedido por otro producto del catálogo de temporada."}});
    seedFactura(eva, {{"numero", "00012"},
                      {"fecha", "2024-12-02T15:00:00.000Z"},
                      {"estado", "Borrador"},
                      {"total", 45000},
                      {"totalAbonos", 0}});
    // None of the three tasks uses "lista" or "Anulada", the states that the follow-up tests find
    // hidden until the switch is on. This one names no fecha or tipo, so it keeps the helper's 10
    // January and "llamada".
    seedTarea(eva, {{"nombre", "Seguimiento 2 + 2 + 2"},
                    {"estado", "insistir"},
                    {"categoria", "postventa"},
                    {"descripcion", "Preguntar cómo le fue con la crema de día y ofrecer el sérum."},
                    {"resultado", "positivo"}});
    seedTarea(eva, {{"nombre", "Cita facial"},
                    {"estado", "reagendar"},
                    {"categoria", "citafacial"},
                    {"tipo", "cita"},
                    {"fecha", "2025-02-01T15:00:00.000Z"}});
    // The emoji put characters outside the basic plane into a card title, so the picture also
    // shows how the font deals with them.
    seedTarea(eva, {{"nombre", "Cumpleaños 🎈🎂🍷"},
                    {"estado", "agendar"},
                    {"categoria", "cumpleanos"},
                    {"fecha", "2025-05-10T05:00:00.000Z"}});
    json referidos = json::array();
    // Each person is created inside the loop because the link needs her id. Sofía gives no
    // esProspecto and so keeps the helper's false, while Marta has an empty surname and a null
    // mobile to show a card with gaps.
    for (json f : {json{{"nombres", "Laura"},
                        {"apellidos", "Gómez"},
                        {"esProspecto", true},
                        {"estadoReferido", "pendiente"},
                        {"email", "laura@example.com"},
                        {"ciudad", "Medellín"}},
                   json{{"nombres", "Sofía"}, {"apellidos", "Ruiz"}, {"estadoReferido", "concretado"}},
                   json{{"nombres", "Marta"},
                        {"apellidos", ""},
                        {"esProspecto", true},
                        {"estadoReferido", "perdido"},
                        {"celular", nullptr}}})
        referidos.push_back({{"refiere", *eva.id}, {"prospecto", *seedCliente(f).id}, {"fecha", "2024-02-01"}});
    dev().seed({{"referidos", referidos}});

    ViewClientScreen* screen = open(eva);
    // Stops before any picture if a row is missing, since an emptier screen would still be saved
    // without complaint. The 4 includes the annulled receipt.
    ASSERT_EQ(screen->recibosTab()->facturas().size(), 4u);
    ASSERT_EQ(screen->seguimientoTab()->tareas().size(), 3u);
    ASSERT_EQ(screen->referidosTab()->referidos().size(), 3u);
    // The same screen is resized rather than reopened, so the pictures also depend on the layout
    // adapting to each change. The tag becomes part of the name, as in detalle_recibos_1280x720.
    for (QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        window->resize(size);
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        screen->setCurrentTab(0);
        // Opening the filters is repeated on each pass but changes nothing after the first, as
        // nothing closes them.
        screen->recibosTab()->setFiltrosOpen(true);
        screenshot(window.get(), "detalle_recibos_" + tag);
        screen->setCurrentTab(1);
        screenshot(window.get(), "detalle_seguimiento_" + tag);
        screen->setCurrentTab(2);
        screenshot(window.get(), "detalle_referidos_" + tag);
    }
    // The window keeps the last size of the loop, so this picture is taken at 1600x1000.
    screen->toggleSection("personal");
    screen->toggleSection("belleza");
    screen->setCurrentTab(0);
    screenshot(window.get(), "detalle_cabecera_abierta");
}

}  // namespace
}  // namespace clientdetail
