// Password change and account cancellation.
#include "profile_test_support.h"
#include "screens/profile/cancel_profile_screen.h"
#include "screens/profile/change_password_screen.h"
#include "widgets/confirm_dialog.h"

namespace profiletest {
namespace {

// Drives the password change and the account cancellation through their real buttons and dialogs,
// against the test server behind the fixture. The password tests push the screen, submit, and
// answer the dialog that follows; the task returned by the push becomes ready when the screen has
// closed. The cancellation tests pass through a confirmation and then a password dialog. Outcomes
// are read from three places: the requests the server received, the secure store and the
// navigation stack.
class ChangePasswordTest : public ProfileTest {
protected:
    // Pushes `s` and submits "Nueva123" twice; answers the push's task.
    QCoro::Task<QVariant> pushAndSubmit(ChangePasswordScreen* s) {
        // The task is kept rather than awaited: it ends only when the screen closes, and the tests
        // must first answer a dialog.
        auto closed = nav->push(s);
        spin(5);
        s->nueva()->setText("Nueva123");
        s->confirmacion()->setText("Nueva123");
        s->actualizarButton()->button()->click();
        return closed;
    }
};

TEST_F(ChangePasswordTest, ValidationMessages) {
    auto* s = open(new ChangePasswordScreen());
    struct Case {
        const char* nueva;
        const char* confirmacion;
        const char* e1;
        const char* e2;
    };
    // Each row is new password, confirmation and the two expected errors. "12345" has five
    // characters, one short of six, and matches its confirmation, so only the first field
    // complains. "Secreta" and "secreta" differ only in case, which counts as a mismatch. Six
    // blanks pass, so the length is taken without trimming.
    const Case cases[] = {
        {"", "", "Por favor ingrese la nueva contraseña", "Por favor confirme la contraseña"},
        {"12345", "12345", "La contraseña debe tener al menos 6 caracteres", ""},
        {"Secreta", "secreta", "", "Las contraseñas no coinciden"},
        {"      ", "      ", "", ""},
    };
    for (const Case& c : cases) {
        s->nueva()->setText(c.nueva);
        s->confirmacion()->setText(c.confirmacion);
        // Called directly instead of through the button, so a valid row starts no saving.
        s->validate();
        EXPECT_EQ(s->nueva()->errorText(), c.e1) << c.nueva;
        EXPECT_EQ(s->confirmacion()->errorText(), c.e2) << c.confirmacion;
    }
    EXPECT_EQ(s->nueva()->edit()->echoMode(), QLineEdit::Password);
    screenshot(window.get(), "change_password");
}

TEST_F(ChangePasswordTest, ChangesTheSignedInUsersOwnAccount) {
    // A second account gives the sign-in that follows a user id different from its consultant id;
    // with equal ids the request checks below could not tell which one was used.
    dev().seed({{"users", json::array({{{"email", "otra@example.com"}, {"password", "Otra12345"}}})}});
    auto a = signIn();
    ASSERT_NE(a.userId, a.consultoraId);  // the fixture that tells the two ids apart
    auto closed = pushAndSubmit(new ChangePasswordScreen());
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->closeButton(), nullptr);
    EXPECT_FALSE(dialog->barrierDismissible());
    // The path must carry the user id. A request under the consultant id would change another
    // record.
    EXPECT_EQ(requests("PUT", "/users/" + std::to_string(a.consultoraId)).size(), 0u);
    EXPECT_EQ(requests("PUT", "/users/" + std::to_string(a.userId)).size(), 1u);
    // The stored password must follow the change, or the store would keep the old one.
    EXPECT_EQ(await(testsupport::memorySecureStore().read("password")).value_or(""), "Nueva123");
    // The dialog has no close button and ignores clicks outside it, so confirming is what lets the
    // screen close and the push's task end.
    dialog->confirmButton()->click();
    ASSERT_TRUE(waitFor([&] { return closed.isReady(); }));
}

TEST_F(ChangePasswordTest, UnexpectedErrorOffersRetryOrExit) {
    auto* s = new ChangePasswordScreen();  // no session stored
    auto closed = pushAndSubmit(s);
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->confirmButton()->click();  // "Reintentar": only closes the dialog
    // Saving must have ended before the second submit below; the screen and the typed text survive
    // the retry.
    ASSERT_TRUE(waitFor([&] { return !s->isSaving(); }));
    EXPECT_EQ(nav->currentScreen(), s);
    EXPECT_EQ(s->nueva()->text(), "Nueva123");
    EXPECT_TRUE(requests("PUT", "/users/").empty());
    // Still no session, so the same error comes back and this time the other button is tried.
    s->actualizarButton()->button()->click();
    dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    dialog->secondaryButton()->click();  // "Salir"
    ASSERT_TRUE(waitFor([&] { return closed.isReady(); }));
}

class CancelProfileTest : public ProfileTest {
protected:
    // Walks both dialogs in order and returns the second. It gives null when either one does not
    // appear, so callers assert on the result before using it.
    PasswordDialog* reachPasswordDialog(CancelProfileScreen* s) {
        s->cancelarButton()->button()->click();
        auto* confirm = topDialog<ConfirmDialog>();
        if (!confirm) return nullptr;
        confirm->confirmButton()->click();
        return topDialog<PasswordDialog>();
    }
};

TEST_F(CancelProfileTest, VolverAndCancelarChangeNothing) {
    signIn();
    auto* s = open(new CancelProfileScreen());
    s->cancelarButton()->button()->click();
    auto* confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->secondaryButton()->click();  // "Volver"
    spin(20);
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);

