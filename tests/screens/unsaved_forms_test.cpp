// The forms that take typing outside the receipts: untouched, Esc leaves at
// once; with something typed, Esc asks "Tienes cambios sin guardar" on its
// safe answer, Esc on the question keeps the form, and "Salir sin guardar"
// leaves. The order dialog does the same inside its own Esc.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <vector>

#include "screens/clients/cliente_form.h"
#include "screens/clients/create_client_screen.h"
#include "screens/clients/edit_client_screen.h"
#include "screens/common/screen_action.h"
#include "screens/companies/empresa_form_screen.h"
#include "screens/orders/orden_detalle_screen.h"
#include "screens/prospects/new_prospecto_screen.h"
#include "screens/tasks/tarea_form_screens.h"
#include "support/screen_test.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_field.h"

namespace {

using testsupport::spin;
using testsupport::waitFor;

// Adds the two helpers both tests need: one gives the window the keyboard, the other reads the
// title of the question.
class UnsavedFormsTest : public testsupport::ScreenTest {
protected:
    // The keys go where the focus is only in the active window.
    void activate() {
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        // An ASSERT in a helper leaves only the helper: the failure is recorded, but the calling
        // test runs on.
        ASSERT_TRUE(waitFor([&] { return window->isActiveWindow(); }));
    }
    // A missing dialog or title label gives an empty string, so the comparison in the test fails
    // with a message instead of dereferencing null.
    QString questionTitle(ConfirmDialog* ask) {
        auto* title = ask ? ask->findChild<QLabel*>(QStringLiteral("confirmTitle")) : nullptr;
        return title ? title->text() : QString();
    }
};

// Every form goes through the same two rounds. The first opens it and leaves without typing; the
// second types, is asked, stays, is asked again and leaves. Each round must end at the starting
// depth, or the next case would begin on top of a leftover screen.
TEST_F(UnsavedFormsTest, EscAsksBeforeDroppingWhatWasTyped) {
    signIn();
    Cliente cliente;
    cliente.id = 7;
    cliente.nombres = QStringLiteral("Lucía");
    cliente.apellidos = QStringLiteral("Páez");
    cliente.celular = QStringLiteral("3001234567");
    cliente.ciudad = QStringLiteral("Cali");
    Tarea tarea;
    tarea.id = 3;
    tarea.nombre = QStringLiteral("Llamar");
    tarea.tipo = QStringLiteral("llamada");
    tarea.fecha = QDateTime(QDate(2026, 12, 20), QTime(0, 0));
    // The task gets its own copy of the client, so a later change to the local one would not show
    // in it.
    tarea.cliente = std::make_shared<const Cliente>(cliente);
    Empresa empresa;
    empresa.id = 4;
    empresa.nombre = QStringLiteral("Almacén Sol");

    struct Case {
        const char* nombre;
        // Builds a new screen on each call, because every case opens its form twice.
        std::function<QWidget*()> crear;
        std::function<QWidget*(QWidget*)> entrada;  // where she types
    };
    // In each row the cast must match the type the row creates, since a static_cast is not checked
    // at run time. The two company screens are both reached through EmpresaFormScreen. The rows
    // that capture by reference rely on the client, task and company above living until the loop
    // ends.
    const std::vector<Case> cases = {
        {"crear cliente", [] { return new CreateClientScreen(); },
         [](QWidget* s) { return static_cast<CreateClientScreen*>(s)->form()->field("nombres")->edit(); }},
        {"editar cliente", [&] { return new EditClientScreen(cliente); },
         [](QWidget* s) { return static_cast<EditClientScreen*>(s)->form()->field("barrio")->edit(); }},
        {"crear prospecto", [] { return new NewProspectoScreen; },
         [](QWidget* s) { return static_cast<NewProspectoScreen*>(s)->nombresField()->edit(); }},
        {"nueva tarea", [&] { return new NewTareaScreen(cliente, false); },
         [](QWidget* s) { return static_cast<NewTareaScreen*>(s)->descripcionEdit(); }},
        {"gestionar tarea", [&] { return new EditTareaScreen(tarea, false); },
         [](QWidget* s) { return static_cast<EditTareaScreen*>(s)->nombreField()->edit(); }},
        {"crear empresa", [] { return new CreateEmpresaScreen; },
         [](QWidget* s) { return static_cast<EmpresaFormScreen*>(s)->nombreField()->edit(); }},
        {"editar empresa", [&] { return new EditEmpresaScreen(empresa); },
         [](QWidget* s) { return static_cast<EmpresaFormScreen*>(s)->telefonoField()->edit(); }},
    };
    activate();
    // Taken once before the loop: every way out of a form must lead back to this depth.
    const int base = nav->depth();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nombre);
        QWidget* s = open(c.crear());
        spin(20);
        // Nothing has been typed yet, so going back must drop the screen without a question.
        nav->back();
        spin(20);
        EXPECT_EQ(topDialog<ConfirmDialog>(0), nullptr);
        EXPECT_EQ(nav->depth(), base);

