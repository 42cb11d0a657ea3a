#include "Data/Files/TextFile.h"

#include "Data/Files/DataError.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <cerrno>
#include <thread>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

QString Native(const QString &AFileName)
{
    return QDir::toNativeSeparators(AFileName);
}

void SetReason(QString *AReason, const QString &AText)
{
    if (AReason)
        *AReason = AText;
}

// ---- sizes in messages ------------------------------------------------------------------------

QString ByteCount(qint64 ABytes)
{
    const qint64 last = ABytes % 10;
    const qint64 lastTwo = ABytes % 100;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return QLocale(QLocale::Russian).toString(ABytes) + (few ? u" байта"_s : u" байт"_s);
}

// "1,5 ГБ": one decimal, none when it is zero.
QString RoundedSize(qint64 ABytes)
{
    static const QString units[] = {u"КБ"_s, u"МБ"_s, u"ГБ"_s, u"ТБ"_s};
    double value = static_cast<double>(ABytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    if (unit < 0)
        return ByteCount(ABytes);
    QString number = QLocale(QLocale::Russian).toString(value, 'f', 1);
    if (number.endsWith(u",0"_s))
        number.chop(2);
    return number + u' ' + units[unit];
}

QString TooBigMessage(const QString &AFileName, qint64 ASize, const TJsonFileRules &ARules)
{
    QString size = RoundedSize(ASize);
    QString limit = RoundedSize(ARules.MaxSize);
    // A file just over the limit would seem to be as large as the limit.
    if (size == limit) {
        size = ByteCount(ASize);
        limit = ByteCount(ARules.MaxSize);
    }
    return u"Файл «%1» занимает %2, а %3 может занимать не больше %4."_s.arg(Native(AFileName), size,
                                                                             ARules.Kind, limit);
}

// ---- reading ----------------------------------------------------------------------------------

[[noreturn]] void ThrowReadError(const QString &AFileName, const QString &AReason)
{
    throw EDataError(u"Не удалось прочитать файл «%1»: %2"_s.arg(Native(AFileName), AReason));
}

[[noreturn]] void ThrowNotOrdinary(const QString &AFileName)
{
    const QString reason = NotAnOrdinaryFileReason(AFileName);
    throw EDataError(reason.isEmpty() ? u"«%1» — не обычный файл"_s.arg(Native(AFileName)) : reason);
}

[[noreturn]] void ThrowOpenError(const QString &AFileName, const QString &AReason)
{
    throw EDataError(u"Не удалось открыть файл «%1»: %2"_s.arg(Native(AFileName), AReason));
}

void OpenForReading(QFile &AFile, const QString &AFileName)
{
#ifdef Q_OS_UNIX
    // A named pipe put in the file's place after the check must not make the open wait for a
    // writer, hence O_NONBLOCK until the descriptor is known to be an ordinary file's.
    const int fd = ::open(QFile::encodeName(AFileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        ThrowOpenError(AFileName, qt_error_string(errno));
    struct stat status
    {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        ThrowNotOrdinary(AFileName);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!AFile.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        ThrowOpenError(AFileName, AFile.errorString());
    }
#else
    AFile.setFileName(AFileName);
    if (!AFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        ThrowOpenError(AFileName, AFile.errorString());
#endif
}

bool IsJsonWhitespace(char16_t AUnit)
{
    return AUnit == u' ' || AUnit == u'\t' || AUnit == u'\n' || AUnit == u'\r';
}

// The start of a file, read a little at a time and forgotten as it is passed over, so that
// whatever comes before the first '{' costs no memory.
class THead
{
public:
    THead(QFile &AFile, const QString &AFileName) : FFile(AFile), FFileName(AFileName) {}

    // Whether ACount more bytes are there to look at.
    bool Has(qsizetype ACount)
    {
        while (FBytes.size() - FPos < ACount) {
            FBytes.remove(0, FPos);
            FPos = 0;
            const QByteArray more = FFile.read(Chunk);
            if (FFile.error() != QFileDevice::NoError)
                ThrowReadError(FFileName, FFile.errorString());
            if (more.isEmpty())
                return false;
            FBytes += more;
        }
        return true;
    }

    bool Skip(QByteArrayView APrefix)
    {
        if (!Has(APrefix.size()) || !QByteArrayView(FBytes).sliced(FPos).startsWith(APrefix))
            return false;
        FPos += APrefix.size();
        return true;
    }

    // The code unit at the current place; Has() must have said it is there.
    char16_t Unit(QStringConverter::Encoding AEncoding) const
    {
        const auto byte = [this](qsizetype AIndex) { return static_cast<uchar>(FBytes[FPos + AIndex]); };
        switch (AEncoding) {
        case QStringConverter::Utf16LE:
            return static_cast<char16_t>(byte(0) | byte(1) << 8);
        case QStringConverter::Utf16BE:
            return static_cast<char16_t>(byte(0) << 8 | byte(1));
        default:
            return byte(0);
        }
    }

    void Advance(qsizetype ACount) { FPos += ACount; }
    QByteArray Rest() const { return FBytes.sliced(FPos); }

private:
    static constexpr qint64 Chunk = 4096;

    QFile &FFile;
    const QString &FFileName;
    QByteArray FBytes;
    qsizetype FPos = 0;
};

#ifdef Q_OS_UNIX
// Reads ALength bytes at AOffset into AData, fewer only at the file's end; -1 with errno set
// on a failure.
qint64 ReadAt(int AFd, char *AData, qint64 ALength, qint64 AOffset)
{
    qint64 done = 0;
    while (done < ALength) {
        const ssize_t got = ::pread(AFd, AData + done, static_cast<size_t>(ALength - done), AOffset + done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// Reads ALength bytes of the file at AOffset into AData in two halves at once: copying from the
// system's cache and faulting the pages in are most of reading a big file, and a second core
// halves them. The bytes read one after the other from AOffset on, fewer when the file has
// shrunk meanwhile.
qint64 ReadInHalves(QFile &AFile, const QString &AFileName, char *AData, qint64 ALength, qint64 AOffset)
{
    const int fd = AFile.handle();
    const qint64 half = ALength / 2;
    qint64 second = 0;
    int secondError = 0;
    std::thread other([&] {
        second = ReadAt(fd, AData + half, ALength - half, AOffset + half);
        secondError = errno;
    });
    const qint64 first = ReadAt(fd, AData, half, AOffset);
    const int firstError = errno;
    other.join();
    if (first < 0 || second < 0)
        ThrowReadError(AFileName, qt_error_string(first < 0 ? firstError : secondError));
    return first < half ? first : half + second;
}
#endif

// Reads from the '{' at the head's place to the end of the file into one buffer of the
// file's size, so that a big file is never copied while it is read.
QByteArray ReadBody(QFile &AFile, const THead &AHead, const QString &AFileName, const TJsonFileRules &ARules)
{
    constexpr qint64 Chunk = qint64(1) << 20;
    QByteArray bytes = AHead.Rest();
    const qint64 size = AFile.size();
    qint64 read = AFile.pos();
    // The file may grow while it is read, or claim no size at all as files in /proc do.
    bytes.reserve(bytes.size() + qMax<qint64>(size - read, 0) + Chunk);
#ifdef Q_OS_UNIX
    constexpr qint64 HalvesFrom = 16 * Chunk;
    if (size - read >= HalvesFrom) {
        const qsizetype filled = bytes.size();
        bytes.resize(filled + (size - read));
        const qint64 got = ReadInHalves(AFile, AFileName, bytes.data() + filled, size - read, read);
        bytes.resize(filled + got);
        read += got;
        // What the file has beyond its size at the start is read on as usual.
        if (!AFile.seek(read))
            ThrowReadError(AFileName, AFile.errorString());
    }
#endif
    for (;;) {
        const qsizetype filled = bytes.size();
        bytes.resize(filled + Chunk);
        const qint64 got = AFile.read(bytes.data() + filled, Chunk);
        if (got < 0)
            ThrowReadError(AFileName, AFile.errorString());
        bytes.resize(filled + got);
        read += got;
        if (read > ARules.MaxSize)
            throw EDataError(TooBigMessage(AFileName, qMax(size, read), ARules));
        if (got == 0)
            return bytes;
    }
}

} // namespace

void AdviseHugePages(char *AData, qsizetype ASize)
{
#ifdef Q_OS_LINUX
    constexpr quintptr huge = quintptr(2) << 20;
    const auto begin = reinterpret_cast<quintptr>(AData);
    const quintptr first = (begin + huge - 1) / huge * huge;
    const quintptr last = (begin + static_cast<quintptr>(ASize)) / huge * huge;
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_HUGEPAGE);
#else
    Q_UNUSED(AData);
    Q_UNUSED(ASize);
#endif
}

QString CleanAbsolutePath(const QString &AFileName)
{
    return AFileName.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(AFileName).absoluteFilePath());
}

QString NotAnOrdinaryFileReason(const QString &AFileName)
{
    const QFileInfo info(AFileName);
    if (!info.exists() || info.isFile())
        return {};
    QString kind = QStringLiteral("не обычный файл");
    if (info.isDir()) {
        kind = QStringLiteral("это папка, а не обычный файл");
    } else {
#ifdef Q_OS_UNIX
        struct stat status
        {
        };
        if (::stat(QFile::encodeName(AFileName).constData(), &status) == 0) {
            if (S_ISFIFO(status.st_mode))
                kind = QStringLiteral("это именованный канал, а не обычный файл");
            else if (S_ISSOCK(status.st_mode))
                kind = QStringLiteral("это сокет, а не обычный файл");
            else if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
                kind = QStringLiteral("это устройство, а не обычный файл");
        }
#endif
    }
    return QStringLiteral("«%1» — %2").arg(QDir::toNativeSeparators(AFileName), kind);
}

std::optional<TJsonFileText> ReadJsonFile(const QString &AFileName, const TJsonFileRules &ARules)
{
    if (!QFileInfo::exists(AFileName))
        return std::nullopt;
    if (!NotAnOrdinaryFileReason(AFileName).isEmpty())
        ThrowNotOrdinary(AFileName);

    QFile file;
    OpenForReading(file, AFileName);
    if (file.size() > ARules.MaxSize)
        throw EDataError(TooBigMessage(AFileName, file.size(), ARules));

    TJsonFileText text;
    THead head(file, AFileName);
    if (!head.Skip(Utf8Bom) && ARules.Utf16Marks) {
        if (head.Skip("\xFF\xFE"))
            text.Encoding = QStringConverter::Utf16LE;
        else if (head.Skip("\xFE\xFF"))
            text.Encoding = QStringConverter::Utf16BE;
    }
    const qsizetype unitSize = text.Encoding == QStringConverter::Utf8 ? 1 : 2;
    while (head.Has(unitSize) && IsJsonWhitespace(head.Unit(text.Encoding)))
        head.Advance(unitSize);
    if (!head.Has(unitSize) && !ARules.EmptyMessage.isEmpty())
        throw EDataError(ARules.EmptyMessage);
    if (!head.Has(unitSize) || head.Unit(text.Encoding) != u'{')
        throw EDataError(ARules.NotJsonMessage.contains(u"%1"_s)
                             ? ARules.NotJsonMessage.arg(Native(AFileName))
                             : ARules.NotJsonMessage);

    text.Bytes = ReadBody(file, head, AFileName, ARules);
    return text;
}

// ---- writing ----------------------------------------------------------------------------------

QString WriteFailureReason(const QString &AFileName, int AErrno, const QString &AFallback)
{
    if (AFileName.isEmpty())
        return u"не указано имя файла"_s;
    switch (AErrno) {
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return u"на диске не хватает места"_s;
    case EROFS:
        return u"файловая система доступна только для чтения"_s;
    case EFBIG:
        return u"файл больше, чем позволяет файловая система или ограничение на размер файлов"_s;
    default:
        break;
    }

    const QFileInfo target(AFileName);
    if (target.isDir())
        return NotAnOrdinaryFileReason(AFileName);
    // The nearest thing on the way to the file that exists: a file there blocks the path.
    const QString folder = target.absolutePath();
    QFileInfo step(folder);
    while (!step.exists() && step.absolutePath() != step.absoluteFilePath())
        step = QFileInfo(step.absolutePath());
    if (step.exists() && !step.isDir())
        return u"«%1» — это файл, а не папка"_s.arg(Native(step.absoluteFilePath()));
    if (!QFileInfo(folder).isDir())
        return u"папка «%1» не существует"_s.arg(Native(folder));

    const bool denied = AErrno == EACCES || AErrno == EPERM;
    if (target.exists() && !target.isWritable())
        return u"нет прав на запись в файл «%1»"_s.arg(Native(AFileName));
    if (!QFileInfo(folder).isWritable() || (denied && !target.exists()))
        return u"нет прав на запись в папку «%1»"_s.arg(Native(folder));
    if (denied)
        return u"нет прав на запись в файл «%1»"_s.arg(Native(AFileName));

    if (AErrno != 0)
        return qt_error_string(AErrno);
    return AFallback.isEmpty() ? u"неизвестная ошибка"_s : AFallback;
}

bool WriteFileAtomically(const QString &AFileName, const std::function<void(const TByteSink &)> &AProduce,
                         QString *AReason)
{
    // errno is read right after each call that can fail, before anything else can change it.
    QSaveFile file(AFileName);
    int error = 0;
    const auto fail = [&]() {
        SetReason(AReason, WriteFailureReason(AFileName, error, file.errorString()));
        return false;
    };

    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        error = errno;
        return fail();
    }
    bool written = true;
    AProduce([&](QByteArrayView ABytes) {
        if (!written)
            return;
        errno = 0;
        written = file.write(ABytes.data(), ABytes.size()) == ABytes.size();
        if (!written)
            error = errno;
    });
    if (!written) {
        fail();
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        error = errno;
        return fail();
    }
    return true;
}

bool WriteUtf8File(const QString &AFileName, const QByteArray &AUtf8, QString *AReason)
{
    return WriteFileAtomically(
        AFileName,
        [&AUtf8](const TByteSink &AWrite) {
            AWrite(Utf8Bom);
            AWrite(AUtf8);
        },
        AReason);
}
