// The receipt screens from the keyboard alone, the overview card, and (with
// VALDORA_SCREENSHOT_DIR set) pictures of every screen at three sizes.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "screens/common/screen_links.h"
#include "screens/facturas/factura_ui.h"
#include "screens/facturas/facturas_screen.h"
#include "screens/facturas/new_factura_screen.h"
#include "screens/facturas/view_factura_screen.h"
#include "screens/facturas/view_factura_widget.h"
#include "factura_screens_support.h"

namespace factura_screens {
namespace {

// Seeds receipts, opens the receipt screens on them and works them with key events sent to the
// widgets, so focus and key handling are tested as well as the outcome. A single detailed receipt
// is the base of each test; it is read back from the backend before a card or a detail screen is
// built on it. Pictures are a side product: the overview card test runs the same checks with or
// without them, while the picture run skips itself when no folder is given. That run depends on
// its order, since each picture shows the state the steps before it left behind.
class PantallasTest : public FacturaScreenTest {
protected:
    // Pictures only when asked for.
    void fotos(const QString& name) {
        // An unset and an empty variable look the same here, so both mean no pictures, and the
        // caller's checks go on untouched.
        const QString dir = qEnvironmentVariable("VALDORA_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QDir().mkpath(dir);
        // The loop leaves the window at 1600x1000; the size it had is put back at the end so that
        // later steps do not run in another layout.
        const QSize before = window->size();
        for (const QSize size : {QSize(800, 600), QSize(1280, 720), QSize(1600, 1000)}) {
            window->resize(size);
            spin(80);
            // The width alone tells the three pictures apart: "resumen_recibo" gives
            // resumen_recibo_800.png, resumen_recibo_1280.png and resumen_recibo_1600.png. A
            // second call with the same name writes over them.
            window->grab().save(QStringLiteral("%1/%2_%3.png").arg(dir, name).arg(size.width()));
        }
        window->resize(before);
        spin(20);
    }
    // The amounts agree with each other: 59000 + 43650 + 0 + 84850 makes the total of 187500,
    // where 43650 is 48500 less 10 %. The two paid instalments, 50000 + 30000, make the 80000 in
    // totalAbonos, and the pending 107500 is the rest. Only the state varies between calls, so
    // even a draft or an annulled receipt carries these instalments, and each call gives the
    // number 00042 again with a client of its own.
    long long demo(const std::string& estado) {
        return seedFactura(
            {{"numero", "00042"},
             {"estado", estado},
             {"total", 187500},
             {"totalAbonos", 80000},
             {"fecha", "2025-12-01T09:30:00.000Z"},
             {"cliente", seedCliente({{"cumple", "1990-07-14T00:00:00.000Z"}})}},
            {linea("Labial Mate Rojo Pasión", 11, 2, 59000),
             {{"producto", "Crema Hidratante Día 50 ml"},
              {"precio", 48500},
              {"cantidad", 1},
              {"subtotal", 43650},
              {"descuento", 10},
              {"isObsequio", false},
              {"idProducto", 12},
              {"notas", "Entregar con la próxima visita"}},
             {{"producto", "Muestra Perfume Floral"},
              {"precio", 0},
              {"cantidad", 1},
              {"subtotal", 0},
              {"isObsequio", true},
              {"descuento", 0},
              {"idProducto", 13}},
             linea("Base Líquida Tono 3", 14, 1, 84850)},
            {{{"valor", 50000},
              {"fecha", "2025-12-01T00:00:00.000Z"},
              {"estado", "Pagado"},
              {"recordatorio", false},
              {"notas", "Primer abono en efectivo"}},
             {{"valor", 30000}, {"fecha", "2025-12-15T00:00:00.000Z"}, {"estado", "Pagado"}, {"recordatorio", false}},
             {{"valor", 107500},
              {"fecha", "2026-01-15T00:00:00.000Z"},
              {"estado", "Pendiente"},
              {"recordatorio", true}}});
    }
};

TEST_F(PantallasTest, TheListAndTheDetailWorkFromTheKeyboardAlone) {
    // "Pendiente" is chosen because it refuses changes to the lines and still lets an instalment
    // be deleted; the test needs both.
    demo("Pendiente");
    auto* list = open(new FacturasScreen());
    ASSERT_TRUE(waitFor([list] { return !list->isLoading() && list->facturas().size() == 1; }));
    // Tab reaches the filters and the list; Enter on a card opens it.
    QList<QWidget*> chain;
    QWidget* w = list->filtrosHeader();
    // Qt's focus chain is a ring, so it has no end to stop at: the 40 steps bound the walk. The
    // mask test keeps widgets whose policy includes Tab, whatever else it accepts.
    for (int i = 0; i < 40 && w; ++i, w = w->nextInFocusChain())
        if (w->focusPolicy() & Qt::TabFocus) chain << w;
    EXPECT_TRUE(chain.contains(list->estadoBox()));
    EXPECT_TRUE(chain.contains(list->numeroField()));
    EXPECT_TRUE(chain.contains(list->inicioButton()));
    list->list()->setFocus(Qt::TabFocusReason);
    list->list()->setCurrentIndex(list->list()->model()->index(0, 0));
    QTest::keyClick(list->list(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen()->objectName() == "ViewFacturaScreen"; }));
    auto* s = qobject_cast<ViewFacturaScreen*>(nav->currentScreen());

