// Shared form behaviour every screen inherits: the wheel over value inputs,
// Enter to submit, error lines that clear on correction, dialogs that grow
// with their content, menus that stay inside the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QToolButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "my_app.h"
#include "support/test_env.h"
#include "widgets/confirm_dialog.h"
#include "widgets/form_field.h"
#include "widgets/theme.h"
#include "widgets/widget_test_support.h"

using namespace widgettest;

namespace {

// gtest builds a new fixture for each test, so none finds widgets left by another. What a test
// parents into the window is deleted with it, after the test body has ended.
class FormBehaviourTest : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::resetPlatformState();
        MyApp::applyLocaleAndTheme();
        window = makeWindow(600, 400);
    }
    std::unique_ptr<QWidget> window;
};

// Sends the event straight to the target, as if the pointer stood at its centre. A step is 120
// units of angle, and the minus sign turns the wheel down, towards the end of a page or the next
// item of a list. Qt offers an event the target ignores to its parents, which is how a scroll area
// around an input can get it.
void turnWheel(QWidget* target, int steps) {
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    QWheelEvent wheel(local, target->mapToGlobal(local), QPoint(), QPoint(0, -120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

// A button painted by a screen, with no keys of its own.
class PaintedButton : public QAbstractButton {
public:
    PaintedButton() { setFocusPolicy(Qt::StrongFocus); }

protected:
    // QAbstractButton leaves paintEvent pure virtual, so the class needs a body for it, even an
    // empty one, before it can be created.
    void paintEvent(QPaintEvent*) override {}
};

TEST_F(FormBehaviourTest, EnterPressesAnyFocusedButtonOnAScreenAsSpaceDoes) {
    auto* column = new QVBoxLayout(window.get());
    auto* push = new QPushButton(QStringLiteral("Siguiente"));
    auto* tool = new QToolButton;
    auto* painted = new PaintedButton;
    auto* disabled = new QPushButton(QStringLiteral("Guardar"));
    disabled->setEnabled(false);
    auto* check = new QCheckBox(QStringLiteral("Recordarme"));
    for (QWidget* w : std::initializer_list<QWidget*>{push, tool, painted, disabled, check}) column->addWidget(w);
    window->show();
    // Without an active window Qt reports no widget as focused.
    QApplication::setActiveWindow(window.get());
    processEvents();

    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{push, tool, painted, disabled}) {
        SCOPED_TRACE(button->metaObject()->className());
        int presses = 0;
        QObject::connect(button, &QAbstractButton::clicked, window.get(), [&presses] { ++presses; });
        // A disabled widget refuses the focus, so the disabled button is enabled for setFocus and
        // disabled again right after.
        button->setEnabled(true);
        button->setFocus();
        if (button == disabled) button->setEnabled(false);
        processEvents();
        // Return and the keypad's Enter are separate keys in Qt, and both must press, giving 2.
        // QTest sends them to the button itself, so the disabled one is tried too and must stay at
        // 0.
        QTest::keyClick(button, Qt::Key_Return);
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(presses, button == disabled ? 0 : 2);
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);  // a shortcut, not a press
        // A press without its release, then an auto-repeat of the same key (the last argument of
        // held). The count goes from 2 to 3 on the press and stays there. It is read before the
        // release, so the press has to count as the key goes down.
        QTest::keyEvent(QTest::Press, button, Qt::Key_Return, Qt::NoModifier, -1);
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(button, &held);
        EXPECT_EQ(presses, button == disabled ? 0 : 3) << "a held key presses once";
        QTest::keyEvent(QTest::Release, button, Qt::Key_Return);
    }
    check->setFocus();
    QTest::keyClick(check, Qt::Key_Return);
    EXPECT_FALSE(check->isChecked());
}

// The keys go to the line edit, so the switch must not depend on the tab bar having the focus.
TEST_F(FormBehaviourTest, CtrlTabAndCtrlPageDownSwitchTheTabsWhereverTheFocusIs) {
    auto* column = new QVBoxLayout(window.get());
    auto* tabs = new QTabBar;
    for (const char* name : {"Encabezado", "Items", "Abonos"}) tabs->addTab(QString::fromUtf8(name));
    auto* field = new QLineEdit;
    column->addWidget(tabs);
    column->addWidget(field);
    window->show();
    QApplication::setActiveWindow(window.get());
    field->setFocus();
    processEvents();
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int tab;
    };
    // The steps run on from each other, starting at tab 0, which a QTabBar selects when its first
    // tab is added: 1, 2, round to 0, back round to 2, then 1. Shift with Tab arrives as
    // Key_Backtab, hence that key in the fourth step.
    const Step steps[] = {
        {Qt::Key_Tab, Qt::ControlModifier, 1},
        {Qt::Key_PageDown, Qt::ControlModifier, 2},
        {Qt::Key_PageDown, Qt::ControlModifier, 0},  // round again
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 2},
        {Qt::Key_PageUp, Qt::ControlModifier, 1},
    };
    for (const Step& step : steps) {
        QTest::keyClick(field, step.key, step.mods);
        EXPECT_EQ(tabs->currentIndex(), step.tab);
        EXPECT_TRUE(field->hasFocus());
    }
}

