// The profile screen: its two loads, the sections and the collection accounts.
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "profile_test_support.h"
#include "screens/common/screen_registry.h"
#include "screens/profile/business_card_screen.h"
#include "screens/profile/edit_profile_screen.h"
#include "screens/profile/edit_social_profile_screen.h"
#include "screens/profile/profile_screen.h"
#include "widgets/confirm_dialog.h"
#include "widgets/no_connection_widget.h"

namespace profiletest {
namespace {

class ProfileScreenTest : public ProfileTest {
protected:
    // Waits for both loads because either may end last. It uses EXPECT since ASSERT cannot be used
    // in a function that returns a value; after a timeout the test therefore goes on with a
    // half-loaded screen.
    ProfileScreen* openLoaded() {
        auto* s = open(new ProfileScreen());
        EXPECT_TRUE(waitFor([s] { return !s->isLoading() && !s->isLoadingCuentas(); }));
        return s;
    }
    // Stores one account, with `fields` laid over the defaults, and returns it as the server keeps
    // it, including its id. Call it before openLoaded for the first load to find the account.
    json seedCuenta(long long consultora, const json& fields) {
        json c = {{"banco", "Banco Cordillera"}, {"numero", "123-45"}, {"tipo", "Ahorros"}, {"consultora", consultora}};
        c.update(fields);
        return dev().seed({{"cuentas", json::array({c})}})["cuentas"][0];
    }
};

TEST_F(ProfileScreenTest, DrawerOpensItByName) {
    ASSERT_TRUE(ScreenRegistry::has("ProfileScreen"));
    // The created screen has no parent here, so the test owns and deletes it.
    QWidget* w = ScreenRegistry::create("ProfileScreen");
    EXPECT_NE(qobject_cast<ProfileScreen*>(w), nullptr);
    delete w;
}

TEST_F(ProfileScreenTest, LoadsProfileAndAccountsAndShowsTheSections) {
    auto a = signIn(
        {{"celular", "300 123 4567"}, {"tipoDocumento", "CC"}, {"documento", "1010"}, {"email", "otro@example.com"}});
    seedCuenta(a.consultoraId, {{"nota", "principal"}});
    auto* s = openLoaded();
    ASSERT_TRUE(s->consultora().has_value());
    EXPECT_FALSE(s->errorText().has_value());
    ASSERT_EQ(s->cuentas().size(), 1u);
    // The sections' rows count as visible only once they are open, so the toggles come before
    // visibleTexts.
    for (const char* key : {"contact", "personal", "location", "accounts"}) s->toggleSection(key);
    const QStringList texts = s->visibleTexts();
    // The user account's e-mail, not the record's "email".
    EXPECT_EQ(texts.count("ana@example.com"), 2);
    EXPECT_FALSE(texts.contains("otro@example.com"));
    EXPECT_TRUE(texts.contains("CC"));
    EXPECT_TRUE(texts.contains("No disponible"));  // no "direccion"
    EXPECT_TRUE(texts.contains("Banco Cordillera"));
    EXPECT_TRUE(texts.contains("Agregar Nueva Cuenta"));
    window->resize(480, 1300);
    screenshot(window.get(), "profile_screen");
}

TEST_F(ProfileScreenTest, ReloadsUpdateThePageInPlaceAndKeepTheReadersPlace) {
    auto a = signIn({{"direccion", "Calle 1"}});
    seedCuenta(a.consultoraId, json::object());
    // A low window makes the open sections overflow, so there is something to scroll.
    window->resize(480, 420);
    auto* s = openLoaded();
    for (const char* key : {"contact", "personal", "location", "accounts"}) s->toggleSection(key);
    QScrollArea* scroll = s->scrollArea();
    ASSERT_NE(scroll, nullptr);
    ASSERT_TRUE(scroll->isVisibleTo(s));
    QScrollBar* bar = scroll->verticalScrollBar();
    spin(20);
    // Without this, a page that fits would keep the bar at 0 and the check of the reader's place
    // would prove nothing.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    const int place = bar->value();
    // Kept to show later that the reloads update this same widget and do not replace it, which
    // could lose the scroll position.
    QWidget* content = scroll->widget();

    // A changed record and a new account arrive while she reads.
    dev().seed(
        {{"cuentas",
          json::array(
              {{{"banco", "Banco Sabanero"}, {"numero", "9"}, {"tipo", "Otro"}, {"consultora", a.consultoraId}}})}});
    await(s->cargarCuentas());
    await(s->cargarPerfil());
    spin(20);
    EXPECT_EQ(scroll->widget(), content);
    EXPECT_EQ(s->scrollArea(), scroll);
    // The second account makes the page longer, so the old bottom is still within the bar's range
    // and must be kept exactly.
    EXPECT_EQ(bar->value(), place);
    EXPECT_TRUE(s->isSectionOpen("accounts"));
    EXPECT_TRUE(s->visibleTexts().contains("Banco Sabanero"));
    EXPECT_TRUE(s->visibleTexts().contains("Calle 1"));
}

TEST_F(ProfileScreenTest, AccountsFailureLeavesTheProfileUsable) {
    auto a = signIn();
    seedCuenta(a.consultoraId, {{"banco", 42}});  // unreadable record
    auto* s = openLoaded();
    ASSERT_TRUE(s->consultora().has_value());
    EXPECT_FALSE(s->errorText().has_value());
    ASSERT_TRUE(s->errorCuentas().has_value());
    s->toggleSection("accounts");
    bool shown = false;
    // Only the prefix is checked, as the rest of the text depends on how the record failed to
    // read.
    for (const QString& t : s->visibleTexts()) shown |= t.startsWith("Error: ");
    EXPECT_TRUE(shown);
}

TEST_F(ProfileScreenTest, ProfileFailureShowsNoConnectionWhileAccountsLoad) {
    auto a = signIn();
    seedCuenta(a.consultoraId, json::object());
    // Only paths under /users/ fail, so the profile load breaks while the accounts still pass
    // through. Sign-in and seeding go to the server directly, before the settings point to the
    // proxy.
    FailingProxy proxy(dev().baseUrl(), "/users/");
    Settings settings = Settings::instance();
    settings.backendUrl = proxy.base();
    Settings::setInstance(settings);
    auto* s = openLoaded();
    EXPECT_TRUE(s->errorText().has_value());
    EXPECT_FALSE(s->errorCuentas().has_value());
    EXPECT_EQ(s->cuentas().size(), 1u);
    auto* noConnection = s->findChild<NoConnectionWidget*>();
    ASSERT_NE(noConnection, nullptr);
    EXPECT_TRUE(noConnection->isVisibleTo(s));
}

TEST_F(ProfileScreenTest, NoStoredTokenReadsInBothErrors) {
    // Nobody has signed in, so each load meets the missing token by itself and keeps its own
    // error.
    auto* s = openLoaded();
    EXPECT_EQ(s->errorText().value_or(""), "No se encontró el token de autenticación");
    EXPECT_EQ(s->errorCuentas().value_or(""), "No se encontró el token de autenticación");
}

TEST_F(ProfileScreenTest, AddDialogValidatesThenCreatesWithoutAnEmptyNote) {
    signIn();
    auto* s = openLoaded();
    s->mostrarDialogoAgregarCuenta();
    auto* d = topDialog<CuentaDialog>();
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->barrierDismissible());
    EXPECT_EQ(d->tipo()->count(), 4);
    // No type is preselected, so she has to choose one; the first save below is refused for this
    // reason alone.
    EXPECT_EQ(d->tipo()->currentIndex(), -1);
    screenshot(window.get(), "cuenta_dialog");
    d->banco()->setText("   ");  // blanks pass
    d->numero()->setText("987");
    d->guardarButton()->click();
    spin(20);
    EXPECT_EQ(d->tipoField()->errorText(), "Por favor seleccione el tipo de cuenta");
    EXPECT_EQ(d->banco()->errorText(), "");
    EXPECT_TRUE(requests("POST", "/cuentas").empty());

