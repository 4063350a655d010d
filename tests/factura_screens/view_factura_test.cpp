// A receipt's detail: what each state offers, the header, the lines (reorder
// by drag and by keys, delete) and the instalments, and the back arrow.
#include <functional>
#include <vector>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "platform/preferences.h"
#include "screens/facturas/factura_detalle_listas.h"
#include "screens/facturas/view_factura_screen.h"
#include "factura_screens_support.h"

namespace factura_screens {
namespace {

// Opens the detail screen on receipts seeded in the test backend and checks three things against
// each other: the copy the screen holds, the receipt as stored, and the requests that were sent. A
// test seeds, opens the screen on the receipt read back, acts through the screen's own methods or
// through input events, and then compares. Actions that ask something return while their dialog is
// still open, so the order is start, answer, await; awaiting first would never end. The navigator
// and the stored origin are shared by the cases of a loop, which is why each loop clears the stack
// before its next case.
class ViewFacturaTest : public FacturaScreenTest {
protected:
    ViewFacturaScreen* abrir(long long id, std::optional<QString> origen = std::nullopt, int tab = 0) {
        return open(new ViewFacturaScreen(leer(id), std::move(origen), tab));
    }
    // Keeps the order of the lines, so comparing two results checks the order as well as the
    // content. A line without a product name counts as an empty string.
    static std::vector<std::string> productos(const Factura& f) {
        std::vector<std::string> out;
        for (const ItemFactura& i : f.items) out.push_back(i.producto.value_or(QString()).toStdString());
        return out;
    }
    // Asks whether the widget would show if the screen did, so the result does not depend on the
    // window itself being on display. A missing widget counts as not shown.
    static bool shown(QWidget* w, QWidget* screen) { return w && w->isVisibleTo(screen); }
    // The subtotals 10000 + 20000 + 30000 make the total of 60000, and each line has its own
    // product id and quantity, so a test can tell which line was touched.
    long long tresLineas(const std::string& estado) {
        return seedFactura({{"estado", estado}, {"total", 60000}, {"cliente", seedCliente()}},
                           {linea("Uno", 11, 1, 10000), linea("Dos", 12, 2, 20000), linea("Tres", 0, 3, 30000)});
    }
    // The buttons argument is what is still held once the event has happened: the left button for
    // a press or a move, none for a release. sendEvent delivers at once, so the event may live on
    // the stack.
    void mouse(QWidget* w, QEvent::Type type, QPoint pos, Qt::MouseButtons buttons) {
        QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
};

TEST_F(ViewFacturaTest, EachStateOffersItsControls) {
    struct Case {
        const char* estado;
        bool generar, lapiz, fecha, eliminar, agregarItem, lineas, borrarAbono, botonesAbono, saldo;
    };
    // "Otro" stands for a state outside the four known ones, and shows that the controls do not
    // follow a single switch: a line may be added although the lines are not editable, and
    // instalments may be added but not deleted. The balance row is missing only on "Pagado", where
    // "Total pagado" takes its place.
    const Case cases[] = {
        {"Borrador", true, false, true, true, true, true, true, true, true},
        {"Pendiente", false, true, false, false, false, false, true, true, true},
        {"Pagado", false, true, false, false, false, false, false, false, false},
        {"Anulado", false, false, false, true, false, false, false, false, true},
        {"Otro", false, true, false, false, true, false, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.estado);
        const long long id = seedFactura({{"estado", c.estado}, {"total", 30000}, {"cliente", seedCliente()}},
                                         {linea("Labial", 11, 1, 30000)},
                                         {{{"valor", 10000},
                                           {"fecha", "2025-03-20T00:00:00.000Z"},
                                           {"estado", "Pendiente"},
                                           {"recordatorio", true}}});
        ViewFacturaScreen* s = abrir(id);
        EXPECT_EQ(shown(s->generarButton(), s), c.generar);
        EXPECT_TRUE(shown(s->pdfButton(), s));
        EXPECT_EQ(s->encabezadoControl(QStringLiteral("editarFechaEstado")) != nullptr, c.lapiz);
        EXPECT_EQ(s->encabezadoControl(QStringLiteral("fechaRecibo")) != nullptr, c.fecha);
        EXPECT_EQ(s->encabezadoControl(QStringLiteral("eliminarRecibo")) != nullptr, c.eliminar);
        // isHidden reads the button's own flag, unlike the check on visibility above, so a button
        // on a tab that is not in front still tells whether the state offers it.
        EXPECT_EQ(!s->agregarItemButton()->isHidden(), c.agregarItem);
        EXPECT_EQ(s->itemsModel()->editable(), c.lineas);
        EXPECT_EQ(s->abonosModel()->borrables(), c.borrarAbono);
        EXPECT_EQ(!s->agregarAbonoButton()->isHidden(), c.botonesAbono);
        EXPECT_EQ(!s->generarPlanButton()->isHidden(), c.botonesAbono);
        EXPECT_EQ(s->tieneFilaEncabezado(QStringLiteral("Saldo")), c.saldo);
        EXPECT_EQ(s->tieneFilaEncabezado(QStringLiteral("Total pagado")), std::string(c.estado) == "Pagado");

        // A line tap outside a draft, and an instalment tap on a closed receipt, refuse.
        auto tapping = s->abrirItem(0);
        spin(5);
        // On a draft the call waits for the line editor to close, so the editor has to be popped
        // before the await below. Elsewhere the call ends by itself after the refusal.
        if (c.lineas) {
            EXPECT_EQ(nav->currentScreen()->objectName(), "EditItemFacturaScreen");
            nav->pop();  // closes with no line: nothing to reload
        } else {
            EXPECT_EQ(snack(), "Sólo se puede editar un recibo en estado Borrador.");
        }
        await(std::move(tapping));
        if (!c.botonesAbono) {
            await(s->abrirAbono(0));
            EXPECT_EQ(snack(), "No se pueden editar abonos en estado Anulado o Pagado.");
            // The refusal is a plain notice and is not shown as an error.
            EXPECT_EQ(snackKind(), SnackKind::Standard);
        }
        // Back to the screen the loop started from, so the stack does not grow by one detail per
        // state.
        nav->pop();
        spin(5);
    }
}

TEST_F(ViewFacturaTest, TheHeaderOfAReceiptWithoutClientShowsItsDefaults) {
    // No client, no lines and no date are given; the 10/03/2025 expected below is the date the
    // seeding fills in.
    const long long id = seedFactura(
        {{"estado", "Pendiente"}, {"total", 50000}, {"numero", "00007"}}, json::array(),
        {{{"valor", 30000}, {"fecha", "2025-03-20T00:00:00.000Z"}, {"estado", "PAGADO"}, {"recordatorio", false}},
         {{"valor", 40000}, {"fecha", "2025-03-21T00:00:00.000Z"}, {"estado", "pagado"}, {"recordatorio", false}},
         {{"valor", 5000}, {"fecha", "2025-03-22T00:00:00.000Z"}, {"estado", "Pendiente"}, {"recordatorio", true}}});
    ViewFacturaScreen* s = abrir(id);
    struct Row {
        const char* etiqueta;
        const char* valor;
    };
    // The blanks are compared exactly: the name is one space and the document two, while the phone
    // and the city are empty. The address and the district show a dash instead.
    for (const Row& r : {Row{"Número", "00007"}, Row{"Nombre", " "}, Row{"Documento", "  "}, Row{"Celular", ""},
                         Row{"Cumpleaños", "Sin registrar"}, Row{"Ciudad", ""}, Row{"Dirección", "-"},
                         Row{"Barrio", "-"}, Row{"Fecha", "10/03/2025"}})
        EXPECT_EQ(s->valorEncabezado(QString::fromUtf8(r.etiqueta)), QString::fromUtf8(r.valor)) << r.etiqueta;
    // Without an address the email row is left out altogether, not shown blank.
    EXPECT_FALSE(s->tieneFilaEncabezado(QStringLiteral("Email")));
    // Paid counts "pagado" in any case; more paid than owed leaves a negative balance.
    EXPECT_EQ(s->valorEncabezado(QStringLiteral("Total abonos")), FacturaUi::dinero(70000));
    // "PAGADO" 30000 and "pagado" 40000 count as paid, the pending 5000 does not: 50000 - 70000 =
    // -20000, shown without being cut off at zero.
    EXPECT_EQ(s->valorEncabezado(QStringLiteral("Saldo")), FacturaUi::dinero(-20000));
    // No lines: the notice in place of the list.
    s->setCurrentTab(ViewFacturaScreen::kItems);
    EXPECT_NE(s->itemsBody(), s->itemsList());
}

// The backend keeps no order of lines (they come back by their number): a
// move is for this screen, and no save is reported that would not last.
TEST_F(ViewFacturaTest, ALineMovesByDragAndByKeysOnThisScreenOnly) {
    const long long id = tresLineas("Borrador");
    ViewFacturaScreen* s = abrir(id, std::nullopt, ViewFacturaScreen::kItems);
    // The row rectangles used for the drag are right only once the list has been laid out.
    spin(30);
    QListView* list = s->itemsList();
    QWidget* vp = list->viewport();
    // The last line dragged above the first.
    const QPoint from = list->visualRect(list->model()->index(2, 0)).center();
    // Four pixels below the top edge of the first row is in its upper part, so the drop counts as
    // above that row and not below it.
    const QPoint to = list->visualRect(list->model()->index(0, 0)).topLeft() + QPoint(40, 4);
    mouse(vp, QEvent::MouseButtonPress, from, Qt::LeftButton);
    // A first move of 20 pixels gets the drag going before the pointer jumps to its target. The
    // events go to the viewport because that is where an item view receives the mouse.
    mouse(vp, QEvent::MouseMove, from - QPoint(0, 20), Qt::LeftButton);
    mouse(vp, QEvent::MouseMove, to, Qt::LeftButton);
    mouse(vp, QEvent::MouseButtonRelease, to, Qt::NoButton);
    ASSERT_TRUE(waitFor([&] { return snack() == "Orden cambiado solo en esta pantalla."; }));
    EXPECT_EQ(productos(s->factura()), (std::vector<std::string>{"Tres", "Uno", "Dos"}));

    // The first dropped below the last: the index counts before it is taken out.
    await(s->moverItem(0, 3));
    // Traced from Tres, Uno, Dos: place 3 is the end while "Tres" is still in the list. Once it is
    // taken out the end is place 2, which gives Uno, Dos, Tres. Without that correction the target
    // would lie past the end.
    EXPECT_EQ(productos(s->factura()), (std::vector<std::string>{"Uno", "Dos", "Tres"}));

    // Keys: Ctrl+Down on the first line, Ctrl+Up on the last.
    list->setFocus();
    // Ctrl+Down turns Uno, Dos, Tres into Dos, Uno, Tres, and Ctrl+Up on the last row then gives
    // Dos, Tres, Uno. Each wait looks at the one place that its move changes, so the second key is
    // not sent before the first move is done.
    list->setCurrentIndex(list->model()->index(0, 0));
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return productos(s->factura())[0] == "Dos"; }));
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return productos(s->factura())[1] == "Tres"; }));
    EXPECT_EQ(productos(s->factura()), (std::vector<std::string>{"Dos", "Tres", "Uno"}));
    // Leaves time for a late save to arrive; without it the empty list of requests could just mean
    // that it was read too early.
    spin(50);
    EXPECT_TRUE(requests("PUT", "/facturas/").empty());
}

