// A receipt's life cycle on its detail: generate (tasks and notice), date and
// state (annul returns the units once), delete, PDF; and a whole sale from
// the client's detail.
#include <QDir>
#include <QFileInfo>
#include <map>
#include <QPushButton>
#include <QToolButton>

#include "platform/preferences.h"
#include "screens/clients/cliente_recibos_tab.h"
#include "screens/clients/view_client_screen.h"
#include "screens/common/screen_links.h"
#include "screens/facturas/new_factura_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "services/item_factura_service.h"
#include "widgets/snack_bar.h"
#include "factura_screens_support.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"

namespace factura_screens {
namespace {

// Opens a receipt's detail on records seeded in the test server, starts an action, answers the
// dialogs it raises and then awaits it. Results are checked in several places: the screen's own
// copy, the stored record, the requests sent and the unit movements collected in `stock`. The
// order matters: an action that asks something cannot finish until it is answered, so its task is
// held and awaited last. Failures and changes from elsewhere are set up after the screen has
// opened, so that they fall on the action and not on the loading.
class CicloVidaTest : public FacturaScreenTest {
protected:
    // The screen gets a copy read from the server at this moment, so later changes on the server
    // leave it stale. `origen` decides where the screen goes once the receipt is deleted.
    ViewFacturaScreen* abrir(long long id, std::optional<QString> origen = std::nullopt) {
        return open(new ViewFacturaScreen(leer(id), std::move(origen), 0));
    }
    // Asks the server's request log afresh on each call, so it can be polled inside waitFor.
    json tareas() { return requestsTo("POST", "/tareas"); }
    json whatsapps() { return dev().requestsTo("/gateway/send-whatsapp-twillio.php"); }
    // Generates `s`, answering "Plan de abonos" (when asked) and the notice.
    void generar(ViewFacturaScreen* s, bool notificar) {
        // Held, not awaited: the generation stops at its dialogs, and awaiting it here would leave
        // nobody to answer them.
        auto generating = s->generarRecibo();
        if (s->factura().abonos.empty()) {
            EXPECT_EQ(dialogTitle(), "Plan de abonos");
            ASSERT_TRUE(answer(true));
        }
        // The notice may not come at all, as for a client without a phone, so its absence is no
        // failure here.
        if (ConfirmDialog* notice = topDialog<ConfirmDialog>(8000)) {
            EXPECT_EQ(dialogTitle(), "Notificar");
            if (notificar)
                notice->onConfirm();
            else
                notice->onAccionSecundaria();
        }
        await(std::move(generating));
    }
    // Fills in the editor without saving: nothing is sent until the test calls guardarCambios,
    // which may raise a dialog of its own.
    void editarA(ViewFacturaScreen* s, const QString& estado, std::optional<QDate> dia = std::nullopt) {
        s->entrarEdicion();
        s->setEstadoEditado(estado);
        if (dia) s->setFecha(*dia);
    }
    // Three lines of 10000, 20000 and 30000, paid in full whatever the total. Two have a product
    // (11 with 1 unit, 12 with 2) and "Envío" has none, so a full return of units makes two
    // movements, not three.
    long long tresLineas(const std::string& estado, long long total = 60000) {
        return seedFactura({{"estado", estado}, {"total", total}, {"totalAbonos", total}, {"cliente", seedCliente()}},
                           {linea("Uno", 11, 1, 10000), linea("Dos", 12, 2, 20000), linea("Envío", 0, 1, 30000)});
    }
};

TEST_F(CicloVidaTest, GeneratingNeedsLinesAndAsksWithoutAPlan) {
    const long long vacia = seedFactura({{"estado", "Borrador"}, {"cliente", seedCliente()}});
    ViewFacturaScreen* s = abrir(vacia);
    // Can be awaited at once: without lines it ends with a message before any dialog.
    await(s->generarRecibo());
    EXPECT_EQ(snack(), "No puedes generar el recibo sin items.");

    const long long id = seedFactura({{"estado", "Borrador"}, {"total", 10000}, {"cliente", seedCliente()}},
                                     {linea("Labial", 11, 1, 10000)});
    s = abrir(id);
    auto generating = s->generarRecibo();
    EXPECT_EQ(dialogTitle(), "Plan de abonos");
    // Refusing the plan question gives up the whole generation: the receipt stays a draft and no
    // PUT goes out.
    ASSERT_TRUE(answer(false));
    await(std::move(generating));
    EXPECT_EQ(s->factura().estado, "Borrador");
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 0u);
}

TEST_F(CicloVidaTest, GeneratedStateFollowsWhatWasPaid) {
    struct Case {
        long long total, pagado;
        const char* estado;
    };
    // The edges of the rule: paid in full is "Pagado", one peso short (49999 of 50000) is
    // "Pendiente", and a total of 0 with nothing paid counts as settled.
    for (const Case& c : {Case{50000, 50000, "Pagado"}, Case{50000, 49999, "Pendiente"}, Case{0, 0, "Pagado"}}) {
        SCOPED_TRACE(c.estado);
        const long long id = seedFactura(
            {{"estado", "Borrador"}, {"total", c.total}, {"totalAbonos", c.pagado}, {"cliente", seedCliente()}},
            {linea("Labial", 11, 1, c.total)});
        ViewFacturaScreen* s = abrir(id);
        generar(s, false);
        EXPECT_EQ(leer(id).estado, c.estado);
        EXPECT_EQ(s->factura().estado, c.estado);
        // Once generated, the button to generate goes and the one to edit date and state appears.
        EXPECT_FALSE(s->generarButton()->isVisibleTo(s));
        EXPECT_NE(s->encabezadoControl(QStringLiteral("editarFechaEstado")), nullptr);
        // Closes this receipt so that the next case opens from the same place.
        nav->pop();
        spin(5);
    }
}

TEST_F(CicloVidaTest, GeneratingPostsThreeFollowUpsAndNotifiesTheClient) {
    const long long id = seedFactura({{"estado", "Borrador"},
                                      {"numero", "00031"},
                                      {"total", 45000},
                                      {"fecha", "2025-03-10T15:30:00.000Z"},
                                      {"cliente", seedCliente()}},
                                     {linea("Labial", 11, 1, 45000)});
    ViewFacturaScreen* s = abrir(id);
    generar(s, true);
    // The generation ends without waiting for its tasks, so they may still be on their way here.
    ASSERT_TRUE(waitFor([&] { return tareas().size() == 3; }));
    EXPECT_EQ(snack(), "Notificación enviada por WhatsApp");
    const char* nombres[] = {"Seguimiento 2 días", "Seguimiento 2 semanas", "Seguimiento 2 meses"};
    // Counted from 10 March at 15:30, keeping the hour: plus 2 days is the 12th, plus 14 days the
    // 24th. The two months are 60 days, which gives 9 May and not 10 May.
    const char* fechas[] = {"2025-03-12T15:30:00.000", "2025-03-24T15:30:00.000", "2025-05-09T15:30:00.000"};
    // Posted together, none awaited: they may land in any order.
    std::map<std::string, json> porNombre;
    for (const json& r : tareas()) porNombre[bodyOf(r)["nombre"].get<std::string>()] = bodyOf(r);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(nombres[i]);
        // With three requests in all, finding each of the three names proves that none was posted
        // twice.
        ASSERT_EQ(porNombre.count(nombres[i]), 1u);
        const json t = porNombre[nombres[i]];
        // The first 23 characters run to the milliseconds; whatever follows them is not compared.
        EXPECT_EQ(t["fecha"].get<std::string>().substr(0, 23), fechas[i]);
        EXPECT_EQ(t["tipo"], "llamada");
        EXPECT_EQ(t["estado"], "pendiente");
        EXPECT_EQ(t["categoria"], "postventa");
        EXPECT_EQ(t["idPedido"], id);
        EXPECT_EQ(t["numeroPedido"], "00031");
    }
    ASSERT_EQ(whatsapps().size(), 1u);
    // The log keeps the body as text, so it has to be parsed before its fields can be read.
    const json msg = json::parse(whatsapps().at(0)["body"].get<std::string>());
    EXPECT_EQ(msg["parametros"].at(0), "Eva María Núñez Prada");
    EXPECT_EQ(msg["parametros"].at(2), "00031");
}

