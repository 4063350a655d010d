/*
 * Tests shared widgets, screen navigation and list gestures on real widgets, by reading their
 * text, pixels, signals and route names. ComponentTest resets the platform state and installs a
 * test clock; NavigationTest adds a window, the started app and its navigator. The navigation
 * tests first cut the stack down to one known route, push screens, act through keys, clicks or
 * direct calls, and compare the routes left. Where a dialog has to be answered, the answer is
 * queued before the call that opens it, because that call is then awaited.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "my_app.h"
#include "navigator.h"
#include "platform/app_context.h"
#include "providers/pais_provider.h"
#include "services/http/service_exception.h"
#include "shell/custom_home.h"
#include "support/app_window.h"
#include "support/await.h"
#include "support/log_capture.h"
#include "support/test_env.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/currency_text.h"
#include "widgets/estado_chip.h"
#include "widgets/list_gestures.h"
#include "widgets/network_image.h"
#include "widgets/no_connection_widget.h"
#include "widgets/page_wrapper.h"
#include "widgets/profile_photo_widget.h"
#include "widgets/shadow_effect.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

class ComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        AppContext::instance().setClock(std::make_unique<InstantClock>(sleeps));
        // Set before any app is started: NavigationTest builds its window only after this SetUp
        // has returned.
        CustomHome::setStartupChecksEnabled(false);
    }
    // AppContext lives on after the test, so the clock is taken out here.
    void TearDown() override { AppContext::instance().setClock(nullptr); }
    // Shared ownership lets the clock and the fixture both hold the list, whichever goes first.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
};

TEST_F(ComponentTest, EstadoChipStyleFollowsTheLowerCasedState) {
    struct Case {
        QString estado;
        QColor colour;
        QString icon;
    };
    const QColor green(0x3F, 0x7F, 0x66), grey(0x9E, 0x9E, 0x9E);
    // Two spellings of the paid state must give one style. "Vencido" and the empty string have no
    // style of their own and fall back to grey with the info icon.
    for (const Case& c :
         {Case{"PAGADO", green, "check_circle"}, Case{"Pagado", green, "check_circle"},
          Case{"pendiente", QColor(0x97, 0x68, 0x8D), "schedule"}, Case{"Borrador", QColor(0xFA, 0xD2, 0x6E), "edit"},
          Case{"Anulado", QColor(0xC0, 0x39, 0x49), "cancel"}, Case{"Vencido", grey, "info"}, Case{"", grey, "info"}}) {
        EstadoChip chip(c.estado, 11);
        EXPECT_EQ(chip.style().color, c.colour) << c.estado.toStdString();
        EXPECT_EQ(chip.style().icon, c.icon) << c.estado.toStdString();
        EXPECT_EQ(chip.estado(), c.estado);  // the label keeps its letters
    }
}

// A spinner turning inside a card repaints it at every frame: the shadow must
// not be blurred again each time, only when the card's size changes.
TEST_F(ComponentTest, CardShadowIsBlurredOncePerSizeAndFallsBelowTheCard) {
    QWidget window;
    // A plain white page makes the shadow measurable: a pixel it does not reach has lightness 255.
    window.setStyleSheet(QStringLiteral("background: white;"));
    window.resize(300, 300);
    auto* card = new Card(&window);
    // The card covers rows 50 to 149, so the sample at y = 156 lies 7 pixels below its last row
    // and the one at y = 280 is far outside the shadow.
    card->setGeometry(50, 50, 200, 100);
    window.show();
    auto* shadow = qobject_cast<ShadowEffect*>(card->graphicsEffect());
    ASSERT_NE(shadow, nullptr);
    QImage frame;
    // Each grab renders the window at once, so the card is painted at least four times while the
    // shadow may be built only once.
    for (int i = 0; i < 4; ++i) {
        card->update();
        frame = window.grab().toImage();
    }
    EXPECT_EQ(shadow->builds(), 1);
    // Just below the card it is darker than the page far from it.
    EXPECT_LT(frame.pixelColor(150, 156).lightness(), frame.pixelColor(150, 280).lightness());
    EXPECT_EQ(frame.pixelColor(150, 280).lightness(), 255);

    // The last row moves to 189, and the sample at y = 196 keeps the same distance of 7 pixels.
    // The new size allows exactly one more build.
    card->resize(200, 140);
    frame = window.grab().toImage();
    EXPECT_EQ(shadow->builds(), 2);
    EXPECT_LT(frame.pixelColor(150, 196).lightness(), frame.pixelColor(150, 280).lightness());
}

TEST_F(ComponentTest, NoConnectionLiteLogsOnlyAGivenMessage) {
    // The capture must be running before the widgets are made, since they log on construction. The
    // lines are copied out and the capture ended before the checks.
    auto logged = std::make_unique<testsupport::LogCapture>();
    NoConnectionLiteWidget plain;
    NoConnectionLiteWidget withMessage(QStringLiteral("Sin servidor"));
    const QStringList lines = logged->lines();
    logged.reset();
    EXPECT_EQ(plain.text(), QStringLiteral("Error"));
    EXPECT_EQ(withMessage.text(), QStringLiteral("Sin servidor"));
    // A single line is expected: the widget without a message shows "Error" but logs nothing.
    EXPECT_EQ(lines, QStringList{QStringLiteral("message: Sin servidor")});
}

// In an error snack bar a long message shows whole lines, two at most, the
// second ending in an ellipsis: none is cut through by the label's edge. A
// failure whose try may be stored shows its text to its end.
TEST_F(ComponentTest, NoConnectionLiteShowsTwoWholeLines) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const QString largo = QStringLiteral("Error al registrar Cliente: ") +
                          QStringLiteral(
                              "el servidor no aceptó los datos del cliente porque uno de los campos "
                              "enviados no tiene el formato que espera, revisa el documento y el correo.");
    const RespuestaPerdida perdida(QStringLiteral("sin respuesta"));
    const SinRevisar sinRevisar(QStringLiteral("no se pudo buscar"));
    // Each text is paired with the exception it belongs to, because largoDe decides from the
    // exception how much of the message may be shown.
    for (const auto& [entero, falla] : {std::pair<QString, const std::exception*>{kTextoSinRespuesta, &perdida},
                                        std::pair<QString, const std::exception*>{kTextoSinRevisar, &sinRevisar}}) {
        SCOPED_TRACE(entero.toStdString());
        const QString texto = QStringLiteral("Error al registrar Cliente: ") + entero;
        auto* lite = new NoConnectionLiteWidget(texto, NoConnectionLiteWidget::largoDe(*falla));
        SnackBar* bar = SnackBar::showContent(&window, lite, SnackKind::Error, 5000);
        ASSERT_NE(bar, nullptr);
        // Lets the layout give the label its final size; the measurements below mean nothing
        // before that.
        QApplication::processEvents();
        auto* label = lite->findChild<QLabel*>(QStringLiteral("noConnectionLiteText"));
        ASSERT_NE(label, nullptr);
        // The label breaks its lines with newlines of its own. Joined again with spaces, they must
        // give the full text, which proves nothing was cut.
        EXPECT_EQ(label->text().split(u'\n').join(u' '), texto);
        // The height the text needs at this width must fit in the label, or a line would be sliced
        // at its edge.
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        // The label's right edge, in the bar's coordinates, must not pass the bar's own width.
        EXPECT_LE(label->mapTo(bar, QPoint(label->width(), 0)).x(), bar->width());
        // Dismissed so that the next round starts with a bar of its own.
        bar->dismiss();
    }
    // An ordinary rejection, unlike the two failures above, is held to two lines.
    const ServiceException rechazo(QStringLiteral("rechazado"));
    for (const QString& texto : {QStringLiteral("Sin servidor"), largo}) {
        SCOPED_TRACE(texto.toStdString());
        auto* lite = new NoConnectionLiteWidget(texto, NoConnectionLiteWidget::largoDe(rechazo));
        SnackBar* bar = SnackBar::showContent(&window, lite, SnackKind::Error, 5000);
        ASSERT_NE(bar, nullptr);
        QApplication::processEvents();
        auto* label = lite->findChild<QLabel*>(QStringLiteral("noConnectionLiteText"));
        ASSERT_NE(label, nullptr);
        const QStringList lines = label->text().split(u'\n');
        EXPECT_LE(lines.size(), 2);
        EXPECT_LE(label->heightForWidth(label->width()), label->height());
        EXPECT_LE(label->mapTo(bar, QPoint(label->width(), 0)).x(), bar->width());
        // The long message must fill both lines and end in the ellipsis, and its first line must
        // be an unaltered start of the text. The short one must come through whole and without a
        // break.
        if (texto == largo) {
            EXPECT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines.back().endsWith(QChar(0x2026))) << lines.back().toStdString();
            EXPECT_TRUE(largo.startsWith(lines.front())) << lines.front().toStdString();
        } else {
            EXPECT_EQ(label->text(), texto);
        }
        bar->dismiss();
    }
}

TEST_F(ComponentTest, CurrencyTextRedrawsWhenTheCountryChanges) {
    testsupport::await(PaisProvider::instance().setPais(QStringLiteral("CO"), false));
    // The same object is kept through all three countries and never told to refresh, so each new
    // text has to come from its own reaction to the change.
    CurrencyText text(1234567);
    EXPECT_EQ(text.text(), QStringLiteral("$1.234.567"));
    testsupport::await(PaisProvider::instance().setPais(QStringLiteral("MX"), false));
    EXPECT_EQ(text.text(), QStringLiteral("$1,234,567"));
    testsupport::await(PaisProvider::instance().setPais(QStringLiteral("PE"), false));
    EXPECT_EQ(text.text(), QStringLiteral("S/. 1,234,567"));
}

TEST_F(ComponentTest, ProfilePhotoLoadsNothingWithoutUrlAndOnlyTheBadgeEdits) {
    int edits = 0;
    // An empty address and no address at all must behave alike: no image object is created, so
    // there is nothing to load.
    ProfilePhotoWidget empty(QString(), [&] { ++edits; });
    EXPECT_EQ(empty.image(), nullptr);
    ProfilePhotoWidget none(std::nullopt, [&] { ++edits; });
    EXPECT_EQ(none.image(), nullptr);
    // This click lands on the photo itself and must not count as an edit. Only the click on the
    // badge brings the counter to 1.
    QTest::mouseClick(&none, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(edits, 0);
    QTest::mouseClick(none.editBadge(), Qt::LeftButton);
    EXPECT_EQ(edits, 1);

    // An address that cannot be loaded ends in the placeholder.
    ProfilePhotoWidget broken(QStringLiteral("http://127.0.0.1:9/foto.png"), [] {});
    ASSERT_NE(broken.image(), nullptr);
    QSignalSpy failed(broken.image(), &NetworkImage::stateChanged);
    // The load may already have failed before the spy was attached. Waiting then would use up the
    // full 5 seconds for a signal that has already passed.
    if (broken.image()->state() == NetworkImage::State::Loading) failed.wait(5000);
    EXPECT_EQ(broken.image()->state(), NetworkImage::State::Failed);
}

// ---- home button and navigation ----

class NavigationTest : public ComponentTest {
protected:
    void SetUp() override {
        // The base goes first so that the clock and the startup switch are in place when the app
        // starts. The navigator is read last, after startApp has run.
        ComponentTest::SetUp();
        window = makeWindow();
        app = testsupport::startApp(window.get());
        nav = MyApp::navigatorKey();
    }
    // The label is made without a parent, because the navigator takes it over when it is pushed.
    // The object name matches the route name to make failures easier to follow.
    QWidget* screen(const QString& name) {
        auto* w = new QLabel(name);
        w->setObjectName(name);
        return w;
    }
    std::unique_ptr<QWidget> window;
    MyApp* app = nullptr;
    Navigator* nav = nullptr;
};

TEST_F(NavigationTest, HomeButtonAsksOnlyForAnExactBorrador) {
    struct Case {
        bool confirmar;
        QString estado;
        bool asks;
    };
    // The first three cases each differ from the last in one thing: the letter case, the flag or
    // the state. That shows the question needs the flag and the exact word together.
    for (const Case& c : {Case{true, "borrador", false}, Case{false, "Borrador", false}, Case{true, "Pagado", false},
                          Case{true, "Borrador", true}}) {
        SCOPED_TRACE(c.estado.toStdString());
        // With a null predicate every earlier route is removed, so each case starts from "base"
        // alone.
        nav->pushAndRemoveUntil(screen("base"), "base", nullptr);
        auto* page = new PageWrapper(new QLabel("factura"), c.confirmar, c.estado);
        nav->push(page, "factura");
        bool asked = false;
        // Queued before irAlInicio is called, so it runs inside the awaited event loop while the
        // dialog is open. When no dialog appears, asked stays false and nothing is clicked.
        QTimer::singleShot(0, window.get(), [&] {
            if (auto* dialog = qobject_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()))) {
                asked = true;
                QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);  // "Continuar"
            }
        });
        testsupport::await(page->homeButton()->irAlInicio(), 3000);
        EXPECT_EQ(asked, c.asks);
        // Whether or not it asked, the way home leaves no other route on the stack.
        EXPECT_EQ(nav->routeNames(), QStringList{"/home"});
    }
}

TEST_F(NavigationTest, CancelarInTheBorradorQuestionStaysOnTheInvoice) {
    nav->pushAndRemoveUntil(screen("base"), "base", nullptr);
    auto* page = new PageWrapper(new QLabel("factura"), true, QStringLiteral("Borrador"));
    nav->push(page, "factura");
    // The answer has to be queued first here too, because the await below returns only once the
    // question is settled.
    QTimer::singleShot(0, window.get(), [&] {
        auto* dialog = qobject_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()));
        ASSERT_NE(dialog, nullptr);
        // Without a close button, the choice is left to the dialog's own two answers.
        EXPECT_EQ(dialog->closeButton(), nullptr);
        QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
    });
    testsupport::await(page->homeButton()->irAlInicio(), 3000);
    // Cancelling must leave both routes in place, in the same order.
    EXPECT_EQ(nav->routeNames(), (QStringList{"base", "factura"}));
}

// Counts back requests and returns true, which tells the navigator that the screen has dealt with
// the request and must not be popped.
class Guarded : public QLabel, public BackHandler {
public:
    bool handleBack() override {
        ++backs;
        return true;
    }
    int backs = 0;
};

TEST_F(NavigationTest, BackKeysAndMouseButtonPopOnlyPushedScreens) {
    nav->pushAndRemoveUntil(screen("root"), "root", nullptr);
    // Esc, Alt+Left and the mouse back button each go back one screen.
    const std::vector<std::function<void(QWidget*)>> backs = {
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Left, Qt::AltModifier); },
        [](QWidget* w) { QTest::mouseClick(w, Qt::BackButton); },
    };
    // Each way back gets a newly pushed screen, so one that did nothing would leave "pushed" on
    // the stack and fail its own round.
    for (const auto& back : backs) {
        nav->push(screen("pushed"), "pushed");
        back(nav->currentScreen());
        EXPECT_EQ(nav->routeNames(), QStringList{"root"});
    }
    // With only the root left there is nothing to go back to, so Esc must not remove it.
    QTest::keyClick(nav->currentScreen(), Qt::Key_Escape);
    EXPECT_EQ(nav->routeNames(), QStringList{"root"});

    // An open dialog takes Esc for itself.
    nav->push(screen("pushed"), "pushed");
    auto* dialog = new ConfirmDialog(nav->currentScreen(), ConfirmDialog::Segura, "t", "m", "ok");
    dialog->open();
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The key closes the dialog and goes no further: the screen beneath it is still on the stack.
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(nav->routeNames(), (QStringList{"root", "pushed"}));

    // A screen with its own back action keeps it.
    auto* guarded = new Guarded;
    nav->push(guarded, "guarded");
    QTest::keyClick(guarded, Qt::Key_Escape);
    EXPECT_EQ(guarded->backs, 1);
    // Root, the screen left from the dialog step and the guarded one make three, so the key
    // reached handleBack once and popped nothing.
    EXPECT_EQ(nav->depth(), 3);
}

// A back action that opens a fresh copy of the screen she came from, all
// day long: the stack must not keep the old copies and what lay above them.
TEST_F(NavigationTest, PushFreshTakesThePlaceOfTheLastScreenOfItsKind) {
    struct Case {
        QStringList before;
        QString fresh;
        QStringList after;
    };
    // The search runs from the top of the stack. In the second case the last "lista", at index 3,
    // is replaced along with the "detalle" above it, while the earlier pair stays. With no match
    // the screen is simply pushed, and in the last case even the root is replaced.
    for (const Case& c :
         {Case{{"root", "lista", "detalle"}, "lista", {"root", "lista"}},
          Case{{"root", "lista", "detalle", "lista", "detalle"}, "lista", {"root", "lista", "detalle", "lista"}},
          Case{{"root", "detalle"}, "lista", {"root", "detalle", "lista"}},
          Case{{"root", "lista"}, "root", {"root"}}}) {
        SCOPED_TRACE(c.before.join(' ').toStdString() + " + " + c.fresh.toStdString());
        nav->pushAndRemoveUntil(screen(c.before.front()), c.before.front(), nullptr);
        for (const QString& name : c.before.mid(1)) nav->push(screen(name), name);
        // A QPointer turns null when its widget is deleted, so this list can later tell which old
        // screens survived.
        QList<QPointer<QWidget>> old;
        for (int i = 0; i < nav->count(); ++i) old << nav->widget(i);
        QWidget* fresh = screen(c.fresh);
        nav->pushFresh(fresh, c.fresh);
        EXPECT_EQ(nav->routeNames(), c.after);
        EXPECT_EQ(nav->currentScreen(), fresh);
        // Widgets released with deleteLater go only when their deferred delete events are
        // delivered. Sending those now makes the count below reliable.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        int alive = 0;
        for (const auto& w : old) alive += w ? 1 : 0;
        // The fresh screen accounts for the extra one. In the first case three screens existed,
        // one survives, and 1 + 1 matches the two routes expected.
        EXPECT_EQ(alive + 1, c.after.size());  // the ones taken off are deleted
    }
}

TEST_F(ComponentTest, SwipePastTheThresholdAsksToDelete) {
    auto window = makeWindow(400, 300);
    auto* list = new QListWidget(window.get());
    list->resize(400, 300);
    list->addItems({"Ana", "Eva"});
    list->show();
    SwipeToDelete swipe(list, 120);
    QSignalSpy asked(&swipe, &SwipeToDelete::deleteRequested);
    QWidget* viewport = list->viewport();
    // The middle of the second row, "Eva", so that the row reported later cannot be right by
    // defaulting to 0.
    const QPoint row = list->visualItemRect(list->item(1)).center();
    // Presses on the row, moves halfway, then the full distance, and releases there. The move
    // events are built by hand so that they report the left button as held, which is what makes
    // them a drag.
    auto drag = [&](int dx) {
        QTest::mousePress(viewport, Qt::LeftButton, {}, row);
        QMouseEvent move(QEvent::MouseMove, row + QPoint(dx / 2, 0), viewport->mapToGlobal(row + QPoint(dx / 2, 0)),
                         Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
        QMouseEvent move2(QEvent::MouseMove, row + QPoint(dx, 0), viewport->mapToGlobal(row + QPoint(dx, 0)),
                          Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &move2);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, row + QPoint(dx, 0));
    };
    // Half of the threshold of 120, so letting go here must ask for nothing.
    drag(60);
    EXPECT_EQ(asked.count(), 0);
    drag(15);  // a tap-sized move is no swipe either
    EXPECT_EQ(asked.count(), 0);
    // 150 pixels to the left passes the threshold in size despite the negative sign. The spy still
    // counts from the start, so 1 means this drag alone asked.
    drag(-150);
    ASSERT_EQ(asked.count(), 1);
    // The signal carries the model index of the row where the press began.
    EXPECT_EQ(asked.at(0).at(0).value<QModelIndex>().row(), 1);
}

TEST_F(ComponentTest, F5RefreshesThePageThatHasFocus) {
    auto window = makeWindow(400, 300);
    auto* page = new QWidget(window.get());
    auto* field = new QLineEdit(page);
    page->show();
    // Bound to the page and not to the field, although the field is what will hold the focus.
    RefreshAction refresh(page);
    QSignalSpy refreshed(&refresh, &RefreshAction::refreshRequested);
    QApplication::setActiveWindow(window.get());
    // Qt matches shortcuts against the active window, so the key must wait until the window has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Focus sits in a child of the page, which must count as the page having it.
    field->setFocus();
    QTest::keyClick(window->windowHandle(), Qt::Key_F5);  // through the shortcut map
    EXPECT_EQ(refreshed.count(), 1);
    EXPECT_EQ(refresh.action()->text(), QStringLiteral("Actualizar"));
}

}  // namespace
