#include "screens/auth/auth_ui.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "navigator.h"
#include "widgets/spinner.h"
#include "widgets/theme.h"

namespace AuthUi {

bool stillShown(QWidget* screen) {
    if (!screen) return false;
    for (QWidget* w = screen->parentWidget(); w; w = w->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(w)) return navigator->indexOf(screen) >= 0;
    }
    return true;
}

QLabel* logo(int height, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    const QPixmap pixmap(QStringLiteral(":/images/logo-3d.png"));
    if (!pixmap.isNull())
        label->setPixmap(pixmap.scaledToHeight(height, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
    label->setMinimumHeight(height);
    return label;
}

QLabel* footer(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("by Tarvenix"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setProperty("role", "muted");
    label->setFont(Theme::font(9));
    return label;
}

QLabel* errorLine(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(Theme::error().name()));
    label->setFont(Theme::font(9));
    label->setWordWrap(true);
    return label;
}

QScrollArea* centredPage(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("pageHolder"));
    auto* column = new QHBoxLayout(holder);
    column->setContentsMargins(16, 16, 16, 16);
    column->addStretch(1);
    column->addWidget(content, 0, Qt::AlignVCenter);
    column->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

// ---------------------------------------------------------------------------

BusyButton::BusyButton(const QString& text, const QString& variant, QWidget* parent)
    : QWidget(parent), m_text(text) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(text);
    Theme::setVariant(m_button, variant);
    m_button->setMinimumHeight(44);
    m_button->setCursor(Qt::PointingHandCursor);
    layout->addWidget(m_button);
    m_spinner = new Spinner(20, m_button);
    m_spinner->hide();
    connect(m_button, &QPushButton::clicked, this, &BusyButton::clicked);
}

void BusyButton::setMinimumButtonHeight(int h) { m_button->setMinimumHeight(h); }

void BusyButton::setBusy(bool busy) {
    m_busy = busy;
    m_button->setEnabled(!busy);
    m_button->setText(busy ? QString() : m_text);
    if (busy) {
        const QSize hint = m_spinner->sizeHint();
        m_spinner->move((m_button->width() - hint.width()) / 2, (m_button->height() - hint.height()) / 2);
        m_spinner->show();
    } else {
        m_spinner->hide();
    }
}

// ---------------------------------------------------------------------------

FormField::FormField(const QString& label, Validator validator, QWidget* parent)
    : QWidget(parent), m_validator(std::move(validator)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* title = new QLabel(label);
    title->setProperty("role", "fieldLabel");
    layout->addWidget(title);
    m_edit = new QLineEdit;
    m_edit->setAccessibleName(label);
    m_edit->setMinimumHeight(40);
    layout->addWidget(m_edit);
    m_error = errorLine(QString());
    m_error->hide();
    layout->addWidget(m_error);
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        m_touched = true;
        if (m_autoValidate) validate();
    });
}

QString FormField::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void FormField::showError(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

bool FormField::validate() {
    const QString message = m_validator ? m_validator(m_edit->text()) : QString();
    showError(message);
    return message.isEmpty();
}

void FormField::makePassword() {
    m_edit->setEchoMode(QLineEdit::Password);
    m_eye = m_edit->addAction(Theme::icon(QStringLiteral("visibility"), Theme::purple(), 20), QLineEdit::TrailingPosition);
    m_eye->setToolTip(QStringLiteral("Mostrar u ocultar"));
    connect(m_eye, &QAction::triggered, this, &FormField::toggleObscured);
}

void FormField::toggleObscured() {
    const bool hide = !isObscured();
    m_edit->setEchoMode(hide ? QLineEdit::Password : QLineEdit::Normal);
    // An open eye while hidden, a crossed-out one while shown.
    if (m_eye)
        m_eye->setIcon(Theme::icon(hide ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                   Theme::purple(), 20));
}

void FormField::makePicker(const QString& iconName) {
    m_edit->setReadOnly(true);
    m_edit->setCursor(Qt::PointingHandCursor);
    m_edit->installEventFilter(this);
    QAction* action = m_edit->addAction(Theme::icon(iconName, Theme::purple(), 20), QLineEdit::TrailingPosition);
    connect(action, &QAction::triggered, this, &FormField::picked);
}

bool FormField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::MouseButtonRelease) Q_EMIT picked();
    return QWidget::eventFilter(watched, event);
}

bool validateAll(const std::vector<FormField*>& fields) {
    bool ok = true;
    for (FormField* field : fields) ok = field->validate() && ok;
    return ok;
}

}  // namespace AuthUi
