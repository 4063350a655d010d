/*
 * Draws a blurred, coloured copy of a widget's outline under the widget. draw builds the shadow
 * image when there is none or when the size or pixel ratio has changed, and otherwise reuses it;
 * sourceChanged throws it away when the bounds change. The blur works on an alpha-only image,
 * which then masks a plain fill of the colour.
 */
#include "widgets/shadow_effect.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>
#include <vector>

namespace {

// One box pass of half-width `r` over `n` bytes `step` apart.
void boxPass(uchar* data, int n, int step, int r, std::vector<int>& line) {
    // The input is copied first because the results overwrite it while later steps still need the
    // old values.
    line.resize(size_t(n));
    for (int i = 0; i < n; ++i) line[size_t(i)] = data[i * step];
    const int width = 2 * r + 1;
    int sum = 0;
    // Starts with the window of position -1; the loop then adds one value and drops one per step.
    // Outside counts as zero: with r = 1, the bytes 0, 255, 0 become 85, 85, 85.
    for (int i = -r - 1; i < r; ++i) sum += (i >= 0 && i < n) ? line[size_t(i)] : 0;
    for (int i = 0; i < n; ++i) {
        const int in = i + r, out = i - r - 1;
        sum += in < n ? line[size_t(in)] : 0;
        sum -= out >= 0 ? line[size_t(out)] : 0;
        data[i * step] = uchar(sum / width);
    }
}

// Three box passes each way come close to a Gaussian blur.
void blurAlpha(QImage& alpha, int r) {
    if (r <= 0) return;
    std::vector<int> line;
    const int w = alpha.width(), h = alpha.height();
    const int stride = int(alpha.bytesPerLine());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) boxPass(alpha.scanLine(y), w, 1, r, line);
        // A column steps by bytesPerLine, not by the width, since image lines may be padded.
        for (int x = 0; x < w; ++x) boxPass(alpha.bits() + x, h, stride, r, line);
    }
}

}  // namespace

ShadowEffect::ShadowEffect(qreal blurRadius, QPointF offset, QColor color, QObject* parent)
    : QGraphicsEffect(parent), m_blur(blurRadius), m_offset(offset), m_color(color) {}

QRectF ShadowEffect::boundingRectFor(const QRectF& rect) const {
    // Whatever draw paints must fall inside this area: blur 18 and offset (0, 3) grow a 100 x 50
    // rectangle to x -18..118 and y -15..71.
    return rect.united(rect.translated(m_offset).adjusted(-m_blur, -m_blur, m_blur, m_blur));
}

void ShadowEffect::sourceChanged(ChangeFlags flags) {
    // A repaint of the widget leaves its outline; a new size does not.
    if (flags & SourceBoundingRectChanged) m_shadow = QImage();
}

void ShadowEffect::draw(QPainter* painter) {
    if (m_color.alpha() == 0) {
        drawSource(painter);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const QSize size = sourceBoundingRect(Qt::LogicalCoordinates).size().toSize();
    if (m_shadow.isNull() || size != m_size || !qFuzzyCompare(ratio, m_ratio)) {
        QPoint at;
        QImage source = sourcePixmap(Qt::LogicalCoordinates, &at, NoPad).toImage();
        const qreal sourceRatio = source.devicePixelRatio();
        // From here to the end of the mask the work is in device pixels; a ratio left on the image
        // would make drawImage shrink it.
        source.setDevicePixelRatio(1);
        const int pad = int(std::ceil(m_blur * sourceRatio));
        QImage alpha(source.width() + 2 * pad, source.height() + 2 * pad, QImage::Format_Alpha8);
        alpha.fill(0);
        {
            QPainter p(&alpha);
            p.drawImage(pad, pad, source);
        }
        // Qt's blur radius spreads about twice a box's half-width.
        blurAlpha(alpha, int(std::lround(m_blur * sourceRatio / 2)));
        QImage shadow(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        shadow.fill(m_color);
        {
            QPainter p(&shadow);
            // Keeps the colour only as far as the mask is opaque.
            p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            p.drawImage(0, 0, alpha);
        }
        shadow.setDevicePixelRatio(sourceRatio);
        m_shadow = std::move(shadow);
        // Back to logical units, less the padding: at ratio 2 a blur of 18 pads 36 pixels, which
        // is 18 here.
        m_origin = QPointF(at) - QPointF(pad, pad) / sourceRatio;
        m_size = size;
        m_ratio = ratio;
        ++m_builds;
    }
    painter->drawImage(m_origin + m_offset, m_shadow);
    drawSource(painter);
}