        s = open(c.crear());
        spin(20);
        // Activated again for the second screen, since the key events below depend on the window
        // being the active one.
        activate();
        QWidget* entrada = c.entrada(s);
        entrada->setFocus();
        QTest::keyClicks(entrada, "12");
        // The key goes to the field being typed in and not to the screen, so the test also covers
        // the way Esc travels up from the focused widget.
        QTest::keyClick(entrada, Qt::Key_Escape);
        auto* ask = topDialog<ConfirmDialog>();
        ASSERT_NE(ask, nullptr);
        EXPECT_EQ(questionTitle(ask), "Tienes cambios sin guardar");
        spin(20);
        EXPECT_TRUE(ask->secondaryButton()->hasFocus());  // "Cancelar"
        // This goes to whatever holds the focus, which by now is the question's own button, so it
        // answers the question and not the form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return topDialog<ConfirmDialog>(0) == nullptr; }));
        spin(10);
        // The same pointer as before: the form was kept with its typing and not opened anew.
        EXPECT_EQ(nav->currentScreen(), s);

        // This time the question is raised through the navigator instead of a key, so both ways
        // out have to ask.
        nav->back();
        ask = topDialog<ConfirmDialog>();
        ASSERT_NE(ask, nullptr);
        ask->confirmButton()->click();  // "Salir sin guardar"
        EXPECT_TRUE(waitFor([&] { return nav->depth() == base; }));
    }
}

// Here the form is a dialog over the order screen, so leaving is judged by the overlay on top and
// by the requests sent, not by the navigator's depth.
TEST_F(UnsavedFormsTest, TheOrderDialogAsksOnEscAndShowsTheDateAsEverywhere) {
    signIn();
    Orden orden;
    orden.id = 99;
    orden.numero = QStringLiteral("880100");
    orden.fecha = QDateTime(QDate(2026, 12, 8), QTime(0, 0));
    activate();
    auto* screen = open(new OrdenDetalleScreen(orden));
    ASSERT_TRUE(waitFor([&] { return !screen->isLoading(); }));  // the load writes the totals
    // Gives the order dialog only when it is the topmost overlay. With the question above it the
    // result is null, so a non-null answer later also proves that the question has gone.
    const auto dialogo = [&] {
        auto* d = ModalOverlay::topmost(window.get());
        return d && d->objectName() == "editarOrdenDialog" ? d : nullptr;
    };
    // The edit is started without being awaited, and the lambda then waits for its dialog to
    // appear. It uses EXPECT because a gtest ASSERT cannot stand in a function that returns a
    // value; callers therefore check the result for null.
    const auto abrir = [&] {
        runAction(screen, QString(), screen->editarOrden());
        EXPECT_TRUE(waitFor([&] { return dialogo() != nullptr; }));
        return dialogo();
    };

    // Untouched: Esc closes it at once.
    const size_t writes = requests("PUT", "/ordens").size();
    ModalOverlay* d = abrir();
    ASSERT_NE(d, nullptr);
    auto* fecha = d->findChild<FormField*>(QStringLiteral("fechaOrden"));
    ASSERT_NE(fecha, nullptr);
    // Day and month are both 12 or less, so a month-first format would give 12/08/2026 and be
    // caught here.
    EXPECT_EQ(fecha->text(), "08/12/2026");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return ModalOverlay::topmost(window.get()) == nullptr; }));

    d = abrir();
    ASSERT_NE(d, nullptr);
    QLineEdit* numero = d->findChild<FormField*>(QStringLiteral("numeroOrden"))->edit();
    numero->setFocus();
    QTest::keyClicks(numero, "7");
    QTest::keyClick(numero, Qt::Key_Escape);
    auto* ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(questionTitle(ask), "Tienes cambios sin guardar");
    spin(20);
    shot("editar_orden_cambios");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);  // "Cancelar": the dialog stays
    ASSERT_TRUE(waitFor([&] { return topDialog<ConfirmDialog>(0) == nullptr; }));
    ASSERT_NE(dialogo(), nullptr);
    // The "7" typed after 880100 is still there, so cancelling the question did not reset the
    // field.
    EXPECT_EQ(numero->text(), "8801007");

    // Cancelling the first question must not mark the edit as settled: the next Esc has to ask
    // again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    ask->confirmButton()->click();  // "Salir sin guardar"
    ASSERT_TRUE(waitFor([&] { return ModalOverlay::topmost(window.get()) == nullptr; }));
    // The count taken before the dialog first opened already includes any write made by the load,
    // so an equal count means the discarded edit sent nothing.
    EXPECT_EQ(requests("PUT", "/ordens").size(), writes);
}

}  // namespace
