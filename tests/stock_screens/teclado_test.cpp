// The cost block the product detail and the stock entry share, and the
// keyboard paths of the order and product screens.
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>

#include "navigator.h"
#include "screens/orders/orden_detalle_screen.h"
#include "widgets/card_list_view.h"
#include "screens/orders/ordenes_screen.h"
#include "screens/products/producto_detail_screen.h"
#include "screens/products/productos_screen.h"
#include "screens/stock/costo_lote_form.h"
#include "screens/stock/inventarios_screen.h"
#include "widgets/stock_ui.h"
#include "screens/stock/view_inventario_screen.h"
#include "stock_screens_support.h"
#include "widgets/form_field.h"
#include "support/screenshots.h"
#include "utils/utils.h"
#include "widgets/form_field.h"
#include "widgets/modal_overlay.h"
#include "widgets/orden_search_box.h"

using namespace stockscreens;

namespace {

// Goes through the app's own formatter, so the expected text follows its currency format for
// Colombia, without decimals.
QString pesos(double value) { return Utils::formatCurrency(value, 0, QStringLiteral("CO")); }

// Builds an order in memory without seeding it, dated at midnight of the given day.
Orden ordenDe(qint64 id, const char* numero, double descuento, QDate fecha) {
    Orden o;
    o.id = id;
    o.numero = QString::fromUtf8(numero);
    o.descuento = descuento;
    o.fecha = QDateTime(fecha, QTime(0, 0));
    return o;
}

// Runs the form alone, without a screen or seeded rows. The cost is the price less the order's
// discount, and the discount becomes the margin: 10000 with 25 gives 7500, and with 40 gives 6000.
TEST(CostoLoteForm, PickedAndCreatedOrdersBringTheirCostAndMargin) {
    CostoLoteForm form(
        QStringLiteral("CO"), [] { return 10000.0; }, false, QStringLiteral("falta"));
    // Handed over oldest first, so finding B-2 in front shows that the form sorts them itself.
    form.setOrdenes({ordenDe(1, "A-1", 25, QDate(2026, 1, 5)), ordenDe(2, "B-2", 10, QDate(2026, 3, 5))});
    EXPECT_EQ(form.ordenes().front().numero.value_or(QString()), QStringLiteral("B-2"));  // newest first

    // A number that matches no order is refused and leaves nothing picked.
    EXPECT_FALSE(form.seleccionar(QStringLiteral("zz")));
    EXPECT_FALSE(form.ordenSeleccionada().has_value());
    ASSERT_TRUE(form.seleccionar(QStringLiteral("A-1")));
    EXPECT_EQ(form.ordenSeleccionada()->id, 1);
    EXPECT_EQ(form.ordenBox()->text(), QStringLiteral("A-1"));
    EXPECT_EQ(form.costoField()->text(), pesos(7500));
    EXPECT_EQ(form.margenField()->text(), QStringLiteral("25"));

    // A created order is added to the list, becomes the picked one and gives back its margin as
    // text. Dated in April, it also goes to the front.
    EXPECT_EQ(form.aplicarCreada(ordenDe(3, "C-3", 40, QDate(2026, 4, 1))), QStringLiteral("40"));
    EXPECT_EQ(form.ordenSeleccionada()->id, 3);
    EXPECT_EQ(form.costoField()->text(), pesos(6000));
    ASSERT_EQ(form.ordenes().size(), 3u);
    EXPECT_EQ(form.ordenes().front().id, 3);
}

// Drives the screens as a keyboard user would: a test pushes a screen on the navigator, sends keys
// to whatever has the focus, looks for the dialog they open and then compares the backend with
// what was expected. The window has to be active for this, because without an active window the
// application has no focus widget to send keys to.
class TecladoTest : public StockScreensTest {
protected:
    void SetUp() override {
        StockScreensTest::SetUp();
        nav.resize(900, 700);
        nav.show();
        nav.activateWindow();
        // A failed assertion in SetUp keeps the test body from running, so no test starts sending
        // keys to an inactive window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&nav));
    }
    // Sends the key to the widget that holds the focus at that moment, so a test also depends on
    // the screen having put the focus in the right place. Without a focus widget it records a
    // failure and returns, but the calling test goes on.
    static void tecla(int key) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, Qt::Key(key));
    }
    // Looks at the topmost overlay alone: a dialog of that name lying under another one counts as
    // not open. The tests wait on it both ways, non-null for opened and null for closed.
    ModalOverlay* dialogo(const char* name) {
        ModalOverlay* top = ModalOverlay::topmost(nav.window());
        return top && top->objectName() == QLatin1String(name) ? top : nullptr;
    }
    // As a member of the fixture it is destroyed after TearDown, so the screens on it still exist
    // while TearDown runs.
    Navigator nav;
};