    // Ctrl+Tab is not needed: the tab bar takes arrows.
    s->tabBar()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(s->tabBar(), Qt::Key_Right);
    // One Right moves one tab, so two lead from the header past the lines to the instalments.
    QTest::keyClick(s->tabBar(), Qt::Key_Right);
    EXPECT_EQ(s->currentTab(), ViewFacturaScreen::kAbonos);
    // On an issued receipt's lines, Enter and Delete refuse with the reason.
    s->setCurrentTab(ViewFacturaScreen::kItems);
    s->itemsList()->setFocus();
    s->itemsList()->setCurrentIndex(s->itemsList()->model()->index(0, 0));
    QTest::keyClick(s->itemsList(), Qt::Key_Return);
    EXPECT_EQ(snack(), "Sólo se puede editar un recibo en estado Borrador.");
    QTest::keyClick(s->itemsList(), Qt::Key_Delete);
    // Enter has already put up the refusal, so reading the same text again would prove little.
    // What shows that Delete was refused is that no confirm dialog lies over the window.
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
    s->setCurrentTab(ViewFacturaScreen::kAbonos);
    // Delete on the current instalment asks; Esc is not a confirm.
    s->abonosList()->setFocus();
    s->abonosList()->setCurrentIndex(s->abonosList()->model()->index(0, 0));
    QTest::keyClick(s->abonosList(), Qt::Key_Delete);
    EXPECT_EQ(dialogTitle(), "Eliminar Abono");
    // Answering no takes the question off the screen before the header steps, and the instalment
    // is kept.
    ASSERT_TRUE(answer(false));
    // The pencil, the state list and the check, by keys.
    s->setCurrentTab(ViewFacturaScreen::kEncabezado);
    auto* lapiz = qobject_cast<QToolButton*>(s->encabezadoControl(QStringLiteral("editarFechaEstado")));
    ASSERT_NE(lapiz, nullptr);
    lapiz->setFocus(Qt::TabFocusReason);
    // Space is the key with which a focused Qt button is clicked, so no mouse event is needed.
    QTest::keyClick(lapiz, Qt::Key_Space);
    ASSERT_TRUE(s->editando());
    auto* estado = qobject_cast<QComboBox*>(s->encabezadoControl(QStringLiteral("estadoEditado")));
    ASSERT_NE(estado, nullptr);
    // Entering edit mode has to put the focus on the state list itself; otherwise she would have
    // to tab to it from the pencil.
    EXPECT_TRUE(estado->hasFocus());
    auto* cancelar = qobject_cast<QToolButton*>(s->encabezadoControl(QStringLiteral("cancelarEdicion")));
    ASSERT_NE(cancelar, nullptr);
    QTest::keyClick(cancelar, Qt::Key_Space);
    EXPECT_FALSE(s->editando());
    // Esc is the back arrow.
    QTest::keyClick(s, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen() != s; }));
}

TEST_F(PantallasTest, TheOverviewCardShowsTheReceiptAndClosesWithItsButton) {
    Factura f = leer(demo("Pagado"));
    auto* card = new ViewFacturaWidget(window.get(), f);
    card->open();
    spin(10);
    const QStringList texts = card->textos();
    // The values come from the seeded receipt and its client. The card writes the day as
    // 2025-12-01, while the detail's header writes days as dd/MM/yyyy. "Cantidad: 2" belongs to
    // the first line, the only one with two units.
    for (const char* t : {"Factura #00042", "Eva María Núñez Prada", "Fecha: 2025-12-01", "Celular: 3001234567",
                          "Ciudad: Medellín", "Dirección: Calle 10 # 20-30", "Items:", "Cantidad: 2"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(t))) << t;
    EXPECT_TRUE(texts.contains(QStringLiteral("Total: ") + FacturaUi::dinero(187500)));
    // With the focus already on the close button, Return alone closes the card.
    EXPECT_TRUE(card->cerrarButton()->hasFocus());
    fotos(QStringLiteral("resumen_recibo"));
    QTest::keyClick(card->cerrarButton(), Qt::Key_Return);
    spin(10);
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);

    // Without lines the label is followed by the divider and the total.
    f.items.clear();
    // Only this copy loses its lines and its client; the stored receipt keeps them.
    f.cliente.reset();
    // This card is made through the link that other screens use, and the cast checks that the link
    // yields this same widget.
    auto* empty = qobject_cast<ViewFacturaWidget*>(ScreenLinks::viewFacturaWidget().create(window.get(), f));
    ASSERT_NE(empty, nullptr);
    empty->open();
    spin(5);
    EXPECT_TRUE(empty->textos().contains(QStringLiteral("Sin cliente")));
    EXPECT_TRUE(empty->textos().contains(QStringLiteral("Celular: -")));
    empty->finish();
}

