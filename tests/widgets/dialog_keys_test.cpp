// The dialog kit with the keyboard alone: where the focus starts, what Enter
// presses, and that no key reaches the screen behind an open dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <set>

#include "platform/app_context.h"
#include "support/await.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/controls.h"
#include "widgets/date_pickers.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

// Fixture whose window has focusable content of its own, so a key that leaks out of a dialog
// leaves a trace: the tab strip's index changes or the focus lands on the field. The field has the
// focus before a test opens its dialog, and the tests expect to find it there again once the
// dialog has closed.
class DialogKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        AppContext::instance().setClock(std::make_unique<InstantClock>(sleeps));
        window = makeWindow();
        // A screen behind the dialogs: a tab strip that arrows would switch
        // and a field that Tab would reach.
        auto* layout = new QVBoxLayout(window.get());
        tabs = new QTabBar;
        tabs->addTab(QStringLiteral("Uno"));
        tabs->addTab(QStringLiteral("Dos"));
        tabs->addTab(QStringLiteral("Tres"));
        tabs->setFocusPolicy(Qt::StrongFocus);
        behind = new QLineEdit;
        layout->addWidget(tabs);
        layout->addWidget(behind);
        // The window is made active before the field asks for the focus, since Qt gives keyboard
        // focus only inside the active window.
        QApplication::setActiveWindow(window.get());
        behind->setFocus();
        processEvents();
    }
    void TearDown() override {
        window.reset();
        AppContext::instance().setClock(nullptr);
    }

    // Asks the window, not the application: a window remembers its focus child even when it is not
    // the active one. Null when no child has the focus.
    QWidget* focus() const { return window->focusWidget(); }
    // Sends the key to whatever holds the focus now, or to the window when nothing does. The focus
    // is read again at each call, so a run of presses follows it as the earlier ones move it. A
    // key the widget ignores climbs to its parents, which is how a dialog around it can get to see
    // it.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focus() ? focus() : window.get(), Qt::Key(key), modifiers);
    }

    std::shared_ptr<std::vector<std::chrono::milliseconds>> sleeps =
        std::make_shared<std::vector<std::chrono::milliseconds>>();
    std::unique_ptr<QWidget> window;
    QTabBar* tabs = nullptr;
    QLineEdit* behind = nullptr;
};

TEST_F(DialogKeysTest, QuestionsOpenOnTheirSafeChoiceAndEnterAndEscAnswerAsTheCallerSaid) {
    // Where the focus must be when the dialog opens: on a destructive question the second button
    // if there is one, else the close icon; on a question marked Segura the confirm button.
    enum class Start { Secondary, Close, Confirm };
    constexpr auto D = ConfirmDialog::Destructiva;
    constexpr auto S = ConfirmDialog::Segura;
    struct Case {
        ConfirmDialog::Pregunta pregunta;
        const char* title;
        const char* confirm;
        std::optional<QString> second;
        bool dismissible;
        Start start;
        std::optional<bool> enterAnswers;
        std::optional<bool> escAnswers;  // none: closed without an answer, or Esc did nothing
    };
    // Titles that say nothing of what the yes does ("Sí" to a deletion) are
    // the ones a guess from the words got wrong.
    const std::vector<Case> cases = {
        {D, "Eliminar Abono", "Sí", QStringLiteral("No"), false, Start::Secondary, false, false},
        {D, "Anular recibo", "Sí", QStringLiteral("No"), true, Start::Secondary, false, false},
        {D, "Plan de abonos", "Sí", QStringLiteral("No"), false, Start::Secondary, false, false},
        {D, "Confirmar eliminación", "Eliminar", QStringLiteral("Cancelar"), false, Start::Secondary, false, false},
        {D, "Tienes cambios sin guardar", "Salir sin guardar", QStringLiteral("Cancelar"), false, Start::Secondary,
         false, false},
        {D, "Eliminar Prospecto", "Eliminar", std::nullopt, true, Start::Close, std::nullopt, std::nullopt},
        {D, "Cancelar Cuenta", "Cancelar cuenta", QStringLiteral("Volver"), true, Start::Secondary, false, false},
        {S, "Convertir Prospecto", "Convertir", std::nullopt, true, Start::Confirm, true, std::nullopt},
        {S, "Notificar", "Sí", QStringLiteral("No"), true, Start::Confirm, true, std::nullopt},
        {S, "Error", "Reintentar", QStringLiteral("Salir"), false, Start::Confirm, true, std::nullopt},
    };
    for (const Case& c : cases) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(c.title) + (key == Qt::Key_Return ? " Enter" : " Esc"));
            // Queued before show() because await() then holds this thread in its event loop: the
            // zero timer fires from inside that loop, when the dialog is already the topmost
            // overlay. Each key gets a fresh dialog, as the key before it may have closed the last
            // one.
            QTimer::singleShot(0, window.get(), [&] {
                auto* dialog = qobject_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()));
                ASSERT_NE(dialog, nullptr);
                QWidget* expected = c.start == Start::Secondary ? dialog->secondaryButton()
                                    : c.start == Start::Close   ? dialog->closeButton()
                                                                : dialog->confirmButton();
                EXPECT_EQ(focus(), expected);
                press(key);
                if (!dialog->isFinished()) dialog->finish({});  // keeps the loop going when the key did nothing
            });
            const auto answer =
                testsupport::await(ConfirmDialog::show(window.get(), c.pregunta, c.title, QStringLiteral("¿Seguro?"),
                                                       c.confirm, c.second, c.dismissible),
                                   3000);
            EXPECT_EQ(answer, key == Qt::Key_Return ? c.enterAnswers : c.escAnswers);
        }
    }

    // From the safe choice, Tab reaches the confirm button, and Tab and
    // Shift+Tab go round the two; Enter presses the focused one.
    QTimer::singleShot(0, window.get(), [&] {
        auto* dialog = qobject_cast<ConfirmDialog*>(ModalOverlay::topmost(window.get()));
        ASSERT_NE(dialog, nullptr);
        // The ring has two stops here, the question being undismissable, so two Tabs from the
        // second button return to it and two Shift+Tabs do the same the other way round. The last
        // Tab leaves the focus on the confirm button, so Enter gives the true expected below.
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), dialog->confirmButton());
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), dialog->secondaryButton());
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), dialog->confirmButton());
        press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(focus(), dialog->secondaryButton());
        press(Qt::Key_Tab);
        EXPECT_EQ(focus(), dialog->confirmButton());
        press(Qt::Key_Return);
    });
    EXPECT_EQ(
        testsupport::await(ConfirmDialog::show(window.get(), ConfirmDialog::Destructiva,
                                               QStringLiteral("Confirmar eliminación"), QStringLiteral("¿Seguro?"),
                                               QStringLiteral("Eliminar"), QStringLiteral("Cancelar"), false),
                           3000),
        true);
    EXPECT_EQ(focus(), behind);  // back where she was
}