TEST_F(CicloVidaTest, WithTheFollowUpsOffNoTaskAndWithoutAPhoneNoNotice) {
    // Set before generating, which is when the preference has to count.
    AppContext::instance().preferences().setBool("seguimiento_triple_2", false);
    const long long id =
        seedFactura({{"estado", "Borrador"}, {"total", 1000}, {"cliente", seedCliente({{"celular", ""}})}},
                    {linea("Labial", 11, 1, 1000)});
    ViewFacturaScreen* s = abrir(id);
    generar(s, true);
    // Gives a task or message sent by mistake time to arrive, since the zeros below would
    // otherwise pass too early.
    spin(50);
    EXPECT_EQ(tareas().size(), 0u);
    EXPECT_EQ(whatsapps().size(), 0u);
    EXPECT_EQ(snack(), "Recibo generado correctamente.");
}

// A notice that could not go says so; the receipt stays generated.
TEST_F(CicloVidaTest, AFailedNoticeSaysSoAndKeepsTheReceipt) {
    dev().setFail(devserver::Service::WhatsApp, devserver::FailMode::Refuse);
    // The second channel fails too, so no way of reaching the client is left.
    dev().setFail(devserver::Service::Sms, devserver::FailMode::Error);
    const long long id = seedFactura({{"estado", "Borrador"}, {"total", 1000}, {"cliente", seedCliente()}},
                                     {linea("Labial", 11, 1, 1000)});
    ViewFacturaScreen* s = abrir(id);
    generar(s, true);
    EXPECT_EQ(snack(), "No se pudo enviar la notificación a tu cliente.");
    // The state is stored before the notice goes, so a failed notice does not undo it: 1000 owed,
    // nothing paid, "Pendiente".
    EXPECT_EQ(leer(id).estado, "Pendiente");
    EXPECT_EQ(s->factura().estado, "Pendiente");
}