TEST_F(ViewFacturaTest, OutsideADraftNothingMoves) {
    const long long id = tresLineas("Pendiente");
    ViewFacturaScreen* s = abrir(id, std::nullopt, ViewFacturaScreen::kItems);
    // The move is asked of the screen directly, past the list, so the refusal has to come from the
    // screen's own check of the state.
    await(s->moverItem(2, 0));
    EXPECT_EQ(snack(), "Sólo se puede reordenar items en un recibo en estado Borrador.");
    EXPECT_EQ(productos(s->factura()), (std::vector<std::string>{"Uno", "Dos", "Tres"}));
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 0u);
}

TEST_F(ViewFacturaTest, DeletingALineReturnsItsUnitsAndRecomputesTheTotal) {
    const long long id = tresLineas("Borrador");
    ViewFacturaScreen* s = abrir(id, std::nullopt, ViewFacturaScreen::kItems);
    // Taken before the delete, because afterwards index 1 is the line "Tres".
    const qint64 lineaDos = *s->factura().items[1].id;
    auto deleting = s->eliminarItem(1);
    EXPECT_EQ(dialogTitle(), "Eliminar Item");
    ASSERT_TRUE(answer(true));
    await(std::move(deleting));
    EXPECT_EQ(lastSnack(), "Item eliminado correctamente");
    ASSERT_EQ(stock.size(), 1u);
    EXPECT_EQ(stock[0].idProducto, 12);
    // The quantity is the change in units sold, so deleting a line of 2 is reported as -2 and they
    // return to stock.
    EXPECT_EQ(stock[0].cantidad, -2);
    EXPECT_EQ(stock[0].idItem, lineaDos);
    EXPECT_FALSE(stock[0].isEdicion);
    EXPECT_EQ(s->factura().items.size(), 2u);
    // 60000 less the 20000 of the deleted line. The same total is read from the backend below, so
    // it was stored and not only shown.
    EXPECT_EQ(s->factura().total, 40000);
    EXPECT_EQ(s->factura().estado, "Borrador");
    EXPECT_EQ(leer(id).total, 40000);
}

