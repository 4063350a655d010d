/*
 * Paints a rounded status badge from one string: the label is drawn as given, while colour and
 * icon are looked up from it again on each paint. sizeHint() and paintEvent() work out the same
 * layout separately, so a change to the icon factor, the gap or the font in one must be made in
 * the other.
 */
#include "widgets/estado_chip.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "widgets/theme.h"

namespace {
constexpr int kShadowRoom = 6;  // the soft shadow below the chip

QFont labelFont(qreal size) {
    QFont f = Theme::font(size, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
    return f;
}
}  // namespace

EstadoChip::EstadoChip(QString estado, qreal fontSize, QMargins insets, qreal borderRadius, QWidget* parent)
    : QWidget(parent), m_estado(std::move(estado)), m_fontSize(fontSize), m_insets(insets), m_radius(borderRadius) {
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // Keeps the whole label readable when paintEvent() has to elide it.
    setToolTip(m_estado);
}

// Compares the whole lower-cased text, so "PAGADO" finds the first row, while an empty or unknown
// state, or one with a stray space, falls through to grey.
EstadoChip::Style EstadoChip::_stateStyle(const QString& estado) {
    const QString key = estado.toLower();
    if (key == QLatin1String("pagado")) return {Theme::paidGreen(), QStringLiteral("check_circle")};
    if (key == QLatin1String("pendiente")) return {Theme::purple(), QStringLiteral("schedule")};
    if (key == QLatin1String("borrador")) return {Theme::warning(), QStringLiteral("edit")};
    if (key == QLatin1String("anulado")) return {Theme::error(), QStringLiteral("cancel")};
    return {Theme::grey(), QStringLiteral("info")};
}

QSize EstadoChip::sizeHint() const {
    QFontMetricsF metrics(labelFont(m_fontSize));
    const qreal iconSize = m_fontSize + 2;
    // With font size 10 and the default insets: 10 + 12 * 1.4 + 6 + 10 = 42.8 px, plus the text's
    // width.
    const qreal width = m_insets.left() + iconSize * 1.4 + 6 + metrics.horizontalAdvance(m_estado) + m_insets.right();
    const qreal height = m_insets.top() + std::max(metrics.height(), iconSize * 1.4) + m_insets.bottom();
    // The 2 px make up for the 1 px that paintEvent() trims from each side.
    return QSize(int(std::ceil(width)) + 2, int(std::ceil(height)) + kShadowRoom);
}

void EstadoChip::paintEvent(QPaintEvent*) {
    // The chip's own style() hides QWidget::style() here.
    const Style s = style();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 0.5, -1, -0.5 - kShadowRoom);
    // The default radius of 999 is cut to half the height, which gives round ends.
    const qreal radius = std::min(m_radius, box.height() / 2);
    QPainterPath path;
    path.addRoundedRect(box, radius, radius);

    // Faint shadow below.
    QPainterPath shadow;
    shadow.addRoundedRect(box.translated(0, 3), radius, radius);
    painter.fillPath(shadow, Theme::chipShadow());

    QLinearGradient gradient(box.topLeft(), box.bottomRight());
    const QColor white = Theme::chipHighlight();
    QColor tint = s.color;
    tint.setAlphaF(0.14);
    gradient.setColorAt(0, white);
    gradient.setColorAt(1, tint);
    // The tint is only 14 % opaque, so white goes first; without it the shadow would show through.
    painter.fillPath(path, Qt::white);
    painter.fillPath(path, gradient);
    QColor border = s.color;
    border.setAlphaF(0.35);
    painter.setPen(QPen(border, 1));
    painter.drawPath(path);

    const qreal iconPx = (m_fontSize + 2) * 1.4;  // points to pixels, roughly
    QColor iconColor = s.color;
    iconColor.setAlphaF(0.95);
    const QPixmap icon = Theme::iconPixmap(s.icon, iconColor, int(iconPx));
    const qreal x = box.left() + m_insets.left();
    painter.drawPixmap(QPointF(x, box.center().y() - iconPx / 2), icon);

    painter.setFont(labelFont(m_fontSize));
    painter.setPen(Theme::strongText());
    const QRectF textBox(x + iconPx + 6, box.top(), box.right() - m_insets.right() - (x + iconPx + 6), box.height());
    const QString elided = QFontMetricsF(painter.font()).elidedText(m_estado, Qt::ElideRight, textBox.width());
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, elided);
}