// A notice whose answer was lost may have reached her client: she is told
// so, and no other channel goes after it.
TEST_F(CicloVidaTest, ANoticeWhoseAnswerWasLostMayHaveGone) {
    testsupport::DroppingProxy proxy(dev().port());
    // Sends the program's traffic through the proxy. Requests still reach the server and are
    // logged there; just the answer to the chosen one is lost.
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    proxy.dropAnswerTo("POST", "/gateway/send-whatsapp-twillio.php");
    const long long id = seedFactura({{"estado", "Borrador"}, {"total", 1000}, {"cliente", seedCliente()}},
                                     {linea("Labial", 11, 1, 1000)});
    ViewFacturaScreen* s = abrir(id);
    generar(s, true);
    EXPECT_EQ(snack(),
              "No llegó la respuesta del servicio de mensajes: puede que la notificación sí le haya llegado a tu "
              "cliente. No se envió de nuevo.");
    EXPECT_EQ(proxy.dropped(), 1);
    // One request reached the gateway and no SMS followed: trying again, or by another channel,
    // could send her client the same notice twice.
    EXPECT_EQ(whatsapps().size(), 1u);
    EXPECT_TRUE(dev().requestsTo("/gateway/send-sms-ondemand.php").empty());
    EXPECT_EQ(leer(id).estado, "Pendiente");
    // The proxy ends with this test, so the settings go back to the server itself.
    Settings::setInstance(dev().settings());
}

TEST_F(CicloVidaTest, AFailedRefreshAfterGeneratingShowsTheStoredReceiptSoNothingIsPostedTwice) {
    const long long id = seedFactura({{"estado", "Borrador"}, {"total", 1000}, {"cliente", seedCliente()}},
                                     {linea("Labial", 11, 1, 1000)});
    ViewFacturaScreen* s = abrir(id);
    // Fails one read, set after the screen has loaded: the PUT that generates the receipt goes
    // through and the refresh behind it fails.
    dev().failPath("GET", "/facturas", 500, 1);
    auto generating = s->generarRecibo();
    ASSERT_TRUE(answer(true));  // no plan
    await(std::move(generating));
    EXPECT_EQ(lastSnack(), "Error al generar el recibo.");
    // The screen must take the stored state despite the error. Still showing a draft, it would
    // offer to generate again and post three more tasks.
    EXPECT_EQ(s->factura().estado, "Pendiente");
    EXPECT_FALSE(s->generarButton()->isVisibleTo(s));
    await(s->generarRecibo());  // offered no more; a stray call does nothing
    ASSERT_TRUE(waitFor([&] { return tareas().size() == 3; }));
    // Time for a second set of tasks to show up, had the stray call posted one.
    spin(30);
    EXPECT_EQ(tareas().size(), 3u);
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 1u);
}