TEST_F(DialogKeysTest, NoKeyLeavesAnOpenDialogForTheScreenBehind) {
    auto* dialog = new CustomDatePickerDialog(window.get(), QDate(2026, 3, 15), QDate(2025, 1, 1), QDate(2027, 12, 31));
    dialog->open();
    processEvents();
    // isAncestorOf is false for the widget itself, so the focus has to be on a control within the
    // dialog; the bare dialog holding it does not count.
    auto inside = [&] { return focus() && dialog->isAncestorOf(focus()); };
    ASSERT_TRUE(inside());
    std::set<QWidget*> reached;
    // The focus is checked at each step, since one that slips out and comes back would not show at
    // the end. The set gathers the widgets met going forward, which must include both buttons.
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab);
        ASSERT_TRUE(inside()) << "Tab " << i;
        reached.insert(focus());
    }
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Tab, Qt::ShiftModifier);
        ASSERT_TRUE(inside()) << "Shift+Tab " << i;
    }
    EXPECT_TRUE(reached.count(dialog->okButton()) && reached.count(dialog->cancelButton()));

    // The arrows on a button move among the dialog's own controls.
    dialog->cancelButton()->setFocus();
    // If these all leaked to the tab strip, its Left and Right would take the index through 1, 2,
    // 1, 2 and leave it at 2, so the 0 expected below tells a leak from none.
    for (int key : {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right}) {
        press(key);
        ASSERT_TRUE(inside());
    }
    EXPECT_EQ(tabs->currentIndex(), 0);

    // A screen behind that takes the focus while the dialog is open (its
    // load finished) does not keep it.
    QWidget* before = focus();
    behind->setFocus();
    EXPECT_EQ(focus(), before);
    tabs->setFocus();
    press(Qt::Key_Right);
    EXPECT_EQ(tabs->currentIndex(), 0);

    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    processEvents();
    EXPECT_EQ(focus(), behind);  // the focus goes back once it closed
}

