// Roads through the real application object that must end where a person
// expects: no stale screen under the home, Esc never building screens, the
// keys still working after a dialog.
#include <gtest/gtest.h>

#include <QTest>

#include "auth/auth_test_support.h"
#include "screens/auth/login_screen.h"
#include "screens/mantenimiento/mantenimiento_screen.h"
#include "widgets/confirm_dialog.h"

using namespace authtest;

namespace {

class NavigationRoadTest : public AuthScreenTest {
protected:
    void pressEsc() {
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, Qt::Key_Escape);
        processEvents();
    }
};

TEST_F(NavigationRoadTest, MaintenanceRetryReachesAHomeThatIsTheWholeStack) {
    auto ana = dev().addConsultant("ana@example.com");
    ASSERT_TRUE(
        testsupport::await(AuthService().login(QString::fromStdString(ana.email), QString::fromStdString(ana.password)))
            .success);
    dev().setMaintenance(true);
    startApp();
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/mantenimiento"; }));
    // The maintenance page is left only by its button.
    pressEsc();
    EXPECT_EQ(nav()->routeNames(), QStringList{"/mantenimiento"});

    dev().setMaintenance(false);
    auto* page = qobject_cast<MantenimientoScreen*>(nav()->currentScreen());
    ASSERT_NE(page, nullptr);
    QTest::mouseClick(page->reintentarButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return topRoute() == "/home"; }));
    EXPECT_EQ(nav()->routeNames(), QStringList{"/home"});
    pressEsc();
    EXPECT_EQ(nav()->routeNames(), QStringList{"/home"});
    EXPECT_EQ(nav()->findChildren<LoginScreen*>().size(), 0);
}

TEST_F(NavigationRoadTest, EscStillGoesBackAfterADialogTookAndDroppedTheFocus) {
    startApp();
    auto* below = new QWidget;
    auto* screen = new QWidget;
    nav()->push(below, "below");
    nav()->push(screen, "screen");
    processEvents();

    // An answered dialog hands the focus back to the screen.
    QTimer::singleShot(0, window.get(), [this] {
        if (auto* dialog = qobject_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()))) dialog->onConfirm();
    });
    testsupport::await(ConfirmDialog::show(screen, ConfirmDialog::Segura, "Título", "¿Seguro?", "Sí"), 3000);
    processEvents();
    // A system file dialog may leave no focus at all: keys then go to the
    // window itself, and still belong to the top screen.
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
    QTest::keyClick(window.get(), Qt::Key_Escape);
    processEvents();
    EXPECT_EQ(nav()->currentScreen(), below);
    // The screen below has the focus again; the keys go where Qt sends them.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
    QTest::keyClick(target, Qt::Key_Left, Qt::AltModifier);
    processEvents();
    EXPECT_EQ(topRoute(), "/login");
}

}  // namespace
