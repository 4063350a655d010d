#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QImage>
#include <QPointF>
#include <QSize>

// A soft drop shadow, blurred once per size. Qt's drop shadow blurs its
// widget again at every repaint, so a spinner turning inside a card cost a
// whole blur per frame. The shadow follows the widget's outline as first
// painted at that size: for panels whose outline does not change (cards,
// buttons, bars), which is what every shadow here falls from.
class ShadowEffect : public QGraphicsEffect {
    Q_OBJECT
public:
    ShadowEffect(qreal blurRadius, QPointF offset, QColor color, QObject* parent = nullptr);

    QRectF boundingRectFor(const QRectF& rect) const override;
    // How many times the shadow was made, for tests.
    int builds() const { return m_builds; }

protected:
    void draw(QPainter* painter) override;
    void sourceChanged(ChangeFlags flags) override;

private:
    qreal m_blur;
    QPointF m_offset;
    QColor m_color;
    QImage m_shadow;   // the blurred outline in the colour, padded by the blur
    QPointF m_origin;  // where it goes, in the widget's coordinates, before the offset
    QSize m_size;      // the size and pixel ratio it was made for
    qreal m_ratio = 0;
    int m_builds = 0;
};
