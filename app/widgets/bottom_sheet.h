#pragma once

#include "widgets/modal_overlay.h"

// A white sheet from the bottom edge with rounded top corners and a drag
// handle; a tap outside or a downward drag closes it without an answer.
class BottomSheet : public ModalOverlay {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* context, int height = -1);

protected:
    void paintEvent(QPaintEvent* event) override;
};
