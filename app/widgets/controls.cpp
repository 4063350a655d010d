#include "widgets/controls.h"

#include <QPainter>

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
    const QRectF track(2, 4, width() - 4, height() - 8);
    painter.setPen(isChecked() ? Qt::NoPen : QPen(Theme::purple(), 1.5));
    painter.setBrush(isChecked() ? Theme::primary() : Theme::lightPink());
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal d = isChecked() ? track.height() - 6 : track.height() - 10;
    const qreal x = isChecked() ? track.right() - 3 - d : track.left() + 5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isChecked() ? QColor(Qt::white) : Theme::purple());
    painter.drawEllipse(QRectF(x, track.center().y() - d / 2, d, d));
}

ChoiceChip::ChoiceChip(const QString& text, QWidget* parent) : QPushButton(text, parent) {
    setCheckable(true);
    Theme::setVariant(this, QStringLiteral("chip"));
    moveAlongRowWithArrows(this);
}
