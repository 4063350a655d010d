/*
 * Paints an on/off switch by hand and sets up a checkable chip. Both leave the checked state to
 * Qt's button classes; the switch reads it afresh at each paint, together with the enabled state,
 * and keeps no copy.
 */
#include "widgets/controls.h"

#include <QColor>
#include <QPainter>
#include <QPen>

#include "widgets/row_arrows.h"
#include "widgets/theme.h"

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted 46 by 28 the track is 42 by 20, from x 2 to 44, and the corner radius of 10
    // makes its ends round.
    const QRectF track(2, 4, width() - 4, height() - 8);
    // On, the track stands out from the page at 3:1 or better; disabled,
    // both states turn grey.
    const bool on = isChecked();
    const bool enabled = isEnabled();
    const QColor outline = enabled ? Theme::purple() : QColor(0xBD, 0xBD, 0xBD);
    const QColor filled = enabled ? Theme::accentStrong() : QColor(0xBD, 0xBD, 0xBD);
    painter.setPen(on ? Qt::NoPen : QPen(outline, 1.5));
    painter.setBrush(on ? filled : (enabled ? Theme::lightPink() : QColor(0xF2, 0xF2, 0xF2)));
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The thumb is larger when on. At 46 by 28 it is 14 wide at x 27 when on, and 10 wide at x 7
    // when off.
    const qreal d = on ? track.height() - 6 : track.height() - 10;
    const qreal x = on ? track.right() - 3 - d : track.left() + 5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(on ? QColor(Qt::white) : outline);
    painter.drawEllipse(QRectF(x, track.center().y() - d / 2, d, d));
}

// No exclusive group is set here, so a second click unchecks the chip unless its owner groups it.
ChoiceChip::ChoiceChip(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    Theme::setVariant(this, QStringLiteral("chip"));
    moveAlongRowWithArrows(this);
}
