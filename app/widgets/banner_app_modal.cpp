/*
 * Fills a centred overlay with a fixed title, a scrolling body with the picture and message, and a
 * row holding one button. The barrier does not dismiss it, which leaves the button as the way out,
 * and the press is handed to the callback given by the caller.
 */
#include "widgets/banner_app_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/app_modal_parts.h"

BannerAppModal::BannerAppModal(QWidget* context, std::optional<QString> mensaje, std::optional<QString> imagen,
                               std::function<void()> onCerrar)
    : ModalOverlay(context, Placement::Center) {
    setObjectName(QStringLiteral("BannerAppModal"));
    setBarrierDismissible(false);
    setPanelWidth(420);
    panel()->setStyleSheet(QStringLiteral("#modalPanel { background: white; border-radius: 24px; }"));
    panelLayout()->addWidget(AppModalParts::title(QStringLiteral("Comunicación")));
    // The default text stands in only for an absent message; an empty string is shown as it is.
    panelLayout()->addWidget(
        AppModalParts::scrollingBody(window(), imagen, mensaje.value_or(QStringLiteral("Mensaje de comunicación"))), 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 12, 24, 20);
    row->addStretch(1);
    m_cerrar = AppModalParts::strongButton(QStringLiteral("Cerrar"));
    m_cerrar->setObjectName(QStringLiteral("bannerCerrar"));
    row->addWidget(m_cerrar);
    panelLayout()->addLayout(row);
    // The click does nothing but run the callback, so closing the overlay is up to onCerrar. An
    // empty function is skipped, as calling it would throw.
    connect(m_cerrar, &QPushButton::clicked, this, [onCerrar] {
        if (onCerrar) onCerrar();
    });
}
