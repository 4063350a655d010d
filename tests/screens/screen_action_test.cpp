// The action runner and the screen guard: what a failed click shows, and
// that a screen that has left the stack shows nothing.
#include <gtest/gtest.h>

#include <QCoroSignal>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "utils/clock.h"
#include "screens/common/screen_action.h"
#include "screens/common/screen_guard.h"
#include "services/http/service_exception.h"
#include "support/screen_test.h"
#include "support/test_env.h"
#include "widgets/snack_bar.h"
#include "widgets/theme.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

// Something a test lets go when it wants the action's task to go on.
class Gate : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // Emitted by the test itself, which decides in this way when the waiting task goes on to
    // throw.
    void opened();
};

// A QCoro task starts running as soon as it is called, so the throw is placed behind a wait on the
// clock. E can be a type outside std::exception, such as the int 42 used below.
template <typename E>
QCoro::Task<> failsWith(E error) {
    co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(0));
    throw error;
}

// The message is taken by value, so the coroutine keeps its own copy across the wait. The gate is
// only a pointer and must outlive that wait. Because the task starts at the call, it is already
// listening when the caller emits opened().
QCoro::Task<> failsAfter(Gate* gate, QString message) {
    co_await qCoro(gate, &Gate::opened);
    throw ServiceException(message);
}

// No value is ever returned: the throw ends the task, and the co_await is what makes the function
// a coroutine.
QCoro::Task<int> failsWithValue() {
    co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(0));
    throw FormatException(QStringLiteral("lista esperada"));
}

// Builds a bare window with a navigator and one base page. The window owns the navigator through
// Qt's parent link, so the raw pointers here must not be deleted or used after TearDown().
class ScreenActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The platform state is reset before any widget exists, so nothing from an earlier test
        // reaches the window built below.
        testsupport::resetPlatformState();
        MyApp::applyLocaleAndTheme();
        window = makeWindow(600, 500);
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        layout->addWidget(nav);
        base = new QWidget;
        nav->push(base, QStringLiteral("/home"));
    }
    void TearDown() override {
        // The bar is looked up through the window, so it has to be dismissed while the window
        // still exists.
        if (SnackBar* bar = SnackBar::current(window.get())) bar->dismiss();
        window.reset();
    }
    QString snack() { return testsupport::snackText(window.get()); }
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QWidget* base = nullptr;
};

// Each error goes through the same runner, and the text in the bar is compared whole. A
// ServiceException with a readable message keeps it after the prefix, while the English runtime
// error and the plain int both end in the same general Spanish sentence.
TEST_F(ScreenActionTest, AFailedActionShowsItsPrefixAndASpanishTextInRed) {
    struct Case {
        const char* name;
        // A function rather than a ready task: a QCoro task runs from the moment it is made, so
        // tasks stored in the table would all start before the first case is checked.
        std::function<QCoro::Task<>()> task;
        QString expected;
    };
    const Case cases[] = {
        {"servicio",
         [] { return failsWith(ServiceException(QStringLiteral("No se encontró el token de autenticación"))); },
         QStringLiteral("Error al guardar: No se encontró el token de autenticación")},
        {"mensaje con forma interna",
         [] { return failsWith(ServiceException(QStringLiteral("Exception: Error al cargar las ciudades: 500"))); },
         QStringLiteral(
             "Error al guardar: Error al cargar las ciudades: el servidor respondió con un error (código 500).")},
        {"sin respuesta", [] { return failsWith(TransportException(QStringLiteral("Connection refused"))); },
         QStringLiteral("Error al guardar: No se pudo conectar con el servidor.")},
        {"error interno en inglés", [] { return failsWith(std::runtime_error("vector::_M_range_check")); },
         QStringLiteral("Error al guardar: Ocurrió un error inesperado.")},
        {"no es una excepción estándar", [] { return failsWith(42); },
         QStringLiteral("Error al guardar: Ocurrió un error inesperado.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runAction(base, QStringLiteral("Error al guardar: "), c.task());
        widgettest::processEvents(30);
        SnackBar* bar = SnackBar::current(window.get());
        // The fatal check stops the test here, because the lines below dereference the bar.
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->text(), c.expected);
        EXPECT_EQ(bar->kind(), SnackKind::Error);
        EXPECT_EQ(bar->background(), SnackBar::colorFor(SnackKind::Error));
        EXPECT_FALSE(bar->text().contains(QStringLiteral("Exception")));
        // Without this, the next case could find the bar of this one and compare the wrong text.
        bar->dismiss();
        widgettest::processEvents(5);
    }

    // A task with a value nobody needs goes through the same runner.
    runAction(base, QStringLiteral("Error al leer: "), failsWithValue());
    widgettest::processEvents(30);
    // The exception's own words, "lista esperada", do not reach the user: a FormatException is
    // shown as an unexpected answer from the server.
    EXPECT_EQ(snack(), QStringLiteral("Error al leer: El servidor dio una respuesta inesperada."));
}

TEST_F(ScreenActionTest, ASucceedingActionShowsNothing) {
    // The lambda captures nothing, so the coroutine does not depend on the closure staying alive.
    auto ok = []() -> QCoro::Task<> { co_await AppContext::instance().clock().sleep(std::chrono::milliseconds(0)); };
    runAction(base, QStringLiteral("Error al guardar: "), ok());
    widgettest::processEvents(30);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);
}

// The action starts while its page is on the stack and fails only after the page has been popped.
// Opening the gate by hand fixes that order without relying on timing.
TEST_F(ScreenActionTest, AScreenThatLeftTheStackGetsNoSnackBar) {
    Gate gate;
    auto* screen = new QWidget;
    auto* inner = new QPushButton(screen);  // a widget inside the page counts as the page
    nav->push(screen, QStringLiteral("detalle"));
    EXPECT_TRUE(ScreenGuard(inner));
    runAction(inner, QStringLiteral("Error al guardar: "), failsAfter(&gate, QStringLiteral("falló")));
    nav->popScreen(screen);
    // Popped, but its deferred delete has not run yet: a bare pointer
    // would still call it alive.
    QPointer<QWidget> lingering(screen);
    // This shows that the widget still exists, so the two guards below are false because the page
    // has left the stack and not because the object is gone.
    ASSERT_TRUE(lingering);
    EXPECT_FALSE(ScreenGuard(screen));
    EXPECT_FALSE(ScreenGuard(inner));
    Q_EMIT gate.opened();
    widgettest::processEvents(30);
    EXPECT_EQ(SnackBar::current(window.get()), nullptr);

    // The page below is still shown and does get its failures.
    EXPECT_TRUE(ScreenGuard(base));
    // A second gate keeps this failure apart from the first one, whose task has already run to its
    // end.
    Gate second;
    runAction(base, QStringLiteral("Error al guardar: "), failsAfter(&second, QStringLiteral("falló")));
    Q_EMIT second.opened();
    widgettest::processEvents(30);
    EXPECT_EQ(snack(), QStringLiteral("Error al guardar: falló"));
}

}  // namespace

#include "screen_action_test.moc"
