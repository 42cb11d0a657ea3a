/*
 * Reads and writes question banks as files, choosing the format from the contents and, where that
 * fails, from the extension. Read loads the whole file through ReadWhole under a size cap, settles
 * the format, and passes the bytes to ReadBytes. ReadBytes dispatches to the GIFT, Aiken or Moodle
 * XML reader. Errors go through SetError into an optional text, and each failing path returns
 * false.
 */
#include "Data/Banks/BankFile.h"

#include "Data/Banks/AikenFormat.h"
#include "Data/Banks/GiftFormat.h"
#include "Data/Banks/MoodleXmlFormat.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/Testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

void SetError(QString *AError, const QString &AText)
{
    // A null AError lets callers skip the message.
    if (AError)
        *AError = AText;
}

std::optional<QByteArray> ReadWhole(const QString &AFileName, qint64 ALimit, QString *AError)
{
    const QString name = QDir::toNativeSeparators(AFileName);
    const QFileInfo info(AFileName);
    if (!info.exists()) {
        SetError(AError, u"файл «%1» не найден"_s.arg(name));
        return std::nullopt;
    }
    const QString notOrdinary = NotAnOrdinaryFileReason(AFileName);
    if (!notOrdinary.isEmpty()) {
        SetError(AError, notOrdinary);
        return std::nullopt;
    }
    if (info.size() > ALimit) {
        // ALimit >> 20 gives whole megabytes; for example, 1048576 bytes shows as 1.
        SetError(AError, u"файл «%1» больше %2 МБ: это не банк вопросов"_s.arg(name).arg(ALimit >> 20));
        return std::nullopt;
    }
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        SetError(AError, u"не удалось открыть файл «%1»: %2"_s.arg(name, file.errorString()));
        return std::nullopt;
    }
    // Reading one byte past the limit catches a file that grew after its size was checked.
    QByteArray bytes = file.read(ALimit + 1);
    if (file.error() != QFileDevice::NoError) {
        SetError(AError, u"не удалось прочитать файл «%1»: %2"_s.arg(name, file.errorString()));
        return std::nullopt;
    }
    if (bytes.size() > ALimit) {
        SetError(AError, u"файл «%1» больше %2 МБ: это не банк вопросов"_s.arg(name).arg(ALimit >> 20));
        return std::nullopt;
    }
    return bytes;
}

} // namespace

bool BankFile::ReadBytes(const QByteArray &ABytes, TBankFormat AFormat, TTest &ATest, TImportReport &AReport,
                         QString *AError)
{
    // Unknown means detect from the bytes; any other value is used as given.
    const TBankFormat format = AFormat == TBankFormat::Unknown ? BankFormat::Detect(ABytes) : AFormat;
    const qsizetype before = ATest.Count();
    switch (format) {
    case TBankFormat::Gift:
        // The text formats are decoded to a string first; Moodle XML gets the raw bytes and can
        // fail on its own.
        GiftFormat::Read(BankFormat::DecodeText(ABytes), ATest, AReport);
        break;
    case TBankFormat::Aiken:
        AikenFormat::Read(BankFormat::DecodeText(ABytes), ATest, AReport);
        break;
    case TBankFormat::MoodleXml:
        if (!MoodleXmlFormat::Read(ABytes, ATest, AReport, AError))
            return false;
        break;
    case TBankFormat::Qzt:
        SetError(AError, u"это тест Examora, а не банк вопросов: его открывают как тест"_s);
        return false;
    case TBankFormat::Unknown:
        SetError(AError, u"формат файла не распознан: это не GIFT, не Aiken и не Moodle XML"_s);
        return false;
    }
    // A file counts as read if it added a question or reported anything. So a file whose items
    // were all skipped still succeeds, and the report explains why.
    if (ATest.Count() == before && AReport.Items().isEmpty()) {
        SetError(AError, u"в файле нет вопросов (%1)"_s.arg(BankFormat::Title(format)));
        return false;
    }
    return true;
}

bool BankFile::Read(const QString &AFileName, TBankFormat AFormat, TTest &ATest, TImportReport &AReport,
                    QString *AError)
{
    // The cap here is the Moodle XML limit; text formats are checked against MaxTextSize once the
    // format is known.
    std::optional<QByteArray> bytes = ReadWhole(AFileName, MaxXmlSize, AError);
    if (!bytes)
        return false;
    TBankFormat format = AFormat;
    if (format == TBankFormat::Unknown) {
        // A GIFT file may begin with "{" as a test does; its extension tells them apart.
        format = BankFormat::Detect(*bytes);
        const TBankFormat suffix = BankFormat::FromSuffix(AFileName);
        // The extension overrides detection only when the content is unrecognised or looks like a
        // test.
        if ((format == TBankFormat::Unknown || format == TBankFormat::Qzt) && suffix != TBankFormat::Unknown)
            format = suffix;
    }
    if (format != TBankFormat::MoodleXml && bytes->size() > MaxTextSize) {
        SetError(AError,
                 u"файл «%1» больше %2 МБ: это не банк вопросов"_s.arg(QDir::toNativeSeparators(AFileName))
                     .arg(MaxTextSize >> 20));
        return false;
    }
    return ReadBytes(*bytes, format, ATest, AReport, AError);
}

TBankFormat BankFile::DetectFile(const QString &AFileName)
{
    QFile file(AFileName);
    if (!NotAnOrdinaryFileReason(AFileName).isEmpty() || !file.open(QIODevice::ReadOnly))
        return BankFormat::FromSuffix(AFileName);
    // Only the first 64 KiB are examined.
    const TBankFormat format = BankFormat::Detect(file.read(64 * 1024));
    // Unrecognised content falls back to the extension, as do files that are not ordinary or fail
    // to open.
    return format == TBankFormat::Unknown ? BankFormat::FromSuffix(AFileName) : format;
}

bool BankFile::Write(const QString &AFileName, TBankFormat AFormat, const TTest &ATest,
                     TImportReport &AReport, QString *AError)
{
    QByteArray bytes;
    switch (AFormat) {
    case TBankFormat::Gift:
        // The text formats are stored as UTF-8.
        bytes = GiftFormat::Write(ATest, AReport).toUtf8();
        break;
    case TBankFormat::Aiken:
        bytes = AikenFormat::Write(ATest, AReport).toUtf8();
        break;
    case TBankFormat::MoodleXml:
        bytes = MoodleXmlFormat::Write(ATest, AReport);
        break;
    // Every other format is refused.
    default:
        SetError(AError, u"нельзя записать банк вопросов в формате «%1»"_s.arg(BankFormat::Title(AFormat)));
        return false;
    }
    QString reason;
    // The sink writes the whole buffer in one call; on failure the reason text is passed on.
    if (WriteFileAtomically(
            AFileName, [&bytes](const TByteSink &AWrite) { AWrite(bytes); }, &reason))
        return true;
    SetError(AError, reason);
    return false;
}