TEST_F(ViewFacturaTest, AnInstalmentDeleteFollowsTheBalanceRuleAndARetryAfterAFailureRepairsTheReceipt) {
    const long long id = seedFactura(
        {{"estado", "Pendiente"}, {"total", 50000}, {"totalAbonos", 20000}, {"cliente", seedCliente()}},
        {linea("Labial", 11, 1, 50000)},
        {{{"valor", 20000}, {"fecha", "2025-03-20T00:00:00.000Z"}, {"estado", "Pagado"}, {"recordatorio", false}}});
    ViewFacturaScreen* s = abrir(id, std::nullopt, ViewFacturaScreen::kAbonos);
    // The instalment goes, then storing the receipt fails.
    dev().failPath("PUT", "/facturas/*", 500, 1);
    // Only one failure was set up, so it hits the save of this first try and the second try gets
    // through.
    auto first = s->eliminarAbono(0);
    EXPECT_EQ(dialogTitle(), "Eliminar Abono");
    ASSERT_TRUE(answer(true));
    await(std::move(first));
    EXPECT_EQ(snack(), "Error al eliminar el abono.");
    EXPECT_EQ(s->factura().abonos.size(), 1u);  // still shown
    EXPECT_EQ(leer(id).totalAbonos, 20000);     // and still counted: the fault to repair

    // The screen still lists the instalment at index 0 although it is gone from the backend, so
    // this try has to get past a delete that finds nothing and go on to store the receipt.
    auto again = s->eliminarAbono(0);
    ASSERT_TRUE(answer(true));
    await(std::move(again));
    EXPECT_EQ(snack(), "Abono eliminado correctamente.");
    EXPECT_TRUE(s->factura().abonos.empty());
    // Read from the backend, since the screen's own list would look right even if the stored 20000
    // had never been corrected.
    const Factura stored = leer(id);
    EXPECT_EQ(stored.totalAbonos, 0);
    EXPECT_EQ(stored.estado, "Pendiente");
}

