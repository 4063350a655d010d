/*
 * Wraps an input with a title and an error line, and decides when its value is checked. Both
 * constructors call build(), which settles m_input and m_edit, then watchEdits(), which routes
 * hand edits into edited() by input type. From there, or from validateAll(), validate() runs the
 * validator on text(), and setError() shows the result and the border. Password and picker modes
 * are laid over the line edit, and EnterSubmits handles Enter for a whole form.
 */
#include "widgets/form_field.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QTextEdit>
#include <QVBoxLayout>

#include "widgets/theme.h"

FormField::FormField(const QString& label, Validator validator, QWidget* parent)
    : QWidget(parent), m_validator(std::move(validator)) {
    build(Look::Standard, label, nullptr);
    watchEdits();
}

FormField::FormField(Look look, const QString& label, QWidget* input, QWidget* parent) : QWidget(parent) {
    build(look, label, input);
    watchEdits();
}

// Needs build() to have run. A spin box also has an inner line edit in m_edit, so typing there can
// reach edited() through both signals, which only repeats the check.
void FormField::watchEdits() {
    // Only what the person does counts as an edit: a value set by the screen
    // (a prefilled form, a list filled again) neither checks nor clears.
    if (m_edit) connect(m_edit, &QLineEdit::textEdited, this, &FormField::edited);
    if (auto* combo = qobject_cast<QComboBox*>(m_input))
        connect(combo, &QComboBox::activated, this, &FormField::edited);
    // These signals also fire for changes made by code, so a change counts as hand-made only when
    // the focus is in the input or below it.
    const auto byHand = [this] {
        // Through popups too (a date field's calendar).
        for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (w == m_input) return edited();
    };
    if (auto* date = qobject_cast<QDateTimeEdit*>(m_input))
        connect(date, &QDateTimeEdit::dateTimeChanged, this, byHand);
    if (auto* spin = qobject_cast<QSpinBox*>(m_input)) connect(spin, &QSpinBox::valueChanged, this, byHand);
    if (auto* text = qobject_cast<QPlainTextEdit*>(m_input)) connect(text, &QPlainTextEdit::textChanged, this, byHand);
    if (auto* text = qobject_cast<QTextEdit*>(m_input)) connect(text, &QTextEdit::textChanged, this, byHand);
}

void FormField::edited() {
    // Live checks while typing; otherwise a shown error is checked again at
    // once, so it disappears as soon as the value is corrected.
    if (m_autoValidate && m_validator) {
        validate();
        return;
    }
    // With no error shown, the first message waits for validate() or setError(). Without a
    // validator, an edit just drops the message that the screen set.
    if (errorText().isEmpty()) return;
    if (m_validator)
        validate();
    else
        setError(QString());
}

void FormField::build(Look look, const QString& label, QWidget* input) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title = new QLabel(label);
    title->setProperty("role", "fieldLabel");
    layout->addWidget(title);
    if (!input) {
        auto* edit = new QLineEdit;
        edit->setAccessibleName(label);
        if (look == Look::Standard) edit->setMinimumHeight(40);
        input = edit;
    }
    m_input = input;
    m_edit = qobject_cast<QLineEdit*>(input);
    // A spin box or an editable combo keeps its line edit as a child. If there is none, m_edit
    // stays null and text() is empty, whatever the input shows.
    if (!m_edit) m_edit = input->findChild<QLineEdit*>();
    layout->addWidget(input);
    m_error = errorLine(QString(), look);
    m_error->hide();
    layout->addWidget(m_error);
}

QLabel* FormField::errorLine(const QString& text, Look look, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error().name()));
    if (look == Look::Standard) label->setFont(Theme::font(9));
    label->setWordWrap(true);
    return label;
}

bool FormField::validateAll(const std::vector<FormField*>& fields) {
    FormField* first = nullptr;
    // validate() stands before the test of first, so && cannot skip it: with fields 2 and 4 wrong,
    // both show their message and 2 is kept.
    for (FormField* field : fields)
        if (!field->validate() && !first) first = field;
    if (!first) return true;
    // She is taken to the first field in error, however far down the form.
    for (QWidget* w = first->parentWidget(); w; w = w->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) {
            scroll->ensureWidgetVisible(first);
            break;
        }
    // A field that is not visible does not get the focus.
    if (first->isVisible()) (first->m_edit ? first->m_edit : first->m_input)->setFocus(Qt::OtherFocusReason);
    return false;
}

