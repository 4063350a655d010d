#include "widgets/spinner.h"

#include <QPainter>
#include <QTimerEvent>

#include "widgets/theme.h"

namespace {

// Thirty frames a second, a turn a second: each frame repaints what lies
// under the ring (a card, a button), and at sixty a sign-in's wait cost a
// sixth of its processor time.
constexpr int kSpinnerFrameMs = 33;
constexpr int kSpinnerStepDegrees = 12;

}  // namespace

Spinner::Spinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter) {
    setFixedSize(diameter, diameter);
    setAccessibleName(QStringLiteral("Cargando"));
}

void Spinner::showEvent(QShowEvent*) {
    if (!m_timer) m_timer = startTimer(kSpinnerFrameMs);
}

void Spinner::hideEvent(QHideEvent*) {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != m_timer) return;
    m_angle = (m_angle + kSpinnerStepDegrees) % 360;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(2.0, m_diameter / 10.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(Theme::spinnerTrack(), pen));
    painter.drawEllipse(ring);
    painter.setPen(QPen(Theme::primary(), pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}
