#pragma once

// Whole-file reading and writing of our text files. They are JSON objects that begin with the
// UTF-8 byte-order mark; files we write are replaced only once their new content is complete.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringConverter>
#include <functional>
#include <optional>

inline const QByteArray Utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// Asks for pages of 2 MiB inside a big buffer where the system offers them: filling it then
// costs a few page faults instead of one every 4 KiB.
void AdviseHugePages(char *AData, qsizetype ASize);

inline QByteArrayView WithoutUtf8Bom(QByteArrayView ABytes)
{
    return ABytes.startsWith(Utf8Bom) ? ABytes.sliced(Utf8Bom.size()) : ABytes;
}

// Why AFileName cannot be read as an ordinary file, in Russian ("«…» — это папка, а не обычный
// файл"); empty when it is an ordinary file or does not exist. Opening a named pipe would wait
// for a writer, so readers ask this before they open anything.
QString NotAnOrdinaryFileReason(const QString &AFileName);

// AFileName made absolute (against the current folder) and clean ("a/./b/../c" is "a/c"), so that
// one file has one name wherever it was typed. Empty stays empty.
QString CleanAbsolutePath(const QString &AFileName);

// ---- reading ----------------------------------------------------------------------------------

// What the reader of one kind of file accepts.
struct TJsonFileRules
{
    QString Kind;            // how messages name such a file, e.g. "файл теста"
    qint64 MaxSize = 0;      // the largest accepted file, in bytes
    bool Utf16Marks = false; // UTF-16 LE and BE byte-order marks besides the UTF-8 one
    QString NotJsonMessage;  // the refusal of a text that does not begin with '{'; %1, if any, is the file
    QString EmptyMessage;    // the refusal of a file with no text at all; none: NotJsonMessage
};

// A file's text from its opening '{' on, in the encoding its byte-order mark names; the mark
// and the whitespace before the '{' are not kept.
struct TJsonFileText
{
    QByteArray Bytes;
    QStringConverter::Encoding Encoding = QStringConverter::Utf8;
};

// Reads AFileName whole; nothing when no file is there. Throws EDataError naming the file when
// it is no ordinary file, is larger than ARules.MaxSize, does not begin with '{' or cannot be
// read. A file that is no JSON object is refused after its first bytes.
std::optional<TJsonFileText> ReadJsonFile(const QString &AFileName, const TJsonFileRules &ARules);

// ---- writing ----------------------------------------------------------------------------------

// Why writing AFileName failed, in Russian: from AErrno, the errno the failing call left
// (0 when unknown), and from what lies at that path now. AFallback is said when neither tells
// anything, AErrno's system text before it.
QString WriteFailureReason(const QString &AFileName, int AErrno, const QString &AFallback = QString());

// Hands the file's bytes on; writes after a failed one are ignored.
using TByteSink = std::function<void(QByteArrayView)>;

// Writes what AProduce gives its sink through a temporary file that replaces AFileName only once
// it is complete, so a failed write never destroys the file that was there. On failure, false
// and the reason in *AReason when given; exceptions from AProduce pass through.
bool WriteFileAtomically(const QString &AFileName, const std::function<void(const TByteSink &)> &AProduce,
                         QString *AReason = nullptr);

// The mark and AUtf8, written as WriteFileAtomically does.
bool WriteUtf8File(const QString &AFileName, const QByteArray &AUtf8, QString *AReason = nullptr);
