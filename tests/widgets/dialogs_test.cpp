/*
 * Checks what the confirm dialog, the message bar and the two date pickers show and what they
 * answer. A dialog's call is awaited in an event loop, so such a test first queues a zero timer
 * that finds the open dialog as the window's topmost overlay and closes it from inside that loop.
 * The fixture's clock ends waits at once and records their lengths; a test that needs a message to
 * stay swaps in the real one, and the day and month tests fix the year. Failure texts also depend
 * on how the last HTTP request ended, so there the request comes first.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <QTcpServer>
#include <QTcpSocket>

#include "utils/clock.h"
#include "platform/app_context.h"
#include "services/http/http_client.h"
#include "support/await.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/date_pickers.h"
#include "widgets/snack_bar.h"
#include "widgets/widget_test_support.h"
#include "widgets/wheel_picker.h"
#include <QCalendarWidget>
#include <QTextCharFormat>

using namespace widgettest;

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        AppContext::instance().setClock(std::make_unique<InstantClock>(sleeps));
        window = makeWindow();
    }
    void TearDown() override { AppContext::instance().setClock(nullptr); }

    // Opens the question, lets `act` close it, and answers what show() gave.
    std::optional<bool> answer(std::optional<QString> second, bool dismissible,
                               std::function<void(ConfirmDialog*)> act) {
        // The timer must be queued before show() is awaited, or nothing would close the dialog.
        // The callback is copied into it and has to finish the dialog itself, else the wait runs
        // up to its limit.
        QTimer::singleShot(0, window.get(), [this, act] {
            auto* dialog = qobject_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()));
            ASSERT_NE(dialog, nullptr);
            act(dialog);
        });
        return testsupport::await(
            ConfirmDialog::show(window.get(), ConfirmDialog::Segura, QStringLiteral("Título"),
                                QStringLiteral("¿Seguro?"), QStringLiteral("Sí"), second, dismissible),
            3000);
    }

    // Filled by the clock with the length of the waits it is asked for; held by shared pointer
    // because the clock belongs to AppContext and can be replaced in the middle of a test.
    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::unique_ptr<QWidget> window;
};

// Aims at the overlay itself, near its top left corner, where the panel does not reach.
void clickOutside(ModalOverlay* overlay) { QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5)); }

TEST_F(DialogTest, ConfirmDialogAnswersTrueFalseOrNone) {
    struct Case {
        const char* name;
        std::function<void(ConfirmDialog*)> act;
        std::optional<bool> expected;
    };
    // False is kept for the second button alone. Closing by the icon, by a click outside or by Esc
    // gives no value, even though the question offers a "No".
    const std::vector<Case> cases = {
        {"confirm", [](ConfirmDialog* d) { QTest::mouseClick(d->confirmButton(), Qt::LeftButton); }, true},
        {"second action", [](ConfirmDialog* d) { QTest::mouseClick(d->secondaryButton(), Qt::LeftButton); }, false},
        {"close icon", [](ConfirmDialog* d) { QTest::mouseClick(d->closeButton(), Qt::LeftButton); }, std::nullopt},
        {"tap outside", [](ConfirmDialog* d) { clickOutside(d); }, std::nullopt},
        {"escape", [](ConfirmDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(answer(QStringLiteral("No"), true, c.act), c.expected);
    }
}

TEST_F(DialogTest, UndismissableQuestionWithoutSecondActionCanOnlyConfirm) {
    const auto result = answer(std::nullopt, false, [](ConfirmDialog* d) {
        // Both getters give null when the dialog has no such button, so a caller has to check
        // before using them. The click outside and Esc both come before the isFinished check,
        // which thus covers the two; the confirm button then lets the wait end.
        EXPECT_EQ(d->closeButton(), nullptr);
        EXPECT_EQ(d->secondaryButton(), nullptr);
        clickOutside(d);
        QTest::keyClick(d, Qt::Key_Escape);
        EXPECT_FALSE(d->isFinished());
        QTest::mouseClick(d->confirmButton(), Qt::LeftButton);
    });
    EXPECT_EQ(result, true);
}

TEST_F(DialogTest, SnackBarColoursDurationsAndWarningsOutliveLaterMessages) {
    struct Case {
        SnackKind kind;
        QColor colour;
    };
    for (const Case& c :
         {Case{SnackKind::Error, QColor(0xC0, 0x39, 0x49)}, Case{SnackKind::Success, QColor(0x31, 0x77, 0x2C)},
          Case{SnackKind::Warning, QColor(0xFA, 0xD2, 0x6E)}}) {
        SnackBar* bar = SnackBar::show(window.get(), QStringLiteral("Hola"), c.kind);
        EXPECT_EQ(bar->background(), c.colour);
        EXPECT_EQ(bar->durationMs(), 4000);
    }
    // A plain message replaces a plain one...
    QPointer<SnackBar> plain(SnackBar::show(window.get(), QStringLiteral("cero")));
    SnackBar* first = SnackBar::error(window.get(), QStringLiteral("uno"), 10000);
    EXPECT_TRUE(!plain || !plain->isVisible());
    // ...but a warning or error stays under what follows it.
    QPointer<SnackBar> firstRef(first);
    SnackBar* second = SnackBar::success(window.get(), QStringLiteral("dos"), 1000);
    EXPECT_EQ(SnackBar::current(window.get()), second);
    ASSERT_TRUE(firstRef && firstRef->isVisible());
    EXPECT_LE(second->geometry().bottom(), firstRef->geometry().top());
    EXPECT_EQ(second->text(), QStringLiteral("dos"));
    // The later one goes back to the bottom as soon as it is alone (checked
    // before the event loop runs: the test clock ends its own time there).
    QPointer<SnackBar> secondRef(second);
    firstRef->dismiss();
    ASSERT_TRUE(secondRef);
    EXPECT_GT(secondRef->geometry().bottom(), window->height() - 40);

    // Helpers' colours map onto the kinds.
    sleeps->clear();
    // 0xFFC03949 is opaque C0 39 49, the colour the table above gives for Error, so the kind comes
    // out as Error. The sleeps were cleared just before, so the 2500 looked for at the end is this
    // bar's and not an earlier one's.
    SnackBar* custom = SnackBar::showCustom(window.get(), QStringLiteral("x"), QColor::fromRgba(0xFFC03949), {}, 2500);
    EXPECT_EQ(custom->kind(), SnackKind::Error);
    EXPECT_EQ(custom->durationMs(), 2500);

    QPointer<SnackBar> last(custom);
    processEvents(50);
    EXPECT_TRUE(!last || !last->isVisible());
    EXPECT_NE(std::find(sleeps->begin(), sleeps->end(), std::chrono::milliseconds(2500)), sleeps->end());
}

// With the server out of reach, a screen's fixed failure text says so too;
// once an answer comes again, it does not.
TEST_F(DialogTest, AFailureWhileTheServerIsOutOfReachSaysSo) {
    // Listening and closing again yields a local port that nothing answers on, so the request
    // fails in the transport and not with an HTTP status.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl nowhere(QStringLiteral("http://127.0.0.1:%1/inventarios").arg(closed.serverPort()));
    closed.close();
    ASSERT_TRUE(testsupport::await(Http::get(nowhere), 10000).transportError);
    EXPECT_EQ(SnackBar::error(window.get(), QStringLiteral("Error al actualizar stock."))->text(),
              QStringLiteral("Error al actualizar stock. No se pudo conectar con el servidor."));
    // A text that already speaks of the connection is left as it is, with no second sentence on
    // the same trouble.
    EXPECT_EQ(SnackBar::error(window.get(), QStringLiteral("Error de conexión."))->text(),
              QStringLiteral("Error de conexión."));

    QTcpServer answering;
    ASSERT_TRUE(answering.listen(QHostAddress::LocalHost));
    QObject::connect(&answering, &QTcpServer::newConnection, &answering, [&answering] {
        QTcpSocket* socket = answering.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            socket->readAll();
            socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        });
    });
    const QUrl here(QStringLiteral("http://127.0.0.1:%1/inventarios").arg(answering.serverPort()));
    // A 500 is still an answer: the server was reached, so the next failure text stands alone
    // again.
    EXPECT_EQ(testsupport::await(Http::get(here), 10000).status, 500);
    EXPECT_EQ(SnackBar::error(window.get(), QStringLiteral("Error al actualizar stock."))->text(),
              QStringLiteral("Error al actualizar stock."));
}

// A message never covers the control she is on: the save button she
// retries with after a failed save stays in sight, and the message goes
// back to the bottom once the focus leaves it.
TEST_F(DialogTest, SnackBarStaysAboveTheFocusedControl) {
    window->resize(1280, 720);
    auto* guardar = new QPushButton(QStringLiteral("Guardar Abonos"), window.get());
    // The button covers y 650 to 697, in the strip where a message normally ends (below 680 in a
    // window 720 high), so the message has to move up.
    guardar->setGeometry(320, 720 - 70, 640, 48);
    auto* arriba = new QPushButton(QStringLiteral("Otro"), window.get());
    arriba->setGeometry(20, 20, 100, 40);
    guardar->show();
    arriba->show();
    window->activateWindow();
    guardar->setFocus();
    processEvents(10);
    ASSERT_EQ(QApplication::focusWidget(), guardar);
    // The program's own clock: the fixture's instant one would end the
    // message's ten seconds at the next turn of the loop and delete it.
    AppContext::instance().setClock(std::make_unique<Clock>());
    QPointer<SnackBar> bar = SnackBar::error(window.get(), QStringLiteral("Error al guardar los abonos."), 10000);
    EXPECT_FALSE(bar->geometry().intersects(guardar->geometry()));
    EXPECT_LE(bar->geometry().bottom(), guardar->geometry().top());
    // The other button lies near the top, so nothing holds the message up any more. Its ten
    // seconds are still running on the real clock, so the bar is there to be measured.
    arriba->setFocus();
    processEvents(10);
    ASSERT_TRUE(bar);
    EXPECT_GT(bar->geometry().bottom(), window->height() - 40);
}

TEST_F(DialogTest, CalendarDialogKeepsTheCallersBounds) {
    const QDate only(2026, 3, 15);
    QTimer::singleShot(0, window.get(), [this, only] {
        auto* dialog = qobject_cast<CustomDatePickerDialog*>(ModalOverlay::topmost(window.get()));
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->calendar()->minimumDate(), only);
        EXPECT_EQ(dialog->calendar()->maximumDate(), only);
        // The days she cannot choose look paler than the one she can.
        const QColor closed = dialog->calendar()->dateTextFormat(only.addDays(3)).foreground().color();
        const QColor open = dialog->calendar()->dateTextFormat(only).foreground().color();
        EXPECT_GT(closed.lightness(), 150);
        EXPECT_NE(closed, open);
        // Both bounds are 15 March, so the 18th is out of range and OK must still give the 15th
        // after the calendar was told to select it.
        dialog->calendar()->setSelectedDate(only.addDays(3));  // refused by the range
        QTest::mouseClick(dialog->okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(testsupport::await(showCustomDatePicker(window.get(), only, only, only), 3000), only);

    // Cancel gives no value, although the picker was opened with a valid day.
    QTimer::singleShot(0, window.get(), [this] {
        auto* dialog = qobject_cast<CustomDatePickerDialog*>(ModalOverlay::topmost(window.get()));
        QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    });
    EXPECT_EQ(testsupport::await(showCustomDatePicker(window.get(), only, only.addYears(-1), only), 3000),
              std::nullopt);
}

class DayMonthTest : public DialogTest {
protected:
    // The sheet takes the year from the clock, which settles how long February is, so this has to
    // run before a sheet is built.
    void useYear(int year) {
        AppContext::instance().setClock(
            std::make_unique<InstantClock>(sleeps, QDateTime(QDate(year, 6, 1), QTime(10, 0))));
    }
};

TEST_F(DayMonthTest, DayIsClampedToTheSelectedMonth) {
    useYear(2025);
    struct Case {
        int day, month, shownDay;
    };
    // In 2025, 31 April is shown as 30 and 29 February as 28, while 31 December and 15 June stay.
    // The wheel counts from 0, so day 30 is index 29, and it has one item for each day of the
    // month.
    for (const Case& c : {Case{31, 4, 30}, Case{29, 2, 28}, Case{31, 12, 31}, Case{15, 6, 15}}) {
        DayMonthPickerSheet sheet(window.get(), c.day, c.month);
        EXPECT_EQ(sheet.selectedDay(), c.shownDay) << c.day << "/" << c.month;
        EXPECT_EQ(sheet.dayWheel()->currentIndex(), c.shownDay - 1);
        EXPECT_EQ(sheet.dayWheel()->items().size(), daysInMonth(c.month));
    }
    useYear(2024);
    EXPECT_EQ(DayMonthPickerSheet(window.get(), 29, 2).selectedDay(), 29);
}

TEST_F(DayMonthTest, TurningToFebruaryAndBackKeepsTheShorterDay) {
    for (int year : {2025, 2024}) {
        useYear(year);
        DayMonthPickerSheet sheet(window.get(), 31, 1);
        // turnMonth counts months from 0 while the constructor counts from 1. From 31 January,
        // February cuts the day to 28, or 29 in 2024; March has 31 days again, but the day stays
        // where February left it.
        sheet.turnMonth(1);  // "Feb"
        const int feb = year == 2024 ? 29 : 28;
        EXPECT_EQ(sheet.selectedDay(), feb);
        sheet.turnMonth(2);  // "Mar"
        EXPECT_EQ(sheet.selectedDay(), feb);
        EXPECT_EQ(sheet.dayWheel()->items().size(), 31);
    }
}

TEST_F(DayMonthTest, AcceptAnswersTheCurrentYearAndClosingAnswersNone) {
    useYear(2025);
    QTimer::singleShot(0, window.get(), [this] {
        auto* sheet = qobject_cast<DayMonthPickerSheet*>(ModalOverlay::topmost(window.get()));
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(sheet->acceptButton(), Qt::LeftButton);
    });
    // 31 April becomes the 30th, and the year comes from the clock.
    EXPECT_EQ(testsupport::await(showDayMonthPicker(window.get(), 31, 4), 3000), QDate(2025, 4, 30));

    for (int how = 0; how < 2; ++how) {
        QTimer::singleShot(0, window.get(), [this, how] {
            auto* sheet = qobject_cast<DayMonthPickerSheet*>(ModalOverlay::topmost(window.get()));
            if (how == 0)
                QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
            else
                QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(5, 5));  // outside the sheet
        });
        EXPECT_EQ(testsupport::await(showDayMonthPicker(window.get(), 3, 3), 3000), std::nullopt) << how;
    }
}

}  // namespace