TEST_F(CicloVidaTest, GeneratingWithoutASessionSaysSo) {
    // It has an instalment, so the plan question is not asked and the generation can be awaited
    // directly.
    const long long id = seedFactura(
        {{"estado", "Borrador"}, {"total", 1000}, {"cliente", seedCliente()}}, {linea("Labial", 11, 1, 1000)},
        {{{"valor", 1000}, {"fecha", "2025-03-20T00:00:00.000Z"}, {"estado", "Pagado"}, {"recordatorio", false}}});
    ViewFacturaScreen* s = abrir(id);
    // Done once the screen is open, so it is the generation that finds no session.
    testsupport::resetPlatformState();
    await(s->generarRecibo());
    EXPECT_EQ(lastSnack(), "Error al generar el recibo.");
    EXPECT_EQ(s->factura().estado, "Borrador");
}

TEST_F(CicloVidaTest, AnnullingReturnsTheUnitsOfLinesWithAProductExactlyOnce) {
    const long long id = tresLineas("Pagado");
    ViewFacturaScreen* s = abrir(id);
    // Read before the annulment, so it goes on believing the receipt is "Pagado".
    ViewFacturaScreen* stale = new ViewFacturaScreen(leer(id), std::nullopt, 0);  // a second copy, as a list kept it
    // The month refresh (its count comes first) fails: the units come back all the same.
    dev().failPath("GET", "/facturas/count", 500, 1);
    editarA(s, QStringLiteral("Anulado"));
    auto saving = s->guardarCambios();
    EXPECT_EQ(dialogTitle(), "Anular recibo");
    ASSERT_TRUE(answer(true));
    await(std::move(saving));
    // The message is about the failed refresh; the annulment itself is already stored and its
    // units are returned.
    EXPECT_EQ(lastSnack(), "Error al actualizar el recibo.");
    // Two movements for three lines, as "Envío" has no product. A negative quantity puts units
    // back: -1 of product 11 and -2 of product 12.
    ASSERT_EQ(stock.size(), 2u);
    EXPECT_EQ(stock[0].idProducto, 11);
    EXPECT_EQ(stock[0].cantidad, -1);
    EXPECT_EQ(stock[1].idProducto, 12);
    EXPECT_EQ(stock[1].cantidad, -2);
    EXPECT_FALSE(stock[1].isEdicion);
    EXPECT_EQ(stock[1].idConsultora, ana.consultoraId);
    // Annulled for good: only the PDF and the delete remain.
    EXPECT_EQ(s->factura().estado, "Anulado");
    EXPECT_FALSE(s->editando());
    EXPECT_EQ(s->encabezadoControl(QStringLiteral("editarFechaEstado")), nullptr);
    EXPECT_NE(s->encabezadoControl(QStringLiteral("eliminarRecibo")), nullptr);

    // The stale copy annulled again is refused (read first) and returns
    // nothing more; it then shows the receipt as stored.
    nav->push(stale);
    spin(5);
    editarA(stale, QStringLiteral("Anulado"));
    auto again = stale->guardarCambios();
    // The question still comes, because the stale copy does not know of the annulment; the refusal
    // follows the answer.
    ASSERT_TRUE(answer(true));
    await(std::move(again));
    EXPECT_EQ(snack(), "Este recibo está anulado.");
    EXPECT_EQ(stale->factura().estado, "Anulado");
    spin(20);
    EXPECT_EQ(stock.size(), 2u);
}

// A line saved without its product (id 0, or none) holds none of her
// units: deleting or annulling the receipt returns only the others.
TEST_F(CicloVidaTest, LinesWithoutAProductReturnNothing) {
    for (const bool anular : {false, true}) {
        SCOPED_TRACE(anular ? "anular" : "eliminar");
        // `stock` gathers the movements of the whole test, so the second round has to start from
        // none.
        stock.clear();
        json envio = linea("Envío", 0, 1, 8000);
        // Writes the id 0 into the line itself, so that this case is covered whatever the helper
        // does with a 0.
        envio["idProducto"] = 0;
        const long long id =
            seedFactura({{"estado", anular ? "Pagado" : "Borrador"}, {"total", 18000}, {"totalAbonos", 18000}},
                        {linea("Uno", 11, 1, 10000), envio});
        ViewFacturaScreen* s = abrir(id, QStringLiteral("cartera"));
        // Picks the action and starts it at once. A QCoro task runs up to its first wait when
        // called, so the dialog can be answered before the task is awaited.
        QCoro::Task<> accion = [&]() {
            if (!anular) return s->eliminarFactura();
            editarA(s, QStringLiteral("Anulado"));
            return s->guardarCambios();
        }();
        ASSERT_TRUE(answer(true));
        await(std::move(accion));
        spin(20);
        ASSERT_EQ(stock.size(), 1u);
        EXPECT_EQ(stock[0].idProducto, 11);
        // Clears the stack down to a bare home screen, so that the next round does not meet what
        // this one left open.
        nav->pushAndRemoveUntil(new QWidget, QStringLiteral("/home"), nullptr);
        spin(5);
    }
}