// The stock entry's cost block, as she types into it on the screen.
TEST_F(TecladoTest, TheCostIsMoneyAndGivesTheMarginAgainstThePrice) {
    auto* screen = new ViewInventarioScreen(fila(seedFila(5)));
    nav.push(screen);
    spin(20);
    screen->setRegistrarCostos(true);
    screen->incrementar();
    auto* costos = screen->findChild<CostoLoteForm*>();
    ASSERT_NE(costos, nullptr);
    // Listens from before the first typed cost, so the single signal counted at the end shows that
    // none of the earlier texts, refused ones included, was taken for an emptied field.
    QSignalSpy vaciado(costos, &CostoLoteForm::costoVaciado);
    struct Case {
        const char* typed;
        double costo;  // as the field then shows it
        const char* margen;
    };
    // The margin is the share of the 10000 price left after the cost: 7000 leaves 30, and a cost
    // of 1 leaves 99.99, shown as 100.
    const Case cases[] = {
        {"7000", 7000, "30"},
        {"12000", 10000, "0"},  // above the price: brought down to it
        {"1", 1, "100"},
    };
    for (const Case& c : cases) {
        screen->costoField()->setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(screen->costoField()->text(), pesos(c.costo)) << c.typed;
        EXPECT_EQ(screen->margenField()->text(), QString::fromUtf8(c.margen)) << c.typed;
    }
    // What she types with her country's separators stays the amount she
    // typed; what is no amount stays as typed, said at the field.
    struct Typed {
        const char* typed;
        const char* shown;
        const char* error;
    };
    // The dot groups thousands and the comma starts the decimals, so 1.000,50 is a thousand and
    // fifty cents and merely gains its sign, while 7000,123 has one decimal too many.
    const Typed typed[] = {
        {"1.000,50", "$1.000,50", ""},
        {"-3", "-3", "El valor no puede ser negativo"},
        {"7000,123", "7000,123", "Ingresa como máximo 2 decimales"},
        {"12a", "12a", "Ingresa un valor válido"},
    };
    for (const Typed& t : typed) {
        screen->costoField()->setText(QString::fromUtf8(t.typed));
        EXPECT_EQ(screen->costoField()->text(), QString::fromUtf8(t.shown)) << t.typed;
        EXPECT_EQ(screen->costoField()->errorText(), QString::fromUtf8(t.error)) << t.typed;
    }
    screen->costoField()->setText(QString());
    // An emptied cost sets the margin to 0; it does not leave the margin of the last valid cost
    // standing.
    EXPECT_EQ(screen->margenField()->text(), QStringLiteral("0"));
    EXPECT_EQ(vaciado.size(), 1);
}

// Without a price there is no margin to work out.
TEST_F(TecladoTest, AProductWithoutAPriceGivesNoMargin) {
    // The margin is a share of the price, so a price of 0 leaves nothing to divide by.
    const long long sinPrecio =
        seedId("productos", {{"nombre", "Muestra"}, {"precio", 0}, {"codigo", 1002}, {"disponible", true}});
    auto* screen = new ViewInventarioScreen(fila(seedFila(5, sinPrecio)));
    nav.push(screen);
    spin(20);
    screen->setRegistrarCostos(true);
    screen->incrementar();
    screen->costoField()->setText(QStringLiteral("5000"));
    // The cost stands as typed: a price of 0 is no ceiling, although a cost above a real price is
    // brought down to it.
    EXPECT_EQ(screen->costoField()->text(), pesos(5000));
    // Empty rather than "0", which would read as a margin that had been worked out.
    EXPECT_EQ(screen->margenField()->text(), QString());
}

