// Renders the profile screens at the three window sizes for a
// visual check; runs only when VALDORA_SCREENSHOT_DIR names a folder.
#include <QDir>
#include <QFile>
#include <QImage>

#include "profile_test_support.h"
#include "screens/config/config_screen.h"
#include "screens/mantenimiento/mantenimiento_screen.h"
#include "screens/profile/business_card_screen.h"
#include "screens/profile/cancel_profile_screen.h"
#include "screens/profile/change_password_screen.h"
#include "screens/profile/cuenta_dialog.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/edit_social_profile_screen.h"
#include "screens/profile/profile_screen.h"
#include "support/screenshots.h"
#include "widgets/confirm_dialog.h"

namespace profiletest {
namespace {

// The shots share one window, so every call to shoot() leaves it at 1600 by 1000, and that is the
// size at which the next screen opens.
class ProfileScreenshots : public ProfileTest {
protected:
    // Writes one PNG for each of the three sizes: shoot("profile") gives profile_1280x720.png,
    // profile_800x600.png and profile_1600x1000.png. A name used twice in a run would write to the
    // same paths again. A failed save is a non-fatal expectation, so the sizes after it are still
    // tried.
    void shoot(const QString& name) {
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            // The resized screen needs a turn of the event loop to lay itself out and repaint
            // before it is grabbed.
            spin(150);
            EXPECT_TRUE(window->grab().save(
                QDir(dir).filePath(QStringLiteral("%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height()))))
                << name.toStdString();
        }
    }
    // shoot() joins file names to this folder without checking it, so the test has to rule out an
    // empty value first.
    QString dir = testsupport::screenshotDir();
};

// One long walk over a single navigator: the first profile stays at the bottom of the stack, and
// the screens that follow open above it and are popped after their shots, except the maintenance
// screen, which comes last and is left open. The two dialogs take that first profile as their
// parent, so it must stay alive until both are finished.
TEST_F(ProfileScreenshots, EveryScreen) {
    if (dir.isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    auto a = signIn({{"cargo", "Consultora senior"},
                     {"celular", "3001234567"},
                     {"instagram", "@ana"},
                     {"correo", "ana@example.com"},
                     {"website", "https://ana.example"}});
    // The account carries the signed-in consultant's id, so that the profile has a bank account of
    // her own to list.
    dev().seed({{"cuentas", json::array({{{"banco", "Banco Cordillera"},
                                          {"numero", "123-45"},
                                          {"tipo", "Ahorros"},
                                          {"consultora", a.consultoraId}}})}});
    auto* profile = open(new ProfileScreen());
    // The profile and its bank accounts have separate loading flags, and the shot needs both loads
    // finished.
    waitFor([profile] { return !profile->isLoading() && !profile->isLoadingCuentas(); });
    shoot("profile");

    auto* edit =
        open(new EditProfileScreen(consultoraDe(json{{"nombres", ""}, {"apellidos", "Pérez"}, {"celular", "300"}})));
    // Calling validate() directly brings up the field errors without sending a save.
    edit->validate();
    shoot("edit_profile_errors");
    nav->popScreen(edit);

    // Unlike the card's record below, this one uses the signed-in ids, because it is opened again
    // for the upload and its save has to go to her own consultant path.
    json map = {{"id", a.consultoraId}, {"idUsuario", a.userId}, {"nombres", "Ana"}, {"apellidos", "Pérez"}};
    auto* social = open(new EditSocialProfileScreen(consultoraDe(map)));
    shoot("edit_social_profile");
    nav->popScreen(social);

    auto* cancel = open(new CancelProfileScreen);
    shoot("cancel_profile");
    nav->popScreen(cancel);

    auto* password = open(new ChangePasswordScreen);
    password->validate();
    shoot("change_password_errors");
    nav->popScreen(password);

    // The save callback is a coroutine that returns at once: this shot is about the validation
    // messages, not about storing an account.
    auto* dialog =
        new CuentaDialog(profile, QStringLiteral("Agregar Cuenta"), std::nullopt,
                         [](QString, QString, QString, std::optional<QString>) -> QCoro::Task<> { co_return; });
    dialog->open();
    dialog->validate();
    shoot("cuenta_dialog_errors");
    // The whole window is grabbed, so a dialog left open would cover the shots that follow.
    dialog->finish();

    auto* confirm =
        new ConfirmDialog(profile, ConfirmDialog::Destructiva, QStringLiteral("Confirmar"),
                          QStringLiteral("¿Está seguro de que desea eliminar la cuenta de Banco Cordillera?\n\n"
                                         "Esta acción no se puede deshacer."),
                          QStringLiteral("Eliminar"), QStringLiteral("Cancelar"));
    confirm->open();
    shoot("confirm_delete");
    confirm->finish();

    // There is no urlFoto key here. The photo card further down copies this record and adds only
    // that key, so the two cards differ in nothing but the picture.
    const json withoutPhoto = {{"id", 1},
                               {"idUsuario", 1},
                               {"nombres", "Ana María"},
                               {"apellidos", "Pérez"},
                               {"cargo", "Consultora senior"},
                               {"celular", "300 123 4567"},
                               {"instagram", "https://www.instagram.com/ana.maria.perez.consultora/?hl=es-co"},
                               {"correo", "ana@example.com"},
                               {"website", "https://ana.example"}};
    auto* card = open(new BusinessCardScreen(consultoraDe(withoutPhoto), {}));
    shoot("card_front_no_photo");
    card->toggleFlip();
    // The shot must wait until the flip is over, or it would catch the card before its back is in
    // place.
    spin(1200);
    shoot("card_back");
    nav->popScreen(card);

    // A photo stored through the social profile, as she would upload it.
    QImage face(480, 480, QImage::Format_RGB32);
    face.fill(QColor(0xC8, 0x8F, 0x7A));
    const QString photoPath = QDir(dir).filePath(QStringLiteral("face.png"));
    face.save(photoPath);
    auto* uploader = open(new EditSocialProfileScreen(consultoraDe(map)));
    // The answer has to be in place before pickImage() runs, since no one is there to choose a
    // file.
    picker->answer = photoPath;
    await(uploader->pickImage());
    await(uploader->guardar());
    const json put = requests("PUT", "/consultoras/" + std::to_string(a.consultoraId));
    json withPhoto = withoutPhoto;
    // The photo is taken from the last PUT, exactly as the screen sent it. If no PUT was recorded,
    // the card is drawn without a photo.
    if (!put.empty()) withPhoto["urlFoto"] = bodyOf(put.back())["urlFoto"];
    nav->popScreen(uploader);
    auto* photoCard = open(new BusinessCardScreen(consultoraDe(withPhoto), {}));
    spin(800);
    shoot("card_front_photo");
    nav->popScreen(photoCard);
    QFile::remove(photoPath);

    // The profile that could not load: the notice with "Reintentar".
    dev().failPath("GET", "/consultoras/*", 500, 1);
    // The failure has to be set up before this constructor runs, because the screen starts its
    // load while it is being built.
    auto* failed = open(new ProfileScreen());
    waitFor([failed] { return !failed->isLoading(); });
    shoot("profile_no_connection");
    nav->popScreen(failed);

    auto* config = open(new ConfigScreen);
    shoot("config");
    nav->popScreen(config);
    open(new MantenimientoScreen);
    spin(1600);
    shoot("mantenimiento");
}

}  // namespace
}  // namespace profiletest
