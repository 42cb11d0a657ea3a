// Reading a question's picture: what is inserted must read back from the saved test.

#include "Data/Pictures/Picture.h"
#include "Data/Pictures/PngCodec.h"
#include "Data/Pictures/StoredPicture.h"
#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImageReader>
#include <QImageWriter>
#include <QMetaEnum>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// The refusal expected for a 12000 × 9000 picture, with %1 for the file name: 12000 × 9000 is
// 108,000,000 pixels, against the 8192 × 8192 = 67,108,864 pixels the message offers as the
// largest.
const QString Huge1Bit =
    QStringLiteral("Изображение «%1» слишком велико: 12000 × 9000 точек. Можно вставить "
                   "изображение не больше 64 мегапикселей (например, 8192 × 8192 точек).");

// Encodes AImage into memory with Qt's writer for the named format. For JPEG, a transformation is
// recorded as an orientation that the reader must apply. A failed write returns an empty array.
QByteArray Encoded(const QImage &AImage, const char *AFormat,
                   QImageIOHandler::Transformation ATransformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, AFormat);
    writer.setTransformation(ATransformation);
    return writer.write(AImage) ? bytes : QByteArray();
}

// A picture of the given size and format with every pixel set, so the encoders get defined data.
QImage Filled(int AWidth, int AHeight, QImage::Format AFormat)
{
    QImage image(AWidth, AHeight, AFormat);
    image.fill(Qt::gray);
    return image;
}

// Bitwise CRC-32 as PNG chunks need it: the reflected polynomial, a start of all ones and a final
// inversion. The mask 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so
// the polynomial is applied without a branch.
quint32 Crc32(QByteArrayView ABytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char c : ABytes) {
        crc ^= static_cast<quint8>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

// PNG and JPEG store numbers most significant byte first; for example, 8192 becomes 00 00 20 00.
QByteArray BigEndian32(quint32 AValue)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(AValue, bytes.data());
    return bytes;
}

// A chunk is the data length, then the type and the data, then a CRC that covers the type and the
// data but not the length.
QByteArray PngChunk(const QByteArray &AType, const QByteArray &AData)
{
    const QByteArray body = AType + AData;
    return BigEndian32(quint32(AData.size())) + body + BigEndian32(Crc32(body));
}

// A PNG that tells its size and pixel format but holds no pixels: decoding it fails, so
// only a check of its header can tell that it is too big.
QByteArray PngHeaderOnly(quint32 AWidth, quint32 AHeight, char ABitDepth, char AColorType)
{
    // The 13 IHDR bytes: width, height, bit depth and colour type, then zero compression, filter
    // and interlace methods. Colour type 0 is greyscale and 6 is RGBA.
    const QByteArray header =
        BigEndian32(AWidth) + BigEndian32(AHeight) + ABitDepth + AColorType + QByteArray(3, '\0');
    // The signature, the header, an empty IDAT and IEND give a file whose header parses but which
    // has no pixel data.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header) + PngChunk("IDAT", {}) +
           PngChunk("IEND", {});
}

// A small JPEG whose frame header claims AWidth x AHeight.
QByteArray JpegClaiming(quint16 AWidth, quint16 AHeight)
{
    QByteArray bytes = Encoded(Filled(16, 16, QImage::Format_RGB32), "jpeg");
    // Looks for the baseline frame marker; if the encoder wrote none, the function returns an
    // empty array.
    const qsizetype frame = bytes.indexOf(QByteArray("\xFF\xC0", 2));
    if (frame < 0)
        return {};
    // The marker is followed by a two-byte length and a one-byte precision, so the height sits at
    // offset 5 and the width at 7. Only these four bytes change, and the real pixels stay 16 × 16.
    qToBigEndian(AHeight, bytes.data() + frame + 5);
    qToBigEndian(AWidth, bytes.data() + frame + 7);
    return bytes;
}

} // namespace

