// The client create and edit forms and the picker.
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "client_screens_support.h"
#include "screens/clients/cliente_search_screen.h"
#include "screens/clients/create_client_screen.h"
#include "screens/clients/edit_client_screen.h"
#include "services/http/http_client.h"
#include "services/http/service_exception.h"
#include "services/http/unauthorized_signal.h"
#include "support/dropping_proxy.h"
#include "support/test_env.h"
#include "widgets/busy_button.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_field.h"
#include "widgets/snack_bar.h"

namespace clientscreens {
namespace {

// Each test opens a real client screen over the test server, sets its widgets from code, awaits
// the save or load it starts, and then compares the requests the server recorded with what the
// form shows. A failure is armed with failPath just before the step meant to meet it, and its last
// argument of 1 lets the next request to that path through again.
class ClientFormsTest : public ClientScreensTest {
protected:
    // Sets the name, surname, phone and city and nothing else, so a test that needs an email, a
    // birthday or a gender sets it separately. The surname and city are the same in each use.
    void fill(ClienteFormWidget* f, const char* nombres, const char* celular) {
        f->field("nombres")->edit()->setText(nombres);
        f->field("apellidos")->edit()->setText("Paz");
        f->field("celular")->edit()->setText(celular);
        f->setCiudad("Bogotá");
    }
};

TEST_F(ClientFormsTest, PlainCreateSendsTheFormAndPlansTheBirthdayTask) {
    Account a = signIn();
    auto* s = open(new CreateClientScreen());
    shot("create_client");
    // Nothing is pointed out before she has typed anything; a save tried
    // without a city says so, and a city chosen clears it.
    EXPECT_EQ(s->form()->field("ciudad")->errorText(), "");
    EXPECT_EQ(s->form()->field("nombres")->errorText(), "");
    // Validation is called directly, without a save, so the later count of exactly one POST is not
    // disturbed. The name fields are empty here too, so the false result alone does not point at
    // the city; the error text on the next line does.
    EXPECT_FALSE(s->form()->validateGeneral());
    EXPECT_EQ(s->form()->field("ciudad")->errorText(), "Por favor selecciona una ciudad");
    fill(s->form(), "Eva", "3001234567");
    EXPECT_EQ(s->form()->field("ciudad")->errorText(), "");
    s->form()->field("email")->edit()->setText("eva@correo.com");
    s->form()->setCumple(QDateTime(QDate(1990, 1, 2), QTime(0, 0)));
    s->form()->necesidad()->setPlainText("Manchas");
    await(s->createClient());
    ASSERT_TRUE(s->created().has_value());
    const json posted = requestsTo("POST", "/clientes");
    // This has to be an ASSERT: the test must stop here if nothing was sent, because the next line
    // indexes the first request.
    ASSERT_EQ(posted.size(), 1u);
    const json body = bodyOf(posted[0]);
    EXPECT_EQ(body["genero"], "Dama");
    EXPECT_EQ(body["tipoDocumento"], "CC");
    EXPECT_EQ(body["necesidad"], "Manchas");
    EXPECT_FALSE(body.contains("esProspecto"));
    const json tareas = requestsTo("POST", "/tareas");
    ASSERT_EQ(tareas.size(), 1u);
    const json tarea = bodyOf(tareas[0]);
    EXPECT_EQ(tarea["nombre"], "Cumpleaños 🎈🎂🍷");
    EXPECT_EQ(tarea["tipo"], "chat");
    // The expected day comes from the form's own helper and the current time, as the next birthday
    // moves with the day the test runs. Only the leading yyyy-MM-dd of "fecha" is compared, so its
    // time of day is left open.
    const QDate expected =
        ClienteForm::birthdayTaskDate(QDateTime(QDate(1990, 1, 2), QTime(0, 0)), QDateTime::currentDateTime()).date();
    EXPECT_TRUE(QString::fromStdString(tarea["fecha"].get<std::string>()).startsWith(expected.toString(Qt::ISODate)));
    EXPECT_EQ(snack(), "Cliente creado exitosamente");
    EXPECT_EQ(nav->currentScreen()->objectName(), "ViewClientScreen");
}

// A save refused for her session and repeated after she signed in again in
// place (the dialog stores a new token) goes out with the new token, its
// look for the first try too.
TEST_F(ClientFormsTest, ASaveRepeatedAfterASignInInPlaceSendsTheNewToken) {
    Account a = signIn();
    auto* s = open(new CreateClientScreen());
    fill(s->form(), "Eva", "3001234567");
    // Refuses one POST with 401; the repeated save further down is answered normally.
    dev().failPath("POST", "/clientes", 401, 1);
    await(s->createClient());
    ASSERT_FALSE(s->created().has_value());

    // Tokens carry the second they were made in.
    Account nueva = a;
    // Asks again every 100 ms until the token text differs. With two equal tokens the header
    // checks below would pass even if the old one had been sent.
    while (nueva.jwt == a.jwt) {
        QThread::msleep(100);
        nueva.jwt = dev().server().tokenFor(a.userId);
    }
    storeSession(nueva);
    UnauthorizedSignal::instance().settle(false);
    await(s->createClient());
    ASSERT_TRUE(s->created().has_value());
    const std::string portador = "Bearer " + nueva.jwt;
    const json posted = requestsTo("POST", "/clientes");
    // The first POST is the refused one and the second the repeat, so index 1 is the request that
    // must carry the new token.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(testsupport::header(posted[1], "Authorization"), portador);
    const json buscado = requestsTo("GET", "/clientes");
    ASSERT_FALSE(buscado.empty());
    EXPECT_EQ(testsupport::header(buscado.back(), "Authorization"), portador);
}

// A save whose answer was lost, and one that could not look for it, say so
// whole in the form's notice: the sentence that a retry is safe is laid out
// to its last word inside the bar. Her retry finds the one client.
TEST_F(ClientFormsTest, TheLostAnswerNoticeShowsItsWholeSentence) {
    Account a = signIn();
    testsupport::DroppingProxy proxy(dev().port());
    // Sends the application's requests through the proxy, while dev() still reaches the server
    // itself to arm failures and read what arrived.
    Settings::setInstance(testsupport::settingsFor(proxy.base()));
    auto* s = open(new CreateClientScreen());
    fill(s->form(), "Eva", "3001234567");
    // Returns the lines of the notice now shown, or an empty list when there is none, which makes
    // the text comparisons fail. Callers join the lines with a blank, so the check does not depend
    // on where the notice breaks its sentence.
    const auto aviso = [&]() -> QStringList {
        SnackBar* bar = SnackBar::current(window.get());
        auto* label = bar ? bar->findChild<QLabel*>(QStringLiteral("noConnectionLiteText")) : nullptr;
        if (!label) return {};
        // Laid out whole: the label is as tall as its lines, within the bar
        // and the window.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_LE(label->mapTo(bar, QPoint(label->width(), label->height())).x(), bar->width());
        EXPECT_LE(bar->geometry().bottom(), window->height());
        const QFontMetrics metrics(label->font());
        QStringList lines = label->text().split(u'\n');
        // The height check cannot tell whether a line runs past the side, so each line is also
        // measured in the label's own font.
        for (const QString& line : lines) EXPECT_LE(metrics.horizontalAdvance(line), label->width());
        return lines;
    };
    proxy.dropAnswerTo("POST", "/clientes");
    // The GET failure is armed only once the POST reaches the server, so it falls on the look that
    // follows the lost answer and cannot be used up by an earlier GET.
    dev().server().beforeNext("POST", "/clientes", [this] { dev().failPath("GET", "/clientes", 500, 1); });
    await(s->createClient());
    ASSERT_FALSE(s->created().has_value());
    EXPECT_EQ(aviso().join(u' '), QStringLiteral("Error al registrar Cliente: ") + kTextoSinRespuesta);
    shot("create_client_sin_respuesta");

    // Now the look made by the repeated save fails. The client may already exist, so the form must
    // not send it again, and the notice changes to the text for a look that could not be made.
    dev().failPath("GET", "/clientes", 500, 1);
    await(s->createClient());
    ASSERT_FALSE(s->created().has_value());
    EXPECT_EQ(aviso().join(u' '), QStringLiteral("Error al registrar Cliente: ") + kTextoSinRevisar);

    await(s->createClient());
    EXPECT_TRUE(s->created().has_value());
    // Three saves but a single POST: the first one did reach the server, and the last save took
    // the client it found there.
    EXPECT_EQ(requestsTo("POST", "/clientes").size(), 1u);
    // The network object and the settings are shared beyond this test, so connections made through
    // the proxy are dropped and the direct settings put back before the proxy goes out of scope.
    Http::network().clearConnectionCache();
    Settings::setInstance(dev().settings());
}

// A save without a city that fails: the city's line has grown the form,
// yet the button she pressed, which has the focus back, stays in the window
// and clear of the failure's snack bar, at the sizes she uses.
TEST_F(ClientFormsTest, AFailedSaveWithoutACityKeepsTheButtonInView) {
    signIn();
    for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        auto* s = open(new CreateClientScreen());
        // The fields are set one by one because fill() would also choose a city, and the missing
        // city is what makes the form grow.
        s->form()->field("nombres")->edit()->setText("Eva");
        s->form()->field("apellidos")->edit()->setText("Paz");
        s->form()->field("celular")->edit()->setText("3001234567");
        testsupport::spin(20);
        // Her window has the keyboard: the snack bar keeps clear of the focus.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QPushButton* crear = s->saveButton(0)->button();
        crear->setFocus(Qt::TabFocusReason);
        dev().failPath("POST", "/clientes", 500, 1);
        // A real key press on the focused button, rather than a call to createClient(), takes the
        // path on which the button turns busy and must get the focus back.
        QTest::keyClick(crear, Qt::Key_Space);
        // Waits for both the bar and the end of the busy state, since the focus and the layout are
        // only worth checking once the button is usable again.
        ASSERT_TRUE(waitFor([&] { return SnackBar::current(window.get()) && !s->saveButton(0)->isBusy(); }));
        testsupport::spin(20);
        EXPECT_EQ(s->form()->field("ciudad")->errorText(), "Por favor selecciona una ciudad");
        // Maps a widget's rectangle into window coordinates, so that the button and the bar, which
        // have different parents, can be compared.
        const auto enVentana = [&](const QWidget* w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        EXPECT_TRUE(window->rect().contains(enVentana(crear))) << "\"Crear Cliente\" out of view";
        EXPECT_FALSE(enVentana(SnackBar::current(window.get())).intersects(enVentana(crear)));
        EXPECT_EQ(QApplication::focusWidget(), crear);
        screenshot(window.get(), QStringLiteral("crear_cliente_fallido_%1").arg(size.width()));
        // Without this the next size would find the old bar at once, and its wait could end before
        // its own save had failed.
        SnackBar::current(window.get())->dismiss();
    }
}

TEST_F(ClientFormsTest, ValidationFromTheSecondTabShowsTheFirst) {
    Account a = signIn();
    auto* s = open(new CreateClientScreen());
    s->form()->field("nombres")->edit()->setText("Eva");
    // Nine digits, one short of the ten required; the surname is left empty for the second error.
    s->form()->field("celular")->edit()->setText("300123456");
    s->form()->tabs()->setCurrentIndex(1);
    s->saveButton(1)->button()->click();
    testsupport::spin(20);
    EXPECT_EQ(s->form()->tabs()->currentIndex(), 0);
    EXPECT_EQ(s->form()->field("apellidos")->errorText(), "Campo requerido");
    EXPECT_EQ(s->form()->field("celular")->errorText(), "El número debe tener 10 dígitos");
    EXPECT_TRUE(requestsTo("POST", "/clientes").empty());
    shot("create_client_errors");
    s->form()->tabs()->setCurrentIndex(1);
    shot("create_client_belleza");
}

TEST_F(ClientFormsTest, ReferralCreatesAProspectWithItsGenderTaskAndReferral) {
    Account a = signIn();
    const auto ids = seedClientes(a, {{{"nombres", "Marta"}, {"apellidos", "Refiere"}}});
    Cliente referidor;
    referidor.id = ids[0];
    referidor.nombres = "Marta";
    // Pushed by hand instead of through open(), to keep the future that becomes ready when the
    // screen closes.
    auto* s = new CreateClientScreen(referidor);
    auto closed = nav->push(s);
    testsupport::spin(5);
    // Asks whether the field is hidden within the screen itself, whatever the state of the window
    // around it.
    EXPECT_FALSE(s->form()->field("email")->isVisibleTo(s));
    fill(s->form(), "Luis", "3109876543");
    s->form()->generoBox()->setCurrentIndex(1);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
    // emitted here, after the index is in place.
    Q_EMIT s->form()->generoBox()->activated(1);
    // The consultant fetch fails once: the record stays created, the rest goes on.
    dev().failPath("GET", "/consultoras/*", 500, 1);
    await(s->createClient());
    ASSERT_TRUE(waitFor([&] { return closed.isReady(); }));
    const json body = bodyOf(requestsTo("POST", "/clientes")[0]);
    EXPECT_EQ(body["genero"], "Caballero");
    EXPECT_EQ(body["esProspecto"], true);
    EXPECT_EQ(body["email"], "");
    EXPECT_EQ(requestsTo("POST", "/clientes").size(), 1u);
    const json referidos = requestsTo("POST", "/referidos");
    ASSERT_EQ(referidos.size(), 1u);
    EXPECT_EQ(bodyOf(referidos[0])["refiere"], ids[0]);
    EXPECT_TRUE(snack().startsWith("Prospecto creado exitosamente, pero no se pudo registrar: "));
}

TEST_F(ClientFormsTest, EditTracksChangesAndSendsClears) {
    Account a = signIn();
    const auto ids = seedClientes(a, {{{"nombres", "Eva"},
                                       {"apellidos", "Paz"},
                                       {"celular", "3001234567"},
                                       {"ciudad", "Cali"},
                                       {"tipoPiel", "GRASA"},
                                       {"necesidad", "Manchas"},
                                       {"cumple", "1990-04-02"}}});
    ClienteService service;
    // Read back through the service, so the form is compared with a client as the server returns
    // it and not with the seeded values.
    const Cliente stored = *await(service.getClienteById(ids[0], QString::fromStdString(a.jwt)));
    auto* s = open(new EditClientScreen(stored));
    shot("edit_client");
    EXPECT_FALSE(s->hasChanges());
    EXPECT_EQ(s->saveAction()->toolTip(), "Sin cambios");
    EXPECT_EQ(s->form()->tipoPielBox()->currentText(), "Grasa");

    auto* nombres = s->form()->field("nombres")->edit();
    nombres->setText("Eva ");
    EXPECT_FALSE(s->hasChanges());  // a trailing blank
    nombres->setText("Eva");
    s->form()->field("celular")->edit()->setText("300 123 4567");
    EXPECT_FALSE(s->hasChanges());  // the same digits, masked
    // The year goes from 1990 to 2025 while 2 April stays. The date is set from code and followed
    // by an explicit recompute, which the text edits above do not need.
    s->form()->setCumple(QDateTime(QDate(2025, 4, 2), QTime(0, 0)));
    s->recomputeHasChanges();
    EXPECT_FALSE(s->hasChanges());  // same day and month
    s->form()->setCumple(QDateTime(QDate(1990, 4, 3), QTime(0, 0)));
    s->recomputeHasChanges();
    EXPECT_TRUE(s->hasChanges());
    s->form()->setCumple(stored.cumple);
    // With the stored birthday back, the emptied text is the one real difference left.
    s->form()->necesidad()->clear();
    EXPECT_TRUE(s->hasChanges());
    EXPECT_EQ(s->saveAction()->toolTip(), "Guardar cambios");

    // Leaving asks; "Cancelar" keeps the form.
    EXPECT_TRUE(s->handleBack());
    auto* dialog = topDialog<ConfirmDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->barrierDismissible());
    dialog->secondaryButton()->click();
    testsupport::spin(20);
    EXPECT_EQ(nav->currentScreen(), s);

