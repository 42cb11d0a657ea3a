/*
 * Exercises the test document's JSON format from end to end: what TTest, TQuestion and TAnswer
 * write, what they accept from other producers, how they refuse malformed or non-document files,
 * and how their files, resources and pictures come back unchanged. The helpers at the top build
 * the inputs and expectations: PngOfSize makes uncompressed PNGs of an exact byte count; Lines and
 * Escaped give the base64 line layout and the JSON escaping the writer must produce; EncodeGif
 * covers the one format Qt cannot write. Most slots pin a time zone with TTimeZoneScope first,
 * because the uploaded stamp is written in UTC from a local value. TStoredPicture, Base64Lines and
 * PictureScan are also checked directly: the picture bytes stored, the lenient base64 and
 * JSON-string decoding, and when a picture's text may bypass the parser.
 */
#include "Data/Document/Base64Lines.h"
#include "Data/Document/PictureScan.h"
#include "Data/Files/DataError.h"
#include "Data/Files/JsonWriter.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/PngCodec.h"
#include "Data/Pictures/StoredPicture.h"
#include "Data/TimeZoneScope.h"
#include "TestFiles.h"
#include "TestImages.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QLibraryInfo>
#include <QProcess>
#include <QResource>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

using TestImages::Encode;

// Prefixed to file contents by the save path (fileRoundTrip expects it first) and stripped once by
// the loaders; malformed turns it into U+FEFF so that LoadFromString sees the same leading mark a
// file would.
const QByteArray Bom = QByteArrayLiteral("\xEF\xBB\xBF");

// The document of a new test, with the UTC stamp of zero.
const QString NewTestDocument = QStringLiteral(
    R"({"title":"","id":"","uploaded":"1899-12-30T00:00:00.000Z","needUpdate":true,"shuffle":false,"maxqsts":-1,"test":[]})");

// A default document holding the given question objects.
QString DocumentWith(const QString &AQuestions)
{
    // A default document always ends in "test":[] exactly once, so this single replace places the
    // questions; an empty argument gives back the default document unchanged.
    QString text = NewTestDocument;
    return text.replace(QStringLiteral("\"test\":[]"), QStringLiteral("\"test\":[%1]").arg(AQuestions));
}

// Qt reads GIF but does not write it: an uncompressed GIF (9-bit codes, a clear code
// before the table would grow) of the picture's 256-colour version.
QByteArray EncodeGif(const QImage &AImage)
{
    // Indexed8 keeps at most 256 colours, so every pixel index fits the 8-bit table written below.
    const QImage indexed = AImage.convertToFormat(QImage::Format_Indexed8);
    // The logical screen width and height follow as little-endian 16-bit words, as the word lambda
    // writes them.
    QByteArray gif("GIF89a");
    const auto word = [&gif](int AValue) {
        gif += static_cast<char>(AValue & 0xFF);
        gif += static_cast<char>(AValue >> 8);
    };
    word(indexed.width());
    word(indexed.height());
    // Packed screen flags from the GIF89a layout: a global colour table of 256 entries with 8-bit
    // colour resolution, matching the loop below that always writes 256 triples.
    gif += "\xF7";
    // Background colour index and pixel aspect ratio, both zero.
    gif += QByteArray(2, '\0');
    for (int i = 0; i < 256; ++i) {
        // Palettes shorter than 256 colours are padded with black, because the flags above promise
        // a full table.
        const QRgb colour = i < indexed.colorCount() ? indexed.color(i) : 0;
        gif += static_cast<char>(qRed(colour));
        gif += static_cast<char>(qGreen(colour));
        gif += static_cast<char>(qBlue(colour));
    }
    // Image descriptor: its position at 0,0 and the full size, then a zero flag byte for no local
    // table and no interlacing.
    gif += ',';
    word(0);
    word(0);
    word(indexed.width());
    word(indexed.height());
    gif += '\0';
    // LZW minimum code size 8, which makes 256 the clear code, 257 the end code and the first
    // codes 9 bits wide.
    gif += '\x08';

    // The codes are packed least significant bit first into bits; bitCount is how many of its bits
    // are still unwritten.
    QByteArray codes;
    quint32 bits = 0;
    int bitCount = 0;
    const auto put = [&](int ACode) {
        // Every code is written with 9 bits, so at most 7 carried bits plus 9 new ones ever sit in
        // bits. Example: clear code 256 on an empty buffer gives 9 bits, one zero byte goes out
        // and 1 bit carries into the next code.
        bits |= static_cast<quint32>(ACode) << bitCount;
        for (bitCount += 9; bitCount >= 8; bitCount -= 8, bits >>= 8)
            codes += static_cast<char>(bits & 0xFF);
    };
    // A clear code before every 100 pixel codes keeps the decoder's table far from 512 entries,
    // where it would move to 10-bit codes that put never writes; each pixel is thus a literal
    // index and nothing is compressed.
    int sinceClear = 0;
    for (int y = 0; y < indexed.height(); ++y) {
        for (int x = 0; x < indexed.width(); ++x) {
            if (sinceClear++ % 100 == 0)
                put(256);
            put(indexed.pixelIndex(x, y));
        }
    }
    // End-of-information code, then any carried bits are flushed as a last partial byte.
    put(257);
    if (bitCount > 0)
        codes += static_cast<char>(bits & 0xFF);
    // GIF data goes in sub-blocks of at most 255 bytes, each preceded by its length; a zero-length
    // block ends the image and ';' ends the file.
    for (qsizetype i = 0; i < codes.size(); i += 255) {
        const QByteArray block = codes.mid(i, 255);
        gif += static_cast<char>(block.size());
        gif += block;
    }
    gif += '\0';
    gif += ';';
    return gif;
}

// A valid PNG of exactly ASize bytes: a one-pixel image padded with a text chunk, stored
// without compression, which our own encoder would not do.
QByteArray PngOfSize(int ASize)
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(0xFF336699);
    // Size of the same one-pixel image without the text chunk; Encode at quality 100 is what gives
    // the uncompressed form this padding relies on.
    const int bare = static_cast<int>(Encode(image, "png", 100).size());
    // A tEXt chunk costs 12 bytes plus its key, a zero and the value.
    const int value = ASize - bare - 12 - 2;
    // Sizes that would need a negative value or one longer than 39 letters abort the whole run
    // instead of producing a wrong size.
    if (value < 0 || value > 39)
        qFatal("no padding gives %d bytes (bare %d)", ASize, bare);
    image.setText(QStringLiteral("c"), QString(value, u'x'));
    const QByteArray bytes = Encode(image, "png", 100);
    // The padded PNG must hit the size exactly and differ from the default encoding, so the
    // picture tests see bytes that re-encoding would not reproduce.
    if (bytes.size() != ASize || bytes == Encode(image, "png"))
        qFatal("padded PNG has %d bytes instead of %d", int(bytes.size()), ASize);
    return bytes;
}

// Base64 in lines of 57 bytes, each full line followed by CR LF.
QString Lines(const QByteArray &ABytes)
{
    QString text;
    // 57 bytes make exactly 76 base64 characters. Example: 115 bytes give two lines of 76
    // characters, each ending in CR LF, and a last "xx==" of 4 characters with no break.
    for (qsizetype i = 0; i < ABytes.size(); i += 57) {
        const QByteArray line = ABytes.mid(i, 57);
        text += QString::fromLatin1(line.toBase64());
        // Only a full line gets a break, so a size that is a multiple of 57 ends in CR LF and a
        // shorter rest ends the text bare.
        if (line.size() == 57)
            text += QStringLiteral("\r\n");
    }
    return text;
}

// How the picture text appears inside a JSON string.
QString Escaped(QString AText)
{
    // The document writer escapes a slash as \/ and writes CR and LF as \r and \n; the
    // replacements add no slashes, so their order does not matter.
    return AText.replace(u'/', QStringLiteral("\\/"))
        .replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"));
}