// Drives Picture's three ways in (file path, bytes, in-memory image) through accepted and refused
// cases, and checks that accepted pictures come back from the PNG a stored test keeps.
class TestPicture : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void readFile_data();
    void readFile();
    void fromBytes();
    void fromImage_data();
    void fromImage();
    void greyAtTheLimitSurvivesSaving();
    void acceptedPicturesReadBackInEveryFormat_data();
    void acceptedPicturesReadBackInEveryFormat();

private:
    // One temporary folder shared by all rows; each row uses its own file name, so the rows don't
    // collide.
    QTemporaryDir FDir;
};

void TestPicture::initTestCase()
{
    QVERIFY(FDir.isValid());
    // The reader's process-wide allocation limit must already equal Picture's before any row runs,
    // so every decode here is bounded by the number the size rule assumes.
    QCOMPARE(QImageReader::allocationLimit(), Picture::AllocationLimitMiB);
}

void TestPicture::readFile_data()
{
    QTest::addColumn<QString>("kind"); // file, folder, fifo or missing
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QSize>("size");      // of the accepted picture; invalid when refused
    QTest::addColumn<QString>("message"); // a part of the refusal

    // One 40 × 30 source for the three accepted rows.
    const QImage small = Filled(40, 30, QImage::Format_RGB32);
    QTest::newRow("small PNG") << "file"
                               << "small.png" << Encoded(small, "png") << QSize(40, 30) << QString();
    QTest::newRow("small JPEG") << "file"
                                << "small.jpg" << Encoded(small, "jpeg") << QSize(40, 30) << QString();
    // The stored orientation is a quarter turn, so the expected size 30 × 40 shows that reading
    // applies it.
    QTest::newRow("JPEG turned upright")
        << "file"
        << "turned.jpg" << Encoded(small, "jpeg", QImageIOHandler::TransformationRotate90) << QSize(30, 40)
        << QString();

    QTest::newRow("1-bit PNG of 108 megapixels")
        << "file"
        << "huge.png" << Encoded(Filled(12000, 9000, QImage::Format_Mono), "png") << QSize()
        << Huge1Bit.arg(QStringLiteral("huge.png"));
    // Bit depth 1 with colour type 0, the same picture as the row above given only by its header,
    // and it expects the same refusal.
    QTest::newRow("1-bit PNG header of 108 megapixels")
        << "file"
        << "header.png" << PngHeaderOnly(12000, 9000, 1, 0) << QSize()
        << Huge1Bit.arg(QStringLiteral("header.png"));
    QTest::newRow("JPEG header of 108 megapixels")
        << "file"
        << "photo.jpg" << JpegClaiming(12000, 9000) << QSize() << Huge1Bit.arg(QStringLiteral("photo.jpg"));
    // 8192 × 8193 is 67,117,056 pixels, one line of 8192 pixels over 67,108,864.
    QTest::newRow("grey PNG header a line over the limit")
        << "file"
        << "grey.png" << PngHeaderOnly(8192, 8193, 8, 0) << QSize()
        << QStringLiteral("слишком велико: 8192 × 8193 точек");
    // For 16-bit RGBA the limit is 32 megapixels, that is 33,554,432 pixels. 5792² = 33,547,264
    // fits and 5793² = 33,558,849 does not, which is why the message's example is 5792 × 5792.
    QTest::newRow("16-bit RGBA PNG header over 32 megapixels")
        << "file"
        << "deep.png" << PngHeaderOnly(5793, 5793, 16, 6) << QSize()
        << QStringLiteral("слишком велико: 5793 × 5793 точек. Можно вставить изображение не больше 32 "
                          "мегапикселей (например, 5792 × 5792 точек).");

    QTest::newRow("not an image") << "file"
                                  << "notes.png" << QByteArray("just some notes") << QSize()
                                  << QStringLiteral(
                                         "Не удалось открыть изображение «notes.png»: это не изображение");
    // The expected text ends after the colon, so any reason after it passes.
    QTest::newRow("empty file") << "file"
                                << "empty.jpg" << QByteArray() << QSize()
                                << QStringLiteral("Не удалось открыть изображение «empty.jpg»: ");
    // The first 60 bytes keep the signature and header but cut off the data.
    QTest::newRow("damaged PNG") << "file"
                                 << "cut.png" << Encoded(small, "png").left(60) << QSize()
                                 << QStringLiteral(
                                        "Не удалось открыть изображение «cut.png»: изображение повреждено");
    QTest::newRow("SVG") << "file"
                         << "vector.svg"
                         << QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"/>)")
                         << QSize() << QStringLiteral("(SVG) не вставляются");
    QTest::newRow("folder") << "folder"
                            << "pictures.png" << QByteArray() << QSize()
                            << QStringLiteral("pictures.png» — это папка, а не обычный файл");
    QTest::newRow("named pipe") << "fifo"
                                << "pipe.png" << QByteArray() << QSize()
                                << QStringLiteral("pipe.png» — это именованный канал, а не обычный файл");
    // "missing" matches none of the branches in readFile, so nothing is created at the path.
    QTest::newRow("missing file") << "missing"
                                  << "gone.png" << QByteArray() << QSize()
                                  << QStringLiteral(
                                         "Не удалось открыть изображение «gone.png»: файл не найден");
}

