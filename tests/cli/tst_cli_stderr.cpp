// examora-cli's stderr carries our Russian messages only, even when the image libraries that
// decode a damaged picture have something to say about it.

#include "TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Paints a 48 x 32 gradient and encodes it with Qt's writer. Every channel stays within 0..255: at
// x = 47, y = 31, red is 235, green 217 and blue (47 ^ 31 = 48) 144. An empty array means the
// format could not be written.
QByteArray Encoded(const char *AFormat)
{
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 5, y * 7, (x ^ y) * 3));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, AFormat);
    return writer.write(image) ? bytes : QByteArray();
}

// Qt writes no GIF: a 1 x 1 one by hand.
const QByteArray Gif = QByteArray::fromHex("474946383961010001008000000000"
                                           "00ffffff2c000000000100010000020244"
                                           "01003b");

// The bytes of a picture with ACount bytes from AOffset (negative: from the end) turned into
// their complement.
QByteArray Spoiled(QByteArray ABytes, qsizetype AOffset, qsizetype ACount)
{
    // A negative offset counts from the end: with 100 bytes, -4 gives 96. The loop stops at the
    // last byte, so a count that runs past it flips only the bytes that are there.
    const qsizetype from = AOffset < 0 ? ABytes.size() + AOffset : AOffset;
    for (qsizetype i = from; i < from + ACount && i < ABytes.size(); ++i)
        ABytes[i] = char(~ABytes[i]);
    return ABytes;
}

// Puts the picture's Base64 in as the image of the single question, so the CLI must decode it to
// load the test.
QByteArray DocumentWithPicture(const QByteArray &APicture)
{
    return R"({"title":"Рисунок","test":[{"qst":"1","type":0,"answers":[{"answer":"a","right":true}],"image":")" +
           APicture.toBase64() + R"("}]})";
}

// This is the whole of stderr that is expected; %1 is the file name with native separators.
const QString Damaged = u"examora-cli: файл «%1»: Данные теста повреждены: картинка вопроса не является "
                        u"изображением или слишком велика.\n"_s;

} // namespace

class TestCliStderr : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void damagedPictureGivesOurLineOnly_data();
    void damagedPictureGivesOurLineOnly();

private:
    QTemporaryDir FDir;
};

// Checks that the hand-made GIF decodes and that each format encodes, so no damaged-picture row
// can pass only because its source picture was empty.
void TestCliStderr::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY(!QImage::fromData(Gif).isNull());
    for (const char *format : {"png", "jpeg", "tiff"})
        QVERIFY2(!Encoded(format).isEmpty(), format);
}

void TestCliStderr::damagedPictureGivesOurLineOnly_data()
{
    QTest::addColumn<QByteArray>("picture");

    const QByteArray png = Encoded("png");
    QTest::newRow("PNG cut short") << png.left(png.size() / 2);
    // The 4 bytes from 29 follow the 8-byte signature and the 21 bytes of the header chunk, which
    // is where the row's name places the checksum.
    QTest::newRow("PNG with a bad checksum") << Spoiled(png, 29, 4);
    QTest::newRow("PNG with spoiled pixels") << Spoiled(png, 45, 40);
    QTest::newRow("PNG header only") << png.left(33);

    const QByteArray jpeg = Encoded("jpeg");
    QTest::newRow("JPEG cut in its header") << jpeg.left(200);
    // The search finds the baseline frame marker, and +2 moves past it so that 8 bytes of the
    // frame header itself are flipped.
    QTest::newRow("JPEG with a spoiled frame header") << Spoiled(jpeg, jpeg.indexOf("\xFF\xC0") + 2, 8);

    QTest::newRow("GIF cut in its pixels") << Gif.left(Gif.size() - 4);
    QTest::newRow("GIF cut in its image header") << Gif.left(24);
    QTest::newRow("GIF header only") << Gif.left(13);

    const QByteArray tiff = Encoded("tiff");
    QTest::newRow("TIFF cut short") << tiff.left(tiff.size() / 2);
    QTest::newRow("TIFF with a spoiled directory") << Spoiled(tiff, 4, 4);
    QTest::newRow("TIFF header only") << tiff.left(8);
}

void TestCliStderr::damagedPictureGivesOurLineOnly()
{
    QFETCH(QByteArray, picture);
    const QString fileName = FDir.filePath(u"picture.qzt"_s);
    QVERIFY(TestFiles::WriteAll(fileName, DocumentWithPicture(picture)));

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"EXAMORA_LIBRARY_MESSAGES"_s); // what a user runs
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(EXAMORA_CLI), {u"info"_s, fileName});
    // Up to 60 s; a run that has not finished by then fails the row instead of hanging the suite.
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // Exit code 1 with empty stdout: the damage ends the command and nothing of the test's info is
    // printed.
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(process.readAllStandardOutput(), QByteArray());
    // The whole stream is compared, so any extra line written by a decoding library, or a missing
    // newline, fails the row.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             Damaged.arg(QDir::toNativeSeparators(fileName)));
}

QTEST_GUILESS_MAIN(TestCliStderr)
#include "tst_cli_stderr.moc"