    // Index 2 is the third of the four types, sent below as "Monedero".
    d->tipo()->setCurrentIndex(2);
    d->guardarButton()->click();
    ASSERT_TRUE(waitFor([&] { return snack() == "Cuenta agregada exitosamente"; })) << snack().toStdString();
    const json posted = requests("POST", "/cuentas");
    ASSERT_EQ(posted.size(), 1u);
    const json body = bodyOf(posted[0]);
    EXPECT_EQ(body["banco"], "   ");
    EXPECT_EQ(body["tipo"], "Monedero");
    // A note never filled in goes out as null. The edit dialog differs: a note that was emptied
    // there is sent as "".
    EXPECT_TRUE(body["nota"].is_null());
    ASSERT_EQ(s->cuentas().size(), 1u);
    EXPECT_EQ(ModalOverlay::topmost(window.get()), nullptr);
}

TEST_F(ProfileScreenTest, EditDialogOffersAStoredOddTypeAndClearsAnEmptiedNote) {
    auto a = signIn();
    const json stored = seedCuenta(a.consultoraId, {{"tipo", "Monedero Turpial"}, {"nota", "vieja"}});
    auto* s = openLoaded();
    ASSERT_EQ(s->cuentas().size(), 1u);
    s->editarCuenta(s->cuentas()[0]);
    auto* d = topDialog<CuentaDialog>();
    ASSERT_NE(d, nullptr);
    // The four standard types plus the stored one, which is added so that saving does not silently
    // change it.
    ASSERT_EQ(d->tipo()->count(), 5);
    EXPECT_EQ(d->tipo()->currentText(), "Monedero Turpial");
    EXPECT_EQ(d->nota()->toPlainText(), "vieja");
    d->nota()->setPlainText("");
    d->guardarButton()->click();
    ASSERT_TRUE(waitFor([&] { return snack() == "Cuenta actualizada exitosamente"; })) << snack().toStdString();
    const json put = requests("PUT", "/cuentas/" + std::to_string(stored["id"].get<long long>()));
    ASSERT_EQ(put.size(), 1u);
    EXPECT_EQ(bodyOf(put[0])["nota"], "");
    ASSERT_EQ(s->cuentas().size(), 1u);
    // The "?" stands for an absent note, so this tells an empty note from none at all.
    EXPECT_EQ(s->cuentas()[0].nota.value_or("?"), "");
}

TEST_F(ProfileScreenTest, CancelledEditAndConfirmedDeletion) {
    auto a = signIn();
    seedCuenta(a.consultoraId, json::object());
    auto* s = openLoaded();
    s->editarCuenta(s->cuentas()[0]);
    auto* d = topDialog<CuentaDialog>();
    ASSERT_NE(d, nullptr);
    d->cancelarButton()->click();
    // Gives a request sent by mistake time to arrive before the check that there is none.
    spin(20);
    EXPECT_TRUE(requests("PUT", "/cuentas").empty());

    s->confirmarEliminarCuenta(s->cuentas()[0]);
    auto* confirm = topDialog<ConfirmDialog>();
    ASSERT_NE(confirm, nullptr);
    confirm->confirmButton()->click();
    ASSERT_TRUE(waitFor([&] { return snack() == "Cuenta eliminada exitosamente"; }));
    EXPECT_EQ(requests("DELETE", "/cuentas").size(), 1u);
    // Read without a further wait, so the list must already be up to date when the message
    // appears.
    EXPECT_TRUE(s->cuentas().empty());
}

TEST_F(ProfileScreenTest, EditScreensReloadOnTrueAndTheCardGetsTheAccounts) {
    auto a = signIn();
    seedCuenta(a.consultoraId, json::object());
    auto* s = openLoaded();
    // Counts are compared with the number after the first load, since that load makes such
    // requests too.
    const auto consultoraGets = [&] { return requests("GET", "/consultoras/").size(); };
    const size_t before = consultoraGets();

    s->onMenu("edit_social");
    auto* social = qobject_cast<EditSocialProfileScreen*>(nav->currentScreen());
    ASSERT_NE(social, nullptr);
    nav->popScreen(social, false);
    // A reload that must not happen cannot be waited for, so the loop runs for a while before the
    // count is compared.
    spin(50);
    EXPECT_EQ(consultoraGets(), before);  // false: no reload

    s->onMenu("edit");
    auto* edit = qobject_cast<EditProfileScreen*>(nav->currentScreen());
    ASSERT_NE(edit, nullptr);
    nav->popScreen(edit, true);
    // Closing with true must bring exactly one more request for the record.
    ASSERT_TRUE(waitFor([&] { return consultoraGets() == before + 1; }));

    s->findChild<QToolButton*>("tarjetaButton")->click();
    auto* card = qobject_cast<BusinessCardScreen*>(nav->currentScreen());
    ASSERT_NE(card, nullptr);
    // The card has the account as soon as it is on top, with no wait, so the profile screen hands
    // over what it has already loaded.
    ASSERT_EQ(card->cuentas().size(), 1u);
    EXPECT_EQ(card->consultora().id, a.consultoraId);
}

}  // namespace
}  // namespace profiletest
