// The profile and sign-up forms as a person uses them with the keyboard:
// Enter submits, the first field has the focus, leaving with changes asks
// first; and what a stuck backend or a real photo does to them.
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "profile_test_support.h"
#include "providers/pais_provider.h"
#include "screens/auth/register_screen.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/cuenta_dialog.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/edit_social_profile_screen.h"
#include "screens/profile/profile_screen.h"
#include "widgets/confirm_dialog.h"
#include "widgets/no_connection_widget.h"
#include "widgets/theme.h"

namespace profiletest {
namespace {

// Sends key events to the forms and checks what they show, then covers a backend that hangs and a
// large upload. Forms are opened on the fixture's navigator, except the account dialog, which lies
// over the current screen. The Enter test runs one loop over a table of forms and takes the first
// validation message as proof that the submit ran. Settings and server failures are put in place
// before the screen that should meet them is opened.
class FormKeysTest : public ProfileTest {
protected:
    // Focuses the input, presses Return and lets the event loop run, so the error text is in place
    // when the caller reads it.
    void pressEnterIn(QWidget* input) {
        input->setFocus();
        QTest::keyClick(input, Qt::Key_Return);
        spin(20);
    }
};

TEST_F(FormKeysTest, EnterSubmitsEveryForm) {
    await(PaisProvider::instance().setPais("CO", false));
    // Each form, submitted empty from its first field, shows its first
    // validation message: the submit ran.
    struct Case {
        const char* name;
        // Builds the form only when its turn comes, so that each one is on top and can take the
        // focus while it is tested. Returns the form with its first field.
        std::function<std::pair<QWidget*, FormField*>()> open;
        QString message;
    };
    const Case cases[] = {
        {"registro",
         [&] {
             auto* s = open(new RegisterScreen);
             return std::pair<QWidget*, FormField*>(s, s->emailField());
         },
         "Por favor ingresa tu correo electrónico"},
        {"editar perfil",
         [&] {
             auto* s = open(new EditProfileScreen(
                 consultoraDe(json{{"nombres", ""}, {"apellidos", "P"}, {"celular", "3001234567"}})));
             return std::pair<QWidget*, FormField*>(s, s->field("nombres"));
         },
         "Por favor ingrese sus nombres"},
        {"cambiar contraseña",
         [&] {
             auto* s = open(new ChangePasswordScreen);
             return std::pair<QWidget*, FormField*>(s, s->nueva());
         },
         "Por favor ingrese la nueva contraseña"},
        {"cuenta",
         [&] {
             // The save callback does nothing, as an empty form should stop at validation.
             auto* d = new CuentaDialog(
                 nav->currentScreen(), QStringLiteral("Agregar Cuenta"), std::nullopt,
                 [](QString, QString, QString, std::optional<QString>) -> QCoro::Task<> { co_return; });
             d->open();
             return std::pair<QWidget*, FormField*>(d, d->banco());
         },
         "Por favor ingrese el nombre del banco"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [form, first] = c.open();
        spin(20);
        // The form opens on its first field.
        EXPECT_EQ(QApplication::focusWidget(), first->edit());
        pressEnterIn(first->edit());
        EXPECT_EQ(first->errorText(), c.message);
        // The dialog is an overlay and not a screen on the navigator, so it is closed by hand. For
        // the other forms the cast gives null.
        if (auto* dialog = qobject_cast<ModalOverlay*>(form)) dialog->finish();
    }
}

TEST_F(FormKeysTest, LeavingTheProfileFormWithChangesAsksFirst) {
    await(PaisProvider::instance().setPais("CO", false));
    auto* s = open(new EditProfileScreen(consultoraDe(json{{"nombres", "Ana"}, {"apellidos", "P"}})));
    // Unchanged: Esc leaves at once.
    QTest::keyClick(s->field("nombres")->edit(), Qt::Key_Escape);
    spin(20);
    // Depth 1 means that only the screen below the form is left.
    EXPECT_EQ(nav->depth(), 1);

    auto* t = open(new EditProfileScreen(consultoraDe(json{{"nombres", "Ana"}, {"apellidos", "P"}})));
    QTest::keyClicks(t->field("nombres")->edit(), " Maria");  // keyClicks types ASCII only
    QTest::keyClick(t->field("nombres")->edit(), Qt::Key_Escape);
    auto* ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->findChild<QLabel*>("confirmTitle")->text(), "Tienes cambios sin guardar");
    ask->secondaryButton()->click();  // "Cancelar"
    spin(20);
    EXPECT_EQ(nav->currentScreen(), t);
    EXPECT_EQ(t->field("nombres")->text(), "Ana Maria");

    // Cancelling kept the change, so Esc has to ask a second time.
    QTest::keyClick(t->field("nombres")->edit(), Qt::Key_Escape);
    ask = topDialog<ConfirmDialog>();
    ASSERT_NE(ask, nullptr);
    EXPECT_EQ(ask->confirmButton()->text(), "Salir sin guardar");
    ask->confirmButton()->click();
    ASSERT_TRUE(waitFor([&] { return nav->depth() == 1; }));
}

TEST_F(FormKeysTest, AStuckBackendEndsInTheFailureAndTheProfileOffersReintentar) {
    auto a = signIn();
    Settings settings = Settings::instance();
    // One second makes the hung request give up well within the eight-second wait below. The
    // changed copy must be stored before the screen opens and starts its requests.
    settings.requestTimeoutSecs = 1;
    Settings::setInstance(settings);
    // The hang is limited to one request, which is why the retry further down succeeds without
    // touching the server again.
    dev().failPath("GET", "/consultoras/*", devserver::FailMode::Hang, 1);
    auto* s = open(new ProfileScreen());
    ASSERT_TRUE(waitFor([s] { return !s->isLoading(); }, 8000));
    ASSERT_TRUE(s->errorText().has_value());
    auto* noConnection = s->findChild<NoConnectionWidget*>();
    ASSERT_NE(noConnection, nullptr);
    ASSERT_TRUE(noConnection->isVisibleTo(s));
    ASSERT_TRUE(noConnection->retryButton()->isVisibleTo(s));

    // The backend answers again: "Reintentar" loads the profile in place.
    noConnection->retryButton()->click();
    // Waits for the error to go as well, since "not loading" alone is also true of the failed
    // state before the retry.
    ASSERT_TRUE(waitFor([s] { return !s->isLoading() && !s->errorText().has_value(); }, 5000));
    EXPECT_FALSE(noConnection->isVisibleTo(s));
    ASSERT_TRUE(s->consultora().has_value());
    EXPECT_EQ(s->consultora()->id, a.consultoraId);
}

TEST_F(FormKeysTest, ARealPhotoOfAboutOneMegabyteUploads) {
    auto a = signIn();
    QTemporaryDir dir;
    // Noise does not compress: about 1 MB of PNG.
    QImage noise(700, 520, QImage::Format_RGB32);
    auto* random = QRandomGenerator::global();
    // Only the three colour bytes are random; the top byte is forced to FF, as Format_RGB32
    // expects.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, random->generate() | 0xFF000000u);
    const QString photo = dir.path() + "/foto.png";
    ASSERT_TRUE(noise.save(photo));
    // 700 x 520 pixels at three random bytes each make 1,092,000 bytes, above the 921,600 required
    // here. Without this check a smaller image would let the test pass without trying a large
    // upload.
    ASSERT_GT(QFileInfo(photo).size(), 900 * 1024);

    json map = {{"id", a.consultoraId}, {"idUsuario", a.userId}, {"nombres", "Ana"}, {"apellidos", "Pérez"}};
    auto* s = open(new EditSocialProfileScreen(consultoraDe(map)));
    picker->answer = photo;
    await(s->pickImage());
    await(s->guardar());
    EXPECT_EQ(snack(), Theme::displayable("✅ Perfil actualizado con nueva foto"));
    const json put = requests("PUT", "/consultoras/" + std::to_string(a.consultoraId));
    ASSERT_EQ(put.size(), 1u);
    // Neither the sign-in nor the record names a photo, so a string here can only come from the
    // upload.
    EXPECT_TRUE(bodyOf(put[0])["urlFoto"].is_string());
}

}  // namespace
}  // namespace profiletest
