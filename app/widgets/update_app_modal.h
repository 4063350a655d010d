#pragma once

#include <functional>
#include <optional>

#include "widgets/modal_overlay.h"

class QPushButton;

// The update prompt: "Actualización disponible", "Más tarde" (optional
// updates only) and "Actualizar".
class UpdateAppModal : public ModalOverlay {
    Q_OBJECT
public:
    UpdateAppModal(QWidget* context, QString mensaje, std::optional<QString> imagen, bool required,
                   std::function<void()> onActualizar, std::function<void()> onMasTarde);
    QPushButton* masTardeButton() const { return m_masTarde; }

private:
    QPushButton* m_actualizar;
    QPushButton* m_masTarde = nullptr;
};
