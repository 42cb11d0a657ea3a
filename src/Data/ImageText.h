#pragma once

// A question picture's text form: PNG bytes in Base64 with CR LF after every 57 bytes.
// PNG bytes are found per image (QImage::cacheKey, shared by copies), so saving a picture
// that was read or written before costs no new encoding.

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>
#include <QString>
#include <QStringView>

namespace ImageText {

// The PNG file image of AImage; empty for an empty picture or when encoding fails.
// Thread-safe.
QByteArray PngBytes(const QImage &AImage);
// The same, always encoded anew and remembered nowhere. Thread-safe.
QByteArray EncodePng(const QImage &AImage);
// The PNG bytes DecodeImage read AImage from, if they are still remembered. Thread-safe.
QByteArray RememberedPng(const QImage &AImage);

// A picture stored in a test, read as Picture::DecodeStored reads it; a null image when
// ABytes is none. Thread-safe.
QImage DecodeImage(const QByteArray &ABytes);

// Base64 with a CR LF after every 76 characters of complete groups.
QString ToBase64Lines(const QByteArray &ABytes);
// The length of ToBase64Lines of AByteCount bytes, without making it.
qsizetype Base64LinesSize(qsizetype AByteCount);
// Decodes Base64, skipping every character outside its alphabet.
QByteArray FromBase64Lenient(QStringView AText);

// Base64 lines as they stand inside a document's JSON string: "/" as "\/", each break as
// "\r\n". Appended to AOut; ABytes must start on a line boundary (a multiple of 57 bytes
// into the picture), so that a picture can be written in pieces.
void AppendBase64LinesJson(QByteArray &AOut, QByteArrayView ABytes);
// Decodes the raw text between the quotes of a JSON string as FromBase64Lenient decodes the
// string's value. ARaw must be ASCII with valid escapes.
QByteArray FromBase64Json(QByteArrayView ARaw);

} // namespace ImageText
