/*
 * Reads a QR code out of an image with ZXing after reducing it to 8-bit grey.
 */
#include "support/qr.h"

#include <ZXing/ReadBarcode.h>

namespace testsupport {

QString decodeQr(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels of `gray`, and the explicit stride covers QImage's row padding.
    ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(), ZXing::ImageFormat::Lum,
                          int(gray.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return QStringLiteral("<sin lectura>");
    return QString::fromStdWString(result.text());
}

}  // namespace testsupport