// Base64 broken by a mixture of spaces, tabs and line breaks.
QString Scattered(const QByteArray &ABytes)
{
    // The base64 characters go out in pieces of 13, each followed by one of five gaps in turn, the
    // last piece included, so decoders must skip whitespace anywhere and at the end.
    const QString base64 = QString::fromLatin1(ABytes.toBase64());
    const QString gaps[] = {QStringLiteral(" "), QStringLiteral("\n"), QStringLiteral("\r\n"),
                            QStringLiteral("\t "), QStringLiteral("  \n  ")};
    QString text;
    for (qsizetype i = 0; i < base64.size(); i += 13)
        text += base64.mid(i, 13) + gaps[(i / 13) % 5];
    return text;
}

QImage SamplePicture(int AWidth, int AHeight, QImage::Format AFormat)
{
    // Each channel is a different function of x and y so that swapped rows, columns or channels
    // show up in ComparePixels.
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    for (int y = 0; y < AHeight; ++y) {
        // Alpha varies only when ARGB32 is asked for; for other formats the pixels are opaque, so
        // dropping alpha in the conversion loses nothing.
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y,
                           qRgba(x * 37 % 256, y * 53 % 256, (x * y) % 256,
                                 AFormat == QImage::Format_ARGB32 ? (x + y) * 29 % 256 : 255));
    }
    // The result is already in the target format, so a test compares against exactly what that
    // format keeps.
    return image.convertToFormat(AFormat);
}

void ComparePixels(const QImage &AActual, const QImage &AExpected)
{
    // Both sides go through ARGB32 so that equal pixels stored in different formats compare equal.
    QCOMPARE(AActual.size(), AExpected.size());
    QCOMPARE(AActual.convertToFormat(QImage::Format_ARGB32),
             AExpected.convertToFormat(QImage::Format_ARGB32));
}

QString WriteFile(const QTemporaryDir &ADir, const QString &AName, const QByteArray &ABytes)
{
    const QString path = ADir.filePath(AName);
    QFile file(path);
    // A partial write is treated like a failed open; qFatal ends the whole run, not just the
    // current row.
    if (!file.open(QIODevice::WriteOnly) || file.write(ABytes) != ABytes.size())
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray ReadFile(const QString &APath)
{
    QFile file(APath);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(APath));
    return file.readAll();
}

} // namespace

// Qt Test slots, each run in declaration order with its _data slot supplying rows;
// pictureTextTakenOutOnlyWhenPlain is defined after the moc include at the end.
class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pictureTextTakenOutOnlyWhenPlain_data();
    void pictureTextTakenOutOnlyWhenPlain();

    void newTestInUtc();
    void fullDocumentGolden();
    void plainModeOfQuestionAndAnswer();
    void pictureLines_data();
    void pictureLines();
    void pictureBytesSurviveCopies();
    void base64Text_data();
    void base64Text();

    void anyProducer_data();
    void anyProducer();
    void fieldsOfOtherTypes_data();
    void fieldsOfOtherTypes();
    void malformed_data();
    void malformed();
    void malformedParts_data();
    void malformedParts();

    void fileRoundTrip_data();
    void fileRoundTrip();
    void fileWithoutBom();
    void missingFileLeavesTestAlone();
    void refusesWhatIsNoTestFile_data();
    void refusesWhatIsNoTestFile();
    void unreadableFileThrows();
    void lockedFileThrows();
    void invalidUtf8ReadsAsReplacement();
    void saveFailures();
    void failedSaveKeepsOldFile();
    void bigPhotoLoads();
    void resource();
};

void TestDocument::initTestCase()
{
    // Test mode sends QStandardPaths to test-only locations, so nothing run here touches the
    // user's real folders.
    QStandardPaths::setTestModeEnabled(true);
    const QList<QByteArray> formats = QImageReader::supportedImageFormats();
    // GIF is only decoded here (EncodeGif writes it), while PNG, JPEG and BMP are also encoded by
    // the data slots; without these readers the picture rows could not pass.
    for (const char *format : {"png", "jpeg", "bmp", "gif"})
        QVERIFY2(formats.contains(format), format);
}

void TestDocument::newTestInUtc()
{
    // With UTC as the local zone, the zero OLE stamp is written as exactly midnight of 1899-12-30.
    const TTimeZoneScope zone("UTC");
    TTest test;
    QCOMPARE(test.ToString(), NewTestDocument);
    test.SetTitle(QStringLiteral("x"));
    // After ClearTest the title set just before is gone and the output is the new-test document
    // again.
    test.ClearTest();
    QCOMPARE(test.ToString(), NewTestDocument);
}

void TestDocument::fullDocumentGolden()
{
    // Moscow is UTC+3 on this date, so the local 14:07:09.250 must be written as 11:07:09.250Z.
    const TTimeZoneScope zone("Europe/Moscow");
    // 114 bytes are exactly two 57-byte lines, so the picture text is two full lines each ending
    // in an escaped CR LF.
    const QByteArray png = PngOfSize(114);
    TTest test;
    test.SetTitle(QStringLiteral("Тест"));
    test.SetID(QStringLiteral("-Nx/Y"));
    // The stamp is built in local time, so the output checks the conversion to UTC and that
    // milliseconds are kept.
    test.SetUploaded(DateTimeToOle(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::LocalTime)));
    test.SetNeedUpdateAtFirebase(false);
    test.SetShuffle(true);
    // The current question, the question state and the checked mark are run-time data: the
    // expected text has no member for them.
    test.SetCurrentQuestion(1);
    auto first = std::make_unique<TQuestion>();
    first->SetQuestion(QStringLiteral("a/b\r\nc \"x\" \\ \t\U0001F600"));
    first->SetAnswersType(TAnswersType::Multi);
    first->SetState(TQuestionState::Right);
    first->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Да"), true));
    first->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("нет"), false));
    first->Answers()[1]->SetChecked(true);
    test.Add(std::move(first));
    auto second = std::make_unique<TQuestion>();
    second->SetImage(PngCodec::DecodeImage(png));
    test.Add(std::move(second));

    const QString expected =
        QStringLiteral(
            R"({"title":"\u0422\u0435\u0441\u0442","id":"-Nx\/Y","uploaded":"2024-03-05T11:07:09.250Z",)"
            R"("needUpdate":false,"shuffle":true,"maxqsts":-1,"test":[)"
            R"({"qst":"a\/b\r\nc \"x\" \\ \t\uD83D\uDE00","type":1,"image":"","answers":[)"
            R"({"answer":"\u0414\u0430","right":true},{"answer":"\u043D\u0435\u0442","right":false}]},)"
            R"({"qst":"","type":0,"image":"%1","answers":[]}]})")
            .arg(Escaped(Lines(png)));
    // The whole text is compared, not its parsed form, so any change in escaping, spacing or
    // member order fails here.
    QCOMPARE(test.ToString(), expected);

    // Reading it back and writing again gives the same bytes.
    TTest back;
    // Reading the written text back must reproduce it byte for byte, while the run-time fields
    // return to their defaults.
    QVERIFY(back.LoadFromString(expected));
    QCOMPARE(back.ToString(), expected);
    QCOMPARE(back.CurrentQuestion(), -1);
    QCOMPARE(back[0]->State(), TQuestionState::None);
    QVERIFY(!back[0]->Answers()[1]->Checked());
}

void TestDocument::plainModeOfQuestionAndAnswer()
{
    TQuestion question;
    // Holds a slash, CR LF, a raw control character and an emoji, to show which of them the plain
    // mode escapes.
    question.SetQuestion(QStringLiteral("Тест a/b\r\n\x01\U0001F600"));
    question.Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Да/нет"), true));
    const QString expected =
        QStringLiteral("{\"qst\":\"Тест a\\/b\\r\\n\x01\U0001F600\",\"type\":0,\"image\":\"\","
                       "\"answers\":[{\"answer\":\"Да\\/нет\",\"right\":true}]}");
    // Unlike the document, the plain mode leaves Cyrillic letters, control characters and the
    // emoji raw and escapes only the slash, CR and LF.
    QCOMPARE(question.ToString(), expected);
    QCOMPARE(question.Answers()[0]->ToString(), QStringLiteral("{\"answer\":\"Да\\/нет\",\"right\":true}"));
    // The clipboard carries these as UTF-8: the letters are their own bytes.
    QVERIFY(question.ToString().toUtf8().contains("\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82"));

    // The UTF-8 round trip stands for a paste: parsing the plain text must give back the same
    // question.
    const std::unique_ptr<TQuestion> pasted =
        TQuestion::FromJson(QString::fromUtf8(question.ToString().toUtf8()));
    QCOMPARE(pasted->ToString(), expected);
    // TAnswer::FromJson reads what TAnswer::ToString writes: the text unescaped, right kept and
    // checked cleared.
    const std::unique_ptr<TAnswer> answer = TAnswer::FromJson(question.Answers()[0]->ToString());
    QCOMPARE(answer->Answer(), QStringLiteral("Да/нет"));
    QVERIFY(answer->Right());
    QVERIFY(!answer->Checked());
}