TEST_F(ViewFacturaTest, TheBackArrowAsksForADraftAndFollowsTheStoredOrigin) {
    const long long cliente = seedCliente();
    const long long conCliente = seedFactura({{"estado", "Pendiente"}, {"cliente", cliente}});
    const long long sinCliente = seedFactura({{"estado", "Pendiente"}});
    struct Case {
        const char* origen;  // "" none stored
        long long factura;
        const char* destino;  // "" closed
    };
    // Abonos and facturas lead to their own lists, and ventas to the receipts list. Cartera just
    // closes the detail. With no origin stored, a receipt with a client goes to that client, and
    // the origin cliente without a client to show closes the detail too.
    for (const Case& c : {Case{"abonos", conCliente, "AbonosScreen"}, Case{"facturas", conCliente, "FacturasScreen"},
                          Case{"ventas", sinCliente, "FacturasScreen"}, Case{"cartera", conCliente, ""},
                          Case{"", conCliente, "ViewClientScreen"}, Case{"cliente", sinCliente, ""}}) {
        SCOPED_TRACE(std::string(c.origen) + " " + c.destino);
        // No stored origin is made by removing the key, which is not the same as storing an empty
        // text.
        if (*c.origen)
            AppContext::instance().preferences().setString("factura_origen", QString::fromUtf8(c.origen));
        else
            AppContext::instance().preferences().remove("factura_origen");
        // Noted before the detail is opened: where the detail only closes, this very screen must
        // be on top again.
        QWidget* below = nav->currentScreen();
        ViewFacturaScreen* s = abrir(c.factura);
        await(s->volver());
        spin(10);
        if (*c.destino) {
            EXPECT_EQ(nav->currentScreen()->objectName(), QString::fromUtf8(c.destino));
        } else {
            EXPECT_EQ(nav->currentScreen(), below);
        }
        // Puts a bare home in place of the whole stack, so the destination of one case is not the
        // screen below the next.
        nav->pushAndRemoveUntil(new QWidget, QStringLiteral("/home"), nullptr);
        spin(5);
    }

    // A draft asks first, on "Cancelar"; Esc is "Cancelar" and stays.
    const long long borrador = seedFactura({{"estado", "Borrador"}, {"cliente", cliente}});
    ViewFacturaScreen* s = abrir(borrador);
    auto leaving = s->volver();
    EXPECT_EQ(dialogTitle(), "Factura en Borrador");
    auto* ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    spin(20);
    // The focus starts on the button that stays, so a hasty Enter does not leave the draft.
    EXPECT_TRUE(ask->secondaryButton()->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    await(std::move(leaving));
    EXPECT_EQ(topDialog<ConfirmDialog>(0), nullptr);
    EXPECT_EQ(nav->currentScreen(), s);
}

TEST_F(ViewFacturaTest, AGivenOriginIsStoredAtOnceAndAtEveryTab) {
    const long long id = seedFactura({{"estado", "Pendiente"}});
    ViewFacturaScreen* s = abrir(id, QStringLiteral("cliente"));
    spin(5);
    EXPECT_EQ(AppContext::instance().preferences().getString("factura_origen"), std::optional<QString>("cliente"));
    // Another value is written over it on purpose: only a new write at the tab change can bring
    // "cliente" back.
    AppContext::instance().preferences().setString("factura_origen", QStringLiteral("abonos"));
    s->tabBar()->setCurrentIndex(ViewFacturaScreen::kAbonos);
    spin(5);
    EXPECT_EQ(AppContext::instance().preferences().getString("factura_origen"), std::optional<QString>("cliente"));
    // Opened without an origin, it leaves the stored one alone.
    AppContext::instance().preferences().setString("factura_origen", QStringLiteral("facturas"));
    abrir(id)->setCurrentTab(ViewFacturaScreen::kItems);
    spin(5);
    EXPECT_EQ(AppContext::instance().preferences().getString("factura_origen"), std::optional<QString>("facturas"));
}

TEST_F(ViewFacturaTest, ADraftsDateChangeIsOnlyShownUntilTheNextWholeSave) {
    const long long id = seedFactura({{"estado", "Borrador"}});
    ViewFacturaScreen* s = abrir(id);
    s->setFecha(QDate(2025, 4, 2));
    EXPECT_EQ(s->valorEncabezado(QStringLiteral("Fecha")), "");  // a button now
    // The screen shows the new day, while the backend, read below, still has 10/03/2025.
    EXPECT_EQ(qobject_cast<QPushButton*>(s->encabezadoControl(QStringLiteral("fechaRecibo")))->text(), "02/04/2025");
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 0u);
    EXPECT_EQ(FacturaUi::textoFecha(leer(id).fecha), "10/03/2025");
}