void TestPicture::readFile()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QString, message);

    const QString path = FDir.filePath(name);
    if (kind == QLatin1String("file"))
        QVERIFY(TestFiles::WriteAll(path, content));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir(FDir.path()).mkdir(name));
    else if (kind == QLatin1String("fifo"))
        QVERIFY(TestFiles::MakePipe(path));

    const Picture::TPictureRead read = Picture::ReadFile(path);
    // An invalid expected size marks a refusal row. Accepted rows must also leave Error empty,
    // while refused rows need only contain the fragment.
    if (size.isValid()) {
        QVERIFY2(read.Ok(), qPrintable(read.Error));
        QCOMPARE(read.Image.size(), size);
        QVERIFY(read.Error.isEmpty());
    } else {
        QVERIFY(!read.Ok());
        QVERIFY2(read.Error.contains(message), qPrintable(read.Error));
    }
}

void TestPicture::fromBytes()
{
    // The same checks without a file; the name passed in must appear in the refusal text.
    const Picture::TPictureRead small =
        Picture::FromBytes(Encoded(Filled(7, 5, QImage::Format_RGB32), "png"), QStringLiteral("small.png"));
    QVERIFY2(small.Ok(), qPrintable(small.Error));
    QCOMPARE(small.Image.size(), QSize(7, 5));

    const Picture::TPictureRead huge =
        Picture::FromBytes(JpegClaiming(12000, 9000), QStringLiteral("photo.jpg"));
    QVERIFY(!huge.Ok());
    // Here the whole message is compared, not a fragment.
    QCOMPARE(huge.Error, Huge1Bit.arg(QStringLiteral("photo.jpg")));
}

void TestPicture::fromImage_data()
{
    // Not filled: only the size and the pixel format matter, and untouched memory costs nothing.
    QTest::addColumn<QImage>("image");
    QTest::addColumn<QString>("message"); // empty when accepted

    // Exactly 67,108,864 pixels, the 64-megapixel limit, so it is accepted.
    QTest::newRow("RGB at the limit") << QImage(8192, 8192, QImage::Format_RGB32) << QString();
    QTest::newRow("grey at the limit") << QImage(8192, 8192, QImage::Format_Grayscale8) << QString();
    QTest::newRow("grey a line over")
        << QImage(8192, 8193, QImage::Format_Grayscale8)
        << QStringLiteral("Изображение слишком велико: 8192 × 8193 точек. Можно "
                          "вставить изображение не больше 64 мегапикселей "
                          "(например, 8192 × 8192 точек).");
    // RGBA64 takes 8 bytes per pixel, and the expected message puts its limit at 32 megapixels.
    QTest::newRow("64-bit over 32 megapixels")
        << QImage(5793, 5793, QImage::Format_RGBA64) << QStringLiteral("не больше 32 мегапикселей");
    // One line of MaxSide + 1 pixels is far under any pixel limit, so the refusal must come from
    // the side-length rule; the expected text puts that side at 1000000.
    QTest::newRow("wider than PNG allows")
        << QImage(Picture::MaxSide + 1, 1, QImage::Format_Mono)
        << QStringLiteral("Изображение слишком велико: 1000001 × 1 точек. Можно вставить изображение со "
                          "сторонами не больше 1000000 точек.");
    QTest::newRow("no image") << QImage()
                              << QStringLiteral("Не удалось открыть изображение: изображение пустое");
}

