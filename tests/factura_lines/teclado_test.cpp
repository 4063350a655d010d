// The keyboard alone: the stock grid, the new-line form and the plan's
// preview are reached and worked without the mouse.
#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QComboBox>
#include <QToolButton>
#include <QLineEdit>
#include <QListView>
#include <QTabBar>
#include <QTest>

#include "lineas_support.h"
#include "screens/facturas/abono_widgets.h"
#include "screens/facturas/edit_abono_screen.h"
#include "screens/facturas/generar_abonos_screen.h"
#include "screens/facturas/item_factura_form.h"
#include "screens/facturas/new_abono_screen.h"
#include "screens/facturas/new_item_factura_screen.h"
#include "screens/facturas/select_inventario_screen.h"
#include "widgets/busy_button.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"

using namespace lineas_test;

namespace {

// Sends key presses to whichever widget holds the focus, then checks where the focus lands and
// what the screens and the posted requests hold. tabHasta is the shared step: it walks on from the
// current focus, so the widget a test last worked in, or set with setFocus, is where the next walk
// begins. The focus widget is read again before each press, because the press before it moved it.
// Events are spun between presses so that a focus change settles before the next look.
class TecladoLineasTest : public LineasTest {
protected:
    QWidget* foco() const { return QApplication::focusWidget(); }
    // Tab until `target` holds the focus; false after `max` presses.
    bool tabHasta(QWidget* target, int max = 25) {
        // The target is checked before each press, so one already focused costs no Tab. The
        // comparison after the loop still counts a target reached on the very last press.
        for (int i = 0; i < max && foco() != target; ++i) {
            // With nothing focused the press goes to the window, so a walk can also start from no
            // focus at all.
            QTest::keyClick(foco() ? foco() : window.get(), Qt::Key_Tab);
            spin(5);
        }
        return foco() == target;
    }
};

}  // namespace

TEST_F(TecladoLineasTest, PickerGridToANewLine) {
    // Seeded in name order, and the checks below count rows by it: row 1 is "Labial Mate".
    fila(producto("Base Líquida", 42000, 2), 4);
    fila(producto("Labial Mate", 30000, 2), 6);
    fila(producto("Rímel Volumen", 25000, 2), 3);
    const long long facturaId = seedFactura();
    auto* s = open(new SelectInventarioScreen(leer(facturaId)));
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    spin(50);
    // A known starting point: from the tabs, Tab must reach the search field and then the grid.
    s->tabBar()->setFocus();
    ASSERT_TRUE(tabHasta(s->searchField()));
    ASSERT_TRUE(tabHasta(s->grid()));
    QTest::keyClick(s->grid(), Qt::Key_Right);
    EXPECT_EQ(s->grid()->currentIndex().row(), 1);
    // The tab bar's arrows change the tab.
    s->tabBar()->setFocus();
    QTest::keyClick(s->tabBar(), Qt::Key_Right);
    EXPECT_EQ(s->currentTab(), 1);
    QTest::keyClick(s->tabBar(), Qt::Key_Left);
    ASSERT_TRUE(tabHasta(s->grid()));
    // One Right must again land on row 1, "Labial Mate", so the two tab changes have to leave the
    // grid starting from row 0, not from the row reached earlier.
    QTest::keyClick(s->grid(), Qt::Key_Right);
    QTest::keyClick(s->grid(), Qt::Key_Return);
    // The picker reads the receipt again before it opens the form.
    ASSERT_TRUE(waitFor([&] { return pila().last() == QStringLiteral("NewItemFacturaScreen"); }))
        << pila().last().toStdString();
    // The cast is unchecked; it relies on the wait above having seen this screen's name on top of
    // the stack.
    auto* form = static_cast<NewItemFacturaScreen*>(nav->currentScreen());
    EXPECT_EQ(form->productoField()->text(), QStringLiteral("Labial Mate"));

    ASSERT_TRUE(tabHasta(form->form()->cantidadEdit()));
    // Selects the quantity already there, so the typed 2 replaces it instead of joining it.
    form->form()->cantidadEdit()->selectAll();
    QTest::keyClicks(foco(), QStringLiteral("2"));
    ASSERT_TRUE(tabHasta(form->form()->masButton()));
    // Space presses the focused button: 2 becomes 3.
    QTest::keyClick(foco(), Qt::Key_Space);
    EXPECT_EQ(form->form()->cantidadEdit()->text(), QStringLiteral("3"));
    ASSERT_TRUE(tabHasta(form->form()->subtotalEdit()));
    form->form()->subtotalEdit()->selectAll();
    QTest::keyClicks(foco(), QStringLiteral("81000"));
    // 3 units at 30000 make 90000; a typed subtotal of 81000 is 9000 less, so the discount is
    // worked back as 10 percent.
    EXPECT_EQ(form->form()->descuentoEdit()->text(), QStringLiteral("10"));
    // Return in the subtotal saves the line. The wait for the receipt's detail comes before the
    // request is read, so the post is already recorded.
    QTest::keyClick(foco(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return pila().last() == QStringLiteral("ViewFacturaScreen"); }));
    const json post = bodyOf(requests("POST", "/items").back());
    EXPECT_EQ(post["cantidad"], 3);
    EXPECT_EQ(post["subtotal"], 81000);
    EXPECT_EQ(post["descuento"], 10);
}

