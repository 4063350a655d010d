#pragma once

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

class QPainter;

// QR codes (libqrencode), byte mode, error-correction level L.
namespace QrCode {

// The modules, row by row (true = dark), `width` x `width`; empty when the
// text does not fit a QR code.
struct Matrix {
    int width = 0;
    std::vector<bool> dark;
    bool at(int x, int y) const { return dark[size_t(y) * size_t(width) + size_t(x)]; }
};
Matrix encode(const QString& text);

// Dark modules on `background`, `size` pixels square.
QImage image(const QString& text, int size, const QColor& background = Qt::white);

// Dark modules as filled squares in `box` (vector output: sharp in a PDF).
void paint(QPainter& painter, const QString& text, const QRectF& box, const QColor& color = Qt::black);

}  // namespace QrCode