TEST_F(CicloVidaTest, RefusingTheAnnulmentKeepsEditModeAndStoresNothing) {
    const long long id = tresLineas("Pendiente");
    ViewFacturaScreen* s = abrir(id);
    editarA(s, QStringLiteral("Anulado"));
    auto saving = s->guardarCambios();
    ASSERT_TRUE(answer(false));
    await(std::move(saving));
    // A refusal goes back to the editor with the chosen state still in it, so she can change it or
    // try again.
    EXPECT_TRUE(s->editando());
    EXPECT_EQ(s->estadoEditado(), "Anulado");
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 0u);
    EXPECT_TRUE(stock.empty());
}

TEST_F(CicloVidaTest, MovingTheDateToAnotherMonthRefreshesBothMonths) {
    const long long id = seedFactura(
        {{"estado", "Pendiente"}, {"total", 1000}, {"fecha", "2025-03-31T10:00:00.000Z"}, {"cliente", seedCliente()}},
        {linea("Labial", 11, 1, 1000)});
    ViewFacturaScreen* s = abrir(id);
    editarA(s, QStringLiteral("Pendiente"), QDate(2025, 4, 1));
    // Awaited directly: a change of date alone asks nothing.
    await(s->guardarCambios());
    EXPECT_EQ(lastSnack(), "Recibo actualizado correctamente");
    std::vector<std::string> desde;
    // Each month's summary counts its receipts first (a month left empty reads no page).
    for (const json& r : requestsTo("GET", "/facturas/count")) desde.push_back(param(r, "fecha_gte"));
    // The month it left comes first, then the month it entered. Comparing the whole list also
    // proves that no other month was read.
    EXPECT_EQ(desde, (std::vector<std::string>{"2025-03-01T00:00:00.000", "2025-04-01T00:00:00.000"}));
    EXPECT_EQ(FacturaUi::textoFecha(leer(id).fecha), "01/04/2025");
    EXPECT_TRUE(stock.empty());
}

// Another device's payment settles the receipt while her editor is open:
// moving only the date leaves the state the server holds.
TEST_F(CicloVidaTest, MovingOnlyTheDateKeepsAStateSettledMeanwhile) {
    const long long id =
        seedFactura({{"estado", "Pendiente"}, {"total", 100000}, {"totalAbonos", 20000}, {"cliente", seedCliente()}},
                    {linea("Labial", 11, 1, 100000)},
                    json::array({{{"valor", 20000},
                                  {"fecha", "2025-03-10T15:00:00.000Z"},
                                  {"estado", "Pagado"},
                                  {"recordatorio", false}}}));
    ViewFacturaScreen* s = abrir(id);
    // The state given is the one the screen loaded, so the date is the only real change.
    editarA(s, QStringLiteral("Pendiente"), QDate(2025, 3, 12));
    // Comes after the editor has opened: 80000 on top of the 20000 already paid settles the
    // 100000.
    dev().seedId("abonos", {{"factura", id},
                            {"valor", 80000},
                            {"fecha", "2025-03-11T10:00:00.000Z"},
                            {"estado", "Pagado"},
                            {"recordatorio", false}});
    // The receipt's own total and state are set as well, since they are what the save is checked
    // against.
    dev().server().patchRecord("facturas", id, json{{"totalAbonos", 100000}, {"estado", "Pagado"}});
    await(s->guardarCambios());
    EXPECT_EQ(lastSnack(), "Recibo actualizado correctamente");
    const Factura guardada = leer(id);
    EXPECT_EQ(guardada.estado, "Pagado");
    EXPECT_EQ(guardada.totalAbonos, 100000);
    EXPECT_EQ(FacturaUi::textoFecha(guardada.fecha), "12/03/2025");
    const json puts = requestsTo("PUT", "/facturas/" + std::to_string(id));
    ASSERT_EQ(puts.size(), 1u);
    // The heart of the test: the PUT leaves the state out. Sending the editor's old "Pendiente"
    // would undo the settlement.
    EXPECT_FALSE(testsupport::bodyOf(puts[0]).contains("estado"));
    EXPECT_EQ(s->factura().estado, "Pagado");
}

