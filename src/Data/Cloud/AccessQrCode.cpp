/*
 * Turns a test's access link into something a taker can scan. AccessLink joins the prefix and the
 * identifier. QrImage draws the text as a QR code with qrcodegen. PrintRect places that image on a
 * printed page. SavePng encodes the image in memory and hands the bytes to WriteFileAtomically,
 * and a null image from QrImage is turned into a failure there.
 */
#include "Data/Cloud/AccessQrCode.h"

#include "Data/Files/TextFile.h"

#include <QBuffer>
#include <QImageWriter>
#include <qrcodegen/qrcodegen.hpp>

#include <stdexcept>

namespace {

constexpr int ModulePixels = 10;
constexpr int QuietModules = 4;

} // namespace

namespace AccessQrCode {

QString AccessLink(const QString &APrefix, const QString &AID)
{
    return APrefix + AID;
}

QImage QrImage(const QString &AText)
{
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray utf8 = AText.toUtf8();
    try {
        // makeSegments gives one segment in the narrowest mode the whole text allows.
        const QrCode code = QrCode::encodeSegments(QrSegment::makeSegments(utf8.constData()),
                                                   QrCode::Ecc::MEDIUM, 1, 40, -1, true);
        // The quiet zone adds 4 modules on each side. A version-1 code of 21 modules becomes 21 +
        // 8 = 29 modules, so the image is a 290-pixel square.
        const int modules = code.getSize() + 2 * QuietModules;
        QImage image(modules * ModulePixels, modules * ModulePixels, QImage::Format_RGB32);
        image.fill(Qt::white);
        for (int y = 0; y < code.getSize(); ++y)
            for (int x = 0; x < code.getSize(); ++x) {
                if (!code.getModule(x, y))
                    continue;
                const int left = (x + QuietModules) * ModulePixels;
                const int top = (y + QuietModules) * ModulePixels;
                for (int row = top; row < top + ModulePixels; ++row) {
                    // Format_RGB32 stores one 32-bit QRgb per pixel, so a scan line can be written
                    // as a QRgb array.
                    auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
                    std::fill(line + left, line + left + ModulePixels, qRgb(0, 0, 0));
                }
            }
        return image;
    } catch (const std::length_error &) {
        return {}; // more than a QR code holds
    }
}

QRectF PrintRect(double AWidth, double AHeight)
{
    const double side = AWidth / 2;
    // For an 800 x 1000 page the side is 400, the left edge is (800 - 400) / 2 = 200 and the top
    // is 100.
    return {(AWidth - side) / 2, AHeight * 0.1, side, side};
}

bool SavePng(const QImage &AImage, const QString &AFileName, QString *AReason)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A null image or a failed encoding is reported before anything touches AFileName.
    if (AImage.isNull() || !QImageWriter(&buffer, "png").write(AImage)) {
        if (AReason)
            *AReason = QStringLiteral("не удалось построить изображение PNG");
        return false;
    }
    // The lambda passes the whole PNG to the sink in one call.
    return WriteFileAtomically(
        AFileName, [&png](const TByteSink &ASink) { ASink(png); }, AReason);
}

} // namespace AccessQrCode