TEST_F(TecladoTest, ACostThatIsNoAmountIsSaidAtItsFieldAndNothingIsSent) {
    const long long id = seedFila(5);
    auto* screen = new ViewInventarioScreen(fila(id));
    nav.push(screen);
    spin(20);
    screen->setRegistrarCostos(true);
    screen->incrementar();
    screen->costoField()->setText(QStringLiteral("abc"));
    // A margin is filled in as well, so the cost is what the save has to object to.
    screen->margenField()->setText(QStringLiteral("30"));
    // Drops the requests made so far, so the count below covers the save alone.
    dev().clearRequests();
    testsupport::await(screen->_actualizarInventario());
    // The text differs from the one typing 12a brings, "Ingresa un valor válido", so this message
    // comes from the save and not from the typing.
    EXPECT_EQ(screen->costoField()->errorText(), QStringLiteral("Ingresa un costo válido"));
    EXPECT_EQ(writes("/inventarios") + writes("/costos") + writes("/ordens"), 0u);
    // Read back from the backend: still the seeded 5, not the 6 on the screen.
    EXPECT_EQ(fila(id).cantidad, 5);
}

// A stock figure changed and not saved is asked about before it is lost.
TEST_F(TecladoTest, LeavingTheStockWithAnUnsavedFigureAsksFirst) {
    const long long id = seedFila(5);
    // Gives back a screen to return to once she does leave.
    nav.push(new QWidget);
    auto* screen = new ViewInventarioScreen(fila(id));
    nav.push(screen);
    spin(20);
    // Makes the figure 6 against the 5 stored, which is the unsaved change the question is about.
    screen->incrementar();
    nav.back();
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::topmost(nav.window()) != nullptr; }));
    tecla(Qt::Key_Escape);  // stays, with the figure she set
    spin(20);
    EXPECT_EQ(nav.currentScreen(), screen);
    nav.back();
    ASSERT_TRUE(waitUntil([&] { return ModalOverlay::topmost(nav.window()) != nullptr; }));
    QPushButton* salir = nullptr;
    // The button is found by its caption, so a change of that text has to be made here too.
    for (QPushButton* b : ModalOverlay::topmost(nav.window())->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Salir sin guardar")) salir = b;
    ASSERT_NE(salir, nullptr);
    salir->click();
    ASSERT_TRUE(waitUntil([&] { return nav.currentScreen() != screen; }));
    // Leaving without saving drops the raised figure.
    EXPECT_EQ(fila(id).cantidad, 5);
}

TEST_F(TecladoTest, ALotEditBelowItsSoldUnitsStaysOpenWithTheMessageAtTheField) {
    const long long ordenId = seedOrden("880200");
    // Five units with three of them sold, so 3 is the lowest quantity the edit may accept.
    seedLote(seedFila(5), ordenId, 5, 3);
    auto* screen = new OrdenDetalleScreen(orden(ordenId));
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    // The edit goes on for as long as its dialog is open, so its result is held and awaited at the
    // end. Awaiting it here would block the test before it could press a key.
    auto editando = screen->editarLote(0);
    ASSERT_TRUE(waitUntil([&] { return dialogo("editarLoteDialog") != nullptr; }));
    ModalOverlay* dialog = dialogo("editarLoteDialog");
    auto* cantidad = dialog->findChild<FormField*>(QStringLiteral("cantidadLote"));
    ASSERT_NE(cantidad, nullptr);
    cantidad->setText(QStringLiteral("2"));
    // Enter goes to whatever the dialog focused by itself, since the test gives no field the
    // focus.
    tecla(Qt::Key_Return);
    spin(20);
    // Compares the pointer as well as the name, so a dialog closed and opened again would not pass
    // for the one that stayed.
    ASSERT_EQ(dialogo("editarLoteDialog"), dialog) << "the refusal keeps the dialog";
    EXPECT_EQ(cantidad->errorText(), QStringLiteral("La cantidad no puede ser menor que las unidades vendidas (3)."));
    EXPECT_EQ(cantidad->text(), QStringLiteral("2"));
    // The refusal comes before anything is sent, not as an answer from the backend.
    EXPECT_EQ(writes("/costos"), 0u);
    // A minus sign in the price is refused there too, never saved as 3.
    auto* precio = dialog->findChild<FormField*>(QStringLiteral("precioLote"));
    ASSERT_NE(precio, nullptr);
    // Back to a quantity that is allowed, so the price is the one thing left to refuse.
    cantidad->setText(QStringLiteral("5"));
    precio->setText(QStringLiteral("-3"));
    tecla(Qt::Key_Return);
    spin(20);
    ASSERT_EQ(dialogo("editarLoteDialog"), dialog);
    EXPECT_EQ(precio->errorText(), QStringLiteral("El valor no puede ser negativo"));
    EXPECT_EQ(writes("/costos"), 0u);
    // Closes the dialog so that the pending edit can finish and be awaited.
    tecla(Qt::Key_Escape);
    testsupport::await(std::move(editando));
}