TEST_F(CicloVidaTest, BackToDraftReturnsNoUnitsAndTheLinesCanBeEditedAgain) {
    const long long id = tresLineas("Pagado");
    ViewFacturaScreen* s = abrir(id);
    editarA(s, QStringLiteral("Borrador"));
    await(s->guardarCambios());
    // A draft still holds its units. They return when it is deleted, so returning them here as
    // well would count them twice.
    EXPECT_TRUE(stock.empty());
    EXPECT_TRUE(s->itemsModel()->editable());
    EXPECT_TRUE(s->generarButton()->isVisibleTo(s));
}

TEST_F(CicloVidaTest, DeletingADraftReturnsItsUnitsOnceAndLeavesByTheGivenOrigin) {
    const long long id = tresLineas("Borrador");
    // Taken before the deletion, so this copy still shows a live draft.
    const Factura copia = leer(id);
    ViewFacturaScreen* s = abrir(id, QStringLiteral("cliente"));
    auto deleting = s->eliminarFactura();
    EXPECT_EQ(dialogTitle(), "Eliminar Recibo");
    ASSERT_TRUE(answer(true));
    await(std::move(deleting));
    // Looks through every message shown, not just the last, because the deletion also moves to
    // another screen.
    EXPECT_TRUE(shownSnacks().contains("Recibo eliminado correctamente")) << shownSnacks().join(" | ").toStdString();
    // Deleting sets a mark on the record, which stays readable and keeps its state.
    EXPECT_TRUE(leer(id).borrador);
    EXPECT_EQ(leer(id).estado, "Borrador");
    EXPECT_EQ(stock.size(), 2u);
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewClientScreen"; }));
    EXPECT_EQ(qobject_cast<ViewClientScreen*>(nav->currentScreen())->currentTab(), 0);

    // The stale copy deleted again returns nothing.
    ViewFacturaScreen* stale = open(new ViewFacturaScreen(copia, QStringLiteral("ventas"), 0));
    // The stale copy still asks, but then finds the receipt gone: no movement is added, and the
    // single PUT counted below is the first deletion's.
    auto again = stale->eliminarFactura();
    ASSERT_TRUE(answer(true));
    await(std::move(again));
    EXPECT_EQ(stock.size(), 2u);
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 1u);
}

TEST_F(CicloVidaTest, DeletingAnAnnulledReceiptReturnsNothing) {
    struct Case {
        const char* origen;
        const char* despues;  // "" closed with true
    };
    // From "ventas" the detail just closes onto the screen beneath it; from "facturas" it leads to
    // the receipts list.
    for (const Case& c : {Case{"ventas", ""}, Case{"facturas", "FacturasScreen"}}) {
        SCOPED_TRACE(c.origen);
        const long long id = tresLineas("Anulado");
        QWidget* below = nav->currentScreen();
        ViewFacturaScreen* s = open(new ViewFacturaScreen(leer(id), QString::fromUtf8(c.origen), 0));
        auto deleting = s->eliminarFactura();
        ASSERT_TRUE(answer(true));
        await(std::move(deleting));
        spin(10);
        // An annulled receipt gave its units back when it was annulled, so deleting it must not
        // return them again.
        EXPECT_TRUE(stock.empty());
        EXPECT_TRUE(leer(id).borrador);
        if (*c.despues) {
            EXPECT_EQ(nav->currentScreen()->objectName(), QString::fromUtf8(c.despues));
        } else {
            EXPECT_EQ(nav->currentScreen(), below);
        }
        nav->pushAndRemoveUntil(new QWidget, QStringLiteral("/home"), nullptr);
        spin(5);
    }
}

