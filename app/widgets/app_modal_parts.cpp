/*
 * Builds the title, the scrolling body and the main button that several dialogs share, so that
 * they look alike. Each function returns a new widget without a parent; the dialog that adds it to
 * a layout becomes its owner.
 */
#include "widgets/app_modal_parts.h"

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "widgets/modal_image.h"
#include "widgets/theme.h"

namespace AppModalParts {

QLabel* title(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("modalTitle"));
    label->setFont(Theme::font(15, QFont::DemiBold));
    Theme::setRole(label, "modalTitle");
    label->setWordWrap(true);
    return label;
}

QWidget* scrollingBody(QWidget* window, const std::optional<QString>& imagen, const QString& mensaje) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 8, 24, 8);
    column->setSpacing(0);
    // A missing picture and an empty string are treated alike: neither the image nor the gap below
    // it is added.
    if (imagen && !imagen->isEmpty()) {
        column->addWidget(new ModalImage(*imagen, window), 0, Qt::AlignHCenter);
        column->addSpacing(16);
    }
    auto* message = new QLabel(mensaje);
    message->setObjectName(QStringLiteral("modalMessage"));
    message->setWordWrap(true);
    message->setFont(Theme::font(11));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message);
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the scroll area, which the word wrap of the message
    // depends on, as the horizontal scroll bar is off.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(content);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: white; }"));
    content->adjustSize();
    // Short content gets its full height and longer content scrolls: a hint of 300 gives a minimum
    // of 300, one of 900 gives 420.
    scroll->setMinimumHeight(std::min(content->sizeHint().height(), 420));
    return scroll;
}

QPushButton* strongButton(const QString& text) {
    auto* button = new QPushButton(text);
    Theme::setVariant(button, QStringLiteral("strong"));
    button->setMinimumHeight(40);
    return button;
}

}  // namespace AppModalParts
