#include "Data/Pictures/PngCodec.h"

#include "Data/Pictures/ByteCache.h"
#include "Data/Pictures/Picture.h"

#include <QBuffer>
#include <QImageWriter>

namespace {

// Pictures decoded outside a test, such as a preview's. The unit is a kibibyte.
constexpr qsizetype PngCacheKiB = 64 * 1024;

TByteCache &PngCache()
{
    static TByteCache cache(PngCacheKiB);
    return cache;
}

// A fast deflate level: photos come out a few percent bigger than with the default level,
// and several times faster.
constexpr int PngQuality = 80;

QByteArray Encode(const QImage &AImage)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(PngQuality);
    if (!writer.write(AImage))
        return {};
    return bytes;
}

} // namespace

namespace PngCodec {

QByteArray CachedPng(const QImage &AImage)
{
    if (AImage.isNull())
        return {};
    QByteArray bytes = PngCache().Find(AImage.cacheKey());
    if (bytes.isEmpty()) {
        bytes = Encode(AImage);
        if (!bytes.isEmpty())
            PngCache().Insert(AImage.cacheKey(), bytes);
    }
    return bytes;
}

QByteArray EncodePng(const QImage &AImage)
{
    return AImage.isNull() ? QByteArray() : Encode(AImage);
}

QByteArray RememberedPng(const QImage &AImage)
{
    return AImage.isNull() ? QByteArray() : PngCache().Find(AImage.cacheKey());
}

QImage DecodeImage(const QByteArray &ABytes)
{
    QByteArray format;
    QImage image = Picture::DecodeStored(ABytes, format);
    if (!image.isNull() && format == "png")
        PngCache().Insert(image.cacheKey(), ABytes);
    return image;
}

} // namespace PngCodec
