/*
 * Paints a column of text rows around a selected index and turns mouse and key input into changes
 * of that index. User input goes through turnTo(), which limits the index and emits turned() only
 * on a real change; setItems() and setCurrentIndex() change it silently.
 */
#include "widgets/wheel_picker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "widgets/theme.h"

WheelPicker::WheelPicker(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::OpenHandCursor);
    setMinimumHeight(kRow * 3);
}

void WheelPicker::setItems(const QStringList& items) {
    m_items = items;
    // Keeps the selection within the new list; with an empty list it rests at 0.
    m_current = std::clamp(m_current, 0, std::max(0, int(m_items.size()) - 1));
    update();
}

void WheelPicker::setCurrentIndex(int index) {
    m_current = std::clamp(index, 0, std::max(0, int(m_items.size()) - 1));
    update();
}

void WheelPicker::turnTo(int index) {
    index = std::clamp(index, 0, std::max(0, int(m_items.size()) - 1));
    if (index == m_current) return;
    m_current = index;
    update();
    Q_EMIT turned(index);
}

void WheelPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int cy = height() / 2;
    const QRect band(6, cy - kRow / 2, width() - 12, kRow);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Theme::wheelBand());
    painter.drawRoundedRect(band, 8, 8);
    // Rows on either side, plus one that may be partly visible: a height of 170 gives 170 / 34 / 2
    // + 1 = 3.
    const int visible = height() / kRow / 2 + 1;
    for (int offset = -visible; offset <= visible; ++offset) {
        const int i = m_current + offset;
        if (i < 0 || i >= m_items.size()) continue;
        const int distance = std::abs(offset);
        QFont f = Theme::font(distance == 0 ? 13 : 11.5, m_bold || distance == 0 ? QFont::Bold : QFont::Normal);
        painter.setFont(f);
        QColor c = Theme::text();
        // Opacity falls from 0.6 for direct neighbours to 0.4, and then stays at 0.2.
        c.setAlphaF(distance == 0 ? 1.0 : std::max(0.2, 0.6 - 0.2 * (distance - 1)));
        painter.setPen(c);
        painter.drawText(QRect(0, cy - kRow / 2 + offset * kRow, width(), kRow), Qt::AlignCenter, m_items.at(i));
    }
}

void WheelPicker::wheelEvent(QWheelEvent* event) {
    // Fine-grained devices send small deltas, so they add up until a full notch of 120: two of 60
    // make one step.
    m_wheelAccum += event->angleDelta().y();
    while (std::abs(m_wheelAccum) >= 120) {
        turnTo(m_current + (m_wheelAccum > 0 ? -1 : 1));
        m_wheelAccum += m_wheelAccum > 0 ? -120 : 120;
    }
    event->accept();
}

void WheelPicker::mousePressEvent(QMouseEvent* event) {
    m_pressY = int(event->position().y());
    m_pressIndex = m_current;
    m_dragged = false;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
}

void WheelPicker::mouseMoveEvent(QMouseEvent* event) {
    const int dy = int(event->position().y()) - m_pressY;
    if (std::abs(dy) > 4) m_dragged = true;
    // Counted from the index at the press, so moves do not add up. Dragging down 70 px goes back
    // two entries.
    if (m_dragged) turnTo(m_pressIndex - dy / kRow);
    event->accept();
}

void WheelPicker::mouseReleaseEvent(QMouseEvent* event) {
    setCursor(Qt::OpenHandCursor);
    if (!m_dragged) {
        // Rows from the centre; floor also rounds correctly above it. At height 170, a click at y
        // = 130 gives 1 and one at y = 40 gives -1.
        const int offset = int(std::floor((event->position().y() - height() / 2.0 + kRow / 2.0) / kRow));
        turnTo(m_current + offset);
    }
    event->accept();
}

void WheelPicker::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Up)
        turnTo(m_current - 1);
    else if (event->key() == Qt::Key_Down)
        turnTo(m_current + 1);
    else
        QWidget::keyPressEvent(event);
}
