#pragma once

// Reads a QR code back as a phone would, with ZXing; tests that use it link ZXing::ZXing.

#include <QImage>
#include <QString>

#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

namespace QrDecode {

// The text of the QR code in AImage; empty when none can be read.
inline QString Text(const QImage &AImage)
{
    const QImage grey = AImage.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}

} // namespace QrDecode