void TestDocument::pictureLines_data()
{
    QTest::addColumn<int>("size");
    // "76+" is a 76-character line followed by an escaped line break; a bare number is the last
    // line, with "=" or "==" added when it ends in that padding.
    QTest::addColumn<QStringList>("lines"); // line lengths and endings, as "76+" or "4"
    // Rows cover a rest of 0, 56, 1 and 2 bytes after full 57-byte lines, the cases where the line
    // break and the padding differ.
    QTest::newRow("114 bytes: two full lines") << 114 << QStringList{"76+", "76+"};
    QTest::newRow("115 bytes: two lines and a padded rest") << 115 << QStringList{"76+", "76+", "4=="};
    QTest::newRow("113 bytes: the last line ends in padding") << 113 << QStringList{"76+", "76="};
    QTest::newRow("116 bytes") << 116 << QStringList{"76+", "76+", "4="};
}

void TestDocument::pictureLines()
{
    QFETCH(int, size);
    QFETCH(QStringList, lines);

    const TTimeZoneScope zone("UTC");
    // The input carries the picture as one unbroken base64 line, so the line layout in the output
    // comes from the writer alone.
    const QByteArray png = PngOfSize(size);
    const QString document = DocumentWith(QStringLiteral(R"({"qst":"","type":0,"image":"%1","answers":[]})")
                                              .arg(QString::fromLatin1(png.toBase64())));
    TTest test;
    QVERIFY(test.LoadFromString(document));
    const QString written = test.ToString();
    // The image value is taken from the written text up to the next quote; base64 and its escapes
    // hold no quotes.
    const QString image = written.section(QStringLiteral("\"image\":\""), 1).section(u'"', 0, 0);
    QCOMPARE(image, Escaped(Lines(png)));

    // The lines as they are before escaping.
    const QString text = QString(image).replace(QStringLiteral("\\/"), QStringLiteral("/"));
    QStringList actual;
    for (QString rest = text; !rest.isEmpty();) {
        // In the written text a line break is the four characters \r\n, so the loop steps past
        // four after each line.
        const qsizetype end = rest.indexOf(QStringLiteral("\\r\\n"));
        const QString line = end < 0 ? rest : rest.left(end);
        actual << QString::number(line.size()) + (end < 0 ? QString() : QStringLiteral("+"));
        // Only the last line can carry padding, since every earlier line encodes a whole 57 bytes.
        if (end < 0 && line.endsWith(u'='))
            actual.last() += line.endsWith(QStringLiteral("==")) ? QStringLiteral("==") : QStringLiteral("=");
        rest = end < 0 ? QString() : rest.mid(end + 4);
    }
    QCOMPARE(actual, lines);
}

// The bytes a picture was read from are what it is written as, also through the copies
// that the editor and Assign make.
void TestDocument::pictureBytesSurviveCopies()
{
    // 120 bytes give two full lines and a rest of 6 bytes, so the kept text has line breaks and no
    // padding.
    const QByteArray png = PngOfSize(120);
    // A question that has only the image member still reads, the other fields keeping their
    // defaults.
    const std::unique_ptr<TQuestion> read =
        TQuestion::FromJson(QStringLiteral(R"({"image":"%1"})").arg(QString::fromLatin1(png.toBase64())));
    const QString image = Escaped(Lines(png));
    QVERIFY(read->ToString().contains(image));

    TQuestion assigned;
    // Assign carries the stored bytes along with the picture, so the copy writes the same text.
    assigned.Assign(*read);
    QVERIFY(assigned.ToString().contains(image));
    TQuestion edited;
    // An unchanged QImage copy passed back through SetImage must still write the original bytes
    // rather than a new encoding.
    const QImage editorCopy = read->Image();
    edited.SetImage(editorCopy);
    QVERIFY(edited.ToString().contains(image));

    // A changed picture is encoded anew.
    QImage changed = editorCopy;
    // One changed pixel is enough to make SetImage drop the kept bytes and encode the picture
    // again.
    changed.setPixel(0, 0, 0xFF000000);
    edited.SetImage(changed);
    const QString written = edited.ToString();
    QVERIFY(!written.contains(image));
    const std::unique_ptr<TQuestion> back = TQuestion::FromJson(written);
    // The new encoding may differ from the original bytes, but it must decode to the changed
    // pixels.
    ComparePixels(back->Image(), changed);
}

void TestDocument::base64Text_data()
{
    QTest::addColumn<int>("size");
    // Sizes around 0, 57, 114 and 171 cover an empty text, line breaks falling exactly at the end
    // and one to three bytes after a full line.
    for (const int size : {0, 1, 2, 3, 56, 57, 58, 113, 114, 115, 116, 171, 1000})
        QTest::addRow("%d", size) << size;
}

void TestDocument::base64Text()
{
    QFETCH(int, size);
    QByteArray bytes(size, Qt::Uninitialized);
    // A repeating byte pattern covering every value mod 256, so that both special base64
    // characters appear for larger sizes.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 131 + 7);
    const QString text = Base64Lines::Encode(bytes);
    QCOMPARE(text, Lines(bytes));
    // EncodedSize predicts the length of the encoded text, line breaks included. Example: 114
    // bytes give 2 × 76 + 2 × 2 = 156 characters.
    QCOMPARE(Base64Lines::EncodedSize(size), text.size());
    QCOMPARE(Base64Lines::DecodeLenient(text), bytes);
    // Lenient decoding must skip spaces, tabs and any line breaks, and accept a text without
    // trailing "=" padding.
    QCOMPARE(Base64Lines::DecodeLenient(Scattered(bytes)), bytes);
    QCOMPARE(Base64Lines::DecodeLenient(QString::fromLatin1(bytes.toBase64(QByteArray::OmitTrailingEquals))),
             bytes);
    // Characters that are not base64 at all, a Cyrillic letter, '*' and '!', are skipped rather
    // than ending the decode.
    QCOMPARE(Base64Lines::DecodeLenient(QStringLiteral("\u0410*") + text + QStringLiteral("!\r\n")), bytes);

    // The same texts as they stand in a document, escapes and all, read from the raw bytes.
    QByteArray letterEscapes; // every seventh character as \u00XX, every slash as \/
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i].toLatin1();
        // i % 7 == 3 picks every seventh character; its code is written as two hex digits with
        // rightJustified adding the leading zero.
        letterEscapes += c == '/' ? QByteArray("\\/")
                         : i % 7 == 3
                             ? QByteArray("\\u00") + QByteArray::number(uchar(c), 16).rightJustified(2, '0')
                             : QByteArray(1, c);
    }
    QCOMPARE(Base64Lines::DecodeJson(letterEscapes), bytes);
    for (const QString &variant :
         {text, Scattered(bytes), QStringLiteral("\u0410*") + text + QStringLiteral("!\r\n")}) {
        QString json;
        TJsonWriter::AppendString(json, variant, TJsonEscape::Document);
        // AppendString adds the surrounding quotes; mid(1, size - 2) drops them so DecodeJson sees
        // only the string's content.
        QCOMPARE(Base64Lines::DecodeJson(json.mid(1, json.size() - 2).toLatin1()), bytes);
    }
}

