#pragma once

// Pictures as the bytes of an image file, for tests.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QImageWriter>

namespace TestImages {

// AImage written in AFormat ("png", "jpeg", …); AQuality -1 is the format's default.
inline QByteArray Encode(const QImage &AImage, const char *AFormat, int AQuality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, AFormat);
    writer.setQuality(AQuality);
    if (!writer.write(AImage))
        qFatal("cannot write %s: %s", AFormat, qPrintable(writer.errorString()));
    return bytes;
}

// A picture of one colour: a new QImage's pixels are undefined, and so would be its file.
inline QImage Filled(int AWidth, int AHeight, const QColor &AColor)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(AColor);
    return image;
}

} // namespace TestImages
