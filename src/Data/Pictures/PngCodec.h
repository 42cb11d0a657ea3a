#pragma once

// PNG file images of pictures, encoded once: the bytes a picture was read from or written as
// are remembered per image (QImage::cacheKey, shared by copies), so saving or printing it
// again costs no new encoding.

#include <QByteArray>
#include <QImage>

namespace PngCodec {

// The remembered PNG file image of AImage, or a new one that is then remembered; empty for an
// empty picture or when encoding fails. Thread-safe.
QByteArray CachedPng(const QImage &AImage);
// The same, always encoded anew and remembered nowhere. Thread-safe.
QByteArray EncodePng(const QImage &AImage);
// The PNG bytes DecodeImage read AImage from, if they are still remembered. Thread-safe.
QByteArray RememberedPng(const QImage &AImage);

// A picture stored in a test, read as Picture::DecodeStored reads it; a null image when
// ABytes is none. Thread-safe.
QImage DecodeImage(const QByteArray &ABytes);

} // namespace PngCodec