// Documents written by any JSON producer read and write back as the defined bytes.
void TestDocument::anyProducer_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QByteArray>("picture"); // the file image in the input, if any

    // A small opaque RGB32 picture, so that the formats without alpha store the same pixels.
    const QImage sample = SamplePicture(9, 7, QImage::Format_RGB32);
    const char *formats[] = {"png", "jpeg", "bmp", "gif", "tiff"};
    for (const char *format : formats) {
        // A format the reader lacks is left out without a row, so the suite still runs where TIFF
        // is missing.
        if (!QImageReader::supportedImageFormats().contains(format))
            continue; // TIFF comes from an optional plug-in
        // Qt cannot write GIF, so EncodeGif supplies those bytes; the other formats use Encode.
        const QByteArray bytes = qstrcmp(format, "gif") == 0 ? EncodeGif(sample) : Encode(sample, format);
        // A PNG is kept as it came; other formats become the PNG of the decoded picture.
        const QByteArray png =
            qstrcmp(format, "png") == 0 ? bytes : TStoredPicture::PngOf(QImage::fromData(bytes));
        const QString input = QStringLiteral("\r\n {\n  \"test\" : [ { \"answers\" : [ { \"right\" : true, "
                                             "\"extra\" : [1, {}], \"answer\" : "
                                             "\"\\u0434\\u0430\" } ],\n    \"image\" : \"%1\", \"unknown\" : "
                                             "{\"a\" : null},\n    \"type\" : 1,"
                                             " \"qst\" : \"\\u0442\\u0435\\u0441\\u0442 \\/ x\\u00e9\" } "
                                             "],\n  \"maxqsts\" : 3, \"shuffle\" : true,"
                                             " \"needUpdate\" : false,\n  \"uploaded\" : "
                                             "\"2024-03-05T14:07:09.25+03:00\", \"id\" : \"abc\","
                                             " \"title\" : \"T\\u0442\" , \"zzz\" : null\n}\n ")
                                  .arg(Scattered(bytes));
        // The output drops unknown members, restores the fixed member order, writes the offset
        // stamp as 11:07:09.250Z and puts the picture in 76-character lines.
        const QString expected =
            QStringLiteral(R"({"title":"T\u0442","id":"abc","uploaded":"2024-03-05T11:07:09.250Z",)"
                           R"("needUpdate":false,"shuffle":true,"maxqsts":3,"test":[)"
                           R"({"qst":"\u0442\u0435\u0441\u0442 \/ x\u00E9","type":1,"image":"%1",)"
                           R"("answers":[{"answer":"\u0434\u0430","right":true}]}]})")
                .arg(Escaped(Lines(png)));
        // The row keeps the encoded file bytes so anyProducer can compare the pixels with what Qt
        // itself decodes from them.
        QTest::addRow("%s picture", format) << input << expected << bytes;
    }
    // Every member of the new-test document in reverse order must still give the default document.
    QTest::newRow("members in reverse order")
        << QStringLiteral(R"({"test":[],"maxqsts":-1,"shuffle":false,"needUpdate":true,)"
                          R"("uploaded":"1899-12-30T00:00:00.000Z","id":"","title":""})")
        << NewTestDocument << QByteArray();
    // Simple escapes stay escaped and lower-case surrogates come out in upper case; DEL (0x7F) is
    // written raw and a bare slash comes out as \/.
    QTest::newRow("escapes of every kind")
        << QStringLiteral(R"({"title":"\"\\\/\b\f\n\r\t\u0001\u007f\ud83d\ude00/"})")
        << QString(NewTestDocument)
               .replace(QStringLiteral(R"("title":"")"),
                        QStringLiteral(R"("title":"\"\\\/\b\f\n\r\t\u0001)") + QChar(0x7F) +
                            QStringLiteral(R"(\uD83D\uDE00\/")"))
        << QByteArray();
}

void TestDocument::anyProducer()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    // UTC is pinned so the default stamp and the converted upload time match the expected text.
    const TTimeZoneScope zone("UTC");
    TTest test;
    QVERIFY(test.LoadFromString(input));
    QCOMPARE(test.ToString(), expected);

    // The same input is also read from a file written without a byte-order mark, so both paths
    // must give the same document.
    QTemporaryDir dir;
    TTest fromFile;
    QVERIFY(fromFile.LoadFromFile(WriteFile(dir, QStringLiteral("in.qzt"), input.toUtf8())));
    QCOMPARE(fromFile.ToString(), expected);

    QFETCH(QByteArray, picture);
    // For lossy formats such as JPEG the reference is Qt's decoding of the same bytes, not the
    // original sample.
    if (!picture.isEmpty())
        ComparePixels(test[0]->Image(), QImage::fromData(picture));
}

// Values of another type leave the field's default; the read goes on.
void TestDocument::fieldsOfOtherTypes_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");

    // The default question the other rows expect when a question's fields are all unusable.
    const QString emptyQuestion = QStringLiteral(R"({"qst":"","type":0,"image":"","answers":[]})");
    // An empty object is a valid document, read as a new test.
    QTest::newRow("empty object") << QStringLiteral("{}") << NewTestDocument;
    QTest::newRow("whitespace after the object") << QStringLiteral("{} \r\n\t") << NewTestDocument;
    // Each top-level member holds a value of a type it does not expect; every one is ignored and
    // keeps its default.
    QTest::newRow("scalars of other types")
        << QStringLiteral(
               R"({"title":5,"id":true,"uploaded":12,"needUpdate":"false","shuffle":1,"maxqsts":"3","test":{}})")
        << NewTestDocument;
    QTest::newRow("nulls")
        << QStringLiteral(
               R"({"title":null,"id":null,"uploaded":null,"needUpdate":null,"shuffle":null,"maxqsts":null,"test":null})")
        << NewTestDocument;
    // maxqsts takes only whole numbers within range, so a fraction and a value beyond 32 bits both
    // leave -1.
    QTest::newRow("maxqsts with a fraction") << QStringLiteral(R"({"maxqsts":2.5})") << NewTestDocument;
    QTest::newRow("maxqsts too big") << QStringLiteral(R"({"maxqsts":99999999999})") << NewTestDocument;
    // An exponent that gives a whole number is accepted: 1e3 becomes 1000.
    QTest::newRow("maxqsts as exponent")
        << QStringLiteral(R"({"maxqsts":1e3})")
        << QString(NewTestDocument)
               .replace(QStringLiteral("\"maxqsts\":-1"), QStringLiteral("\"maxqsts\":1000"));
    // An unreadable date leaves the default stamp while the title and the question after it are
    // still read.
    QTest::newRow("uploaded is no date")
        << QStringLiteral(R"({"uploaded":"вчера","title":"t","test":[{}]})")
        << DocumentWith(emptyQuestion)
               .replace(QStringLiteral(R"("title":"")"), QStringLiteral(R"("title":"t")"));
    // A date without a time is read as midnight UTC of that day.
    QTest::newRow("uploaded date only") << QStringLiteral(R"({"uploaded":"2024-03-05"})")
                                        << QString(NewTestDocument)
                                               .replace(QStringLiteral("1899-12-30T00:00:00.000Z"),
                                                        QStringLiteral("2024-03-05T00:00:00.000Z"));
    // Question members of other types are skipped one by one; the question itself is still added
    // with default fields.
    QTest::newRow("question fields of other types")
        << QStringLiteral(R"({"test":[{"qst":1,"type":"1","image":5,"answers":{}}]})")
        << DocumentWith(emptyQuestion);
    // An empty object inside answers also becomes an answer with default fields, so both entries
    // remain.
    QTest::newRow("answer fields of other types")
        << QStringLiteral(R"({"test":[{"answers":[{"answer":[],"right":"true"},{}]}]})")
        << DocumentWith(QStringLiteral(
               R"({"qst":"","type":0,"image":"","answers":[{"answer":"","right":false},{"answer":"","right":false}]})"));
    // An out-of-range ordinal like 7 falls back to type 0, just as a wrong type does.
    QTest::newRow("unknown type ordinal")
        << QStringLiteral(R"({"test":[{"type":7}]})") << DocumentWith(emptyQuestion);
    // 1.0 is a whole number, so it is read as ordinal 1.
    QTest::newRow("type as 1.0") << QStringLiteral(R"({"test":[{"type":1.0}]})")
                                 << DocumentWith(
                                        QStringLiteral(R"({"qst":"","type":1,"image":"","answers":[]})"));
    // A picture of only whitespace or only padding decodes to no bytes and leaves the question
    // without a picture instead of failing the load.
    QTest::newRow("picture of whitespace")
        << QStringLiteral(R"({"test":[{"image":"\r\n \t"}]})") << DocumentWith(emptyQuestion);
    QTest::newRow("picture of padding only")
        << QStringLiteral(R"({"test":[{"image":"===="}]})") << DocumentWith(emptyQuestion);
    QTest::newRow("raw controls in a string, as the plain mode writes them")
        << QString(QStringLiteral("{\"title\":\"a\tb") + QChar(1) + QChar(0) + QStringLiteral("\"}"))
        << QString(NewTestDocument)
               .replace(QStringLiteral(R"("title":"")"), QStringLiteral(R"("title":"a\tb\u0001\u0000")"));
    QTest::newRow("picture null") << QStringLiteral(R"({"test":[{"image":null}]})")
                                  << DocumentWith(emptyQuestion);
}

