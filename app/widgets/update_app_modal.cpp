/*
 * Builds a centred update notice with a title, a scrolling body and a row of buttons, whose clicks
 * do nothing but run the caller's callbacks. A required update loses both ways to postpone it: the
 * barrier cannot dismiss it and the later button is not created.
 */
#include "widgets/update_app_modal.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/app_modal_parts.h"
#include "widgets/theme.h"

UpdateAppModal::UpdateAppModal(QWidget* context, QString mensaje, std::optional<QString> imagen, bool required,
                               std::function<void()> onActualizar, std::function<void()> onMasTarde)
    : ModalOverlay(context, Placement::Center) {
    setObjectName(QStringLiteral("UpdateAppModal"));
    setBarrierDismissible(!required);
    setPanelWidth(420);
    panel()->setStyleSheet(QStringLiteral("#modalPanel { background: white; border-radius: 24px; }"));
    panelLayout()->addWidget(AppModalParts::title(QStringLiteral("Actualización disponible")));
    // The stretch of 1 gives spare height to the body, not to the title or buttons.
    panelLayout()->addWidget(AppModalParts::scrollingBody(window(), imagen, mensaje), 1);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(24, 12, 24, 20);
    row->addStretch(1);
    if (!required) {
        m_masTarde = new QPushButton(QStringLiteral("Más tarde"));
        m_masTarde->setObjectName(QStringLiteral("updateMasTarde"));
        Theme::setVariant(m_masTarde, QStringLiteral("text"));
        row->addWidget(m_masTarde);
        // The callback is captured by value because the constructor's arguments are gone when a
        // click comes; an empty one is skipped.
        connect(m_masTarde, &QPushButton::clicked, this, [onMasTarde] {
            if (onMasTarde) onMasTarde();
        });
    }
    m_actualizar = AppModalParts::strongButton(QStringLiteral("Actualizar"));
    m_actualizar->setObjectName(QStringLiteral("updateActualizar"));
    row->addWidget(m_actualizar);
    panelLayout()->addLayout(row);
    connect(m_actualizar, &QPushButton::clicked, this, [onActualizar] {
        if (onActualizar) onActualizar();
    });
}