// A draft's date changed on screen is a change: leaving by the back arrow
// or the home button asks as every form does, and "Cancelar" keeps it.
TEST_F(ViewFacturaTest, LeavingADraftWithItsDateChangedAsksAboutUnsavedChanges) {
    const long long id = seedFactura({{"estado", "Borrador"}});
    struct Case {
        const char* salida;
        std::optional<QDate> dia;  // none: the date left as it was
        const char* pregunta;
    };
    // What counts is the day and not whether the picker was used: choosing 10 March, the stored
    // day, asks only the usual draft question.
    for (const Case& c : {Case{"volver", QDate(2025, 4, 2), "Tienes cambios sin guardar"},
                          Case{"inicio", QDate(2025, 4, 2), "Tienes cambios sin guardar"},
                          Case{"volver", QDate(2025, 3, 10), "Factura en Borrador"},  // the same day again
                          Case{"volver", std::nullopt, "Factura en Borrador"}}) {
        SCOPED_TRACE(std::string(c.salida) + " " + c.pregunta);
        ViewFacturaScreen* s = abrir(id);
        if (c.dia) s->setFecha(*c.dia);
        // Both ways out return the same kind of pending call, so the steps below serve the arrow
        // and the home button alike.
        const auto salir = [&] { return std::string(c.salida) == "volver" ? s->volver() : s->irAlInicio(); };
        auto leaving = salir();
        EXPECT_EQ(dialogTitle(), QString::fromUtf8(c.pregunta));
        ASSERT_TRUE(answer(false));
        await(std::move(leaving));
        EXPECT_EQ(nav->currentScreen(), s);
        if (c.dia) {
            EXPECT_EQ(FacturaUi::textoFecha(s->factura().fecha), c.dia->toString(u"dd/MM/yyyy"));
        }
        // The second try answers yes. It has to ask again, since the first answer neither saved
        // nor dropped the new date.
        leaving = salir();
        ASSERT_TRUE(answer(true));
        await(std::move(leaving));
        spin(10);
        EXPECT_NE(nav->currentScreen(), s);
        nav->pushAndRemoveUntil(new QWidget, QStringLiteral("/home"), nullptr);
        spin(5);
    }
    // Covers all the cases together: nothing was saved on leaving, which is also why each case
    // could open the same receipt with its date unchanged.
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 0u);
}

