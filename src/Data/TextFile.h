#pragma once

// Our text files begin with the UTF-8 byte-order mark.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

inline const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

inline QByteArrayView WithoutUtf8Bom(QByteArrayView ABytes)
{
    return ABytes.startsWith(Utf8Bom) ? ABytes.sliced(Utf8Bom.size()) : ABytes;
}

// Why AFileName cannot be read as an ordinary file, in Russian ("«…» — это папка, а не обычный
// файл"); empty when it is an ordinary file or does not exist. Opening a named pipe would wait
// for a writer, so readers ask this before they open anything.
QString NotAnOrdinaryFileReason(const QString &AFileName);

// Writes the mark and AUtf8 through a temporary file that replaces AFileName only once it is
// complete, so a failed write never destroys the file that was there.
bool WriteUtf8File(const QString &AFileName, const QByteArray &AUtf8);