void TestDocument::fieldsOfOtherTypes()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);

    const TTimeZoneScope zone("UTC");
    TTest test;
    // Each row must load and give exactly the expected text.
    QVERIFY(test.LoadFromString(input));
    QCOMPARE(test.ToString(), expected);
}

void TestDocument::malformed_data()
{
    QTest::addColumn<QByteArray>("content"); // the file's bytes after the byte-order mark
    QTest::addColumn<QString>("message");    // how the file's refusal begins

    // A real PNG whose truncations give the damaged-picture rows.
    const QByteArray png = Encode(SamplePicture(20, 20, QImage::Format_ARGB32), "png");
    // Wraps the given bytes as the base64 image of a single question.
    const auto withPicture = [](const QByteArray &ABytes) {
        return QByteArray(R"({"test":[{"image":")") + ABytes.toBase64() + "\"}]}";
    };
    // The expected messages are prefixes: malformed only checks that the refusal begins with them.
    const QString damaged = QStringLiteral("Данные теста повреждены");
    const QString notATest = QStringLiteral("Это не файл теста Examora.");
    // A file that is empty or only whitespace after the mark gets the empty-file message.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("Файл пуст.");
    QTest::newRow("whitespace only") << QByteArray(" \r\n") << QStringLiteral("Файл пуст.");
    // Text that is not an object at its start, such as a word, a top-level array or scalar, a
    // second mark or UTF-16, gets the not-a-test message.
    QTest::newRow("not JSON") << QByteArray("hello") << notATest;
    // Once an object has begun, any syntax error gets the damaged-data message.
    QTest::newRow("truncated") << QByteArray(R"({"title":"a")") << damaged;
    QTest::newRow("unterminated string") << QByteArray(R"({"title":"a})") << damaged;
    QTest::newRow("top level array") << QByteArray("[]") << notATest;
    QTest::newRow("top level string") << QByteArray(R"("x")") << notATest;
    QTest::newRow("top level number") << QByteArray("5") << notATest;
    // Anything but whitespace after the top object is an error, a second object included.
    QTest::newRow("garbage after the object") << QByteArray("{} x") << damaged;
    QTest::newRow("two objects") << QByteArray("{}{}") << damaged;
    QTest::newRow("single quotes") << QByteArray("{'title':'a'}") << damaged;
    QTest::newRow("trailing comma") << QByteArray(R"({"title":"a",})") << damaged;
    QTest::newRow("comment") << QByteArray("{/* c */}") << damaged;
    QTest::newRow("NaN") << QByteArray(R"({"maxqsts":NaN})") << damaged;
    QTest::newRow("bad escape") << QByteArray(R"({"title":"\x41"})") << damaged;
    QTest::newRow("unknown escape") << QByteArray(R"({"title":"\q"})") << damaged;
    QTest::newRow("short unicode escape") << QByteArray(R"({"title":"\u00"})") << damaged;
    QTest::newRow("number ends in a point") << QByteArray(R"({"maxqsts":1.})") << damaged;
    QTest::newRow("number starts with a point") << QByteArray(R"({"maxqsts":.5})") << damaged;
    QTest::newRow("leading zero") << QByteArray(R"({"maxqsts":01})") << damaged;
    QTest::newRow("plus sign") << QByteArray(R"({"maxqsts":+1})") << damaged;
    QTest::newRow("number too big") << QByteArray(R"({"maxqsts":1e400})") << damaged;
    QTest::newRow("misspelt literal") << QByteArray(R"({"shuffle":tru})") << damaged;
    QTest::newRow("key without quotes") << QByteArray(R"({title:"a"})") << damaged;
    QTest::newRow("missing colon") << QByteArray(R"({"title" "a"})") << damaged;
    QTest::newRow("missing comma") << QByteArray(R"({"title":"a" "id":"b"})") << damaged;
    QTest::newRow("unclosed array") << QByteArray(R"({"test":[{})") << damaged;
    QTest::newRow("mismatched brackets") << QByteArray(R"({"test":[}])") << damaged;
    QTest::newRow("NUL byte") << QByteArray("{}\0", 3) << damaged;
    // The bytes here are valid UTF-8 but stand outside any string, so the syntax check must catch
    // them.
    QTest::newRow("invalid UTF-8 outside strings") << QByteArray("{\xC3\xA9}") << damaged;
    // LoadFromFile removes one mark only, so the second is left in front of the object.
    QTest::newRow("second byte-order mark") << QByteArray("\xEF\xBB\xBF{}") << notATest;
    QTest::newRow("UTF-16 text") << QByteArray("\xFF\xFE{\0}\0", 6) << notATest;
    // An element of a list that is not an object fails the whole load, unlike members of the wrong
    // type, which are skipped.
    QTest::newRow("question is a string") << QByteArray(R"({"test":["q"]})") << damaged;
    QTest::newRow("question is null") << QByteArray(R"({"test":[null]})") << damaged;
    QTest::newRow("question is an array") << QByteArray(R"({"test":[[]]})") << damaged;
    QTest::newRow("third question is a number") << QByteArray(R"({"test":[{},{},3]})") << damaged;
    QTest::newRow("answer is a number") << QByteArray(R"({"test":[{"answers":[{},1]}]})") << damaged;
    QTest::newRow("answer is a string") << QByteArray(R"({"test":[{"answers":["a"]}]})") << damaged;
    // Pictures are decoded while the document is read, so base64 that is no image, a cut PNG or
    // one too wide all count as damaged data.
    QTest::newRow("picture is no image") << withPicture("AAAA") << damaged;
    QTest::newRow("picture is text") << withPicture("hello, world") << damaged;
    QTest::newRow("picture is a truncated PNG") << withPicture(png.left(png.size() / 2)) << damaged;
    QTest::newRow("picture is a PNG header only") << withPicture(png.left(8)) << damaged;
    // A BMP one pixel wider than a million, a size the row's name says PNG cannot take.
    QImage wide(1000001, 1, QImage::Format_RGB32);
    wide.fill(0xFF808080);
    QTest::newRow("picture wider than PNG allows") << withPicture(Encode(wide, "bmp")) << damaged;
    // A bad picture in a later question still fails the whole load after an earlier good one.
    QTest::newRow("second picture is no image")
        << QByteArray(R"({"test":[{"image":")") + png.toBase64() + R"("},{"image":"AAAAAAAA"}]})" << damaged;
}

void TestDocument::malformed()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);

    // QString::fromUtf8 would drop a leading byte-order mark.
    const QString text = content.startsWith(Bom) ? QChar(0xFEFF) + QString::fromUtf8(content.mid(3))
                                                 : QString::fromUtf8(content);
    // The title set here is what a load could change; only the result and the thrown error are
    // checked below.
    TTest test;
    test.SetTitle(QStringLiteral("before"));
    // LoadFromString reports failure by its result, while the constructor taking a text throws
    // EDataError for the same input.
    QVERIFY(!test.LoadFromString(text));
    QVERIFY_THROWS_EXCEPTION(EDataError, TTest{text});

    QTemporaryDir dir;
    // The file carries one byte-order mark in front of content, as the save path writes it.
    const QString path = WriteFile(dir, QStringLiteral("bad.qzt"), Bom + content);
    try {
        TTest fromFile;
        fromFile.LoadFromFile(path);
        QFAIL("LoadFromFile accepted it");
    } catch (const EDataError &error) {
        // The message must be non-empty and start with the row's message.
        QVERIFY(!error.Message().isEmpty());
        QVERIFY2(error.Message().startsWith(message), qPrintable(error.Message()));
    }
}

