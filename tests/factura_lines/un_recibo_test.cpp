// One screen per receipt: a saved line goes back to the receipt's own
// detail, a deletion closes every screen of the receipt, and a screen left
// over from before refuses to write on a receipt deleted or annulled since.
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include "lineas_support.h"
#include "support/screenshots.h"
#include "screens/facturas/item_factura_form.h"
#include "screens/facturas/new_item_factura_screen.h"
#include "screens/facturas/select_inventario_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "services/recibo_acciones.h"
#include "services/recibo_pendientes.h"
#include "services/stock_queue.h"
#include "widgets/confirm_dialog.h"

using namespace lineas_test;

namespace {

class UnReciboTest : public LineasTest {
protected:
    void SetUp() override {
        LineasTest::SetUp();
        labial = producto("Labial Mate Rubí", 50000, 2);
        filaLabial = fila(labial, 14);
        facturaId = seedFactura();
    }

    // From the receipt's detail: "Agregar Item", the product, `cantidad`, "Agregar Item".
    void agregarDesde(ViewFacturaScreen* detalle, int cantidad) {
        detalle->agregarItem();
        auto* picker = qobject_cast<SelectInventarioScreen*>(nav->currentScreen());
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
        await(picker->elegir(0));
        auto* form = qobject_cast<NewItemFacturaScreen*>(nav->currentScreen());
        ASSERT_NE(form, nullptr);
        form->form()->cantidadEdit()->setFocus();
        form->form()->cantidadEdit()->selectAll();
        QTest::keyClicks(form->form()->cantidadEdit(), QString::number(cantidad));
        await(form->guardarItem());
    }
    // A line of 2 units already on the receipt (its units already out).
    void lineaGuardada() {
        dev().seedId("items", {{"factura", facturaId},
                               {"producto", "Labial Mate Rubí"},
                               {"idProducto", labial},
                               {"cantidad", 2},
                               {"precio", 50000},
                               {"subtotal", 100000}});
    }
    int detalles() const { return int(pila().count(QStringLiteral("ViewFacturaScreen"))); }
    bool contestar(bool si) {
        auto* d = topDialog<ConfirmDialog>();
        if (!d) return false;
        si ? d->onConfirm() : d->onAccionSecundaria();
        spin(5);
        return true;
    }

    long long labial = 0, filaLabial = 0, facturaId = 0;
};

}  // namespace

// The path of the report: add a line from the detail, delete the draft,
// and nothing of it is left to fill; its units come back once.
TEST_F(UnReciboTest, SavedLineReturnsToItsDetailAndDeleteClosesEverything) {
    const int base = int(pila().size());
    auto* detalle = open(new ViewFacturaScreen(leer(facturaId), std::nullopt, 1));
    agregarDesde(detalle, 2);
    // Back on the same detail, the picker and the form gone, the line shown.
    EXPECT_EQ(nav->currentScreen(), detalle);
    EXPECT_EQ(int(pila().size()), base + 1);
    EXPECT_EQ(detalle->factura().items.size(), 1u);
    EXPECT_EQ(detalle->currentTab(), int(ViewFacturaScreen::kItems));
    EXPECT_TRUE(stockLlega(filaLabial, 12));

    // A picker opened again and left open beneath a second look at the receipt.
    detalle->agregarItem();
    ASSERT_EQ(pila().last(), QStringLiteral("SelectInventarioScreen"));
    auto* picker = qobject_cast<SelectInventarioScreen*>(nav->currentScreen());
    picker->volver();
    EXPECT_EQ(nav->currentScreen(), detalle);  // back to it, not a second detail
    EXPECT_EQ(detalles(), 1);

    auto eliminando = detalle->eliminarFactura();
    ASSERT_TRUE(contestar(true));
    await(std::move(eliminando));
    EXPECT_TRUE(leer(facturaId).borrador);
    EXPECT_FALSE(pila().contains(QStringLiteral("SelectInventarioScreen")));
    EXPECT_FALSE(pila().contains(QStringLiteral("NewItemFacturaScreen")));
    EXPECT_EQ(detalles(), 0);
    EXPECT_EQ(int(pila().size()), base);
    EXPECT_TRUE(stockLlega(filaLabial, 14));
    spin(100);
    EXPECT_EQ(stock(filaLabial), 14);
}