    s->form()->tipoPielBox()->setCurrentIndex(0);
    Q_EMIT s->form()->tipoPielBox()->activated(0);  // "No especificado"
    await(s->updateClient());
    const json put = requestsTo("PUT", "/clientes/" + std::to_string(ids[0]));
    ASSERT_EQ(put.size(), 1u);
    const json body = bodyOf(put[0]);
    // The two clears travel differently: an emptied text as "", an unset choice as null. Both keys
    // must be present for the server to erase the old values.
    EXPECT_EQ(body["necesidad"], "");
    EXPECT_TRUE(body["tipoPiel"].is_null());
    EXPECT_TRUE(requestsTo("POST", "/tareas").empty());  // the birthday was there already
    EXPECT_FALSE(s->hasChanges());
}

TEST_F(ClientFormsTest, PickerSearchPagesAppendAndShorteningRestoresThePlainList) {
    Account a = signIn();
    seedNumbered(a, 45);
    auto* s = open(new ClienteSearchScreen());
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 20; }));
    shot("cliente_search");
    await(s->cargarMasClientes());
    EXPECT_EQ(s->shown().size(), 40);
    s->searchField()->setText("Prueba");  // every client matches
    // The list still holds 40 rows when the text changes, so a size of 20 shows that the first
    // page of the search has replaced them.
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 20; }));
    await(s->cargarMasClientes());
    EXPECT_EQ(s->shown().size(), 40);
    await(s->cargarMasClientes());
    EXPECT_EQ(s->shown().size(), 45);
    EXPECT_FALSE(s->hasMore());
    s->searchField()->setText("Pr");
    // Two characters end the search, and the plain list returns with the 40 rows loaded before it,
    // not with a first page of 20. The next page then continues from there to 45.
    ASSERT_TRUE(waitFor([&] { return !s->isLoading() && s->shown().size() == 40; }));
    EXPECT_TRUE(s->hasMore());
    await(s->cargarMasClientes());
    EXPECT_EQ(s->shown().size(), 45);
    // Counting distinct ids catches a page appended twice, which the row count alone could hide.
    QSet<qint64> ids;
    for (const Cliente& c : s->shown()) ids.insert(*c.id);
    EXPECT_EQ(ids.size(), 45);
}

}  // namespace
}  // namespace clientscreens
