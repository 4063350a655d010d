// The client screens with the keyboard alone: the form starts in its first
// field and its pickers open without the mouse; the list opens a row with
// Enter and asks before deleting one with Delete.
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include "client_screens_support.h"
#include "screens/ciudades/ciudad_list_screen.h"
#include "screens/clients/cliente_form.h"
#include "screens/clients/clientes_screen.h"
#include "screens/clients/create_client_screen.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_field.h"

namespace clientscreens {
namespace {

// Drives the client form and the client list with simulated key presses in a shared window. Each
// test signs in, opens a screen and waits until it is ready, then sends keys to the widget and
// checks which screen or dialog is on top. Focus decides the outcome, so the tests wait for it or
// set it before they press a key.
class ClientKeyboardTest : public ClientScreensTest {
protected:
    // The base set-up has to run first because the window is used right after it. Qt gives
    // keyboard focus only to widgets in the active window.
    void SetUp() override {
        ClientScreensTest::SetUp();
        QApplication::setActiveWindow(window.get());
    }
};

TEST_F(ClientKeyboardTest, TheFormStartsInItsFirstFieldAndTheCityPickerOpensFromTheKeyboard) {
    Account a = signIn();
    auto* s = open(new CreateClientScreen());
    QLineEdit* nombres = s->form()->field("nombres")->edit();
    ASSERT_TRUE(waitFor([&] { return window->focusWidget() == nombres; }));

    QLineEdit* ciudad = s->form()->field("ciudad")->edit();
    ciudad->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ciudad, Qt::Key_Space);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<CiudadListScreen*>(nav->currentScreen()) != nullptr; }));
    auto* picker = qobject_cast<CiudadListScreen*>(nav->currentScreen());
    // Escape is sent only once the search field has the focus, so the picker is ready to take it.
    ASSERT_TRUE(waitFor([&] { return window->focusWidget() == picker->searchField(); }));
    QTest::keyClick(picker->searchField(), Qt::Key_Escape);  // back, with no city
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen() == s; }));
    // Leaving the picker without a choice must not write anything into the field.
    EXPECT_TRUE(ciudad->text().isEmpty());

    // Enter opens it as well.
    ciudad->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ciudad, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return qobject_cast<CiudadListScreen*>(nav->currentScreen()) != nullptr; }));
}

TEST_F(ClientKeyboardTest, TheListOpensARowWithEnterAndAsksBeforeDeletingWithDelete) {
    Account a = signIn();
    seedNumbered(a, 3);
    auto* s = open(new ClientesScreen());
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 3; }));
    QListView* list = s->list();
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Down);
    // The list starts on row 0 when it gets the focus, so one Down reaches row 1.
    ASSERT_EQ(list->currentIndex().row(), 1);

    QTest::keyClick(list, Qt::Key_Delete);
    auto* ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    ask->secondaryButton()->click();  // "Cancelar"
    // The dialog must be gone before the next key, or it could still hold the focus that the list
    // needs.
    ASSERT_TRUE(waitFor([&] { return ModalOverlay::topmost(window.get()) == nullptr; }));
    EXPECT_EQ(s->shown().size(), 3);

    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Return);
    // Only leaving the list is checked, not which screen opens.
    ASSERT_TRUE(waitFor([&] { return nav->currentScreen() != s; }));
}

}  // namespace
}  // namespace clientscreens
