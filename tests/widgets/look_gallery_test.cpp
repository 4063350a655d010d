// Offscreen pictures of the shared widgets and the shell's pieces, for a look
// by eye after a change of the theme; runs only when VALDORA_SCREENSHOT_DIR
// names a folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "my_app.h"
#include "platform/push_messaging.h"
#include "widgets/export_outcome_dialog.h"
#include "widgets/drawer_widget.h"
#include "platform/app_context.h"
#include "platform/preferences.h"
#include "screens/home/home_screen.h"
#include "widgets/page_wrapper.h"
#include "support/screenshots.h"
#include "support/test_env.h"
#include "widgets/app_bar.h"
#include "widgets/card.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/currency_text.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/date_pickers.h"
#include "widgets/estado_chip.h"
#include "widgets/no_connection_widget.h"
#include "widgets/notification_modal.h"
#include "widgets/profile_photo_widget.h"
#include "widgets/snack_bar.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"
#include "widgets/tutorial_overlay.h"
#include "widgets/update_app_modal.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

// dir is read as the fixture is built, and an empty one makes both tests skip. The window owns the
// pieces parented to it, so the tests do not delete them.
class LookGallery : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        MyApp::applyLocaleAndTheme();
        window = makeWindow(1280, 720);
    }
    // Lets pending events run, then grabs the window with its children. A piece opened as a
    // top-level window of its own would be missing from the picture, so the dialogs have to live
    // inside this one. A name used twice overwrites the earlier picture.
    void shoot(const QString& name) {
        processEvents(400);
        // Something was drawn, and the picture was written.
        const QPixmap picture = window->grab();
        EXPECT_FALSE(picture.isNull()) << name.toStdString();
        // save() gives false when the file cannot be written, for example in a folder that does
        // not exist.
        EXPECT_TRUE(picture.save(QDir(dir).filePath(name + ".png"))) << name.toStdString();
    }
    QString dir = testsupport::screenshotDir();
    std::unique_ptr<QWidget> window;
};