TEST_F(TecladoTest, ALotEditKeepsTheCentsSheTypes) {
    const long long ordenId = seedOrden("880300");
    const long long loteId = seedLote(seedFila(5), ordenId, 5, 0);
    auto* screen = new OrdenDetalleScreen(orden(ordenId));
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    auto editando = screen->editarLote(0);
    ASSERT_TRUE(waitUntil([&] { return dialogo("editarLoteDialog") != nullptr; }));
    auto* costo = dialogo("editarLoteDialog")->findChild<FormField*>(QStringLiteral("costoLote"));
    ASSERT_NE(costo, nullptr);
    // The same text as in the stock entry's cost field: dot for thousands, comma for the cents.
    costo->setText(QStringLiteral("1.000,50"));
    EXPECT_EQ(costo->errorText(), QString());
    tecla(Qt::Key_Return);
    testsupport::await(std::move(editando));
    const std::vector<Costo> guardados = lotesDeOrden(ordenId);
    ASSERT_EQ(guardados.size(), 1u);
    // The same id and still one lot: the edit changed the lot in place and did not add a second.
    EXPECT_EQ(guardados.front().id, loteId);
    // Taken from the backend, so it shows that the half peso was sent and stored, not just
    // displayed.
    EXPECT_DOUBLE_EQ(guardados.front().costo, 1000.5);
}

TEST_F(TecladoTest, OrderLotsWalkWithArrowsAndTheirDialogsAnswerEnterAndEsc) {
    const long long ordenId = seedOrden("880100");
    seedLote(seedFila(5), ordenId, 2, 0, "2026-02-01T10:00:00.000Z");
    // The second lot belongs to another product and a later day, so the order has two rows to walk
    // between.
    seedLote(seedFila(3, seedId("productos", {{"nombre", "Rubor"}, {"precio", 9000}})), ordenId, 1, 0,
             "2026-02-02T10:00:00.000Z");
    auto* screen = new OrdenDetalleScreen(orden(ordenId));
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    QListView* list = screen->lotesList();
    // The end of loading is not enough for the keys: the list must also be visible and hold both
    // rows.
    ASSERT_TRUE(waitUntil([&] { return list->isVisible() && list->model()->rowCount() == 2; }));
    // Puts the focus and the current row back in place. The delete rounds start with it because
    // keys follow the focus, which a dialog takes away from the list.
    const auto walkTo = [&](int row) {
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->model()->index(row, 0));
    };
    walkTo(0);
    tecla(Qt::Key_Down);
    EXPECT_EQ(list->currentIndex().row(), 1);
    tecla(Qt::Key_Up);
    EXPECT_EQ(list->currentIndex().row(), 0);

    // Enter opens the edit; Esc closes it although a click outside does not.
    tecla(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialogo("editarLoteDialog") != nullptr; }));
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialogo("editarLoteDialog") == nullptr; }));
    EXPECT_EQ(writes("/costos"), 0u);

    // Delete asks; Esc and Enter (on "Cancelar", where the question opens)
    // keep the lot; Enter on "Eliminar", reached by Tab, deletes it.
    for (int key : {Qt::Key_Escape, Qt::Key_Return}) {
        walkTo(0);
        tecla(Qt::Key_Delete);
        ASSERT_TRUE(waitUntil([&] { return dialogo("ConfirmDialog") != nullptr; }));
        tecla(key);
        ASSERT_TRUE(waitUntil([&] { return dialogo("ConfirmDialog") == nullptr; }));
        // Asks the backend and not the list, so a lot removed there would show even if the screen
        // still drew it.
        EXPECT_EQ(lotesDeOrden(ordenId).size(), 2u);
    }
    walkTo(0);
    tecla(Qt::Key_Delete);
    ASSERT_TRUE(waitUntil([&] { return dialogo("ConfirmDialog") != nullptr; }));
    tecla(Qt::Key_Tab);
    tecla(Qt::Key_Return);
    // The backend is waited for first and the screen after it, since the list shows the deletion
    // only once it has been brought up to date.
    ASSERT_TRUE(waitUntil([&] { return lotesDeOrden(ordenId).size() == 1u; }));
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && list->model()->rowCount() == 1; }));
}