TEST_F(TecladoLineasTest, PlanPreviewByKeyboard) {
    const Factura f = leer(seedFactura({{"estado", "Pendiente"}, {"total", 90000}}));
    auto* s = open(new GenerarAbonosScreen(f));
    spin(50);
    ASSERT_TRUE(tabHasta(s->cuotasField()->edit()));
    // Typed without selecting first, so the field has to start empty for the plan to get 3 rows.
    QTest::keyClicks(foco(), QStringLiteral("3"));
    QTest::keyClick(foco(), Qt::Key_Return);
    ASSERT_EQ(s->preview().size(), 3u);
    ASSERT_TRUE(tabHasta(s->previewList()));
    // One Down makes row 1 current, and the value and state fields below then edit that row.
    QTest::keyClick(s->previewList(), Qt::Key_Down);
    EXPECT_EQ(s->filaActual(), 1);
    ASSERT_TRUE(tabHasta(s->filaValorField()->edit()));
    s->filaValorField()->edit()->selectAll();
    QTest::keyClicks(foco(), QStringLiteral("25000"));
    // The row takes the value as it is typed; no Return is needed.
    EXPECT_EQ(s->preview()[1].valor, 25000);
    ASSERT_TRUE(tabHasta(s->filaEstadoBox()));
    QTest::keyClick(foco(), Qt::Key_Down);  // "Pagado"
    spin(20);
    EXPECT_EQ(s->preview()[1].estado, QStringLiteral("Pagado"));
}

// Tab walks both instalment forms in the order they read, the rows each
// screen adds included.
TEST_F(TecladoLineasTest, InstalmentFormsTabInReadingOrder) {
    const long long facturaId = seedFactura({{"estado", "Pendiente"}, {"total", 90000}}, json::array(),
                                            json::array({{{"valor", 30000},
                                                          {"fecha", "2025-04-10T00:00:00.000Z"},
                                                          {"estado", "Pendiente"},
                                                          {"recordatorio", false}}}));
    const Factura f = leer(facturaId);
    // Focuses `desde`, presses Tab `pasos` times and returns the widget reached after each press.
    // The starting widget is not in the list, so `pasos` must equal the number of widgets
    // expected.
    const auto recorrido = [&](QWidget* desde, int pasos) {
        desde->setFocus();
        spin(5);
        std::vector<QWidget*> vistos;
        for (int i = 0; i < pasos; ++i) {
            QTest::keyClick(foco(), Qt::Key_Tab);
            spin(5);
            // The save button's focus sits on the button inside it.
            QWidget* w = foco();
            if (auto* boton = qobject_cast<BusyButton*>(w->parentWidget())) w = boton;
            vistos.push_back(w);
        }
        return vistos;
    };

    auto* nuevo = open(new NewAbonoScreen(f));
    EXPECT_EQ(recorrido(nuevo->valorField()->edit(), 6),
              (std::vector<QWidget*>{nuevo->usarTotalBox(), nuevo->fechaTile(), nuevo->notasEdit(), nuevo->estadoBox(),
                                     nuevo->recordatorioSwitch(), nuevo->guardarButton()}));
    nav->pop();

    // Due and unpaid: "Enviar recordatorio" stands in for the switch.
    auto* edicion = open(new EditAbonoScreen(f, f.abonos.at(0), QStringLiteral("factura")));
    // Checked first because the expected order below names this button; hidden, it could not take
    // the focus.
    ASSERT_TRUE(edicion->enviarRecordatorioButton()->isVisible());
    // Five stops against six on the new form: there is no "use total" box here, and the reminder
    // button takes the switch's place.
    EXPECT_EQ(recorrido(edicion->valorField()->edit(), 5),
              (std::vector<QWidget*>{edicion->fechaTile(), edicion->notasEdit(), edicion->estadoBox(),
                                     edicion->enviarRecordatorioButton(), edicion->guardarButton()}));
}