// Screens left over from before the receipt was deleted or annulled
// elsewhere: each write reads it first and refuses in Spanish, and nothing
// is sent, stored or moved.
TEST_F(UnReciboTest, LeftoverScreensRefuseADeletedOrAnnulledReceipt) {
    lineaGuardada();
    const Factura vista = leer(facturaId);
    auto* detalle = open(new ViewFacturaScreen(vista, std::nullopt, 0));
    auto* picker = open(new SelectInventarioScreen(vista));
    ASSERT_TRUE(waitFor([&] { return !picker->isLoading(); }));
    dev().server().patchRecord("facturas", facturaId, {{"borrador", true}});
    dev().clearRequests();

    // The picker: the stored receipt is read, and it is gone.
    await(picker->elegir(0));
    EXPECT_EQ(snack(), ReciboAcciones::kEliminado);
    EXPECT_EQ(pila().last(), QStringLiteral("SelectInventarioScreen"));
    nav->popScreen(picker);
    spin(20);

    // "Generar" never brings it back as issued.
    auto generando = detalle->generarRecibo();
    ASSERT_TRUE(contestar(true));  // "Plan de abonos"
    await(std::move(generando));
    EXPECT_EQ(snack(), ReciboAcciones::kEliminado);
    EXPECT_EQ(leer(facturaId).estado, QStringLiteral("Borrador"));
    EXPECT_TRUE(requests("PUT", "/facturas/").empty());
    EXPECT_TRUE(requests("POST", "/tareas").empty());

    // Deleting it again says so, returns nothing, and closes the screen.
    auto eliminando = detalle->eliminarFactura();
    ASSERT_TRUE(contestar(true));
    await(std::move(eliminando));
    EXPECT_EQ(snack(), ReciboAcciones::kYaEliminado);
    EXPECT_FALSE(pila().contains(QStringLiteral("ViewFacturaScreen")));
    spin(100);
    EXPECT_EQ(stock(filaLabial), 14);
    EXPECT_TRUE(requests("PUT", "/facturas/").empty());

    // An annulled one takes no new line either.
    const long long anulada = seedFactura({{"estado", "Anulado"}});
    auto* form = open(new NewItemFacturaScreen(leer(anulada), inventario(filaLabial)));
    await(form->guardarItem());
    EXPECT_EQ(snack(), ReciboAcciones::kAnulado);
    EXPECT_TRUE(requests("POST", "/items").empty());
    EXPECT_EQ(stock(filaLabial), 14);
}

// A change that failed half-way is shown on the receipt until it is done,
// and done when she opens the receipt again (a new run of the program).
TEST_F(UnReciboTest, OwedStepIsShownAndFinishedOnOpening) {
    lineaGuardada();
    dev().server().patchRecord("facturas", facturaId, {{"estado", "Pagado"}, {"total", 100000}});
    auto* detalle = open(new ViewFacturaScreen(leer(facturaId), std::nullopt, 0));
    detalle->entrarEdicion();
    detalle->setEstadoEditado(QStringLiteral("Anulado"));
    dev().server().garbleNextAnswer("PUT", "/facturas/" + std::to_string(facturaId));
    auto guardando = detalle->guardarCambios();
    ASSERT_TRUE(contestar(true));
    await(std::move(guardando));
    EXPECT_EQ(lastSnack(), QStringLiteral("Error al actualizar el recibo."));
    // Stored as annulled, but the answer was lost: the return is owed, once.
    EXPECT_EQ(leer(facturaId).estado, QStringLiteral("Anulado"));
    EXPECT_TRUE(detalle->avisoPendiente()->isVisibleTo(detalle));
    if (!testsupport::screenshotDir().isEmpty())
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            spin(150);
            window->grab().save(
                testsupport::screenshotPath(QStringLiteral("recibo_pendiente_%1.png").arg(size.width())));
        }

    nav->popScreen(detalle);
    spin(20);
    auto* otra = open(new ViewFacturaScreen(leer(facturaId), std::nullopt, 0));
    EXPECT_TRUE(stockLlega(filaLabial, 16));
    EXPECT_TRUE(waitFor([&] { return !otra->avisoPendiente()->isVisibleTo(otra); }));
    spin(100);
    EXPECT_EQ(stock(filaLabial), 16);
}

// Instalment rows kept owed with an amount the rule refuses (an older
// version let a plan row of -5 through): opening the receipt drops them,
// tells her what was not saved, and posts nothing.
TEST_F(UnReciboTest, OwedRowsWithARefusedAmountAreDroppedWithAMessage) {
    dev().server().patchRecord("facturas", facturaId, {{"estado", "Pendiente"}, {"total", 100000}});
    RecibosPendientes::Paso paso;
    paso.factura = facturaId;
    paso.tipo = QStringLiteral("abonos");
    paso.datos = {
        {"filas",
         json::array(
             {{{"valor", -5}, {"fecha", "2025-04-10T00:00:00"}, {"estado", "Pendiente"}, {"recordatorio", true}}})},
        {"anteriores", json::array()},
        {"esPlan", true}};
    testsupport::await(RecibosPendientes::abrir());
    RecibosPendientes::instance().anotar(paso);
    auto* detalle = open(new ViewFacturaScreen(leer(facturaId), std::nullopt, 0));
    EXPECT_TRUE(waitFor([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("No se guardaron los abonos pendientes del recibo 00007 (-5): el abono de -5 no "
                                      "es válido. El valor no puede ser negativo."));
    EXPECT_FALSE(detalle->avisoPendiente()->isVisibleTo(detalle));
    EXPECT_FALSE(RecibosPendientes::instance().hayDe(facturaId));
    EXPECT_TRUE(requests("POST", "/abonos").empty());
}