TEST_F(TecladoTest, TheOrderListWalksWithArrowsAndOpensOnEnter) {
    seedOrden("880100", 30, "2026-02-01T10:00:00.000Z");
    seedOrden("880137", 25, "2026-03-01T10:00:00.000Z");
    auto* screen = new OrdenesScreen;
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->model()->rowCount() == 2; }));
    auto* list = screen->findChild<QListView*>(QStringLiteral("ordenList"));
    ASSERT_NE(list, nullptr);
    list->setFocus(Qt::TabFocusReason);
    // Starts on row 0, the March order 880137, so one Down reaches the February one.
    list->setCurrentIndex(list->model()->index(0, 0));
    tecla(Qt::Key_Down);
    ASSERT_EQ(list->currentIndex().row(), 1);
    tecla(Qt::Key_Return);
    // Opening takes some event loop time. The wait also settles the type of the current screen, so
    // the static_cast below is sound.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<OrdenDetalleScreen*>(nav.currentScreen()) != nullptr; }));
    // Newest first: the second row is the older order.
    EXPECT_EQ(static_cast<OrdenDetalleScreen*>(nav.currentScreen())->orden().numero, QStringLiteral("880100"));
}

// The "Orden" list opened from the keyboard low in the stock row page comes
// into view whole, its field still in sight, at the sizes she uses.
TEST_F(TecladoTest, TheOpenedOrderListScrollsIntoView) {
    // Seeds 880100 to 880103 on four days in a row, one order more than the list offers at first.
    for (int i = 0; i < 4; ++i)
        seedOrden("88010" + std::to_string(i), 30, "2026-02-0" + std::to_string(i + 1) + "T10:00:00.000Z");
    const long long id = seedFila(5);
    // A new page for each size, so no scroll position is carried over from the size before.
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        nav.resize(size);
        auto* screen = new ViewInventarioScreen(fila(id));
        nav.push(screen);
        spin(20);
        screen->setRegistrarCostos(true);
        screen->incrementar();
        OrdenSearchBox* box = screen->ordenBox();
        ASSERT_TRUE(waitUntil([&] { return box->isVisible(); }));
        box->edit()->setFocus(Qt::TabFocusReason);
        // Down in the order field opens the list without a letter typed.
        tecla(Qt::Key_Down);
        ASSERT_TRUE(box->suggestionsShown());
        // Her three latest orders and "Crear Orden".
        ASSERT_TRUE(waitUntil([&] { return box->suggestions().rowCount() == 4; }));
        // Leaves time for the scroll that follows once the rows are in and the list has its full
        // height.
        spin(30);
        // Places a widget in the navigator's coordinates, so that it can be held against
        // nav.rect(). Its size alone would not tell whether it is scrolled out of sight.
        const auto enVentana = [&](const QWidget* w) { return QRect(w->mapTo(&nav, QPoint(0, 0)), w->size()); };
        EXPECT_TRUE(nav.rect().contains(enVentana(box->suggestionList())))
            << "the list ends at " << enVentana(box->suggestionList()).bottom() << " of " << nav.height();
        EXPECT_TRUE(nav.rect().contains(enVentana(box->edit())));
        // The pictures are an extra: without a folder the checks above still run.
        if (!testsupport::screenshotDir().isEmpty())
            nav.grab().save(
                testsupport::screenshotPath(QStringLiteral("lista_ordenes_abierta_%1.png").arg(size.width())));
        tecla(Qt::Key_Escape);
        // Uses pop and not back, because the raised figure is unsaved and back would ask about it
        // first.
        nav.pop();
        spin(20);
    }
}