TEST_F(CicloVidaTest, ThePdfIsWrittenWithTheClientsThemeAndOpened) {
    Factura f;
    // Without a client the theme is the classic one; "Caballero" changes it to neutral and "Dama"
    // keeps the classic.
    EXPECT_EQ(ViewFacturaScreen::temaPdf(f), "clasico");
    f.cliente = Cliente{};
    f.cliente->genero = QStringLiteral("Caballero");
    EXPECT_EQ(ViewFacturaScreen::temaPdf(f), "neutro");
    f.cliente->genero = QStringLiteral("Dama");
    EXPECT_EQ(ViewFacturaScreen::temaPdf(f), "clasico");

    const long long id = tresLineas("Pagado");
    ViewFacturaScreen* s = abrir(id);
    s->pdfButton()->click();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), "PDF generado exitosamente: " + QDir::toNativeSeparators(opened[0]));  // says where
    EXPECT_TRUE(QFileInfo(opened[0]).fileName().startsWith("factura_"));
    EXPECT_TRUE(QFileInfo::exists(opened[0]));
    // Nothing may be left covering the window once the PDF is done.
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);

    // No viewer opened it: she is told where it is, not that all went well.
    setOpenerOutcome(FileOpenOutcome::NoApplication);
    // Emptied so that the wait below sees the second PDF and not the first.
    opened.clear();
    s->pdfButton()->click();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 20000));
    ASSERT_TRUE(waitFor([&] { return snack().startsWith("No se pudo abrir"); }));
    EXPECT_EQ(snack(), "No se pudo abrir el PDF. Guardado en: " + QDir::toNativeSeparators(opened[0]));
    EXPECT_EQ(snackKind(), SnackKind::Warning);
}

// From the client's detail to a generated, printed receipt.
TEST_F(CicloVidaTest, AWholeSaleFromTheClientsDetail) {
    const long long clienteId = seedCliente();
    // Gives the client a receipt numbered 00001, so the new one must come out as 00002. The client
    // record is also read from it.
    const long long otra = seedFactura({{"numero", "00001"}, {"estado", "Pagado"}, {"cliente", clienteId}});
    const Cliente eva = *leer(otra).cliente;
    auto* detalle = open(ScreenLinks::viewClient().create(eva, 0));
    auto* cliente = qobject_cast<ViewClientScreen*>(detalle);
    ASSERT_NE(cliente, nullptr);
    ASSERT_TRUE(waitFor([&] { return !cliente->recibosTab()->isLoading(); }));
    cliente->recibosTab()->nuevaFactura();
    auto* nueva = qobject_cast<NewFacturaScreen*>(nav->currentScreen());
    ASSERT_NE(nueva, nullptr);
    EXPECT_EQ(nueva->clienteTexto(), "Eva María Núñez Prada");
    nueva->siguienteButton()->click();
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
    auto* recibo = qobject_cast<ViewFacturaScreen*>(nav->currentScreen());
    EXPECT_EQ(recibo->factura().numero, "00002");

    // "Agregar Item " opens the stock picker (a stand-in until it exists);
    // the line goes in through the line service, as its screens add it.
    recibo->setCurrentTab(ViewFacturaScreen::kItems);
    recibo->agregarItemButton()->click();
    spin(5);
    EXPECT_EQ(nav->currentScreen()->objectName(), "SelectInventarioScreen");
    nav->pop();
    spin(5);
    Producto labial;
    labial.id = 77;
    labial.nombre = QStringLiteral("Labial Rojo");
    const QString token = QString::fromStdString(ana.jwt);
    // Two units at 25000 make the 50000 of the line.
    await(ItemFacturaService().adicionarItemFactura(2, std::nullopt, *recibo->factura().id, ana.consultoraId, false,
                                                    std::nullopt, 25000, labial, 50000, token));
    Factura conLinea = leer(*recibo->factura().id);
    // The test stores the new total itself, then hands the screen a fresh copy with both the line
    // and the total.
    conLinea.total = 50000;
    conLinea = await(FacturaService().actualizarFactura(conLinea, token));
    recibo->mostrarFactura(leer(*recibo->factura().id));
    ASSERT_EQ(recibo->factura().items.size(), 1u);

    generar(recibo, true);
    EXPECT_EQ(recibo->factura().estado, "Pendiente");
    // Tasks and notice are sent apart from each other, so both are waited for before going on.
    ASSERT_TRUE(waitFor([&] { return tareas().size() == 3 && whatsapps().size() == 1; }));
    recibo->pdfButton()->click();
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }, 20000));
    EXPECT_TRUE(QFileInfo::exists(opened[0]));
    EXPECT_EQ(stock.size(), 1u);  // the line's sale, queued by the line service
    // A sale counts as positive, 2 units out, where a return is negative.
    EXPECT_EQ(stock[0].cantidad, 2);
}

}  // namespace
}  // namespace factura_screens
