#include "widgets/form_field.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/theme.h"

FormField::FormField(const QString& label, Validator validator, QWidget* parent)
    : QWidget(parent), m_validator(std::move(validator)) {
    build(Look::Standard, label, nullptr);
    connect(m_edit, &QLineEdit::textEdited, this, [this] {
        if (m_autoValidate) validate();
    });
}

FormField::FormField(Look look, const QString& label, QWidget* input, QWidget* parent) : QWidget(parent) {
    build(look, label, input);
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
    bool ok = true;
    for (FormField* field : fields) ok = field->validate() && ok;
    return ok;
}

QString FormField::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void FormField::setError(const QString& message) {
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
}

bool FormField::validate() {
    const QString message = m_validator ? m_validator(text()) : QString();
    setError(message);
    return message.isEmpty();
}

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
        m_eye->setIcon(Theme::icon(hidden ? QStringLiteral("visibility") : QStringLiteral("visibility_off"),
                                   Theme::purple(), 20));
    else
        m_eye->setIcon(Theme::icon(hidden ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                                   Theme::grey(), 20));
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