void TestDocument::malformedParts_data()
{
    // Each row gives one malformed text to each parser; both must throw EDataError, not return
    // null.
    QTest::addColumn<QString>("question"); // text for TQuestion::FromJson
    QTest::addColumn<QString>("answer");   // text for TAnswer::FromJson
    QTest::newRow("not JSON") << QStringLiteral("q") << QStringLiteral("a");
    QTest::newRow("arrays") << QStringLiteral("[]") << QStringLiteral("[]");
    QTest::newRow("numbers") << QStringLiteral("1") << QStringLiteral("1");
    QTest::newRow("garbage after") << QStringLiteral("{}]") << QStringLiteral("{}}");
    QTest::newRow("inner element") << QStringLiteral(R"({"answers":[true]})") << QStringLiteral("{");
    // A base64 text holding only a PNG signature cannot decode to a picture; the empty answer text
    // shows that no input is an error too.
    QTest::newRow("picture") << QStringLiteral(R"({"image":"iVBORw0KGgo="})") << QString();
}

void TestDocument::malformedParts()
{
    QFETCH(QString, question);
    QFETCH(QString, answer);
    // The standalone parsers throw for non-objects, trailing text, bad inner elements and
    // undecodable pictures.
    QVERIFY_THROWS_EXCEPTION(EDataError, TQuestion::FromJson(question));
    QVERIFY_THROWS_EXCEPTION(EDataError, TAnswer::FromJson(answer));
}

void TestDocument::fileRoundTrip_data()
{
    QTest::addColumn<QByteArray>("zone");
    // The UTC-tagged value only carries a date and time: fileRoundTrip reads them as local wall
    // clock in the row's zone.
    QTest::addColumn<QDateTime>("uploaded"); // wall clock of the zone
    // Milliseconds of 250, 999, 1 and 500 check that the stamp keeps whole milliseconds through
    // the OLE value.
    QTest::newRow("UTC") << QByteArray("UTC") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::UTC);
    QTest::newRow("Moscow") << QByteArray("Europe/Moscow")
                            << QDateTime(QDate(2024, 3, 5), QTime(0, 30, 0, 999), Qt::UTC);
    QTest::newRow("New York winter") << QByteArray("America/New_York")
                                     << QDateTime(QDate(2024, 1, 15), QTime(23, 59, 59, 1), Qt::UTC);
    QTest::newRow("New York summer") << QByteArray("America/New_York")
                                     << QDateTime(QDate(2024, 7, 15), QTime(20, 0, 0, 500), Qt::UTC);
    // An invalid value means SetUploaded is never called, so the default stamp is what goes
    // through the file.
    QTest::newRow("New York never uploaded") << QByteArray("America/New_York") << QDateTime();
    QTest::newRow("Moscow never uploaded") << QByteArray("Europe/Moscow") << QDateTime();
}

void TestDocument::fileRoundTrip()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, uploaded);

    // The zone stays set for the whole slot, so saving and loading both see the same local time.
    const TTimeZoneScope scope(zone);
    // Members read from the JSON text keep their values after the setters below, so the file must
    // carry maxqsts 12 and needUpdate false.
    TTest test(QStringLiteral(R"({"maxqsts":12,"needUpdate":false})"));
    test.SetTitle(QStringLiteral("Контрольная №1 / \"A\" \U0001F600"));
    test.SetID(QStringLiteral("-NqZ/x_1"));
    test.SetShuffle(true);
    if (uploaded.isValid())
        test.SetUploaded(DateTimeToOle(QDateTime(uploaded.date(), uploaded.time(), Qt::LocalTime)));
    // Five storage formats, one per picture, to show that each reaches the file and comes back
    // with the same pixels.
    const QImage::Format formats[] = {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_Grayscale8,
                                      QImage::Format_Indexed8, QImage::Format_RGB888};
    // Question i has i answers, so the first has none; odd questions are Multi, even ones Single.
    for (int i = 0; i < 6; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(QStringLiteral("Вопрос %1\r\nстрока 2\t/").arg(i));
        question->SetAnswersType(i % 2 ? TAnswersType::Multi : TAnswersType::Single);
        for (int a = 0; a < i; ++a)
            question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ответ %1").arg(a), a % 2 == 0));
        // The sixth question has no picture, covering the empty image value in the file.
        if (i < 5)
            question->SetImage(SamplePicture(40 + i * 17, 30 + i, formats[i]));
        test.Add(std::move(question));
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("round trip.qzt"));
    // The name holds a space, so paths with spaces must save and load.
    QVERIFY(test.SaveToFile(path));
    const QByteArray bytes = ReadFile(path);
    // The file must be exactly the byte-order mark followed by the UTF-8 of ToString.
    QCOMPARE(bytes, Bom + test.ToString().toUtf8());
    // Every non-ASCII character is escaped in the document, so the bytes after the mark are all
    // ASCII.
    for (const char c : bytes.mid(3))
        QVERIFY(static_cast<uchar>(c) < 0x80);
    // The writer adds no line break after the closing brace.
    QVERIFY(!bytes.endsWith('\n'));

    TTest back;
    QVERIFY(back.LoadFromFile(path));
    QCOMPARE(back.Title(), test.Title());
    QCOMPARE(back.ID(), test.ID());
    QVERIFY(!back.NeedUpdateAtFirebase());
    QVERIFY(back.Shuffle());
    QCOMPARE(back.MaxQuestions(), 12);
    // Both stamps are compared as converted date-times, so a mismatch at millisecond level fails.
    QCOMPARE(OleToDateTime(back.Uploaded()), OleToDateTime(test.Uploaded()));
    // The zero stamp turned into local time can fall on the evening before, depending on the
    // zone's offset, so either date is accepted.
    if (!uploaded.isValid()) {
        const QDate date = OleToDateTime(back.Uploaded()).date();
        QVERIFY(date == QDate(1899, 12, 29) || date == QDate(1899, 12, 30));
    }
    QCOMPARE(back.Count(), test.Count());
    for (int i = 0; i < test.Count(); ++i) {
        QCOMPARE(back[i]->Question(), test[i]->Question());
        QCOMPARE(back[i]->AnswersType(), test[i]->AnswersType());
        QCOMPARE(back[i]->Answers().Count(), test[i]->Answers().Count());
        for (int a = 0; a < test[i]->Answers().Count(); ++a) {
            QCOMPARE(back[i]->Answers()[a]->Answer(), test[i]->Answers()[a]->Answer());
            QCOMPARE(back[i]->Answers()[a]->Right(), test[i]->Answers()[a]->Right());
        }
        // A question without a picture must come back without one, and a picture must keep its
        // pixels in the format it was read in.
        QCOMPARE(back[i]->Image().isNull(), test[i]->Image().isNull());
        if (!test[i]->Image().isNull())
            ComparePixels(back[i]->Image(), test[i]->Image());
    }

    // Saving again over the file writes the same bytes.
    QVERIFY(back.SaveToFile(path));
    // Writing the loaded test again must repeat the same bytes, kept picture bytes included.
    QCOMPARE(ReadFile(path), bytes);
}

void TestDocument::fileWithoutBom()
{
    const TTimeZoneScope zone("UTC");
    const QString document =
        DocumentWith(QStringLiteral(R"({"qst":"\u0422","type":1,"image":"","answers":[]})"));
    QTemporaryDir dir;
    TTest withBom;
    TTest withoutBom;
    // The mark is optional: both files must load and write the same document.
    QVERIFY(withBom.LoadFromFile(WriteFile(dir, QStringLiteral("a.qzt"), Bom + document.toUtf8())));
    QVERIFY(withoutBom.LoadFromFile(WriteFile(dir, QStringLiteral("b.qzt"), document.toUtf8())));
    QCOMPARE(withBom.ToString(), document);
    QCOMPARE(withoutBom.ToString(), document);
}

