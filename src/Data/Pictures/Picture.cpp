#include "Data/Pictures/Picture.h"

#include "Data/Files/TextFile.h"
#include "Data/Pictures/LibraryMessages.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <cmath>

namespace Picture {
namespace {

constexpr qint64 LimitBytes = qint64(AllocationLimitMiB) << 20;

// Qt's limit is one number for the whole process. Set before main(), it never changes while
// a thread decodes, and it is the same for a test read first and one read later.
[[maybe_unused]] const bool LimitSet = [] {
    QImageReader::setAllocationLimit(AllocationLimitMiB);
    return true;
}();

// What a pixel takes when the picture is decoded, now or from its PNG later. Grey, palette
// and packed formats may come back as 32-bit RGB, so no less than four bytes are counted;
// deeper formats count their own depth.
qint64 BytesPerPixel(QImage::Format AFormat)
{
    return qMax(4, QImage::toPixelFormat(AFormat).bitsPerPixel() / 8);
}

bool IsVector(const QByteArray &AFormat)
{
    return AFormat.startsWith("svg");
}

QString Quoted(const QString &AName)
{
    return AName.isEmpty() ? QString() : QStringLiteral(" «%1»").arg(AName);
}

TPictureRead Failure(const QString &AError)
{
    return {QImage(), AError};
}

TPictureRead CannotOpen(const QString &AName, const QString &AReason)
{
    return Failure(QStringLiteral("Не удалось открыть изображение%1: %2").arg(Quoted(AName), AReason));
}

TPictureRead TooBig(const QString &AName, QSize ASize, QImage::Format AFormat)
{
    QString allowed;
    if (ASize.width() > MaxSide || ASize.height() > MaxSide) {
        allowed = QStringLiteral("Можно вставить изображение со сторонами не больше %1 точек.").arg(MaxSide);
    } else {
        const qint64 maxPixels = LimitBytes / BytesPerPixel(AFormat);
        const auto side = static_cast<qint64>(std::sqrt(static_cast<double>(maxPixels)));
        allowed =
            QStringLiteral("Можно вставить изображение не больше %1 мегапикселей (например, %2 × %2 точек).")
                .arg(maxPixels >> 20)
                .arg(side);
    }
    return Failure(
        QStringLiteral("Изображение%1 слишком велико: %2 × %3 точек. %4")
            .arg(Quoted(AName), QString::number(ASize.width()), QString::number(ASize.height()), allowed));
}

QString ReaderError(const QImageReader &AReader)
{
    switch (AReader.error()) {
    case QImageReader::FileNotFoundError:
        return QStringLiteral("файл не найден");
    case QImageReader::DeviceError:
        return QStringLiteral("файл не удалось прочитать");
    case QImageReader::UnsupportedFormatError:
        return QStringLiteral("это не изображение, или его формат не поддерживается");
    case QImageReader::InvalidDataError:
    case QImageReader::UnknownError:
        break;
    }
    return QStringLiteral("изображение повреждено");
}

TPictureRead Read(QImageReader &AReader, const QString &AName)
{
    const TLibraryOutputMuted muted; // damaged pictures are told of in our words
    AReader.setAutoTransform(true);
    // Asked before reading: afterwards the reader can no longer tell.
    if (IsVector(AReader.format()))
        return CannotOpen(AName, QStringLiteral("векторные изображения (SVG) не вставляются"));
    // Most formats tell the size in their header, so a huge picture is never decoded.
    const QSize size = AReader.size();
    if (!size.isEmpty() && !FitsWhenWrittenBack(size, AReader.imageFormat()))
        return TooBig(AName, size, AReader.imageFormat());
    QImage image;
    if (!AReader.read(&image) || image.isNull())
        return CannotOpen(AName, ReaderError(AReader));
    return FromImage(image, AName);
}

} // namespace

TPictureRead ReadFile(const QString &AFileName)
{
    if (const QString reason = NotAnOrdinaryFileReason(AFileName); !reason.isEmpty())
        return Failure(QStringLiteral("Не удалось открыть изображение: %1").arg(reason));
    QImageReader reader(AFileName);
    return Read(reader, QFileInfo(AFileName).fileName());
}

TPictureRead FromBytes(const QByteArray &ABytes, const QString &AName)
{
    QByteArray data = ABytes; // the buffer needs a non-const array; this only shares it
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return Read(reader, AName);
}

TPictureRead FromImage(const QImage &AImage, const QString &AName)
{
    if (AImage.isNull())
        return CannotOpen(AName, QStringLiteral("изображение пустое"));
    if (!FitsWhenWrittenBack(AImage.size(), AImage.format()))
        return TooBig(AName, AImage.size(), AImage.format());
    return {AImage, QString()};
}

bool FitsWhenWrittenBack(QSize ASize, QImage::Format AFormat)
{
    if (ASize.isEmpty() || ASize.width() > MaxSide || ASize.height() > MaxSide)
        return false;
    return qint64(ASize.width()) * ASize.height() * BytesPerPixel(AFormat) <= LimitBytes;
}

QImage DecodeStored(const QByteArray &ABytes, QByteArray &AFormat)
{
    QByteArray data = ABytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const TLibraryOutputMuted muted; // a damaged picture is told of in our words
    AFormat = reader.format();
    // Vector formats are no pictures; rendering SVG text would also need a GUI application.
    if (IsVector(AFormat))
        return {};
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() > MaxSide || image.height() > MaxSide)
        return {};
    return image;
}

} // namespace Picture
