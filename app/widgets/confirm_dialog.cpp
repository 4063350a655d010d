/*
 * Builds a modal question panel with a title band, a message and one or two answer buttons, and
 * turns the way it closes into an answer. The static show creates the dialog, opens it and waits
 * for its result; a button, Enter or Esc ends in finish, and answerOf reads the value given there
 * as true, false or none. The kind of question, kept as m_destructive, decides where the focus
 * starts and what the keys do.
 */
#include "widgets/confirm_dialog.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/theme.h"

namespace {

// The button is made without a parent; adding it to a layout of the panel gives it one, so a
// caller must add what it gets here.
QPushButton* dialogButton(const QString& text, bool outlined) {
    auto* button = new QPushButton(text);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setFont(Theme::font(10, QFont::Bold));
    Theme::setVariant(button, outlined ? QStringLiteral("dialogOutlined") : QStringLiteral("dialogFilled"));
    return button;
}

}  // namespace

ConfirmDialog::ConfirmDialog(QWidget* context, Pregunta pregunta, QString title, QString message, QString confirmText,
                             std::optional<QString> accionSecundaria, bool barrierDismissible)
    : ModalOverlay(context, Placement::Center), m_destructive(pregunta == Destructiva) {
    setObjectName(QStringLiteral("ConfirmDialog"));
    setBarrierDismissible(barrierDismissible);
    setPanelWidth(400);
    Theme::setSurface(panel(), "pinkPage");

    auto* heading = new QFrame;
    heading->setObjectName(QStringLiteral("confirmHeading"));
    heading->setStyleSheet(QStringLiteral("#confirmHeading { background: white; }"));
    auto* headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(24, 14, 12, 14);
    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setFont(Theme::font(11, QFont::Bold));
    Theme::setRole(titleLabel, "dialogTitle");
    headingRow->addWidget(titleLabel, 1);
    // When the dialog is not dismissible m_close stays null, so code that uses closeButton() must
    // check it.
    if (barrierDismissible) {
        m_close = new QPushButton;
        m_close->setObjectName(QStringLiteral("confirmClose"));
        m_close->setToolTip(QStringLiteral("Cerrar"));
        m_close->setIcon(Theme::icon(QStringLiteral("close"), Qt::black, 20));
        m_close->setIconSize(QSize(20, 20));
        m_close->setFixedSize(32, 32);
        m_close->setCursor(Qt::PointingHandCursor);
        Theme::setVariant(m_close, QStringLiteral("dialogClose"));
        connect(m_close, &QPushButton::clicked, this, [this] { finish({}); });
        headingRow->addWidget(m_close, 0, Qt::AlignTop);
    }
    panelLayout()->addWidget(heading);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 16, 24, 24);
    body->setSpacing(0);
    auto* messageLabel = new QLabel(message);
    messageLabel->setObjectName(QStringLiteral("confirmMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setFont(Theme::font(11));
    body->addWidget(messageLabel);
    body->addSpacing(32);
    // This asks whether a text was given, not whether it has characters: an empty string still
    // makes a button. With nullopt m_secondary stays null, and the focus and Esc choices at the
    // end of the constructor rely on that.
    if (accionSecundaria) {
        m_secondary = dialogButton(*accionSecundaria, true);
        m_secondary->setObjectName(QStringLiteral("confirmSecondary"));
        connect(m_secondary, &QPushButton::clicked, this, &ConfirmDialog::onAccionSecundaria);
        body->addWidget(m_secondary);
        body->addSpacing(12);
    }
    m_confirm = dialogButton(confirmText, false);
    m_confirm->setObjectName(QStringLiteral("confirmButton"));
    connect(m_confirm, &QPushButton::clicked, this, &ConfirmDialog::onConfirm);
    body->addWidget(m_confirm);
    panelLayout()->addLayout(body);

    if (m_destructive) {
        // Without a safe button the overlay itself holds the focus, where
        // Enter presses nothing.
        setInitialFocus(m_secondary ? static_cast<QWidget*>(m_secondary) : m_close);
        setEnterAction({});
        setEscapeAction([this] {
            if (m_secondary)
                onAccionSecundaria();
            else
                finish({});
        });
    } else {
        setInitialFocus(m_confirm);
        // Esc gets no action of its own here, so it keeps the overlay's handling.
        setEnterAction([this] { onConfirm(); });
    }
}

// The validity test has to come first: toBool on an invalid QVariant gives false, which would turn
// a plain close into the second action. So finish({}) becomes none, finish(false) becomes false
// and finish(true) becomes true.
std::optional<bool> ConfirmDialog::answerOf(const QVariant& value) {
    if (!value.isValid()) return std::nullopt;
    return value.toBool();
}

// Without a context no dialog is made and the answer is none at once. Callers must look inside the
// optional: a bare `if (answer)` is also true when the second action was chosen, because it holds
// false.
QCoro::Task<std::optional<bool>> ConfirmDialog::show(QWidget* context, Pregunta pregunta, QString title,
                                                     QString message, QString confirmText,
                                                     std::optional<QString> accionSecundaria, bool barrierDismissible) {
    if (!context) co_return std::nullopt;
    auto* dialog = new ConfirmDialog(context, pregunta, std::move(title), std::move(message), std::move(confirmText),
                                     std::move(accionSecundaria), barrierDismissible);
    dialog->open();
    const QVariant value = co_await dialog->result();
    co_return answerOf(value);
}