void TestDocument::missingFileLeavesTestAlone()
{
    QTemporaryDir dir;
    // A test with a title and one question, to show that failed loads leave both alone.
    TTest test(QStringLiteral(R"({"title":"kept","test":[{}]})"));
    // A missing file and an empty name give false rather than an exception.
    QVERIFY(!test.LoadFromFile(dir.filePath(QStringLiteral("missing.qzt"))));
    QVERIFY(!test.LoadFromFile(QString()));
    QCOMPARE(test.Title(), QStringLiteral("kept"));
    QCOMPARE(test.Count(), 1);
}

void TestDocument::refusesWhatIsNoTestFile_data()
{
    // How the slot creates the path before loading it.
    QTest::addColumn<QString>("make");     // "folder", "pipe", "zeros" or "bytes"
    QTest::addColumn<qint64>("size");      // of the zeros
    QTest::addColumn<QByteArray>("bytes"); // the file's content
    // When the message holds %1 the slot fills in the path with native separators and compares it
    // as a prefix.
    QTest::addColumn<QString>("message");  // the whole message, %1 for the file's path
    // A false value marks a row whose content is parsed before it is refused, so the title may
    // change.
    QTest::addColumn<bool>("kept");        // the test is left as it was: refused before it was read

    const QString notATest = QStringLiteral("Это не файл теста Examora.");
    // Folders and named pipes are refused by their kind before anything is read.
    QTest::newRow("folder") << QStringLiteral("folder") << 0ll << QByteArray()
                            << QStringLiteral("«%1» — это папка, а не обычный файл") << true;
    QTest::newRow("named pipe") << QStringLiteral("pipe") << 0ll << QByteArray()
                                << QStringLiteral("«%1» — это именованный канал, а не обычный файл") << true;
    // A 100 MiB sparse file of zero bytes is refused as not a test.
    QTest::newRow("zeros") << QStringLiteral("zeros") << (qint64(100) << 20) << QByteArray() << notATest
                           << true;
    QTest::newRow("empty") << QStringLiteral("bytes") << 0ll << QByteArray() << QStringLiteral("Файл пуст.")
                           << true;
    QTest::newRow("a mark and blanks") << QStringLiteral("bytes") << 0ll << QByteArray("\xEF\xBB\xBF \r\n")
                                       << QStringLiteral("Файл пуст.") << true;
    QTest::newRow("picture") << QStringLiteral("bytes") << 0ll
                             << TestImages::Encode(TestImages::Filled(4, 4, Qt::red), "png") << notATest
                             << true;
    QTest::newRow("text") << QStringLiteral("bytes") << 0ll << QByteArray("Столица России?\n") << notATest
                          << true;
    QTest::newRow("JSON array") << QStringLiteral("bytes") << 0ll << QByteArray("[1, 2]") << notATest << true;
    // A valid JSON object without the document's members is refused only after it has been read,
    // so the test is not kept.
    QTest::newRow("other JSON object")
        << QStringLiteral("bytes") << 0ll << QByteArray(R"({"recent":[]})") << notATest << false;
    // One byte over 1 GiB, (1 << 30) + 1 = 1 073 741 825, is refused by its size; the message
    // writes the count with non-breaking spaces between thousands.
    QTest::newRow("over 1 GB") << QStringLiteral("zeros") << (qint64(1) << 30) + 1 << QByteArray()
                               << QStringLiteral("Файл «%1» занимает 1\u00A0073\u00A0741\u00A0825 байт")
                               << true;
}

void TestDocument::refusesWhatIsNoTestFile()
{
    QFETCH(QString, make);
    QFETCH(qint64, size);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(bool, kept);

    QTemporaryDir dir;
    // A Cyrillic file name, so the path in each message must survive as Unicode.
    const QString path = dir.filePath(QStringLiteral("тест.qzt"));
    if (make == QStringLiteral("folder")) {
        QVERIFY(QDir().mkdir(path));
    } else if (make == QStringLiteral("pipe")) {
        QVERIFY(TestFiles::MakePipe(path));
    } else if (make == QStringLiteral("zeros")) {
        // A sparse file has its size without writing its bytes, so the 1 GiB row costs no disk
        // space.
        QVERIFY(TestFiles::MakeSparse(path, size));
    } else {
        QVERIFY(TestFiles::WriteAll(path, bytes));
    }

    // The test starts with a known title so that the rows marked as kept can check it after the
    // refusal.
    TTest test(QStringLiteral(R"({"title":"kept"})"));
    try {
        test.LoadFromFile(path);
        QFAIL("LoadFromFile accepted it");
    } catch (const EDataError &error) {
        // Messages without %1 are compared as they stand.
        const QString expected =
            message.contains(QStringLiteral("%1")) ? message.arg(QDir::toNativeSeparators(path)) : message;
        QVERIFY2(error.Message().startsWith(expected), qPrintable(error.Message()));
    }
    // Only rows refused before the content is read promise an unchanged title.
    if (kept)
        QCOMPARE(test.Title(), QStringLiteral("kept"));
}

void TestDocument::unreadableFileThrows()
{
    // The title checked afterwards shows that a failed read changes nothing.
    TTest test(QStringLiteral(R"({"title":"kept"})"));
#ifdef Q_OS_LINUX
    // Opens, but reading at offset 0 fails.
    QVERIFY_THROWS_EXCEPTION(EDataError, test.LoadFromFile(QStringLiteral("/proc/self/mem")));
    // A read error throws, unlike a missing file, and leaves the test unchanged.
    QCOMPARE(test.Title(), QStringLiteral("kept"));
#else
    // On other systems the slot is skipped, not failed.
    QSKIP("needs /proc");
#endif
}

void TestDocument::lockedFileThrows()
{
    TTest test(QStringLiteral(R"({"title":"kept"})"));
    QTemporaryDir dir;
    // A valid but tiny document, so that any refusal here comes from the permissions.
    const QString path = WriteFile(dir, QStringLiteral("locked.qzt"), "{}");
    // All permissions removed; the open check below decides whether this user can still read the
    // file.
    QFile::setPermissions(path, QFileDevice::Permissions());
    // Users who can read the file anyway skip the slot instead of failing it.
    if (QFile(path).open(QIODevice::ReadOnly))
        QSKIP("permissions do not stop this user");
    try {
        test.LoadFromFile(path);
        QFAIL("LoadFromFile read an unreadable file");
    } catch (const EDataError &error) {
        // The error names the file by its native path.
        QVERIFY(error.Message().contains(QDir::toNativeSeparators(path)));
    }
    // A file that cannot be opened leaves the test as it was.
    QCOMPARE(test.Title(), QStringLiteral("kept"));
}

void TestDocument::invalidUtf8ReadsAsReplacement()
{
    const TTimeZoneScope zone("UTC");
    QTemporaryDir dir;
    TTest test;
    // A lone 0xE9 byte is not valid UTF-8; the load still succeeds.
    QVERIFY(test.LoadFromFile(WriteFile(dir, QStringLiteral("latin1.qzt"), "{\"title\":\"caf\xE9\"}")));
    // The bad byte becomes U+FFFD, the replacement character, instead of failing the read.
    QCOMPARE(test.Title(), QStringLiteral("caf\uFFFD"));
}

void TestDocument::saveFailures()
{
    QTemporaryDir dir;
    TTest test;
    test.SetTitle(QStringLiteral("new"));
    QString reason;
    // Each failure returns false and, when a pointer is given, writes a reason naming the problem.
    QVERIFY(!test.SaveToFile(dir.filePath(QStringLiteral("no such folder/t.qzt")), &reason));
    QCOMPARE(reason, QStringLiteral("папка «%1» не существует")
                         .arg(QDir::toNativeSeparators(dir.filePath(QStringLiteral("no such folder")))));
    // A folder path is refused with the same message the loader gives for a folder.
    QVERIFY(!test.SaveToFile(dir.path(), &reason));
    QCOMPARE(reason,
             QStringLiteral("«%1» — это папка, а не обычный файл").arg(QDir::toNativeSeparators(dir.path())));
    QVERIFY(!test.SaveToFile(QString(), &reason));
    QCOMPARE(reason, QStringLiteral("не указано имя файла"));
    // Without a reason pointer the save still fails safely and returns false.
    QVERIFY(!test.SaveToFile(dir.path()));
    // A failed save leaves the test in memory unchanged.
    QCOMPARE(test.Title(), QStringLiteral("new"));
}

