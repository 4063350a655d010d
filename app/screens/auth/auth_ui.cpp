/*
 * Builds the widgets that the sign-in and sign-up pages have in common: logo, tagline, card,
 * e-mail field, notice, scroll page and error dialog. The functions keep no state; each returns a
 * new widget for the caller to place or fill. formCard() is made of logo() and tagline(), and
 * errorDialog() also opens what it builds.
 */
#include "screens/auth/auth_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

#include "utils/utils.h"
#include "widgets/card.h"
#include "widgets/custom_alert_dialog.h"
#include "widgets/theme.h"

namespace AuthUi {

QLabel* logo(int height, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("logo"));
    const QPixmap pixmap(QStringLiteral(":/images/logo-3d.png"));
    if (!pixmap.isNull()) label->setPixmap(pixmap.scaledToHeight(height, Qt::SmoothTransformation));
    label->setAlignment(Qt::AlignCenter);
    // Reserves the height even when the image did not load, so the rows below keep their place.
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

QLabel* tagline(QWidget* parent) {
    auto* label = new QLabel(QStringLiteral("Lleva tu negocio a otro nivel"), parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::font(12, QFont::DemiBold));
    Theme::setRole(label, "heading");
    return label;
}

// The logo and tagline are created without a parent; adding them to the body's layout hands them
// to the card. Rows the caller adds later land beneath them.
Card* formCard() {
    auto* card = new Card;
    card->body()->setSpacing(12);
    card->body()->addWidget(logo(110));
    card->body()->addWidget(tagline());
    return card;
}

// The validator returns an empty string for a valid address. It tests for empty input first, so a
// blank field asks for an address instead of showing invalidText, which is captured by value
// because the validator outlives this call.
FormField* emailField(const QString& invalidText) {
    return new FormField(QStringLiteral("Correo electrónico"), [invalidText](const QString& v) {
        if (v.isEmpty()) return QStringLiteral("Por favor ingresa tu correo electrónico");
        if (!Utils::isValidEmail(v)) return invalidText;
        return QString();
    });
}

QLabel* avisoCodigo(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("avisoCodigo"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    // The selector must match the object name set above; it keeps the background and padding off
    // other widgets.
    label->setStyleSheet(QStringLiteral("#avisoCodigo { background: %1; border-radius: 8px; padding: 8px 12px; }")
                             .arg(Theme::warning().name()));
    label->hide();
    return label;
}

QScrollArea* centredPage(QWidget* content, QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    // Lets the holder grow with the viewport; at a fixed size it would leave no spare room in
    // which to centre the content.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    holder->setObjectName(QStringLiteral("pageHolder"));
    auto* column = new QHBoxLayout(holder);
    column->setContentsMargins(16, 16, 16, 16);
    // The equal stretches on both sides split the spare width: with 400 pixels left over, each
    // takes 200.
    column->addStretch(1);
    column->addWidget(content, 0, Qt::AlignVCenter);
    column->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

CustomAlertDialog* errorDialog(QWidget* context, const QString& title, const QString& message, const QString& closeText,
                               const QString& objectName, std::function<void()> onSolicitar) {
    QList<QAbstractButton*> actions;
    auto* cerrar = new QPushButton(closeText);
    Theme::setVariant(cerrar, QStringLiteral("text"));
    actions.append(cerrar);
    QPushButton* solicitar = nullptr;
    // Decides once whether the second button exists; the pointer stands for that choice below,
    // where the callback is moved away.
    if (onSolicitar) {
        solicitar = new QPushButton(QStringLiteral("Solicitar"));
        Theme::setVariant(solicitar, QStringLiteral("strong"));
        actions.append(solicitar);
    }
    auto* dialog = new CustomAlertDialog(context, title, message, actions);
    dialog->setObjectName(objectName);
    QObject::connect(cerrar, &QPushButton::clicked, dialog, [dialog] { dialog->finish(); });
    // Bound to context, not to the dialog, so the callback is dropped if the widget it works for
    // is destroyed first.
    if (solicitar) QObject::connect(solicitar, &QPushButton::clicked, context, std::move(onSolicitar));
    dialog->open();
    return dialog;
}

}  // namespace AuthUi
