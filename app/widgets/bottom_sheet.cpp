/*
 * Places an overlay at the bottom, with its own height unless a positive one is given, and paints
 * the handle on the overlay itself, 10 px above the panel's top edge.
 */
#include "widgets/bottom_sheet.h"

#include <QFrame>
#include <QPainter>

#include "widgets/theme.h"

BottomSheet::BottomSheet(QWidget* context, int height) : ModalOverlay(context, Placement::Bottom) {
    if (height > 0) setPanelHeight(height);
}

void BottomSheet::paintEvent(QPaintEvent* event) {
    ModalOverlay::paintEvent(event);
    // The drag handle above the panel's content.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRect p = panel()->geometry();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::sheetHandle());
    painter.drawRoundedRect(QRectF(p.center().x() - 20, p.top() - 10, 40, 4), 2, 2);
}