// A file that could not be replaced keeps its old content.
void TestDocument::failedSaveKeepsOldFile()
{
    QTemporaryDir dir;
    TTest test;
    // The old file keeps write permission; only its folder is locked below.
    const QString path = WriteFile(dir, QStringLiteral("old.qzt"), "old");
    // Read and enter but no write: no entry can be created in the folder.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The probe shows whether the lock really stops this user before the result is judged.
    const bool blocked = !QFile(dir.filePath(QStringLiteral("probe"))).open(QIODevice::WriteOnly);
    const bool saved = test.SaveToFile(path);
    // Write permission is restored before any check, so QTemporaryDir can still remove the folder
    // even when the slot fails or skips.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!blocked)
        QSKIP("permissions do not stop this user");
    // The save must fail and leave the old content untouched, so it needs a new entry in the
    // folder and cannot replace the file in place.
    QVERIFY(!saved);
    QCOMPARE(ReadFile(path), QByteArray("old"));
}

// Photos far above the image reader's default allocation limit.
void TestDocument::bigPhotoLoads()
{
    // 6000 × 6000 RGB32 pixels take 144 000 000 bytes once decoded.
    QImage photo(6000, 6000, QImage::Format_RGB32);
    photo.fill(0xFF8040C0);
    // Every seventh diagonal pixel gets its x as colour, so a spot check shows the full picture
    // was decoded.
    for (int x = 0; x < 6000; x += 7)
        photo.setPixel(x, x, 0xFF000000 | static_cast<QRgb>(x));
    // The picture's base64 goes in on one line inside the document.
    const QString document = DocumentWith(
        QStringLiteral(R"({"image":"%1"})").arg(QString::fromLatin1(Encode(photo, "png").toBase64())));
    TTest test;
    QVERIFY(test.LoadFromString(document));
    // The whole picture must be decoded, not refused or cut down.
    QCOMPARE(test[0]->Image().size(), QSize(6000, 6000));
    // 4200 is a multiple of 7, so that diagonal pixel was set to 0xFF000000 | 4200.
    QCOMPARE(test[0]->Image().pixel(4200, 4200), 0xFF000000 | 4200u);
}

void TestDocument::resource()
{
    // rcc is looked up among Qt's library executables; without it the slot skips.
    const QString rcc = QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + QStringLiteral("/rcc");
    if (!QFile::exists(rcc))
        QSKIP("rcc is not installed");

    const TTimeZoneScope zone("UTC");
    const QString oneLine =
        DocumentWith(QStringLiteral(R"({"qst":"\u0422","type":0,"image":"","answers":[]})"));
    const QString spread = QStringLiteral("{\n\"title\": \"x\"\n}");
    QTemporaryDir dir;
    // The first file holds a mark, the one-line document, CR LF and then junk: a resource load
    // must stop at the end of the first line.
    WriteFile(dir, QStringLiteral("first"), Bom + oneLine.toUtf8() + "\r\nnot a document\n");
    // The second file has another valid document on its second line, which must be ignored.
    WriteFile(dir, QStringLiteral("second"), oneLine.toUtf8() + "\n{\"title\":\"ignored\"}");
    // The spread document is valid JSON but runs over several lines.
    WriteFile(dir, QStringLiteral("spread"), spread.toUtf8());
    WriteFile(dir, QStringLiteral("docs.qrc"),
              "<RCC><qresource prefix=\"/\"><file>first</file><file>second</file><file>spread</file>"
              "</qresource></RCC>");
    QProcess process;
    process.setWorkingDirectory(dir.path());
    // A binary .rcc file is built in the temporary folder so it can be registered at run time.
    process.start(rcc, {QStringLiteral("-binary"), QStringLiteral("docs.qrc"), QStringLiteral("-o"),
                        QStringLiteral("docs.rcc")});
    QVERIFY(process.waitForFinished());
    QCOMPARE(process.exitCode(), 0);
    // The registered resources are then reached through the names listed in docs.qrc.
    QVERIFY(QResource::registerResource(dir.filePath(QStringLiteral("docs.rcc"))));

    TTest test(QStringLiteral(R"({"title":"kept"})"));
    // A missing or empty resource name gives false and leaves the test as it was.
    QVERIFY(!test.LoadFromResource(QStringLiteral("missing")));
    QVERIFY(!test.LoadFromResource(QString()));
    QCOMPARE(test.Title(), QStringLiteral("kept"));

    // Each load replaces the whole document with the first line of the resource.
    QVERIFY(test.LoadFromResource(QStringLiteral("first")));
    QCOMPARE(test.ToString(), oneLine);
    QVERIFY(test.LoadFromResource(QStringLiteral("second")));
    QCOMPARE(test.ToString(), oneLine);

    // Read from a resource, the spread document fails, since its first line alone is no document;
    // the same text loads from a string.
    QVERIFY_THROWS_EXCEPTION(EDataError, test.LoadFromResource(QStringLiteral("spread")));
    QVERIFY(test.LoadFromString(spread));
    QCOMPARE(test.Title(), QStringLiteral("x"));

    // Unregistering it lets the temporary folder remove the .rcc file.
    QVERIFY(QResource::unregisterResource(dir.filePath(QStringLiteral("docs.rcc"))));
}

// A GUI-less main is enough, since no slot needs a window.
QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"

void TestDocument::pictureTextTakenOutOnlyWhenPlain_data()
{
    // The bytes put into a base64 text before it becomes a picture's value.
    QTest::addColumn<QByteArray>("insert");
    // The offset in the base64 text where the bytes go.
    QTest::addColumn<int>("at");
    // Whether the scan reports the picture.
    QTest::addColumn<bool>("taken");
    // Every offset within two blocks and a word, so that each lands on every byte of the
    // block-wise scan and of the bytes after the last whole block.
    for (int at = 0; at < 41; ++at) {
        // Escapes that give a base64 letter or a line break still decode to a plain text, so the
        // picture is taken.
        QTest::addRow("letter escape at %d", at) << QByteArray("\\u0041") << at << true;
        QTest::addRow("line break escape at %d", at) << QByteArray("\\r\\n") << at << true;
        // A non-ASCII character, an unknown escape, a lone surrogate escape or a NUL must stop the
        // picture from being taken.
        QTest::addRow("non-ASCII at %d", at) << QByteArray("\xC3\xA9") << at << false;
        QTest::addRow("unknown escape at %d", at) << QByteArray("\\x") << at << false;
        QTest::addRow("surrogate escape at %d", at) << QByteArray("\\ud800") << at << false;
        QTest::addRow("NUL at %d", at) << QByteArray(1, '\0') << at << false;
        // The escaped backslash is a complete escape, so the "ud800" after it is ordinary letters
        // and the picture is still taken.
        QTest::addRow("escaped backslash before u at %d", at) << QByteArray("\\\\ud800") << at << true;
    }
}

// Only a text the parser would read the same whatever stands around it leaves the parser's way.
void TestDocument::pictureTextTakenOutOnlyWhenPlain()
{
    // Each row inserts its bytes into the base64 text at one offset.
    QFETCH(QByteArray, insert);
    QFETCH(int, at);
    QFETCH(bool, taken);
    // A 44-character base64 text: offsets 0 to 40 reach its first and last groups.
    QByteArray text = QByteArray("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJ");
    text.insert(at, insert);
    // The picture stands in a question's image member between other members, as in a real
    // document.
    const QByteArray document = "{\"test\":[{\"qst\":\"q\",\"image\":\"" + text + "\",\"answers\":[]}]}";
    // Pictures lists the image texts the scan took out of the document; a refused text must not
    // appear in it.
    QCOMPARE(PictureScan::Scan(document).Pictures.size(), taken ? 1 : 0);
}