// The stock row page's "Descripción" button looks and turns as the product
// detail's does, and opens from the keyboard.
TEST_F(TecladoTest, TheDescriptionToggleIsTheProductDetailsOne) {
    auto* screen = new ViewInventarioScreen(fila(seedFila(5)));
    nav.push(screen);
    spin(20);
    auto* toggle = screen->findChild<QToolButton*>(QStringLiteral("descripcionToggle"));
    ASSERT_NE(toggle, nullptr);
    Producto p;
    p.id = 1;
    p.nombre = QStringLiteral("Labial");
    p.descripcion = QStringLiteral("Mate");
    // Built only to compare with: it is neither pushed nor shown, and its product exists in memory
    // alone.
    ProductoDetailScreen detalle(p);
    auto* suyo = detalle.findChild<QToolButton*>(QStringLiteral("descripcionToggle"));
    ASSERT_NE(suyo, nullptr);
    EXPECT_EQ(toggle->styleSheet(), suyo->styleSheet());
    // Two empty style sheets would be equal too, so the match above counts only if there is a
    // style.
    EXPECT_FALSE(toggle->styleSheet().isEmpty());
    EXPECT_EQ(toggle->iconSize(), suyo->iconSize());
    EXPECT_TRUE(toggle->autoRaise());
    // The key identifies the icon's contents, so a different one after the key press means that
    // the icon was changed.
    const qint64 cerrado = toggle->icon().cacheKey();
    auto* texto = screen->findChild<QLabel*>(QStringLiteral("descripcionText"));
    ASSERT_NE(texto, nullptr);
    // Notes whether the text starts open or closed, so the check is that Space turns it over,
    // whichever way it began.
    const bool abierto = texto->isVisible();
    toggle->setFocus(Qt::TabFocusReason);
    tecla(Qt::Key_Space);
    EXPECT_NE(texto->isVisible(), abierto);
    EXPECT_NE(toggle->icon().cacheKey(), cerrado);
}

TEST_F(TecladoTest, TheCreateOrderDialogCancelsOnEscAndCreatesOnEnter) {
    auto* screen = new OrdenesScreen;
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
    screen->_mostrarDialogoCrearOrden();
    ASSERT_TRUE(waitUntil([&] { return dialogo("crearOrdenDialog") != nullptr; }));
    tecla(Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return dialogo("crearOrdenDialog") == nullptr; }));
    EXPECT_EQ(writes("/ordens"), 0u);

    screen->_mostrarDialogoCrearOrden();
    ASSERT_TRUE(waitUntil([&] { return dialogo("crearOrdenDialog") != nullptr; }));
    // Types without choosing a field first, so it also checks that the dialog opens with the focus
    // on the order number.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("4455"));
    tecla(Qt::Key_Return);
    // The screen has to list the new order by itself; the line after asks the backend that Enter
    // created it once.
    ASSERT_TRUE(waitUntil([&] { return screen->ordenes().size() == 1u; }));
    EXPECT_EQ(ordenesLlamadas(QStringLiteral("4455")).size(), 1u);
}

