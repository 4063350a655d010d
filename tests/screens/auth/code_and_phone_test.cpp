/*
 * Drives the six-box code row, the phone confirmation screen and the registration form as real
 * widgets, the two screens against a local test server. Each fixture builds its own world first: a
 * bare window for the row, a hand-moved clock and an account with an unconfirmed phone for the
 * confirmation, a signed-in user for the completion. A test then types, pastes or submits, waits
 * for the coroutine or the event loop, and compares the widgets with the requests the server
 * recorded. The order of setup matters, because clock, session and country are read by the screens
 * when they start.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>

#include "auth_test_support.h"
#include "providers/pais_provider.h"
#include "screens/auth/auth_ui.h"
#include "screens/auth/code_input_row.h"
#include "screens/auth/complete_registration_screen.h"
#include "screens/auth/phone_confirmation_screen.h"
#include "services/auth_service.h"
#include "utils/pais_formato.h"

using namespace authtest;

namespace {

// Reads box by box because fullCode() joins the texts and so hides where a gap lies: a row with
// box 2 empty and one with box 5 empty can both join to five characters.
QStringList boxes(CodeInputRow* row) {
    QStringList out;
    for (int i = 0; i < CodeInputRow::kBoxes; ++i) out << row->box(i)->text();
    return out;
}

// Gives -1 when no box has the focus, which is also the expected result after a paste that fills
// the row.
int focusedBox(CodeInputRow* row) {
    for (int i = 0; i < CodeInputRow::kBoxes; ++i)
        if (row->box(i)->hasFocus()) return i;
    return -1;
}

// The row sits alone in a window here, without a screen or server, so what is checked is its own
// handling of keys, pastes and focus.
class CodeRowTest : public ::testing::Test {
protected:
    void SetUp() override {
        window = std::make_unique<QWidget>();
        row = new CodeInputRow(CodeInputRow::ErrorPlacement::UnderBoxes, window.get());
        row->listenForPasteOn(window.get());
        window->show();
        // hasFocus() is true only for a widget in the active window, so without this step
        // focusedBox() would return -1 whatever the row did.
        QApplication::setActiveWindow(window.get());
        processEvents();
    }
    std::unique_ptr<QWidget> window;
    CodeInputRow* row = nullptr;
};

TEST_F(CodeRowTest, PasteSpreadsDigitsAndPlacesTheFocus) {
    struct Case {
        const char* name;
        QString before;
        QString pasted;
        QStringList after;
        // Index of the box expected to hold the focus, counted from 0, or -1 for none.
        int focus;
    };
    // Non-digits are dropped and the rest is packed from box 0: "12-34 5" becomes 12345, with the
    // focus on index 4, the last box filled. More than six digits are cut to the first six. A
    // paste replaces the whole row, so "12" over "987654" leaves four boxes empty, while one
    // without digits leaves "98" and its focus as they were.
    const std::vector<Case> cases = {
        {"six digits", "", "123456", {"1", "2", "3", "4", "5", "6"}, -1},
        {"five with symbols", "", "12-34 5", {"1", "2", "3", "4", "5", ""}, 4},
        {"eight digits", "", "12345678", {"1", "2", "3", "4", "5", "6"}, -1},
        {"two over a full row", "987654", "12", {"1", "2", "", "", "", ""}, 1},
        {"letters only", "98", "abc", {"9", "8", "", "", "", ""}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row->clear();
        // An empty starting text skips the first paste, so those cases begin from the row just
        // cleared.
        if (!c.before.isEmpty()) testsupport::await(row->handlePaste(c.before));
        testsupport::await(row->handlePaste(c.pasted));
        EXPECT_EQ(boxes(row), c.after);
        EXPECT_EQ(focusedBox(row), c.focus);
        // The flag must drop after every outcome, including a paste that brought no digits.
        EXPECT_FALSE(row->pasteInProgress());
    }
}

TEST_F(CodeRowTest, CtrlVAnywhereAndThePasteButtonReadTheClipboard) {
    // The digits are spread through a sentence, as in a copied message, and must be collected to
    // 654321.
    QGuiApplication::clipboard()->setText("Tu código es 6 5 4 3 2 1, no lo compartas");
    // The key goes to the row's own focus widget and not to a box, so pasting has to work with no
    // cursor in any box.
    QTest::keyClick(row->rowFocus(), Qt::Key_V, Qt::ControlModifier);
    processEvents();
    EXPECT_EQ(row->fullCode(), "654321");
    row->clear();
    // Pressed in box 2, the paste still fills from box 0. The Meta modifier has to work as Ctrl
    // does.
    QTest::keyClick(row->box(2), Qt::Key_V, Qt::MetaModifier);
    processEvents();
    EXPECT_EQ(row->fullCode(), "654321");
    row->clear();
    // A different number from the one before, so that the result can only come from a fresh read
    // of the clipboard.
    QGuiApplication::clipboard()->setText("111222");
    row->pasteButton()->click();
    processEvents();
    EXPECT_EQ(row->fullCode(), "111222");
}

TEST_F(CodeRowTest, TypingMovesTheFocusAndCompletenessIsPerBox) {
    row->box(2)->setFocus();
    QTest::keyClick(row->box(2), Qt::Key_7);
    EXPECT_EQ(focusedBox(row), 3);
    // The last box has no next one: the digit is taken and the focus stays at 5.
    row->box(5)->setFocus();
    QTest::keyClick(row->box(5), Qt::Key_9);
    EXPECT_EQ(focusedBox(row), 5);
    // Box 0 is the other end: Backspace there has no earlier box to go to.
    row->box(0)->setText("1");
    row->box(0)->setFocus();
    QTest::keyClick(row->box(0), Qt::Key_Backspace);
    EXPECT_EQ(focusedBox(row), 0);
    // A single Backspace in a filled box is enough to step back, here from 3 to 2.
    row->box(3)->setText("x");
    QTest::keyClick(row->box(3), Qt::Key_Backspace);
    EXPECT_EQ(focusedBox(row), 2);

    // 1, 2, nothing, 4, 5, 6 joins to five characters and is incomplete.
    testsupport::await(row->handlePaste("124569"));
    row->box(2)->clear();
    row->box(2)->setText("");
    // Written box by box because a paste packs its digits to the left and could not leave a gap in
    // the middle.
    for (int i = 0; i < 6; ++i) row->box(i)->setText(QStringList{"1", "2", "", "4", "5", "6"}[i]);
    EXPECT_EQ(row->fullCode(), "12456");
    EXPECT_TRUE(row->isIncomplete());
    row->box(2)->setText("a");  // any character fills a box
    EXPECT_FALSE(row->isIncomplete());
}

// ---------------------------------------------------------------------------

class PhoneTest : public AuthScreenTest {
protected:
    // The manual clock is installed before the app starts, so the screens run on *now and not on
    // real time. The account is created with its phone unconfirmed.
    void SetUp() override {
        AuthScreenTest::SetUp();
        now = std::make_shared<QDateTime>(QDateTime::currentDateTimeUtc());
        clock = testsupport::TestClock::manual(now);
        clock.install();
        startApp();
        ana = dev().addConsultant("ana@example.com", "Secreta123",
                                  {{"telefonoConfirmado", false}, {"celular", "3001234567"}});
    }
    // Moves the test clock through every second instead of jumping, so advance(3) takes a
    // countdown of 120 to 117.
    void advance(int seconds) {
        // One second at a time, each seen by the countdown (it waits again)
        // before the next, however slow the machine.
        for (int i = 0; i < seconds; ++i) {
            // Counted before the clock moves, otherwise a sleep begun in between would already be
            // in the count and the wait below would miss it.
            const size_t waits = clock.sleeps().size();
            *now = now->addSecs(1);
            testsupport::waitUntil([&] { return clock.sleeps().size() > waits; }, 5000);
        }
        processEvents(20);
    }
    // Shows the screen in place of the current one, without sending a code. A consultoraId of 0
    // means Ana's own record; the flag-update test passes another id. The screen starts out
    // holding otp as its current code.
    PhoneConfirmationScreen* open(QString metodo, qint64 consultoraId = 0, QString otp = "111111") {
        auto* screen = new PhoneConfirmationScreen(
            "+573001234567", QString::fromStdString(ana.jwt), [this] { ++confirmed; }, "3001234567", otp,
            consultoraId ? consultoraId : ana.consultoraId, userOf(ana.userId, "ana@example.com"), "CO", metodo);
        nav()->pushReplacement(screen);
        processEvents();
        return screen;
    }
    // Makes a code known to the server through the service, since open() sends none. It expires
    // 120 seconds after the test clock's time.
    void registerCode(const QString& code) {
        testsupport::await(AuthService().sendPhoneConfirmationCode(code, now->addSecs(120), "+573001234567",
                                                                   QString::fromStdString(ana.jwt)));
    }

    // Shared with the clock: advance() writes through this pointer and the clock sees the new
    // time.
    std::shared_ptr<QDateTime> now;
    // Replaced in SetUp(), once there is a time for the manual clock to share.
    testsupport::TestClock clock = testsupport::TestClock::instant();
    testsupport::DevServerFixture::Account ana;
    // Counts the calls of the screen's confirmation callback, so a missing and a doubled call both
    // show.
    int confirmed = 0;
};

TEST_F(PhoneTest, CountdownGatesTheResendWhichEmptiesTheBoxesAndRestarts) {
    auto* screen = open("sms");
    EXPECT_FALSE(screen->resendButton()->isEnabled());
    EXPECT_FALSE(screen->whatsAppButton()->isEnabled());
    EXPECT_EQ(screen->countdownLabel()->text(), "Puedes reenviar un código en 120 segundos");
    testsupport::await(screen->resendCode());  // refused during the countdown
    EXPECT_TRUE(requestsTo("POST", "/phone-confirmation-codes").empty());
    // One second short of the full 120, to catch a countdown that ends early.
    advance(119);
    EXPECT_EQ(screen->remainingSeconds(), 1);
    advance(1);
    EXPECT_EQ(screen->countdownLabel()->text(), "¿No recibiste el código?");
    EXPECT_TRUE(screen->resendButton()->isEnabled());
    EXPECT_TRUE(screen->whatsAppButton()->isEnabled());

    // The boxes are filled first, so that finding them empty afterwards proves the resend cleared
    // them.
    testsupport::await(screen->codeRow()->handlePaste("123456"));
    testsupport::await(screen->resendCode());
    EXPECT_EQ(screen->codeRow()->fullCode(), "");
    // 111111 is the code open() gave the screen; a resend has to replace it.
    EXPECT_NE(screen->currentOtp(), "111111");
    EXPECT_EQ(screen->remainingSeconds(), 120);
    EXPECT_FALSE(screen->resendButton()->isEnabled());
    // Both channels reached: WhatsApp is named, and the offer stays (first code went by SMS).
    EXPECT_TRUE(screen->deliveryViaWhatsApp());
    EXPECT_EQ(snackText(), "Código reenviado por WhatsApp");
    EXPECT_TRUE(screen->whatsAppButton()->isVisibleTo(screen));
    // One request in all: the call refused during the countdown added none.
    ASSERT_EQ(requestsTo("POST", "/phone-confirmation-codes").size(), 1u);

    // The new code is the one accepted.
    testsupport::await(screen->codeRow()->handlePaste(screen->currentOtp()));
    testsupport::await(screen->submitCode());
    EXPECT_EQ(confirmed, 1);
    EXPECT_EQ(snackText(), "Número confirmado exitosamente");
    EXPECT_TRUE(prefs().getBool("phone_confirmed").value_or(false));
}

TEST_F(PhoneTest, WhatsAppOfferFollowsTheFirstDeliveryAndClosingStopsTheCountdown) {
    for (const QString& metodo : {QStringLiteral("whatsapp"), QStringLiteral("sms_y_whatsapp")}) {
        auto* screen = open(metodo);
        EXPECT_FALSE(screen->whatsAppButton()->isVisibleTo(screen)) << metodo.toStdString();
        EXPECT_TRUE(screen->channelLabel()->text().contains("WhatsApp"));
    }
    // A QPointer turns null when its object is destroyed, which is how the test sees that the
    // closed screen is really gone.
    QPointer<PhoneConfirmationScreen> screen = open("sms");
    EXPECT_TRUE(screen->channelLabel()->text().contains("SMS"));
    advance(3);
    EXPECT_EQ(screen->remainingSeconds(), 117);
    // Leaves with 117 seconds still to run, so the countdown is waiting when its screen goes away.
    nav()->pushReplacementNamed("/login");
    processEvents(50);
    EXPECT_TRUE(screen.isNull());
    advance(3);  // no tick reaches the closed screen
}

TEST_F(PhoneTest, WrongCodeKeepsTheBoxesAndIncompleteCodeSendsNothing) {
    auto* screen = open("sms");
    // The server holds 246810, so the 111111 typed below is complete but wrong.
    registerCode("246810");
    // Registering the code was itself a request to this path and would spoil the check for none.
    dev().clearRequests();
    for (int i = 0; i < 5; ++i) screen->codeRow()->box(i)->setText("1");
    testsupport::await(screen->submitCode());
    EXPECT_TRUE(screen->codeRow()->errorLabel()->isVisibleTo(screen));
    EXPECT_TRUE(dev().requestsTo("/phone-confirmation-codes").empty());
    screen->codeRow()->box(5)->setText("1");
    EXPECT_TRUE(screen->codeRow()->errorLabel()->isVisibleTo(screen));  // until the next submission
    // Now six boxes are filled, so the row's own error goes and the refusal is shown in the snack
    // bar instead.
    testsupport::await(screen->submitCode());
    EXPECT_FALSE(screen->codeRow()->errorLabel()->isVisibleTo(screen));
    EXPECT_EQ(confirmed, 0);
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(screen->codeRow()->fullCode(), "111111");
}

// The flag update failing must not be reported as a confirmed number.
TEST_F(PhoneTest, FailedFlagUpdateShowsTheErrorAndRetriesWithoutANewCode) {
    // Another consultant id than Ana's: the code is accepted, but the update of that record fails
    // afterwards.
    auto* screen = open("sms", 987654);
    registerCode("135790");
    testsupport::await(screen->codeRow()->handlePaste("135790"));
    testsupport::await(screen->submitCode());
    EXPECT_EQ(confirmed, 0);
    EXPECT_EQ(top<PhoneConfirmationScreen>(), screen);
    EXPECT_NE(snackText(), "Número confirmado exitosamente");
    EXPECT_TRUE(snackText().startsWith("No se pudo confirmar el número"));
    EXPECT_NE(prefs().getBool("phone_confirmed").value_or(false), true);
    // Taken after the first submission as the baseline: the retry may add an update but no
    // verification.
    const auto verifications = dev().requestsTo("/phone-confirmation-codes").size();
    const auto updates = requestsTo("PUT", "/consultoras/987654").size();
    EXPECT_EQ(updates, 1u);

    // With the boxes empty, the second submission can only get through if the screen remembers
    // that the code was already verified.
    screen->codeRow()->clear();
    testsupport::await(screen->submitCode());
    EXPECT_EQ(dev().requestsTo("/phone-confirmation-codes").size(), verifications);  // no new verification
    EXPECT_EQ(requestsTo("PUT", "/consultoras/987654").size(), 2u);
}

TEST_F(PhoneTest, MaskedNumberPerCountry) {
    struct Case {
        QString phone, pais, shown;
    };
    // The local digits are grouped 3-3-4 for CO and MX and 3-3-3 for PE, and a short number is
    // grouped as far as it goes. The country may also be given as its dial code, "+57". For an
    // unknown country the first two digits are set apart, so +4412345678 gives "+44 123 456 78";
    // without a plus sign nothing is shown.
    const std::vector<Case> cases = {
        {"+573001234567", "CO", "+57 300 123 4567"},
        {"+525512345678", "MX", "+52 551 234 5678"},
        {"+51912345678", "PE", "+51 912 345 678"},
        {"+5730012345678", "+57", "+57 300 123 4567"},  // an eleventh digit is not shown
        {"+5730012", "CO", "+57 300 12"},
        {"+4412345678", "XX", "+44 123 456 78"},
        {"3001234567", "XX", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PhoneConfirmationScreen::formatPhone(c.phone, c.pais), c.shown) << c.phone.toStdString();
}

// ---------------------------------------------------------------------------

class CompleteTest : public AuthScreenTest {
protected:
    // Seeds a user without a consultant record, the state this form exists for. The app starts
    // before the sign-in, because a stored sign-in found at start would be replayed by the login
    // screen.
    void SetUp() override {
        AuthScreenTest::SetUp();
        startApp();
        const json users =
            dev().seed({{"users", json::array({{{"email", "nueva@example.com"}, {"password", "Secreta123"}}})}});
        userId = users["users"][0]["id"].get<qint64>();
        jwt = QString::fromStdString(users["users"][0]["jwt"].get<std::string>());
        testsupport::await(AuthService().login("nueva@example.com", "Secreta123"));
    }
    // An empty token means the session's own; a test passes another one to have the look-up
    // refused.
    CompleteRegistrationScreen* open(QString token = {}) {
        auto* screen =
            new CompleteRegistrationScreen(userOf(userId, "nueva@example.com"), token.isEmpty() ? jwt : token);
        nav()->pushReplacement(screen);
        processEvents(100);
        return screen;
    }
    // Fills enough for the form to pass validation. The neighbourhood and the document are left
    // alone.
    void fill(CompleteRegistrationScreen* s) {
        s->nombresField()->setText("Lina");
        s->apellidosField()->setText("Ríos");
        s->celularField()->setText("300 123 4567");
        s->ciudadField()->setText("Medellín");
    }
    qint64 userId = 0;
    QString jwt;
};

TEST_F(CompleteTest, PhoneMaskAndDocumentLabels) {
    struct Mask {
        QString typed, country, shown;
    };
    // The mask strips symbols, cuts to the country's length and then groups. It does not recognise
    // a dial code: "+57 300 123 4567" becomes 573001234567, is cut to ten digits and shows as "573
    // 001 2345". An unknown country gets neither cut nor groups.
    const std::vector<Mask> masks = {
        {"3001234567", "CO", "300 123 4567"},
        {"30012345678", "MX", "300 123 4567"},
        {"912345678", "PE", "912 345 678"},
        {"9123456780", "PE", "912 345 678"},
        {"(300) 12-3", "CO", "300 123"},
        {"+57 300 123 4567", "CO", "573 001 2345"},
        {"12", "CO", "12"},
        {"1234567", "XX", "1234567"},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(PaisFormato::formatPhoneNumber(m.typed, m.country), m.shown) << m.typed.toStdString();
    // The code is the same in each country and just its label changes; an unknown country shows
    // the code itself.
    EXPECT_EQ(PaisFormato::documentTypeLabel("MX", "TI"), "CURP menores");
    EXPECT_EQ(PaisFormato::documentTypeLabel("PE", "TI"), "DNI Menores");
    EXPECT_EQ(PaisFormato::documentTypeLabel("XX", "NIT"), "NIT");

    auto* s = open();
    s->ciudadField()->setText("Bogotá");
    QTest::keyClicks(s->celularField()->edit(), "30012345678");
    EXPECT_EQ(s->celularField()->text(), "300 123 4567");
    const int pe = s->countryBox()->findData("PE");
    s->countryBox()->setCurrentIndex(pe);
    // setCurrentIndex() does not emit activated(), which Qt sends for a user's choice, so the
    // signal is emitted by hand.
    Q_EMIT s->countryBox()->activated(pe);
    ASSERT_TRUE(waitUntil([&] { return s->selectedCountry() == "PE"; }));
    // The ten digits already typed are cut to Peru's nine and grouped again, and the city is
    // emptied because it belonged to the former country.
    EXPECT_EQ(s->celularField()->text(), "300 123 456");
    EXPECT_EQ(s->ciudadField()->text(), "");
    EXPECT_EQ(s->celularField()->edit()->placeholderText(), "XXX XXX XXX");
    EXPECT_EQ(s->documentTypeBox()->itemText(0), "DNI");
    Q_EMIT s->countryBox()->activated(s->countryBox()->findData("MX"));
    ASSERT_TRUE(waitUntil([&] { return s->selectedCountry() == "MX"; }));
    EXPECT_EQ(s->documentTypeBox()->itemText(0), "CURP");
    EXPECT_EQ(s->documentTypeBox()->itemText(1), "FM");
    s->documentTypeBox()->setCurrentIndex(1);
    Q_EMIT s->documentTypeBox()->activated(1);
    // What is kept is the code and not the label: the Mexican "FM" is stored as "CE".
    EXPECT_EQ(s->selectedDocumentType(), "CE");
}

TEST_F(CompleteTest, AnUnknownCountryHasNoMaskAndNoFixedLength) {
    // Set before the screen opens, since the form takes its starting country from the provider.
    testsupport::await(PaisProvider::instance().setPais("EC", false));
    auto* s = open();
    EXPECT_EQ(s->selectedCountry(), "EC");
    EXPECT_EQ(s->celularField()->edit()->placeholderText(), "");
    QTest::keyClicks(s->celularField()->edit(), "1234-567890123");
    EXPECT_EQ(s->celularField()->text(), "1234567890123");
    // The provider is one instance for the whole process, so the country is put back for what runs
    // next.
    testsupport::await(PaisProvider::instance().setPais("CO", false));
}

TEST_F(CompleteTest, ValidationOnSubmit) {
    auto* s = open();
    testsupport::await(s->completeRegistration());
    EXPECT_EQ(s->nombresField()->errorText(), "Campo requerido");
    EXPECT_EQ(s->celularField()->errorText(), "Campo requerido");
    EXPECT_EQ(s->ciudadField()->errorText(), "Campo requerido");
    // Six digits: no longer empty, so the length rule answers instead of the required rule.
    s->celularField()->setText("300 123");
    testsupport::await(s->completeRegistration());
    EXPECT_EQ(s->celularField()->errorText(), "El número debe tener 10 dígitos");
    EXPECT_TRUE(requestsTo("POST", "/consultoras").empty());
}

TEST_F(CompleteTest, ASecondSubmitAfterAFailedCodeSendUpdatesTheSameRecord) {
    auto* s = open();
    fill(s);
    // With both channels down no code can go out, although the record has already been created by
    // then.
    dev().setFail(devserver::Service::Sms, devserver::FailMode::Error);
    dev().setFail(devserver::Service::WhatsApp, devserver::FailMode::Error);
    testsupport::await(s->completeRegistration());
    EXPECT_EQ(top<CompleteRegistrationScreen>(), s);
    EXPECT_FALSE(s->isLoading());
    EXPECT_FALSE(snackText().isEmpty());
    ASSERT_EQ(requestsTo("POST", "/consultoras").size(), 1u);

    dev().setFail(devserver::Service::Sms, devserver::FailMode::Off);
    dev().setFail(devserver::Service::WhatsApp, devserver::FailMode::Off);
    // An emptied field must be sent as "" and not left out, or the old value would survive the
    // update.
    s->barrioField()->setText("");
    s->completeRegistration();  // ends when the phone confirmation closes
    ASSERT_TRUE(waitForTop("PhoneConfirmationScreen"));
    EXPECT_EQ(requestsTo("POST", "/consultoras").size(), 1u);
    const json puts = dev().requests();
    // Looks through every recorded request and keeps the last update of a consultant; rfind with
    // position 0 tests for a prefix.
    json update;
    for (const json& r : puts)
        if (r.value("method", "") == "PUT" && r.value("path", "").rfind("/consultoras/", 0) == 0) update = r;
    ASSERT_FALSE(update.is_null());
    const json body = json::parse(update["body"].get<std::string>());
    const json data = body.contains("data") ? body["data"] : body;
    std::vector<std::string> keys;
    for (auto it = data.begin(); it != data.end(); ++it) keys.push_back(it.key());
    // Compared as a list, so both the set of keys and their order are fixed. The owner and the
    // phone confirmation flag are not among them.
    EXPECT_EQ(keys, (std::vector<std::string>{"direccion", "barrio", "pais", "celular", "ciudad", "nombres",
                                              "apellidos", "documento", "tipoDocumento"}));
    EXPECT_EQ(data["barrio"], "");
    EXPECT_EQ(data["celular"], "300 123 4567");
    EXPECT_EQ(nav()->routeNames().size(), 2);  // pushed over the completion
}

// A failed look-up must not create a second record beside her real one.
TEST_F(CompleteTest, FailedLookUpCreatesNothing) {
    auto* s = open("token-que-no-vale");
    // A valid form, so that the absence of a POST is due to the failed look-up and not to
    // validation.
    fill(s);
    testsupport::await(s->completeRegistration());
    EXPECT_TRUE(requestsTo("POST", "/consultoras").empty());
    EXPECT_EQ(top<CompleteRegistrationScreen>(), s);
    // A 401 to a token that is not her session's is a real failure: shown
    // once the sign-in check has found it stale.
    EXPECT_TRUE(waitUntil([&] { return !snackText().isEmpty(); }));
    EXPECT_FALSE(s->isLoading());
}

TEST_F(CompleteTest, PrefillFillsOnlyEmptyFieldsAndTakesTheRecordsCountry) {
    dev().seed({{"consultoras", json::array({{{"idUsuario", userId},
                                              {"nombres", "Lina"},
                                              {"apellidos", "Ríos"},
                                              {"celular", "5512345678"},
                                              {"pais", "MX"},
                                              {"tipoDocumento", "CE"}}})}});
    // Built by hand instead of through open(), because the name has to be in its field before the
    // screen is pushed and the record arrives.
    auto* s = new CompleteRegistrationScreen(userOf(userId, "nueva@example.com"), jwt);
    s->nombresField()->setText("Propio");
    nav()->pushReplacement(s);
    // The surname appearing is the sign that the record has arrived; the checks below would be too
    // early without it.
    ASSERT_TRUE(waitUntil([&] { return s->apellidosField()->text() == "Ríos"; }));
    EXPECT_EQ(s->nombresField()->text(), "Propio");
    // Prefilled as stored: the mask's spaces are not added to a number that comes from the record.
    EXPECT_EQ(s->celularField()->text(), "5512345678");
    EXPECT_EQ(s->selectedCountry(), "MX");
    EXPECT_EQ(s->selectedDocumentType(), "CE");
    EXPECT_TRUE(waitUntil([&] { return PaisProvider::instance().pais() == "MX"; }));
}

}  // namespace