TEST_F(DialogKeysTest, AFormDialogSubmitsOnEnterAndCancelsOnEsc) {
    // A form in an overlay: Enter in its one-line field runs its main
    // button, Enter in a multi-line field stays a new line, and Esc runs
    // its cancel even when the barrier does not close it.
    auto* dialog = new ModalOverlay(window.get());
    dialog->setBarrierDismissible(false);
    auto* field = new QLineEdit;
    auto* notes = new QPlainTextEdit;
    auto* guardar = new QPushButton(QStringLiteral("Guardar"));
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    for (QWidget* w : std::initializer_list<QWidget*>{field, notes, cancelar, guardar})
        dialog->panelLayout()->addWidget(w);
    int saved = 0;
    QObject::connect(guardar, &QPushButton::clicked, dialog, [&saved] { ++saved; });
    QObject::connect(cancelar, &QPushButton::clicked, dialog, [dialog] { dialog->finish(false); });
    // Both actions click the buttons instead of repeating their work, so a key and a mouse click
    // run through the same connections. Saving leaves the dialog open, which lets the checks go on
    // with the other controls.
    dialog->setEnterAction([guardar] { guardar->click(); });
    dialog->setEscapeAction([cancelar] { cancelar->click(); });
    dialog->open();
    processEvents();
    ASSERT_EQ(focus(), field);
    press(Qt::Key_Return);
    EXPECT_EQ(saved, 1);
    notes->setFocus();
    press(Qt::Key_Return);
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(notes->toPlainText(), QStringLiteral("\n"));
    cancelar->setFocus();  // a focused button is pressed, not the main one
    // Key_Enter is the keypad's key and Key_Return the main one; both must press. On Cancelar it
    // runs finish(false), so saved stays at 1 and the value is false.
    press(Qt::Key_Enter);
    EXPECT_EQ(saved, 1);
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(dialog->value(), QVariant(false));
    EXPECT_EQ(focus(), behind);

    auto* other = new ModalOverlay(window.get());
    other->setBarrierDismissible(false);
    auto* cerrar = new QPushButton(QStringLiteral("Cerrar"));
    other->panelLayout()->addWidget(cerrar);
    QObject::connect(cerrar, &QPushButton::clicked, other, [other] { other->finish(true); });
    // Here Esc clicks a button that finishes with true, so the value shows that Esc gives whatever
    // its action decides, not a fixed refusal.
    other->setEscapeAction([cerrar] { cerrar->click(); });
    other->open();
    processEvents();
    press(Qt::Key_Escape);
    EXPECT_TRUE(other->isFinished());
    EXPECT_EQ(other->value(), QVariant(true));
}

TEST_F(DialogKeysTest, AnEnterOnTheBareDestructiveQuestionConfirmsNothing) {
    // Its only button is its confirm: the panel holds the focus.
    auto* dialog = new ConfirmDialog(window.get(), ConfirmDialog::Destructiva, QStringLiteral("¡Ten cuidado!"),
                                     QStringLiteral("¿Seguro?"), QStringLiteral("Continuar"), std::nullopt, false);
    dialog->open();
    processEvents();
    dialog->setFocus();
    press(Qt::Key_Return);
    EXPECT_FALSE(dialog->isFinished());
    // Esc ends this question even though dismissible is false, and leaves an invalid QVariant,
    // which stands for no answer.
    press(Qt::Key_Escape);
    EXPECT_TRUE(dialog->isFinished());
    EXPECT_EQ(dialog->value(), QVariant());
}

TEST_F(DialogKeysTest, ArrowsWalkARowOfChips) {
    auto* strip = new QWidget;
    auto* row = new QHBoxLayout(strip);
    std::vector<ChoiceChip*> chips;
    for (const char* text : {"Todas", "Hoy", "Semana"}) {
        chips.push_back(new ChoiceChip(QString::fromUtf8(text)));
        row->addWidget(chips.back());
    }
    window->layout()->addWidget(strip);
    // Qt shows a widget added to a visible window's layout through a queued call, and a hidden
    // chip can't take the focus, so the events run first.
    processEvents();
    chips[0]->setFocus();
    // Three Rights from the first chip go 1, 2, 2; a row that wrapped would be back at 0.
    press(Qt::Key_Right);
    EXPECT_EQ(focus(), chips[1]);
    press(Qt::Key_Right);
    press(Qt::Key_Right);  // the last stays
    EXPECT_EQ(focus(), chips[2]);
    press(Qt::Key_Left);
    EXPECT_EQ(focus(), chips[1]);
}

TEST_F(DialogKeysTest, CalendarDialogWorksFromTheKeyboard) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        std::optional<QDate> answer;
    };
    // From 15 March the arrows go to the 16th, a week down to the 23rd and back to the 22nd.
    // PageDown twice and PageUp once go 15 April, 15 May, 15 April. The third PageDown in the next
    // case would reach 15 June, past the last date given below, so the day stops at 20 May.
    const std::vector<Case> cases = {
        {"Enter accepts the date shown", {Qt::Key_Return}, QDate(2026, 3, 15)},
        {"arrows move the day", {Qt::Key_Right, Qt::Key_Down, Qt::Key_Left, Qt::Key_Enter}, QDate(2026, 3, 22)},
        {"PageUp and PageDown move the month",
         {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Return},
         QDate(2026, 4, 15)},
        {"not past the last date",
         {Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_PageDown, Qt::Key_Return},
         QDate(2026, 5, 20)},
        {"Esc cancels", {Qt::Key_Right, Qt::Key_Escape}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTimer::singleShot(0, window.get(), [&] {
            auto* dialog = qobject_cast<CustomDatePickerDialog*>(ModalOverlay::topmost(window.get()));
            ASSERT_NE(dialog, nullptr);
            // The calendar must have the focus from the start, since the keys are sent with no Tab
            // before them.
            EXPECT_TRUE(focus() && dialog->calendar()->isAncestorOf(focus()));
            for (int key : c.keys) press(key);
            EXPECT_EQ(tabs->currentIndex(), 0);
            if (!dialog->isFinished()) dialog->finish({});
        });
        EXPECT_EQ(
            testsupport::await(
                showCustomDatePicker(window.get(), QDate(2026, 3, 15), QDate(2025, 1, 1), QDate(2026, 5, 20)), 3000),
            c.answer);
    }
}

}  // namespace
