#include "Data/Pictures/StoredPicture.h"

#include "Data/Pictures/Picture.h"
#include "Data/Pictures/PngCheck.h"
#include "Data/Pictures/PngCodec.h"

#include <QHash>
#include <QMutexLocker>

namespace {

// Live pictures by the cache key of their decoded image, so that an image the editor got from
// one question and gives to another is written as the bytes it came from. Weak: the table
// keeps no picture alive.
struct TRegistry
{
    QMutex Mutex;
    QHash<qint64, std::weak_ptr<const TStoredPicture>> Pictures;
};

TRegistry &Registry()
{
    static TRegistry registry;
    return registry;
}

} // namespace

std::shared_ptr<const TStoredPicture> TStoredPicture::Read(const QByteArray &ABytes)
{
    if (PngCheck::Verify(ABytes))
        return std::make_shared<const TStoredPicture>(TPrivate{}, ABytes, *PngCheck::HeaderSize(ABytes));
    // Whatever the check cannot vouch for, the image reader judges; the pixels go at once.
    QByteArray format;
    const QImage image = Picture::DecodeStored(ABytes, format);
    if (image.isNull())
        return nullptr;
    if (format == "png")
        return std::make_shared<const TStoredPicture>(TPrivate{}, ABytes, image.size());
    const QByteArray png = PngCodec::EncodePng(image);
    if (png.isEmpty())
        return FromImage(image); // writing it will tell
    return std::make_shared<const TStoredPicture>(TPrivate{}, png, image.size());
}

std::shared_ptr<const TStoredPicture> TStoredPicture::FromImage(const QImage &AImage)
{
    auto picture = std::make_shared<const TStoredPicture>(TPrivate{}, AImage);
    picture->Register(AImage.cacheKey());
    return picture;
}

std::shared_ptr<const TStoredPicture> TStoredPicture::Find(const QImage &AImage)
{
    if (AImage.isNull())
        return nullptr;
    TRegistry &registry = Registry();
    const QMutexLocker lock(&registry.Mutex);
    return registry.Pictures.value(AImage.cacheKey()).lock();
}

QByteArray TStoredPicture::PngOf(const QImage &AImage)
{
    if (const auto picture = Find(AImage))
        return picture->Png();
    return PngCodec::CachedPng(AImage);
}

TStoredPicture::TStoredPicture(TPrivate, const QByteArray &APng, QSize ASize) : FSize(ASize), FPng(APng) {}

TStoredPicture::TStoredPicture(TPrivate, const QImage &AImage)
    : FSize(AImage.size()), FImage(AImage), FDecoded(true)
{
}

TStoredPicture::~TStoredPicture()
{
    if (FKey == 0)
        return;
    TRegistry &registry = Registry();
    const QMutexLocker lock(&registry.Mutex);
    const auto entry = registry.Pictures.constFind(FKey);
    // A newer picture may have taken the key over.
    if (entry != registry.Pictures.constEnd() && entry->expired())
        registry.Pictures.erase(entry);
}

QByteArray TStoredPicture::Png() const
{
    const QMutexLocker lock(&FMutex);
    if (FPng.isEmpty() && !FImage.isNull()) {
        FPng = PngCodec::RememberedPng(FImage);
        if (FPng.isEmpty())
            FPng = PngCodec::EncodePng(FImage);
    }
    return FPng;
}

QImage TStoredPicture::Image() const
{
    const QMutexLocker lock(&FMutex);
    if (!FDecoded) {
        QByteArray format;
        FImage = Picture::DecodeStored(FPng, format);
        FDecoded = true;
        if (!FImage.isNull())
            Register(FImage.cacheKey());
    }
    return FImage;
}

void TStoredPicture::Register(qint64 AKey) const
{
    TRegistry &registry = Registry();
    const QMutexLocker lock(&registry.Mutex);
    registry.Pictures.insert(AKey, weak_from_this());
    FKey = AKey;
}
