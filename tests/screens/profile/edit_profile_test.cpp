// The two profile edit screens: prefill rules, the phone mask, the saves,
// the photo upload and removal.
#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>

#include "profile_test_support.h"
#include "providers/pais_provider.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/edit_social_profile_screen.h"
#include "widgets/prefijo_pais.h"
#include "widgets/theme.h"

namespace profiletest {
namespace {

class EditProfileTest : public ProfileTest {};

TEST_F(EditProfileTest, PrefillFollowsTheAppCountryAndDefaultsTheDocumentType) {
    await(PaisProvider::instance().setPais("MX", false));
    const json map = {{"id", 1},      {"nombres", "Ana"},   {"apellidos", nullptr}, {"celular", "3001234567"},
                      {"pais", "CO"}, {"tipoDocumento", ""}};
    // The record says CO and the app says MX: the app's country wins, so the box offers the
    // Mexican document types.
    auto* s = open(new EditProfileScreen(consultoraDe(map)));
    EXPECT_EQ(s->pais(), "MX");
    // An empty stored type becomes CC even under MX, where the box lists only CURP and FM. The
    // value and the choices on offer are therefore separate, and a change to one must not assume
    // the other.
    EXPECT_EQ(s->tipoDocumento(), "CC");
    EXPECT_EQ(s->field("apellidos")->text(), "");
    EXPECT_EQ(s->field("celular")->text(), "3001234567");  // shown as stored
    ASSERT_EQ(s->tipoDocumentoBox()->count(), 2);
    EXPECT_EQ(s->tipoDocumentoBox()->itemText(0), "CURP");
    EXPECT_EQ(s->tipoDocumentoBox()->itemText(1), "FM");

    // This screen is never pushed on the navigator, so the test deletes it itself.
    auto* odd = new EditProfileScreen(consultoraDe(json{{"tipoDocumento", "TI"}}));
    EXPECT_EQ(odd->tipoDocumento(), "TI");  // kept and sent back unless changed
    EXPECT_EQ(odd->body()["tipoDocumento"], "TI");
    delete odd;
    screenshot(window.get(), "edit_profile");
}

TEST_F(EditProfileTest, TypingIsMaskedAndValidated) {
    await(PaisProvider::instance().setPais("CO", false));
    auto* s = open(new EditProfileScreen(consultoraDe(json{{"nombres", " "}, {"apellidos", "P"}})));
    QLineEdit* cel = s->field("celular")->edit();
    cel->setFocus();
    cel->clear();
    // Eleven digits go in. The mask drops the dashes, groups the digits 3-3-4 and refuses the last
    // 8, which leaves "300 123 4567".
    QTest::keyClicks(cel, "300-123-45678");
    EXPECT_EQ(cel->text(), "300 123 4567");
    cel->selectAll();
    // Typing over the selection replaces it. Five digits give "300 12", a well-formed start that
    // still fails validation because ten are needed.
    QTest::keyClicks(cel, "30012");
    EXPECT_EQ(cel->text(), "300 12");
    EXPECT_FALSE(s->validate());
    EXPECT_EQ(s->field("celular")->errorText(), "El número debe tener 10 dígitos");
    EXPECT_EQ(s->field("nombres")->errorText(), "");  // blanks pass
}

TEST_F(EditProfileTest, AnUnknownCountryShowsColombiasPrefixAndHint) {
    await(PaisProvider::instance().setPais("EC", false));
    auto* s = open(new EditProfileScreen(consultoraDe(json{{"celular", ""}})));
    FormField* celular = s->field("celular");
    EXPECT_EQ(celular->edit()->placeholderText(), "XXX XXX XXXX");
    auto* box = celular->input()->findChild<PrefijoPais*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->prefijo(), "+57");
    EXPECT_TRUE(box->isEnabled());  // shown in colour, not as a disabled choice
    // Thirteen digits go in: the dash is dropped and all thirteen stay ungrouped, where the
    // Colombian mask would stop at ten.
    QTest::keyClicks(celular->edit(), "1234-567890123");
    EXPECT_EQ(celular->text(), "1234567890123");  // digits only, no fixed length
    // The provider is a singleton that outlives this test, so the country is not left at EC for
    // the next one in the process.
    await(PaisProvider::instance().setPais("CO", false));
}

TEST_F(EditProfileTest, SaveSendsTheFieldsAsShownAndClosesWithTrue) {
    await(PaisProvider::instance().setPais("CO", false));
    auto a = signIn({{"celular", "3001234567"}, {"tipoDocumento", "CE"}});
    json map = {{"id", a.consultoraId},    {"nombres", "Ana"},      {"apellidos", "Pérez"},
                {"celular", "3001234567"}, {"tipoDocumento", "CE"}, {"ciudad", "Bogotá"}};
    auto* s = new EditProfileScreen(consultoraDe(map));
    // The push result becomes ready only when the screen closes, so it is kept here for the wait
    // below.
    auto result = nav->push(s);
    spin(5);
    s->guardarButton()->button()->click();
    ASSERT_TRUE(waitFor([&] { return result.isReady(); }));
    EXPECT_TRUE(await(std::move(result)).toBool());
    EXPECT_EQ(snack(), "Perfil actualizado exitosamente");
    const json put = requests("PUT", "/consultoras/" + std::to_string(a.consultoraId));
    ASSERT_EQ(put.size(), 1u);
    // Comparing the dumped text checks the key order too. The record has no country, so CO comes
    // from the provider, and the absent direccion, documento and barrio go out as empty strings.
    EXPECT_EQ(
        bodyOf(put[0]).dump(),
        R"({"nombres":"Ana","apellidos":"Pérez","direccion":"","celular":"3001234567","tipoDocumento":"CE","documento":"","ciudad":"Bogotá","barrio":"","pais":"CO"})");
}

TEST_F(EditProfileTest, SaveWithoutSessionShowsTheSingleMessage) {
    await(PaisProvider::instance().setPais("CO", false));
    // Every checked field is valid, so validation lets the save through and the lack of a session
    // is what stops it.
    auto* s = open(
        new EditProfileScreen(consultoraDe(json{{"nombres", "A"}, {"apellidos", "B"}, {"celular", "300 123 4567"}})));
    await(s->guardarCambios());
    EXPECT_EQ(snack(), "Error al actualizar Consultora.");
    EXPECT_FALSE(s->isSaving());
    EXPECT_EQ(nav->currentScreen(), s);
}

class SocialProfileTest : public ProfileTest {
protected:
    // Writes a real image for the picker double to hand over. The name is fixed, so a second call
    // in one test overwrites the first file, and the path is valid only while dir lives.
    QString pngFile() {
        const QString path = dir.path() + "/foto.png";
        QImage img(16, 16, QImage::Format_RGB32);
        img.fill(Qt::magenta);
        img.save(path);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(SocialProfileTest, PrefillTrimsCargoAndFallsBackToTheDefault) {
    // A missing, blank or null cargo gives the default; any other text is only trimmed.
    const std::pair<json, const char*> cases[] = {
        {json::object(), "CONSULTORA DE BELLEZA"},
        {{{"cargo", "   "}}, "CONSULTORA DE BELLEZA"},
        {{{"cargo", nullptr}}, "CONSULTORA DE BELLEZA"},
        {{{"cargo", "  Líder  "}}, "Líder"},
    };
    for (const auto& [map, cargo] : cases) {
        EditSocialProfileScreen s(consultoraDe(map));
        EXPECT_EQ(s.field("cargo")->text(), cargo) << map.dump();
        EXPECT_EQ(s.field("instagram")->text(), "");
        // The screen is never shown, so isVisible would be false whatever the button's state;
        // isVisibleTo asks whether it would appear with its parent.
        EXPECT_FALSE(s.eliminarFotoButton()->isVisibleTo(&s));
    }
}

TEST_F(SocialProfileTest, SaveTrimsLinksAndUploadsThePickedPhoto) {
    auto a = signIn({{"urlFoto", "vieja.jpg"}});
    json map = {{"id", a.consultoraId},   {"idUsuario", a.userId}, {"nombres", "Ana"}, {"apellidos", "Pérez"},
                {"urlFoto", "vieja.jpg"}, {"instagram", " @ana "}, {"cargo", ""}};
    auto* s = new EditSocialProfileScreen(consultoraDe(map));
    auto result = nav->push(s);
    spin(5);
    s->field("cargo")->setText("");  // emptied: stored empty, no default
    s->field("website")->setText("  https://ana.example  ");
    // The double returns whatever answer holds at the time of the call, so it has to be set first.
    picker->answer = pngFile();
    await(s->pickImage());
    EXPECT_EQ(picker->lastQuality, 80);
    s->guardarButton()->click();
    ASSERT_TRUE(waitFor([&] { return result.isReady(); }));
    EXPECT_TRUE(await(std::move(result)).toBool());
    EXPECT_EQ(snack(), Theme::displayable("✅ Perfil actualizado con nueva foto"));
    const json put = requests("PUT", "/consultoras/" + std::to_string(a.consultoraId));
    ASSERT_EQ(put.size(), 1u);
    const json body = bodyOf(put[0]);
    EXPECT_EQ(body["instagram"], "@ana");
    EXPECT_EQ(body["website"], "https://ana.example");
    EXPECT_EQ(body["cargo"], "");
    ASSERT_TRUE(body["urlFoto"].is_string());
    // The PUT carries the address of the new photo, so the upload has to finish before the record
    // is sent.
    EXPECT_NE(body["urlFoto"], "vieja.jpg");
    EXPECT_FALSE(requests("POST", "/v1_1/").empty());  // the image host got the file
}

TEST_F(SocialProfileTest, FailedUploadSavesNothing) {
    auto a = signIn();
    // The session is valid and only the image service fails, which pins the error on the upload.
    dev().setFail(devserver::Service::ImageUpload, devserver::FailMode::Error, 500);
    const json map = {{"id", a.consultoraId}, {"idUsuario", a.userId}, {"nombres", "Ana"}, {"apellidos", "Pérez"}};
    auto* s = open(new EditSocialProfileScreen(consultoraDe(map)));
    picker->answer = pngFile();
    await(s->pickImage());
    await(s->guardar());
    // Each layer names itself once, in Spanish, without the exception form.
    EXPECT_EQ(snack(), Theme::displayable("❌ Error al guardar: Error al subir la imagen: el servidor de imágenes "
                                          "respondió con el código 500."));
    EXPECT_TRUE(requests("PUT", "/consultoras/").empty());
    EXPECT_EQ(nav->currentScreen(), s);
    // The picked file survives the failure, so saving again does not need a new pick.
    EXPECT_TRUE(s->pickedFile().has_value());
}

TEST_F(SocialProfileTest, DeletionLocksThePhotoButtonsAndIsReportedOnBack) {
    auto a = signIn({{"urlFoto", "vieja.jpg"}});
    json map = {{"id", a.consultoraId},
                {"idUsuario", a.userId},
                {"nombres", "Ana"},
                {"apellidos", "P"},
                {"urlFoto", "vieja.jpg"}};
    auto* s = new EditSocialProfileScreen(consultoraDe(map));
    auto result = nav->push(s);
    spin(5);
    // A pick is pending on top of the stored photo, so the deletion has to clear both.
    picker->answer = pngFile();
    await(s->pickImage());
    ASSERT_TRUE(s->eliminarFotoButton()->isVisible());
    // No event loop turn lies between this click and the checks below, so the screen must lock
    // itself before its first wait.
    s->eliminarFotoButton()->click();
    // While the deletion runs a save or a new pick cannot start.
    EXPECT_TRUE(s->isLoading());
    EXPECT_FALSE(s->guardarButton()->isEnabled());
    EXPECT_FALSE(s->cambiarFotoButton()->isEnabled());
    EXPECT_FALSE(s->eliminarFotoButton()->isEnabled());
    await(s->guardar());  // refused while busy
    ASSERT_TRUE(waitFor([&] { return !s->isLoading(); }));
    EXPECT_EQ(snack(), Theme::displayable("✅ Foto eliminada de tu perfil"));
    EXPECT_FALSE(s->pickedFile().has_value());
    EXPECT_FALSE(s->urlFoto().has_value());
    EXPECT_FALSE(s->eliminarFotoButton()->isVisible());
    EXPECT_TRUE(s->cambiarFotoButton()->isEnabled());
    const json puts = requests("PUT", "/consultoras/");
    ASSERT_EQ(puts.size(), 1u);  // only the deletion
    EXPECT_TRUE(bodyOf(puts[0])["urlFoto"].is_null());
    screenshot(window.get(), "edit_social_profile");
    // She leaves with back and not by saving, yet the result must be true because the record has
    // already changed on the server.
    nav->back();
    ASSERT_TRUE(waitFor([&] { return result.isReady(); }));
    EXPECT_TRUE(await(std::move(result)).toBool());
}

}  // namespace
}  // namespace profiletest
