#pragma once

// Takes the question pictures out of a test document's raw bytes, so that the JSON parser
// gets only the small rest of a test with photos.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace PictureScan {

struct TScan
{
    // The document with the text of each picture taken out replaced by a placeholder; it is
    // valid JSON exactly when the document is.
    QByteArray Rest;
    // The raw text between the quotes of each picture taken out, for Base64Lines::DecodeJson;
    // views into the scanned bytes.
    QList<QByteArrayView> Pictures;
};

// Takes out the "image" strings of the objects in the top-level "test" array, where they are
// plain ASCII with valid escapes; anything else, and everything after text that is no JSON,
// stays for the parser, which judges it as before.
TScan Scan(QByteArrayView AUtf8);

// The index into TScan::Pictures that a string read from the rest stands for; -1 for any other.
qsizetype PlaceholderIndex(const QString &AValue);

} // namespace PictureScan