TEST_F(TecladoTest, TheProductListOpensTheRowReachedWithTheArrows) {
    // Together with the product from SetUp this makes two rows, enough for an arrow to move
    // between them.
    seedId("productos", {{"nombre", "Sombra"}, {"precio", 12000}, {"disponible", true}});
    auto* screen = new ProductosScreen(std::nullopt, std::nullopt);
    nav.push(screen);
    ASSERT_TRUE(waitUntil([&] { return !screen->isLoading() && screen->model()->rowCount() >= 2; }));
    auto* search = screen->findChild<QLineEdit*>(QStringLiteral("productoSearch"));
    ASSERT_NE(search, nullptr);
    // Qt gives the clear action of a line edit this internal object name. If a Qt release renamed
    // it, the assertion below would fail although the button was still there.
    const auto* limpiar = search->findChild<QAction*>(QStringLiteral("_q_qlineeditclearaction"));
    ASSERT_NE(limpiar, nullptr);
    EXPECT_EQ(limpiar->toolTip(), QStringLiteral("Limpiar búsqueda"));

    auto* list = screen->findChild<QListView*>(QStringLiteral("productoList"));
    list->setFocus(Qt::TabFocusReason);
    // Makes sure there is a current row to start from, as taking the focus need not set one. The
    // next Down then moves on from it.
    if (!list->currentIndex().isValid()) tecla(Qt::Key_Down);
    tecla(Qt::Key_Down);
    // Read before Enter, while the list is still the current screen, and compared with the name on
    // the page that opens.
    const QString nombre = list->currentIndex().data().toString();
    tecla(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<ProductoDetailScreen*>(nav.currentScreen()) != nullptr; }));
    EXPECT_EQ(nav.currentScreen()->findChild<QLabel*>(QStringLiteral("nombre"))->text(), nombre);
}

// Pictures of the focus marks and the red "Eliminar", for a look; run with
// --gtest_also_run_disabled_tests.
TEST_F(TecladoTest, DISABLED_FocusShots) {
    // Skips before seeding anything when there is no folder to save the pictures in.
    if (testsupport::screenshotDir().isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    const long long ordenId = seedOrden("880100");
    seedLote(seedFila(5), ordenId, 2, 0);
    seedLote(seedFila(2, seedId("productos", {{"nombre", "Rubor"}, {"precio", 9000}})), ordenId, 1, 0);
    auto* detalle = new OrdenDetalleScreen(orden(ordenId));
    nav.push(detalle);
    ASSERT_TRUE(waitUntil([&] { return !detalle->isLoading(); }));
    spin(300);
    detalle->lotesList()->setFocus(Qt::TabFocusReason);
    // The second lot is made current, so the picture shows the focus mark away from the top row.
    detalle->lotesList()->setCurrentIndex(detalle->lotesList()->model()->index(1, 0));
    spin(300);
    nav.grab().save(testsupport::screenshotPath(QStringLiteral("orden_detalle_foco.png")));
    QMenu* menu = detalle->findChild<QToolButton*>(QStringLiteral("menuButton"))->menu();
    // popup returns at once, where exec would hold the test until the menu closed. The menu is a
    // window of its own, so it is grabbed itself and not through the navigator.
    menu->popup(nav.mapToGlobal(QPoint(600, 60)));
    spin(300);
    menu->grab().save(testsupport::screenshotPath(QStringLiteral("menu_eliminar.png")));
    menu->hide();

    auto* inventario = new InventariosScreen;
    nav.push(inventario);
    await(inventario->_cargarDatos());
    auto* list = inventario->findChild<QListView*>(QStringLiteral("inventarioList"));
    list->setFocus(Qt::TabFocusReason);
    // Right moves sideways between the cards, so the mark is pictured after a move made by key.
    QTest::keyClick(list, Qt::Key_Right);
    spin(300);
    nav.grab().save(testsupport::screenshotPath(QStringLiteral("inventario_foco.png")));
    inventario->findChildren<QToolButton*>(QStringLiteral("chip")).value(0)->setFocus(Qt::TabFocusReason);
    // The key goes to the chip just focused, and the picture is taken after the arrow has been
    // handled.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    spin(300);
    nav.grab().save(testsupport::screenshotPath(QStringLiteral("chip_foco.png")));
}

}  // namespace