    auto* dialog = reachPasswordDialog(s);
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText("algo");
    dialog->cancelarButton()->click();
    spin(20);
    // Cancelling must leave no trace of "algo", neither in the screen nor in the dialog opened
    // next.
    EXPECT_EQ(s->password(), "");
    dialog = reachPasswordDialog(s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->text(), "");
    // Confirming an empty field is answered by the field's own error; neither a login nor an
    // update request goes out.
    dialog->confirmarButton()->click();
    spin(20);
    EXPECT_EQ(dialog->field()->errorText(), "Por favor ingresa tu contraseña");
    EXPECT_TRUE(requests("PUT", "/users/").empty());
    EXPECT_TRUE(requests("POST", "/auth/").empty());
}

TEST_F(CancelProfileTest, WrongPasswordKeepsTheDialog) {
    signIn();
    auto* s = open(new CancelProfileScreen());
    auto* dialog = reachPasswordDialog(s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->field()->edit()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(dialog->barrierDismissible());
    dialog->field()->setText("Equivocada1");
    dialog->confirmarButton()->click();
    ASSERT_TRUE(waitFor([&] { return snack() == "Contraseña incorrecta"; }));
    // The message can show while the screen is still processing, so the state of the dialog is
    // checked only after that has ended.
    ASSERT_TRUE(waitFor([&] { return !s->isProcessing(); }));
    // The same dialog stays on top with its text, so the password can be corrected without
    // starting over.
    EXPECT_EQ(ModalOverlay::topmost(window.get()), dialog);
    EXPECT_EQ(dialog->field()->text(), "Equivocada1");
    EXPECT_TRUE(requests("PUT", "/users/").empty());
    screenshot(window.get(), "cancel_password_dialog");
}

TEST_F(CancelProfileTest, SuccessRenamesSignsOutAndLeavesOnlyTheLogin) {
    auto a = signIn();
    auto* s = open(new CancelProfileScreen());
    screenshot(window.get(), "cancel_profile");
    auto* dialog = reachPasswordDialog(s);
    ASSERT_NE(dialog, nullptr);
    dialog->field()->setText("Secreta123");
    dialog->confirmarButton()->click();
    // The login as the only route means that no screen of the cancelled account can be reached by
    // going back.
    ASSERT_TRUE(waitFor([&] { return nav->routeNames() == QStringList{"/login"}; }));
    const json put = requests("PUT", "/users/" + std::to_string(a.userId));
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(bodyOf(put[0])["email"], "ana@example.com_deactivated");
    EXPECT_EQ(bodyOf(put[0])["username"], "ana@example.com_deactivated");
    // Every credential checked here must be gone from the store, and the signed-in mark from the
    // preferences, or a later start could find remains of the session.
    for (const char* key : {"auth_token", "username", "password", "id_consultora"})
        EXPECT_FALSE(await(testsupport::memorySecureStore().read(key)).has_value()) << key;
    EXPECT_FALSE(AppContext::instance().preferences().contains("is_logged_in"));
    EXPECT_EQ(snack(), "Tu cuenta ha sido cancelada exitosamente");
}

}  // namespace
}  // namespace profiletest