TEST_F(LookGallery, SharedWidgetsAndShell) {
    if (dir.isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";

    // One page with the small widgets side by side, inside the page wrapper.
    auto* page = new QWidget;
    // Rows 0 and 1 hold the two app bars across three columns, rows 2 to 4 the small widgets. The
    // cell at row 4, column 2 stays free for the tutorial's target further down.
    auto* grid = new QGridLayout(page);
    auto* back = new AppBar(QStringLiteral("Detalle del cliente"), AppBar::Leading::Back);
    back->addAction(QStringLiteral("edit"), QStringLiteral("Editar"));
    grid->addWidget(back, 0, 0, 1, 3);
    grid->addWidget(new AppBar(QStringLiteral("Inicio"), AppBar::Leading::Menu), 1, 0, 1, 3);
    auto* card = new Card;
    card->body()->addWidget(new QLabel(QStringLiteral("Una tarjeta con sombra")));
    card->body()->addWidget(new CurrencyText(185000, Theme::text(), 14, true));
    grid->addWidget(card, 2, 0);
    auto* chips = new QWidget;
    auto* chipRow = new QHBoxLayout(chips);
    // Chips and switches come in pairs, one on and one off, so that one picture has both states.
    auto* hoy = new ChoiceChip(QStringLiteral("Hoy"));
    hoy->setCheckable(true);
    hoy->setChecked(true);
    chipRow->addWidget(hoy);
    auto* semana = new ChoiceChip(QStringLiteral("Semana"));
    semana->setCheckable(true);
    chipRow->addWidget(semana);
    auto* toggle = new ToggleSwitch;
    toggle->setChecked(true);
    chipRow->addWidget(toggle);
    chipRow->addWidget(new ToggleSwitch);
    grid->addWidget(chips, 2, 1);
    auto* estados = new QWidget;
    auto* estadoRow = new QHBoxLayout(estados);
    for (const char* e : {"Pagado", "Pendiente", "Borrador", "Anulado", "Otro"})
        estadoRow->addWidget(new EstadoChip(QString::fromLatin1(e), 10));
    grid->addWidget(estados, 3, 0, 1, 2);
    grid->addWidget(new ProfilePhotoWidget(std::nullopt, [] {}), 2, 2);
    grid->addWidget(new Spinner, 3, 2);
    auto* offline = new NoConnectionWidget;
    offline->offerRetry();
    grid->addWidget(offline, 4, 0);
    grid->addWidget(new NoConnectionLiteWidget(QStringLiteral("Sin conexión a internet")), 4, 1);
    auto* wrapper = new PageWrapper(page, true, QStringLiteral("Borrador"), window.get());
    // Sized by hand to fill the window, as no layout does it.
    wrapper->setGeometry(window->rect());
    wrapper->show();
    shoot("page_wrapper_widgets");

    SnackBar::show(window.get(), QStringLiteral("Un aviso corriente"));
    shoot("snack_standard");
    SnackBar::showCustom(window.get(), QStringLiteral("Cliente eliminado"), Theme::text(), Qt::white, 4000,
                         QStringLiteral("Deshacer"), [] {});
    shoot("snack_action");
    // Taken down to keep it out of the next pictures; current() is null if the bar has already
    // gone.
    if (auto* bar = SnackBar::current(window.get())) bar->dismiss();

    DrawerWidget* drawer = DrawerWidget::openFor(wrapper, false);
    shoot("drawer");
    drawer->close();
    // Lets the drawer's closing run its course before a dialog opens over the same page.
    processEvents(400);

    auto* confirm = new ConfirmDialog(window.get(), ConfirmDialog::Destructiva, QStringLiteral("Confirmar"),
                                      QStringLiteral("¿Desea eliminar el recibo 00031?"), QStringLiteral("Eliminar"),
                                      QStringLiteral("Cancelar"));
    confirm->open();
    shoot("confirm_dialog");
    // A dialog is finished before the next one opens, or two would share a picture. The events run
    // by the next shoot() let the finished one go.
    confirm->finish();

    auto* ok = new QPushButton(QStringLiteral("Aceptar"));
    Theme::setVariant(ok, QStringLiteral("text"));
    auto* alert = new CustomAlertDialog(window.get(), QStringLiteral("¡Aviso!"),
                                        QStringLiteral("El producto no tiene lotes con costo."), {ok});
    alert->open();
    shoot("custom_alert");
    alert->finish();

    auto* update = new UpdateAppModal(
        window.get(), QStringLiteral("Hay una versión nueva."), std::nullopt, false, [] {}, [] {});
    update->open();
    shoot("update_modal");
    update->finish();

    NotificationMessage message;
    message.data.insert(QStringLiteral("type"), QStringLiteral("tarea"));
    message.notification = NotificationMessage::Notification{QStringLiteral("Recordatorio"),
                                                             QStringLiteral("Llamar a Rosa"), std::nullopt};
    auto* notification = new NotificationModal(window.get(), message);
    notification->open();
    shoot("notification_modal");
    notification->finish();

    // The chosen day, 12 March 2025, lies well inside the range of 2020 to 2030, so the arrow to
    // the next month has somewhere to go.
    auto* calendar =
        new CustomDatePickerDialog(window.get(), QDate(2025, 3, 12), QDate(2020, 1, 1), QDate(2030, 12, 31));
    calendar->open();
    shoot("date_picker");
    // Another month by its arrow: only today and the chosen day stand out.
    if (auto* next = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_nextmonth"))) {
        // The buttons are found by the object names QCalendarWidget gives them; if one is not
        // found, its picture is left out and the test still passes. From March this click leads to
        // April 2025.
        next->click();
        shoot("date_picker_next_month");
    }
    if (auto* year = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_yearbutton"))) {
        // Starts from April, as the click above has already moved the calendar.
        year->click();
        shoot("date_picker_year");
    }
    calendar->finish();

    auto* wheel = new DayMonthPickerSheet(window.get(), 10, 5);
    wheel->open();
    shoot("day_month_picker");
    wheel->finish();
    processEvents(400);

    // Added this late to keep it out of the earlier pictures. The events must run before the tour
    // is built, so that the grid has given the button its place for the overlay to outline.
    auto* target = new QPushButton(QStringLiteral("Objetivo"), page);
    grid->addWidget(target, 4, 2);
    processEvents();
    QList<TutorialStep> steps;
    for (int i = 0; i < 3; ++i) steps.append(TutorialStep{QStringLiteral("Paso %1 del recorrido").arg(i + 1), target});
    // Starts at step 1, counted from 0, so the second of three: a middle step has the previous,
    // skip and next buttons all in view.
    auto* tour = new TutorialOverlay(
        steps, [] {}, 1, [](int) {}, window.get());
    tour->setGeometry(window->rect());
    tour->show();
    tour->raise();
    shoot("tutorial_overlay");
}

// The keyboard's states: the home bar with a focused shortcut, a deletion
// question on its safe choice and the calendar moved by the arrows, each at
// the three window sizes.
TEST_F(LookGallery, KeyboardFocusAtThreeSizes) {
    if (dir.isEmpty()) GTEST_SKIP() << "VALDORA_SCREENSHOT_DIR not set";
    // Needed for the pictures of the focus, since Qt gives it to a widget of the active window.
    QApplication::setActiveWindow(window.get());
    // Both are set before HomeScreen is built, so they are in place from its first read.
    // tutorial_completed is the flag a finished tour leaves at true.
    AppContext::instance().preferences().setString(QStringLiteral("home_selected"), QStringLiteral("modern"));
    AppContext::instance().preferences().setBool(QStringLiteral("tutorial_completed"), true);
    auto* home = new HomeScreen(window.get());
    home->setGeometry(window->rect());
    home->show();
    // Adds the width to the name, as in home_bar_focus_800, so two sizes of equal width would
    // overwrite each other. home is resized by hand, while an open dialog has to follow the window
    // itself. The window is left at 1600 by 1000, where the next dialog opens.
    auto shootSizes = [&](const QString& name) {
        for (const QSize size : {QSize(1280, 720), QSize(800, 600), QSize(1600, 1000)}) {
            window->resize(size);
            home->setGeometry(window->rect());
            shoot(QStringLiteral("%1_%2").arg(name).arg(size.width()));
        }
    };
    // The reason reaches the widget with its focus event and tells it that the focus came by
    // keyboard.
    home->tareasButton()->setFocus(Qt::TabFocusReason);
    shootSizes(QStringLiteral("home_bar_focus"));

    auto* confirm = new ConfirmDialog(window.get(), ConfirmDialog::Destructiva, QStringLiteral("Confirmar eliminación"),
                                      QStringLiteral("¿Estás seguro de que deseas eliminar este cliente?"),
                                      QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), false);
    confirm->open();
    shootSizes(QStringLiteral("confirm_safe_focus"));
    confirm->finish();
    processEvents(100);

    auto* calendar =
        new CustomDatePickerDialog(window.get(), QDate(2025, 3, 12), QDate(2020, 1, 1), QDate(2030, 12, 31));
    calendar->open();
    // By QCalendarWidget's keys, Right goes from 12 to 13 March, Down a week on to the 20th and
    // PageDown to 20 April 2025. The focus widget is asked for again at each key, so the keys
    // follow the focus if it moves.
    for (int key : {Qt::Key_Right, Qt::Key_Down, Qt::Key_PageDown})
        QTest::keyClick(window->focusWidget(), Qt::Key(key));
    shootSizes(QStringLiteral("date_picker_keys"));
    calendar->finish();
    processEvents(100);

    // The helper has the dialog open by the time it returns, so there is no open() here; the
    // ModalOverlay it hands back is enough to finish it.
    ModalOverlay* exportado = openExportOutcome(window.get(), FileOpenOutcome::NoApplication);
    shootSizes(QStringLiteral("export_outcome"));
    exportado->finish();
}

}  // namespace
