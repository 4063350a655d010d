#pragma once
// Reading back the QR codes the program draws (cards, receipts).
#include <QImage>
#include <QString>

namespace testsupport {

// The text of the first QR code found in the picture, or "<sin lectura>".
QString decodeQr(const QImage& image);

}  // namespace testsupport
