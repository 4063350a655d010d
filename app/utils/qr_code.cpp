/*
 * Encodes text into a square matrix of modules with libqrencode and renders it in two ways:
 * image() fills pixels, paint() hands one path to the caller's painter. Both divide the side by
 * the matrix width to get the module size, and both draw no modules when encode() gives width
 * zero. The modules reach the edges, so a quiet margin is the caller's to leave.
 */
#include "utils/qr_code.h"

#include <QPainter>
#include <QPainterPath>
#include <qrencode.h>

namespace QrCode {

Matrix encode(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    Matrix m;
    QRcode* code = QRcode_encodeString(utf8.constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    if (!code) return m;
    m.width = code->width;
    m.dark.resize(size_t(m.width) * size_t(m.width));
    // Only the lowest bit of each byte tells dark from light; the others describe the module's
    // role.
    for (size_t i = 0; i < m.dark.size(); ++i) m.dark[i] = code->data[i] & 1;
    QRcode_free(code);
    return m;
}

namespace {

void draw(QPainter& p, const Matrix& m, const QRectF& box, const QColor& color) {
    if (m.width == 0) return;
    const qreal cell = box.width() / m.width;
    // One path, so neighbouring modules join without hairline gaps.
    QPainterPath path;
    // Under the odd-even rule, any overlap from rounding would become a hole.
    path.setFillRule(Qt::WindingFill);
    for (int y = 0; y < m.width; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) path.addRect(QRectF(box.left() + x * cell, box.top() + y * cell, cell, cell));
    p.fillPath(path, color);
}

}  // namespace

QImage image(const QString& text, int size, const QColor& background) {
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(background);
    const Matrix m = encode(text);
    if (m.width == 0) return img;
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    // Often a fraction: 100 pixels over 21 modules is about 4.76. The 0.01 added below makes
    // neighbours overlap.
    const qreal cell = qreal(size) / m.width;
    for (int y = 0; y < m.width; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.at(x, y)) p.drawRect(QRectF(x * cell, y * cell, cell + 0.01, cell + 0.01));
    return img;
}

void paint(QPainter& painter, const QString& text, const QRectF& box, const QColor& color) {
    draw(painter, encode(text), box, color);
}

}  // namespace QrCode