// isHidden() asks about the line itself; isVisible() would also be false while the whole form is
// not shown, and the error would seem gone.
QString FormField::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void FormField::setError(const QString& message) {
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    markInvalid(m_input, !message.isEmpty());
    if (m_edit && m_edit != m_input) markInvalid(m_edit, !message.isEmpty());
}

void FormField::markInvalid(QWidget* input, bool invalid) {
    // An unset property reads as false, so clearing a fresh input stops here and saves the
    // restyling.
    if (!input || input->property("invalid").toBool() == invalid) return;
    input->setProperty("invalid", invalid);
    // A style sheet does not re-evaluate property selectors by itself; polishing again makes the
    // border follow.
    input->style()->unpolish(input);
    input->style()->polish(input);
    input->update();
}

namespace {

// Owned by the form it filters. It answers true once it has dealt with Enter, which keeps the key
// from climbing on to an outer form or dialog.
class EnterSubmits : public QObject {
public:
    EnterSubmits(QWidget* form, std::function<void()> submit) : QObject(form), m_submit(std::move(submit)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
        // The keypad's Enter carries KeypadModifier and passes; Shift+Enter and Ctrl+Enter are
        // left alone.
        if (key->modifiers() & ~Qt::KeypadModifier) return false;
        auto* form = static_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Only keys that the focused input left unhandled arrive here.
        if (focus && !form->isAncestorOf(focus) && focus != form) return false;
        if (qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus)) return false;
        if (auto* button = qobject_cast<QAbstractButton*>(focus)) {
            // A disabled button still swallows the key, so Enter on it does not submit the form.
            if (button->isEnabled()) button->click();
            return true;
        }
        if (m_submit) m_submit();
        return true;
    }

private:
    std::function<void()> m_submit;
};

}  // namespace

// Called twice on one form, the later filter sees the key first and consumes it, so only the later
// submit runs.
void FormField::submitOnEnter(QWidget* form, std::function<void()> submit) {
    if (!form) return;
    form->installEventFilter(new EnterSubmits(form, std::move(submit)));
}

// Without a validator it passes, and clears a message set through setError().
bool FormField::validate() {
    const QString message = m_validator ? m_validator(text()) : QString();
    setError(message);
    return message.isEmpty();
}

// m_edit must not be null. The echo mode is set before updateEye(), which picks the icon from it.
void FormField::makePassword(Eye eye) {
    m_eyeLook = eye;
    m_edit->setEchoMode(QLineEdit::Password);
    m_eye = m_edit->addAction(QIcon(), QLineEdit::TrailingPosition);
    if (eye == Eye::OffersToShow) m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    updateEye();
    connect(m_eye, &QAction::triggered, this, &FormField::toggleObscured);
}

void FormField::toggleObscured() {
    m_edit->setEchoMode(isObscured() ? QLineEdit::Normal : QLineEdit::Password);
    updateEye();
}

void FormField::updateEye() {
    if (!m_eye) return;
    const bool hidden = isObscured();
    if (m_eyeLook == Eye::OffersToShow)
        m_eye->setIcon(
            Theme::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"), Theme::purple(), 20));
    else
        m_eye->setIcon(Theme::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                   Theme::iconGrey(), 20));
}

void FormField::makePicker(const QString& iconName) {
    m_edit->setReadOnly(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->installEventFilter(this);
    QAction* action = m_edit->addAction(Theme::icon(iconName, Theme::purple(), 20), QLineEdit::TrailingPosition);
    connect(action, &QAction::triggered, this, &FormField::picked);
    // A picker's value is set by the screen from her choice.
    connect(m_edit, &QLineEdit::textChanged, this, [this] {
        // setText() emits textChanged but not textEdited, so watchEdits() misses it; a value set
        // while no error is shown is not checked here.
        if (!errorText().isEmpty()) edited();
    });
}

bool FormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::MouseButtonRelease) Q_EMIT picked();
    return QWidget::eventFilter(watched, event);
}