TEST_F(PantallasTest, Pictures) {
    // The skip comes before any seeding, so a run without pictures costs nothing here.
    if (qEnvironmentVariable("VALDORA_SCREENSHOT_DIR").isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    const long long id = demo("Pendiente");
    // Four states give the list one card of each; only the ids of the pending receipt and of the
    // draft are needed again.
    demo("Pagado");
    const long long borradorId = demo("Borrador");
    demo("Anulado");
    auto* list = open(new FacturasScreen());
    ASSERT_TRUE(waitFor([list] { return !list->isLoading(); }));
    fotos(QStringLiteral("recibos_lista"));
    list->setEstado(QStringLiteral("Borrador"));
    // The seeded receipts are all numbered 00042, so "nada" matches none of them and the list
    // shows its empty state.
    list->setNumero(QStringLiteral("nada"));
    ASSERT_TRUE(waitFor([list] { return !list->isLoading(); }));
    fotos(QStringLiteral("recibos_vacio"));

    auto* nueva = open(new NewFacturaScreen(leer(id).cliente));
    (void)nueva;
    fotos(QStringLiteral("nuevo_recibo"));

    auto* s = open(new ViewFacturaScreen(leer(id), std::nullopt, 0));
    fotos(QStringLiteral("recibo_encabezado"));
    s->setCurrentTab(ViewFacturaScreen::kItems);
    fotos(QStringLiteral("recibo_items"));
    s->setCurrentTab(ViewFacturaScreen::kAbonos);
    fotos(QStringLiteral("recibo_abonos"));
    s->setCurrentTab(ViewFacturaScreen::kEncabezado);
    s->entrarEdicion();
    fotos(QStringLiteral("recibo_edicion"));

    auto* borrador = open(new ViewFacturaScreen(leer(borradorId), std::nullopt, 1));
    fotos(QStringLiteral("borrador_items"));
    borrador->setCurrentTab(ViewFacturaScreen::kEncabezado);
    fotos(QStringLiteral("borrador_encabezado"));
    borrador->setCurrentTab(ViewFacturaScreen::kItems);
    // No save is running: the progress overlay is opened only for its picture, and must be
    // finished before the next steps use the screen below it.
    auto* progreso = FacturaUi::Progreso::abrir(borrador, QStringLiteral("Actualizando recibo..."));
    fotos(QStringLiteral("progreso"));
    progreso->finish();
    spin(20);

    // Leaving a draft whose date changed on screen.
    borrador->setCurrentTab(ViewFacturaScreen::kEncabezado);
    // The draft is stored with 1 December, so the 5th counts as a change and leaving will ask
    // about it.
    borrador->setFecha(QDate(2025, 12, 5));
    // The call stays pending while its question is open, which is when the picture is taken. It
    // can be awaited only after the answer.
    auto leaving = borrador->volver();
    fotos(QStringLiteral("borrador_fecha_sin_guardar"));
    ASSERT_TRUE(answer(false));
    await(std::move(leaving));

    // A client given by its bare id, and a number of a million characters.
    json j = leer(id).toJson();
    // The assignment takes its value by copy, so the id is read out before the client object that
    // holds it is replaced.
    j["cliente"] = j["cliente"]["id"];
    Factura rara = Factura::fromJson(j);
    rara.numero = QString(1'000'000, u'9');
    auto* lista = open(new FacturasScreen());
    ASSERT_TRUE(waitFor([lista] { return !lista->isLoading(); }));
    QList<Factura> filas = lista->facturas();
    filas.prepend(rara);
    // The odd receipt is put in front so that it lands in the visible part of the list, and the
    // rows are handed to the screen directly because the backend does not hold this receipt.
    lista->mostrarFacturas(filas, false);
    fotos(QStringLiteral("recibos_lista_rara"));
    // The number goes back to normal so that the last picture differs only by its bare client id.
    rara.numero = QStringLiteral("00042");
    open(new ViewFacturaScreen(rara, std::nullopt, 0));
    fotos(QStringLiteral("recibo_cliente_solo_id"));
}

}  // namespace
}  // namespace factura_screens
