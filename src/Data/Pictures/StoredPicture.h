#pragma once

// A question's picture as the PNG file image a test stores, decoded only when someone looks
// at it. Shared between copies of a question; safe to use from several threads.

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <memory>

class TStoredPicture : public std::enable_shared_from_this<TStoredPicture>
{
    struct TPrivate
    {
    };

public:
    // From the bytes of a picture stored in a test: a PNG is kept as it is, another format is
    // decoded and converted to PNG now. Nothing when the bytes are no picture the reader takes.
    static std::shared_ptr<const TStoredPicture> Read(const QByteArray &ABytes);
    // A picture made in the program; encoded to PNG when it is first written.
    static std::shared_ptr<const TStoredPicture> FromImage(const QImage &AImage);
    // The live picture whose decoded image is AImage (same QImage::cacheKey), if any.
    static std::shared_ptr<const TStoredPicture> Find(const QImage &AImage);
    // The PNG file image of any picture: a stored picture's own bytes, else the remembered or
    // a new encoding (PngCodec::CachedPng); empty for an empty picture. Thread-safe.
    static QByteArray PngOf(const QImage &AImage);

    TStoredPicture(TPrivate, const QByteArray &APng, QSize ASize);
    TStoredPicture(TPrivate, const QImage &AImage);
    ~TStoredPicture();
    TStoredPicture(const TStoredPicture &) = delete;
    TStoredPicture &operator=(const TStoredPicture &) = delete;

    QSize Size() const { return FSize; }
    // The PNG file image; empty when encoding fails.
    QByteArray Png() const;
    // The pixels, decoded on the first call; null when the bytes cannot be decoded after all.
    QImage Image() const;

private:
    void Register(qint64 AKey) const;

    const QSize FSize;
    mutable QMutex FMutex;
    mutable QByteArray FPng;
    mutable QImage FImage;
    mutable bool FDecoded = false;
    mutable qint64 FKey = 0; // under which Find knows it; 0 for nothing
};
