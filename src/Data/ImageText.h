#pragma once

// A question picture's text form: PNG bytes in Base64 with CR LF after every 57 bytes.
// PNG bytes are remembered per image (QImage::cacheKey, shared by copies), so saving a
// picture that was read or written before costs no new encoding.

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringView>

namespace ImageText {

// The PNG file image of AImage; empty for an empty picture or when encoding fails.
// Thread-safe.
QByteArray PngBytes(const QImage &AImage);

// A picture stored in a test, read as Picture::DecodeStored reads it; a null image when
// ABytes is none. Thread-safe.
QImage DecodeImage(const QByteArray &ABytes);

// Base64 with a CR LF after every 76 characters of complete groups.
QString ToBase64Lines(const QByteArray &ABytes);
// Decodes Base64, skipping every character outside its alphabet.
QByteArray FromBase64Lenient(QStringView AText);

} // namespace ImageText
