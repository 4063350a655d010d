// What the new-task form shows after a failed save, at the window sizes she
// uses: the explanation and the button she presses again, both in view.
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "agenda_test_support.h"
#include "screens/tasks/tarea_form_screens.h"
#include "widgets/busy_button.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"

namespace agendatest {
namespace {

// Makes a save of the new-task form fail at three window sizes and checks the geometry of what is
// left on screen: the button and the explanation lie inside the window, and the snack bar covers
// neither. It then presses the focused button with Space and with Return, each of which must send
// exactly one more request. Every size starts with a new form, which is popped at the end.
class TareaFormViewTest : public AgendaTest {};

TEST_F(TareaFormViewTest, AFailedSaveKeepsItsExplanationAndTheButtonInView) {
    const Account ana = signIn();
    const long long clienteId =
        seedClientes(ana, {json{{"nombres", "Valentina"}, {"apellidos", "Ruiz"}, {"celular", "3001234567"}}})[0];
    const Cliente cliente = *await(ClienteService().getClienteById(clienteId, QString::fromStdString(ana.jwt)));
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        auto* form = new NewTareaScreen(cliente, false);
        auto abierto = nav->push(form);
        await(form->loadConsultora());
        ASSERT_TRUE(waitFor([form] { return !form->isLoading(); }));
        form->nombreField()->setText(QStringLiteral("Agendar cita"));
        form->descripcionEdit()->setPlainText(QStringLiteral("Preguntar por el tono"));
        // The failure is good for one request only, so each later try has to arm its own.
        dev().failPath("POST", "/tareas", 500, 1);
        await(form->submitForm());
        ASSERT_TRUE(form->errorText());
        spin(20);

        // isVisible() stays true for a widget scrolled out of sight, so the whole rectangle must
        // also fit in the window. At 800x600, a button 40 high placed at y = 580 would end at 620
        // and fail.
        const auto enVista = [&](const QWidget* w) {
            const QRect r(w->mapTo(window.get(), QPoint(0, 0)), w->size());
            return w->isVisible() && window->rect().contains(r);
        };
        auto* crearTarea = form->findChild<BusyButton*>(QStringLiteral("crearTarea"));
        ASSERT_NE(crearTarea, nullptr);
        QPushButton* crear = crearTarea->button();
        const QLabel* explicacion = nullptr;
        // The label is found by its text, which must equal the form's error exactly.
        for (const QLabel* l : form->findChildren<QLabel*>())
            if (l->text() == *form->errorText()) explicacion = l;
        ASSERT_NE(explicacion, nullptr);
        EXPECT_TRUE(enVista(crear)) << "\"Crear Tarea\" out of view";
        // The snack bar shows the failure clear of the button, which has the
        // focus, and of the explanation.
        const auto enVentana = [&](const QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        SnackBar* bar = SnackBar::current(window.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(enVentana(bar).intersects(enVentana(crear))) << "the snack bar covers \"Crear Tarea\"";
        EXPECT_FALSE(enVentana(bar).intersects(enVentana(explicacion))) << "the snack bar covers the explanation";
        EXPECT_TRUE(enVista(explicacion)) << "the explanation out of view";
        screenshot(window.get(), QStringLiteral("nueva_tarea_fallida_%1").arg(size.width()));
        bar->dismiss();
        // The key she presses next tries again: Space, then Return.
        ASSERT_EQ(QApplication::focusWidget(), crear);
        for (const Qt::Key tecla : {Qt::Key_Space, Qt::Key_Return}) {
            SCOPED_TRACE(tecla);
            // Requests add up across keys and sizes, so the count is compared with the one taken
            // just before the key.
            const size_t antes = requestsTo("POST", "/tareas").size();
            // Without a new failure the save would succeed and close the form, leaving form and
            // crear pointing at widgets that are gone.
            dev().failPath("POST", "/tareas", 500, 1);
            QTest::keyClick(QApplication::focusWidget(), tecla);
            // The request is counted before its answer is handled, so the form must also have
            // stopped loading.
            ASSERT_TRUE(
                waitFor([&] { return requestsTo("POST", "/tareas").size() == antes + 1 && !form->isLoading(); }));
            ASSERT_TRUE(waitFor([&] { return QApplication::focusWidget() == crear; }));
            if (SnackBar* otro = SnackBar::current(window.get())) otro->dismiss();
        }
        // The failed form never closes itself; popping it is what lets the pushed task finish.
        nav->pop();
        await(std::move(abierto));
    }
}

}  // namespace
}  // namespace agendatest
