#pragma once

#include <functional>
#include <optional>

#include "widgets/modal_overlay.h"

class QPushButton;

// The announcement banner: "Comunicación", picture and message, "Cerrar".
// Only "Cerrar" closes it.
class BannerAppModal : public ModalOverlay {
    Q_OBJECT
public:
    BannerAppModal(QWidget* context, std::optional<QString> mensaje, std::optional<QString> imagen,
                   std::function<void()> onCerrar);
    QPushButton* cerrarButton() const { return m_cerrar; }

private:
    QPushButton* m_cerrar;
};
