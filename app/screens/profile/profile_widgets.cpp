/*
 * Builds the small form pieces: a labelled input with an error line, a button that swaps to a
 * spinner, and an eye action for password fields. The widgets are created once in the
 * constructors; later calls only change text, visibility or the page on show.
 */
#include "screens/profile/profile_widgets.h"

#include <QAction>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "widgets/spinner.h"
#include "widgets/theme.h"

FormField::FormField(const QString& label, QWidget* input, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_title = new QLabel(label);
    m_title->setProperty("role", "fieldLabel");
    layout->addWidget(m_title);
    if (!input) input = new QLineEdit;
    m_input = input;
    // The input may be a line edit itself or a container holding one, so the children are searched
    // second. With neither, m_edit stays null and text() returns an empty string.
    m_edit = qobject_cast<QLineEdit*>(input);
    if (!m_edit) m_edit = input->findChild<QLineEdit*>();
    layout->addWidget(input);
    m_error = new QLabel;
    m_error->setWordWrap(true);
    QPalette p = m_error->palette();
    p.setColor(QPalette::WindowText, Theme::error());
    m_error->setPalette(p);
    m_error->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error().name()));
    m_error->hide();
    layout->addWidget(m_error);
}

// An empty message clears the error and hides its label, so the line takes no room in the layout.
void FormField::setError(const QString& message) {
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

BusyButton::BusyButton(const QString& label, QWidget* parent) : QWidget(parent) {
    m_stack = new QStackedLayout(this);
    m_button = new QPushButton(label);
    Theme::setVariant(m_button, "filled");
    m_button->setMinimumHeight(50);
    m_stack->addWidget(m_button);
    auto* holder = new QWidget;
    auto* h = new QVBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    m_spinner = new Spinner(32);
    h->addWidget(m_spinner, 0, Qt::AlignCenter);
    m_stack->addWidget(holder);
    setFixedHeight(50);
}

// The button is disabled as well as covered, so a keyboard press cannot start the work twice.
void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    m_button->setEnabled(!busy);
    m_stack->setCurrentIndex(busy ? 1 : 0);
}

void addPasswordEye(QLineEdit* edit) {
    edit->setEchoMode(QLineEdit::Password);
    auto* eye = edit->addAction(Theme::icon("visibility_off", Theme::grey(), 20), QLineEdit::TrailingPosition);
    QObject::connect(eye, &QAction::triggered, edit, [edit, eye] {
        // The current echo mode is the only state: a hidden field becomes readable, and the icon
        // follows.
        const bool show = edit->echoMode() == QLineEdit::Password;
        edit->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(Theme::icon(show ? "visibility" : "visibility_off", Theme::grey(), 20));
    });
}