TEST_F(FormBehaviourTest, ASaveButtonGetsTheFocusBackWhenItsWaitEnds) {
    auto* column = new QVBoxLayout(window.get());
    auto* back = new QPushButton(QStringLiteral("Atrás"));
    auto* field = new QLineEdit;
    auto* save = new QPushButton(QStringLiteral("Guardar"));
    for (QWidget* w : std::initializer_list<QWidget*>{back, field, save}) column->addWidget(w);
    window->show();
    QApplication::setActiveWindow(window.get());
    processEvents();
    // The two ways a button can wait: in sight but disabled, as in BusyButton's SpinnerOnButton
    // look, or hidden, as in SpinnerInPlace. Qt takes the focus off the button in both and does
    // not give it back by itself.
    for (const bool hide : {false, true}) {
        SCOPED_TRACE(hide ? "hidden" : "disabled");
        save->setFocus();
        processEvents();
        ASSERT_TRUE(save->hasFocus());
        hide ? save->hide() : save->setEnabled(false);  // the save runs, and fails
        processEvents();
        EXPECT_FALSE(save->hasFocus());
        hide ? save->show() : save->setEnabled(true);
        processEvents();
        EXPECT_TRUE(save->hasFocus()) << "not on "
                                      << (QApplication::focusWidget()
                                              ? QApplication::focusWidget()->metaObject()->className()
                                              : "nothing");
    }
    // Where she went meanwhile, the focus stays.
    save->setFocus();
    save->setEnabled(false);
    processEvents();
    // The focus is to come back when Qt moved it, but here it is put on the field on purpose
    // during the wait, so enabling the button must not pull it away.
    field->setFocus();
    processEvents();
    save->setEnabled(true);
    processEvents();
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(FormBehaviourTest, TheWheelChangesAValueOnlyWhenFocusedAndNoPageScrolls) {
    auto* scroll = new QScrollArea(window.get());
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    auto* first = new QLineEdit;
    column->addWidget(first);
    auto* tipo = new QComboBox;
    tipo->addItems({"CC", "CE", "TI"});
    auto* cantidad = new QSpinBox;
    column->addWidget(tipo);
    column->addWidget(cantidad);
    // Makes the page far taller than the 400 pixel view; otherwise the scroll bar would have no
    // range and could not move.
    column->addSpacing(2000);
    scroll->setWidget(page);
    scroll->resize(600, 400);
    scroll->show();
    processEvents();
    first->setFocus();

    for (QWidget* input : {static_cast<QWidget*>(tipo), static_cast<QWidget*>(cantidad)}) {
        SCOPED_TRACE(input->metaObject()->className());
        // Qt's own default for both types is WheelFocus, under which a turn of the wheel would
        // focus the input first.
        EXPECT_EQ(input->focusPolicy(), Qt::StrongFocus);  // the wheel gives no focus
        // Read anew for each input, because the turn over the combo box has already moved the
        // page.
        const int before = scroll->verticalScrollBar()->value();
        turnWheel(input, 1);
        EXPECT_EQ(tipo->currentIndex(), 0);
        EXPECT_EQ(cantidad->value(), 0);
        EXPECT_GT(scroll->verticalScrollBar()->value(), before);  // the page scrolled instead
    }
    // Focused, it still does not change while the page scrolls past it.
    tipo->setFocus();
    const int before = scroll->verticalScrollBar()->value();
    // A step down would take the combo box from CC to CE, so an index still at 0 shows that it let
    // the event go by.
    turnWheel(tipo, 1);
    EXPECT_EQ(tipo->currentIndex(), 0);
    EXPECT_GT(scroll->verticalScrollBar()->value(), before);

    // Where nothing scrolls, a focused input takes the wheel.
    auto* suelto = new QComboBox(window.get());
    // A child of the window and not of the page, so none of its parents scrolls. The step down
    // moves it from A at 0 to B at 1.
    suelto->addItems({"A", "B"});
    suelto->show();
    suelto->setFocus();
    turnWheel(suelto, 1);
    EXPECT_EQ(suelto->currentIndex(), 1);
}

TEST_F(FormBehaviourTest, AFailedCheckTakesHerToTheFirstFieldInError) {
    auto* scroll = new QScrollArea(window.get());
    scroll->setWidgetResizable(true);
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    // A validator returns the message to show, or an empty string for a good value.
    const auto obligatorio = [](const QString& t) { return t.isEmpty() ? QStringLiteral("Obligatorio") : QString(); };
    auto* nombre = new FormField(QStringLiteral("Nombre"), obligatorio);
    nombre->setText(QStringLiteral("Eva"));
    column->addWidget(nombre);
    column->addSpacing(1500);
    auto* ciudad = new FormField(QStringLiteral("Ciudad"), obligatorio);
    auto* barrio = new FormField(QStringLiteral("Barrio"), obligatorio);
    column->addWidget(ciudad);
    column->addWidget(barrio);
    scroll->setWidget(page);
    scroll->resize(600, 400);
    scroll->show();
    processEvents();
    nombre->edit()->setFocus();

    // Nombre holds Eva and passes, so the first error in the list is ciudad. The check must not
    // stop there, or barrio would be left without its message.
    EXPECT_FALSE(FormField::validateAll({nombre, ciudad, barrio}));
    EXPECT_TRUE(ciudad->edit()->hasFocus());
    // Ciudad starts below 1500 pixels of spacing and the view is at most 400 high, so it comes
    // into sight only after more than 1100 pixels of scrolling.
    EXPECT_GT(scroll->verticalScrollBar()->value(), 1000);
    EXPECT_EQ(barrio->errorText(), QStringLiteral("Obligatorio"));  // every field still shows its message
}

TEST_F(FormBehaviourTest, EnterSubmitsFromAnyLineButPressesAFocusedButton) {
    auto* form = new QWidget(window.get());
    auto* column = new QVBoxLayout(form);
    auto* nombre = new FormField(QStringLiteral("Nombre"));
    auto* tipo = new QComboBox;
    tipo->addItems({"A", "B"});
    auto* nota = new QPlainTextEdit;
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"));
    column->addWidget(nombre);
    column->addWidget(tipo);
    column->addWidget(nota);
    column->addWidget(cancelar);
    int submits = 0;
    int cancels = 0;
    FormField::submitOnEnter(form, [&] { ++submits; });
    QObject::connect(cancelar, &QPushButton::clicked, [&] { ++cancels; });
    form->show();
    processEvents();

    // The two counts are running totals after the key, not the change it makes, so the order of
    // the cases matters.
    struct Case {
        QWidget* focus;
        Qt::Key key;
        int submits, cancels;
    };
    const Case cases[] = {
        {nombre->edit(), Qt::Key_Return, 1, 0}, {nombre->edit(), Qt::Key_Enter, 2, 0},  // the keypad's Enter
        {tipo, Qt::Key_Return, 3, 0},           {nota, Qt::Key_Return, 3, 0},           // a new line in a note
        {cancelar, Qt::Key_Return, 3, 1},
    };
    // Submits go 1, 2, 3 over the two keys in the name and the one in the combo box. The note
    // keeps its Return, leaving 3, and on the button Return gives one cancel without a fourth
    // submit.
    for (const Case& c : cases) {
        c.focus->setFocus();
        QTest::keyClick(c.focus, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(submits, c.submits) << c.focus->metaObject()->className();
        EXPECT_EQ(cancels, c.cancels) << c.focus->metaObject()->className();
    }
}

TEST_F(FormBehaviourTest, AnErrorLineClearsAsSoonAsTheValueIsCorrected) {
    // Checked on submit with a validator, and set by the screen without one.
    auto* checked = new FormField(QStringLiteral("Correo"), [](const QString& v) {
        return v.contains('@') ? QString() : QStringLiteral("Correo inválido");
    });
    // With it on, typing alone would bring up the message; off, validate() has to show it first.
    checked->setAutoValidate(false);
    auto* tipo = new QComboBox;
    tipo->addItems({"Ahorros", "Corriente"});
    // Starts with nothing chosen, so that setting index 0 further down is a real change of the
    // value.
    tipo->setCurrentIndex(-1);
    auto* plain = new FormField(FormField::Look::Plain, QStringLiteral("Tipo"), tipo);
    auto* column = new QVBoxLayout(window.get());
    column->addWidget(checked);
    column->addWidget(plain);
    processEvents();

    EXPECT_FALSE(checked->validate());
    plain->setError(QStringLiteral("Por favor seleccione el tipo de cuenta"));
    EXPECT_TRUE(checked->edit()->property("invalid").toBool());  // drawn with the error border
    EXPECT_TRUE(tipo->property("invalid").toBool());

    checked->edit()->setFocus();
    QTest::keyClicks(checked->edit(), "ana");
    EXPECT_EQ(checked->errorText(), "Correo inválido");  // still wrong: the line stays
    QTest::keyClicks(checked->edit(), "@x.co");
    EXPECT_EQ(checked->errorText(), "");
    EXPECT_FALSE(checked->edit()->property("invalid").toBool());

    // A value the screen sets (a list filled again) is no correction.
    tipo->setCurrentIndex(0);
    EXPECT_EQ(plain->errorText(), "Por favor seleccione el tipo de cuenta");
    tipo->setFocus();
    // This field has no validator, so a choice made by hand counts as a correction. QComboBox
    // emits currentIndexChanged for code and user alike, but activated just for the user, the same
    // difference that is tested here.
    QTest::keyClick(tipo, Qt::Key_Down);
    EXPECT_EQ(tipo->currentIndex(), 1);
    EXPECT_EQ(plain->errorText(), "");
    EXPECT_FALSE(tipo->property("invalid").toBool());
}

TEST_F(FormBehaviourTest, ADialogShowsEveryLineOfItsMessageAndGrowsWithItsContent) {
    ConfirmDialog dialog(window.get(), ConfirmDialog::Destructiva, QStringLiteral("Confirmar"),
                         QStringLiteral("¿Está seguro de que desea eliminar la cuenta de Banco Cordillera?\n\n"
                                        "Esta acción no se puede deshacer."),
                         QStringLiteral("Eliminar"), QStringLiteral("Cancelar"));
    dialog.open();
    processEvents();
    auto* message = dialog.findChild<QLabel*>(QStringLiteral("confirmMessage"));
    ASSERT_NE(message, nullptr);
    // heightForWidth gives the height the wrapped text needs at its present width; a lower label
    // would cut off lines.
    EXPECT_GE(message->height(), message->heightForWidth(message->width()));
    // geometry() is relative to the button's parent and rect() to the panel, so the comparison
    // needs the button to be a direct child of the panel.
    EXPECT_TRUE(dialog.panel()->rect().contains(dialog.confirmButton()->geometry().bottomLeft() + QPoint(0, -1)));

    // Lines shown later (an error line) make the panel taller instead of
    // squashing what is already there.
    const int before = dialog.panel()->height();
    auto* extra = new QLabel(QStringLiteral("Una línea más\ny otra"));
    dialog.panelLayout()->addWidget(extra);
    processEvents(30);
    EXPECT_GT(dialog.panel()->height(), before);
    EXPECT_GE(dialog.confirmButton()->height(), 48);
    dialog.finish();
}

TEST_F(FormBehaviourTest, MenusOpenInsideTheWindow) {
    // Moves the window off the screen's corner. Qt itself keeps a popup on the screen, but the
    // limit tested here is the window.
    window->move(100, 100);
    auto* button = new QPushButton(QStringLiteral("Menú"), window.get());
    button->move(window->width() - 40, 10);
    button->show();
    QMenu menu(button);
    menu.addAction(QStringLiteral("Cancelar cuenta con un texto largo"));
    // Five pixels from the right edge, where a menu opening to the right would cross it.
    const QPoint nearRightEdge = window->mapToGlobal(QPoint(window->width() - 5, 20));
    menu.popup(nearRightEdge);
    processEvents();
    // A menu is a top-level window with its geometry in global coordinates, so the window's area
    // is mapped to them before the two are compared.
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    EXPECT_TRUE(area.contains(menu.geometry())) << menu.geometry().x() << "," << menu.geometry().width();
    menu.close();
}

}  // namespace
