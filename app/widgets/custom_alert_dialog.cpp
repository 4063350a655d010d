/*
 * Stacks a title band, a message and a right-aligned row of the caller's buttons in a modal panel.
 * The row goes in last, and addContent counts on that to place further widgets above it.
 */
#include "widgets/custom_alert_dialog.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "widgets/theme.h"

CustomAlertDialog::CustomAlertDialog(QWidget* context, QString title, QString message, QList<QAbstractButton*> actions,
                                     bool barrierDismissible)
    : ModalOverlay(context, Placement::Center) {
    setObjectName(QStringLiteral("CustomAlertDialog"));
    setBarrierDismissible(barrierDismissible);
    setPanelWidth(420);
    Theme::setSurface(panel(), "pinkPage");

    auto* titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("alertTitle"));
    titleLabel->setWordWrap(true);
    titleLabel->setFont(Theme::font(12, QFont::Bold));
    titleLabel->setStyleSheet(QStringLiteral("background: white; color: black; padding: 14px 16px;"));
    panelLayout()->addWidget(titleLabel);

    auto* messageLabel = new QLabel(message);
    messageLabel->setObjectName(QStringLiteral("alertMessage"));
    messageLabel->setWordWrap(true);
    messageLabel->setAlignment(Qt::AlignCenter);
    messageLabel->setFont(Theme::font(11));
    messageLabel->setStyleSheet(QStringLiteral("color: black; padding: 16px;"));
    panelLayout()->addWidget(messageLabel);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 0, 16, 14);
    row->addStretch(1);
    // The buttons keep the order of the list. Their clicks are not connected here, so the caller
    // has to do it.
    for (QAbstractButton* action : actions) row->addWidget(action);
    panelLayout()->addLayout(row);
}

void CustomAlertDialog::addContent(QWidget* content) {
    auto* inset = new QWidget;
    auto* layout = new QVBoxLayout(inset);
    layout->setContentsMargins(16, 0, 16, 12);
    layout->addWidget(content);
    // The button row is the last item, so count() - 1 is its index. With title, message and row
    // the content goes in at 2; a second call inserts at 3, below the first content.
    panelLayout()->insertWidget(panelLayout()->count() - 1, inset);
}
