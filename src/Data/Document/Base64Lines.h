#pragma once

// A question picture's text form in a test: PNG bytes in Base64 with CR LF after every 57
// bytes (76 characters).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace Base64Lines {

// Base64 with a CR LF after every 76 characters of complete groups.
QString Encode(const QByteArray &ABytes);
// The length of Encode of AByteCount bytes, without making it.
qsizetype EncodedSize(qsizetype AByteCount);
// Decodes Base64, skipping every character outside its alphabet.
QByteArray DecodeLenient(QStringView AText);

// Base64 lines as they stand inside a document's JSON string: "/" as "\/", each break as
// "\r\n". Appended to AOut; ABytes must start on a line boundary (a multiple of 57 bytes
// into the picture), so that a picture can be written in pieces.
void AppendJson(QByteArray &AOut, QByteArrayView ABytes);
// Decodes the raw text between the quotes of a JSON string as DecodeLenient decodes the
// string's value. ARaw must be ASCII with valid escapes.
QByteArray DecodeJson(QByteArrayView ARaw);

} // namespace Base64Lines