void TestPicture::fromImage()
{
    QFETCH(QImage, image);
    QFETCH(QString, message);
    const Picture::TPictureRead read = Picture::FromImage(image);
    // Ok must hold exactly when no message is expected. An accepted image must keep the input's
    // cache key, which means it is handed back unconverted.
    QCOMPARE(read.Ok(), message.isEmpty());
    if (message.isEmpty())
        QCOMPARE(read.Image.cacheKey(), image.cacheKey());
    else
        QVERIFY2(read.Error.contains(message), qPrintable(read.Error));
}

// The biggest grey picture accepted, and the same picture come back as 32-bit RGB, the most
// its PNG can cost: both read back from the PNG a test stores.
void TestPicture::greyAtTheLimitSurvivesSaving()
{
    const QString path = FDir.filePath(QStringLiteral("grey.png"));
    QVERIFY(TestFiles::WriteAll(path, Encoded(Filled(8192, 8192, QImage::Format_Grayscale8), "png")));
    Picture::TPictureRead read = Picture::ReadFile(path);
    QVERIFY2(read.Ok(), qPrintable(read.Error));

    // The grey image and its RGB32 conversion, which takes 4 bytes per pixel and so 268,435,456
    // bytes at 8192². Both must come back at full size through PngOf and DecodeImage.
    for (const QImage &image : {read.Image, read.Image.convertToFormat(QImage::Format_RGB32)}) {
        const QImage stored = PngCodec::DecodeImage(TStoredPicture::PngOf(image));
        QCOMPARE(stored.size(), QSize(8192, 8192));
    }
}

void TestPicture::acceptedPicturesReadBackInEveryFormat_data()
{
    QTest::addColumn<QImage::Format>("format");
    const QMetaEnum formats = QMetaEnum::fromType<QImage::Format>();
    // One row per QImage format, from the first after Format_Invalid up to but not including
    // NImageFormats, each named by its enum key.
    for (int i = QImage::Format_Invalid + 1; i < QImage::NImageFormats; ++i)
        QTest::newRow(formats.valueToKey(i)) << QImage::Format(i);
}

// For the largest square the rule accepts in a format, the picture its PNG decodes to stays
// within the limit the stored test is read with.
void TestPicture::acceptedPicturesReadBackInEveryFormat()
{
    QFETCH(QImage::Format, format);
    // A small sample shows which depth the stored PNG decodes to in this format.
    QImage sample = Filled(5, 3, format);
    // A new Indexed8 image has an empty colour table, so it is given two entries.
    if (sample.format() == QImage::Format_Indexed8 && sample.colorCount() == 0)
        sample.setColorCount(2);
    const QImage back = PngCodec::DecodeImage(TStoredPicture::PngOf(sample));
    QVERIFY(!back.isNull());

    // A binary search with steps from 2^20 down to 1: side grows by each step that still fits. It
    // ends at the largest accepted square side, at most 2^21, as long as acceptance only shrinks
    // as the size grows.
    int side = 1;
    for (int step = 1 << 20; step > 0; step /= 2)
        if (Picture::FitsWhenWrittenBack(QSize(side + step, side + step), format))
            side += step;
    QVERIFY(side >= 4096);
    // Qt pads rows to 32 bits. For side 8192 and a 32-bit decode, (8192·32 + 31)/32·4 = 32768
    // bytes, times 8192 rows is 268,435,456 bytes.
    const qint64 bytesPerLine = (qint64(side) * back.depth() + 31) / 32 * 4;
    // The decoded picture must fit within the reader's limit of AllocationLimitMiB mebibytes.
    QVERIFY(bytesPerLine * side <= qint64(Picture::AllocationLimitMiB) << 20);
}

QTEST_GUILESS_MAIN(TestPicture)
#include "tst_picture.moc"