// An issued receipt's date or state changed in edit mode lives only on
// screen until she saves it: leaving asks, and "Cancelar" keeps the edit.
TEST_F(ViewFacturaTest, LeavingAnUnsavedEditOfAnIssuedReceiptAsks) {
    const long long id = seedFactura({{"estado", "Pendiente"}});
    struct Case {
        const char* nombre;
        std::function<void(ViewFacturaScreen*)> cambiar;
        bool pregunta;
    };
    // Each change is a function because it can be made only after the screen is open and in edit
    // mode. The last one does nothing, and shows that edit mode alone is not a reason to ask.
    const std::vector<Case> cases = {
        {"estado", [](ViewFacturaScreen* s) { s->setEstadoEditado(QStringLiteral("Pagado")); }, true},
        {"fecha", [](ViewFacturaScreen* s) { s->setFecha(QDate(2025, 4, 2)); }, true},
        {"sin cambios", [](ViewFacturaScreen*) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        ViewFacturaScreen* s = abrir(id);
        s->entrarEdicion();
        c.cambiar(s);
        if (c.pregunta) {
            auto leaving = s->volver();
            EXPECT_EQ(dialogTitle(), "Tienes cambios sin guardar");
            ASSERT_TRUE(answer(false));
            await(std::move(leaving));
            EXPECT_EQ(nav->currentScreen(), s);
            // Staying keeps the edit mode too, so the value she changed is still there to be
            // saved.
            EXPECT_TRUE(s->editando());
            leaving = s->volver();
            ASSERT_TRUE(answer(true));
            await(std::move(leaving));
        } else {
            // Awaited at once because no question is expected; the empty title confirms that none
            // was left open.
            await(s->volver());
            EXPECT_EQ(dialogTitle(), "");
        }
        spin(10);
        EXPECT_NE(nav->currentScreen(), s);
        nav->pushAndRemoveUntil(new QWidget, QStringLiteral("/home"), nullptr);
        spin(5);
    }
    // Neither answer stores the edit: the change is dropped when she leaves, so every case started
    // from the same pending receipt.
    EXPECT_EQ(requests("PUT", "/facturas/").size(), 0u);
}

}  // namespace
}  // namespace factura_screens
