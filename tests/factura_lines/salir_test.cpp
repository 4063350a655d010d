// Leaving a receipt form: nothing changed leaves at once; a change asks
// "Tienes cambios sin guardar" on its safe answer, and Esc keeps the form.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "lineas_support.h"
#include "screens/facturas/edit_abono_screen.h"
#include "screens/facturas/edit_item_factura_screen.h"
#include "screens/facturas/item_factura_form.h"
#include "screens/facturas/new_abono_screen.h"
#include "screens/facturas/new_factura_screen.h"
#include "screens/facturas/new_item_factura_screen.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/form_field.h"

using namespace lineas_test;

namespace {

// Supplies a stored receipt with one line and one instalment, so that the edit forms have
// something to open, and a helper that types like a user.
class SalirFormTest : public LineasTest {
protected:
    // A receipt of 100 000 with one line of her stock and one instalment.
    Factura recibo() {
        // The call needs this-> because the new local variable has the same name and already hides
        // the method within its own initializer.
        const long long fila = this->fila(producto("Labial Mate", 50000, 2), 5);
        const long long productoId = inventario(fila).productoId().value_or(0);
        // Kept so that the test can load the same stock row again for the form that adds a line.
        m_fila = fila;
        // The receipt is stored and then read back, so the forms receive it as it comes from
        // storage. The total matches its single line, 2 × 50000.
        return leer(seedFactura({{"estado", "Borrador"}, {"total", 100000}},
                                json::array({{{"producto", "Labial Mate"},
                                              {"idProducto", productoId},
                                              {"cantidad", 2},
                                              {"precio", 50000},
                                              {"subtotal", 100000},
                                              {"descuento", 0}}}),
                                json::array({{{"valor", 40000},
                                              {"fecha", "2025-03-12T00:00:00.000Z"},
                                              {"estado", "Pendiente"},
                                              {"recordatorio", false},
                                              {"notas", ""}}})));
    }
    // Moves to the end before typing, so the text is added to what the field holds. Real key
    // events are used so that the field reacts as it does to her typing.
    static void escribir(QWidget* edit, const QString& text) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, text);
    }
    long long m_fila = 0;
};

TEST_F(SalirFormTest, EveryReceiptFormAsksBeforeLosingAChange) {
    const Factura f = recibo();
    const Inventario fila = inventario(m_fila);
    // The screen comes from a function and not as a ready object because a case needs two of them:
    // one left untouched and one changed.
    struct Case {
        const char* nombre;
        std::function<QWidget*()> crear;
        std::function<void(QWidget*)> cambiar;
    };
    // The two functions of a case belong together: cambiar casts the widget without a check, so it
    // must name the same class that crear builds. The lambdas hold f and fila by reference, which
    // is valid because both live until the test ends.
    const std::vector<Case> cases = {
        {"nuevo abono: valor", [&] { return new NewAbonoScreen(f); },
         [](QWidget* s) { escribir(static_cast<NewAbonoScreen*>(s)->valorField()->edit(), "30000"); }},
        {"nuevo abono: recordatorio", [&] { return new NewAbonoScreen(f); },
         [](QWidget* s) { static_cast<NewAbonoScreen*>(s)->recordatorioSwitch()->toggle(); }},
        {"gestionar abono: valor", [&] { return new EditAbonoScreen(f, f.abonos.at(0), "factura"); },
         [](QWidget* s) { escribir(static_cast<EditAbonoScreen*>(s)->valorField()->edit(), "5"); }},
        {"gestionar abono: fecha", [&] { return new EditAbonoScreen(f, f.abonos.at(0), "factura"); },
         [](QWidget* s) { static_cast<EditAbonoScreen*>(s)->setFecha(QDateTime(QDate(2025, 5, 1), QTime(0, 0))); }},
        {"agregar item: cantidad", [&] { return new NewItemFacturaScreen(f, fila); },
         [](QWidget* s) { static_cast<NewItemFacturaScreen*>(s)->form()->incrementar(); }},
        {"agregar item: obsequio", [&] { return new NewItemFacturaScreen(f, fila); },
         [](QWidget* s) { static_cast<NewItemFacturaScreen*>(s)->form()->obsequioSwitch()->toggle(); }},
        {"editar item: notas", [&] { return new EditItemFacturaScreen(f, f.items.at(0)); },
         [](QWidget* s) { escribir(static_cast<EditItemFacturaScreen*>(s)->form()->notasEdit(), "Regalo"); }},
        {"nuevo recibo: fecha", [&] { return new NewFacturaScreen(f.cliente); },
         [](QWidget* s) { static_cast<NewFacturaScreen*>(s)->setDia(QDate(2025, 1, 2)); }},
        {"nuevo recibo: cliente", [&] { return new NewFacturaScreen(); },
         [&](QWidget* s) { static_cast<NewFacturaScreen*>(s)->setCliente(*f.cliente); }},
    };
    // The depth before any form is opened; returning to it is the proof that a form has closed.
    const int base = nav->depth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        // Unchanged: Esc leaves at once.
        QWidget* s = open(c.crear());
        spin(20);
        nav->back();
        spin(20);
        EXPECT_EQ(topDialog<ConfirmDialog>(0), nullptr);
        EXPECT_EQ(nav->depth(), base);

        // A second, fresh form is opened, since the first one has already been left.
        s = open(c.crear());
        spin(20);
        // Made after the form has had time to settle, so that the change is measured against its
        // finished initial state.
        c.cambiar(s);
        nav->back();
        auto* ask = topDialog<ConfirmDialog>();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(ask->findChild<QLabel*>("confirmTitle")->text(), "Tienes cambios sin guardar");
        spin(20);
        // The focus must be on the safe answer, so that a hasty Enter does not discard her work.
        EXPECT_TRUE(ask->secondaryButton()->hasFocus());  // "Cancelar"
        // Sent to whichever widget has the focus, as a real key press would be.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return topDialog<ConfirmDialog>(0) == nullptr; }));
        spin(10);
        // Compares the screen itself and not just the depth, so a form that was closed and opened
        // again would not pass.
        EXPECT_EQ(nav->currentScreen(), s);

        // Cancelling must not mark the change as dealt with: leaving again has to ask again.
        nav->back();
        ask = topDialog<ConfirmDialog>();
        ASSERT_NE(ask, nullptr);
        ask->confirmButton()->click();  // "Salir sin guardar"
        // Waits for the form to be gone, which also gives the next case the same starting depth.
        EXPECT_TRUE(waitFor([&] { return nav->depth() == base; }));
    }
}

}  // namespace
