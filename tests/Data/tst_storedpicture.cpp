/*
 * Checks how TTest and TQuestion store, read and write a question's picture, and how
 * PngCheck::Verify judges PNG bytes. Round-trip tests wrap a picture in a one-question document
 * with Document and load it from a file or a string. They compare its pixels with what QImage
 * decodes from the same bytes, then save and reload. The helpers build PNG chunks and zlib or raw
 * deflate streams byte by byte, so refusal tests can break one field while checksums elsewhere
 * stay valid. Other tests check that many threads see one decoded picture and that copies share it
 * until one is edited.
 */
#include "Data/Files/DataError.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/PngCheck.h"
#include "TestFiles.h"
#include "TestImages.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {

using TestImages::Encode;

// Each channel follows its own formula, so swapped or shifted channels show up; pixel (1,1), for
// example, is qRgba(37, 53, 1, 58).
QImage Sample(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    for (int y = 0; y < AHeight; ++y)
        for (int x = 0; x < AWidth; ++x)
            image.setPixel(x, y, qRgba(x * 37 % 256, y * 53 % 256, (x * y) % 256, (x + y) * 29 % 256));
    return image;
}

// Most significant byte first: 0x01020304 becomes the bytes 01 02 03 04.
QByteArray Be32(quint32 AValue)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(AValue >> (24 - 8 * i));
    return bytes;
}

// A chunk is the length of AData alone, then type and data, then the CRC of type plus data: 12
// bytes more than the data.
QByteArray Chunk(const QByteArray &AType, const QByteArray &AData)
{
    const QByteArray typed = AType + AData;
    const auto crc = static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef *>(typed.constData()), static_cast<uInt>(typed.size())));
    return Be32(static_cast<quint32>(AData.size())) + typed + Be32(crc);
}

// A PNG built by hand: one IDAT holding the zlib stream of ARaw (filtered rows).
QByteArray HandmadePng(quint32 AWidth, quint32 AHeight, int ABitDepth, int AColorType,
                       const QByteArray &AZlib)
{
    // The 13 header bytes: width, height, bit depth, colour type, then zero for the compression,
    // filter and interlace methods.
    QByteArray header = Be32(AWidth) + Be32(AHeight);
    header += static_cast<char>(ABitDepth);
    header += static_cast<char>(AColorType);
    header += QByteArray(3, '\0');
    return QByteArray("\x89PNG\r\n\x1A\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", AZlib) +
           Chunk("IEND", {});
}

// The zlib stream of ASize zero bytes, made without holding them.
QByteArray ZlibOfZeros(qint64 ASize)
{
    // Feeds the same 1 MiB of zeros again and again, so only that buffer and the output are held.
    // The inner loop drains 64 KiB at a time while deflate fills the buffer, and the last piece is
    // sent with Z_FINISH.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    for (qint64 left = ASize;;) {
        const auto piece = static_cast<uInt>(qMin<qint64>(left, zeros.size()));
        left -= piece;
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = piece;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int result = Z_OK;
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            result = deflate(&stream, flush);
            out.append(buffer, static_cast<qsizetype>(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        // deflate returns Z_STREAM_END only after Z_FINISH, so the outer loop ends once all ASize
        // bytes have gone in.
        if (result == Z_STREAM_END)
            break;
    }
    deflateEnd(&stream);
    return out;
}

// The chunk of APng of type AType: its offset.
qsizetype ChunkAt(const QByteArray &APng, const char *AType)
{
    // The first place the four type letters occur, stepped back over the 4-byte length that
    // precedes them.
    return APng.indexOf(AType) - 4;
}

// APng with the data of its first IDAT replaced, checksums made right again.
QByteArray WithIdat(const QByteArray &APng, const QByteArray &AData)
{
    const qsizetype at = ChunkAt(APng, "IDAT");
    const quint32 length = qFromBigEndian<quint32>(APng.constData() + at);
    // at + 12 + length skips the old chunk's length, type, data and CRC; a 100-byte IDAT, for
    // example, ends 112 bytes after at.
    return APng.left(at) + Chunk("IDAT", AData) + APng.mid(at + 12 + length);
}

QByteArray IdatData(const QByteArray &APng)
{
    const qsizetype at = ChunkAt(APng, "IDAT");
    // The data starts 8 bytes into the chunk, past its length and type.
    return APng.mid(at + 8, qFromBigEndian<quint32>(APng.constData() + at));
}

// A PNG whose pixel data comes in the given IDAT chunks.
QByteArray PngWithIdats(quint32 AWidth, quint32 AHeight, int ABitDepth, int AColorType,
                        const QList<QByteArray> &AChunks)
{
    // A file with an empty IDAT is used only for its signature and header, cut before that IDAT,
    // so callers may split one zlib stream over several chunks, empty ones included.
    const QByteArray one = HandmadePng(AWidth, AHeight, ABitDepth, AColorType, {});
    const qsizetype at = ChunkAt(one, "IDAT");
    QByteArray png = one.left(at);
    for (const QByteArray &chunk : AChunks)
        png += Chunk("IDAT", chunk);
    return png + Chunk("IEND", {});
}

// AData in pieces of ASize bytes.
QList<QByteArray> Pieces(const QByteArray &AData, qsizetype ASize)
{
    QList<QByteArray> pieces;
    // The last piece may be shorter; empty data gives no pieces.
    for (qsizetype at = 0; at < AData.size(); at += ASize)
        pieces << AData.mid(at, ASize);
    return pieces;
}

// A raw deflate stream in a zlib wrapper with the header bytes given and the right checksum
// of AOutput.
QByteArray Wrapped(quint8 ACmf, quint8 AFlg, const QByteArray &ADeflate, const QByteArray &AOutput)
{
    // The two header bytes are taken as given, so rows can craft invalid ones, while the trailing
    // Adler-32 is computed over AOutput, the bytes the stream is meant to inflate to.
    const auto adler = static_cast<quint32>(
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef *>(AOutput.constData()),
                static_cast<uInt>(AOutput.size())));
    return QByteArray(1, char(ACmf)) + char(AFlg) + ADeflate + Be32(adler);
}

QByteArray RawDeflate(const QByteArray &AData, int ALevel)
{
    z_stream stream{};
    // Window bits of -15 ask zlib for raw deflate without its own header or trailer; deflateBound
    // sizes the buffer so one Z_FINISH call completes, then it is trimmed to total_out.
    deflateInit2(&stream, ALevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    QByteArray out(static_cast<qsizetype>(deflateBound(&stream, static_cast<uLong>(AData.size()))), '\0');
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(AData.constData()));
    stream.avail_in = static_cast<uInt>(AData.size());
    stream.next_out = reinterpret_cast<Bytef *>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(static_cast<qsizetype>(stream.total_out));
    deflateEnd(&stream);
    return out;
}

// A fixed-code deflate block by hand: the byte 0, then three bytes copied from ADistance back.
QByteArray ZeroThenCopy(int ADistance)
{
    QByteArray out;
    quint32 bits = 0;
    int count = 0;
    // Bits fill each output byte from its least significant end, as deflate packs them.
    const auto put = [&](quint32 AValue, int ABits, bool AHuffman) {
        for (int i = 0; i < ABits; ++i) {
            const int shift = AHuffman ? ABits - 1 - i : i; // codes go most significant bit first
            bits |= ((AValue >> shift) & 1u) << count;
            if (++count == 8) {
                out += static_cast<char>(bits);
                bits = 0;
                count = 0;
            }
        }
    };
    put(1, 1, false);    // the last block
    put(1, 2, false);    // fixed codes
    put(0x30, 8, true);  // literal 0
    put(0x01, 7, true);  // length 3
    // With distance 1 the copy repeats the zero, giving four zero bytes; with 5 or 6 only one byte
    // exists before it, so the copy reaches before the start of the output.
    if (ADistance == 1) {
        put(0, 5, true); // distance 1
    } else {
        put(4, 5, true); // distances 5 and 6
        // Distance code 4 carries one extra bit: 0 selects 5 and 1 selects 6.
        put(ADistance - 5, 1, false);
    }
    put(0, 7, true);     // end of block
    // A partly filled last byte is still written, its unused bits zero.
    if (count > 0)
        out += static_cast<char>(bits);
    return out;
}

QByteArray Document(const QByteArray &APicture)
{
    // One question whose image is the base64 of APicture; callers reading from a string drop the
    // leading three-byte mark with mid(3).
    return QByteArray("\xEF\xBB\xBF{\"title\":\"\",\"test\":[{\"qst\":\"q\",\"image\":\"") +
           APicture.toBase64() + "\",\"answers\":[]}]}";
}

QString WriteFile(const QTemporaryDir &ADir, const QByteArray &ABytes)
{
    const QString path = ADir.filePath(QStringLiteral("test.qzt"));
    // The helper returns a path, not a test result, so a failed write ends the run with qFatal
    // rather than QVERIFY.
    if (!TestFiles::WriteAll(path, ABytes))
        qFatal("cannot write %s", qPrintable(path));
    return path;
}

} // namespace

class TestStoredPicture : public QObject
{
    Q_OBJECT

private slots:
    void samePixelsAsBefore_data();
    void samePixelsAsBefore();
    void refusedPictures_data();
    void refusedPictures();
    void checkJudgesAsZlib_data();
    void checkJudgesAsZlib();
    void firstDecodeFromManyThreads();
    void copiesShareThePicture();
};

// Each stored picture reads as the image reader decodes its bytes; PNG bytes are written back
// untouched, other formats as the PNG of their pixels.
void TestStoredPicture::samePixelsAsBefore_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("keptAsRead");
    const QImage sample = Sample(37, 23);
    QImage withText = sample;
    withText.setText(QStringLiteral("c"), QStringLiteral("a comment our encoder would not write"));
    QTest::newRow("png") << Encode(sample, "png") << true;
    QTest::newRow("png stored without compression") << Encode(withText, "png", 100) << true;
    QTest::newRow("png, 16 bits") << Encode(sample.convertToFormat(QImage::Format_RGBA64), "png") << true;
    QTest::newRow("png, palette") << Encode(sample.convertToFormat(QImage::Format_Indexed8), "png") << true;
    QTest::newRow("png, grey") << Encode(sample.convertToFormat(QImage::Format_Grayscale8), "png") << true;
    QTest::newRow("png, one bit") << Encode(sample.convertToFormat(QImage::Format_Mono), "png") << true;
    // JPEG has no alpha channel, so the sample is made opaque first.
    QTest::newRow("jpeg") << Encode(sample.convertToFormat(QImage::Format_RGB32), "jpeg") << false;
    QTest::newRow("bmp") << Encode(sample, "bmp") << false;
}

void TestStoredPicture::samePixelsAsBefore()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, keptAsRead);

    QTemporaryDir dir;
    const QByteArray document = Document(picture);
    const QString path = WriteFile(dir, document);
    TTest test;
    QVERIFY(test.LoadFromFile(path));
    // The expectation is QImage's own decoding of the same bytes, so lossy JPEG is compared with
    // itself, not with Sample.
    const QImage expected = QImage::fromData(picture);
    QCOMPARE(test[0]->ImageSize(), expected.size());
    QCOMPARE(test[0]->Image().convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));

    const QString savedPath = dir.filePath(QStringLiteral("saved.qzt"));
    QVERIFY(test.SaveToFile(savedPath));
    const QByteArray saved = TestFiles::ReadAll(savedPath);
    QCOMPARE(test[0]->ImagePng() == picture, keptAsRead);
    TTest back;
    QVERIFY(back.LoadFromFile(savedPath));
    // The saved file without its three-byte mark must equal what the reloaded test writes, so a
    // second save gives the same text.
    QCOMPARE(back.ToString().toLatin1(), saved.mid(3));
    QCOMPARE(back[0]->Image().convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
}

// Pictures the image reader does not decode fail the read, found without decoding them.
void TestStoredPicture::refusedPictures_data()
{
    QTest::addColumn<QByteArray>("picture");
    const QByteArray png = Encode(Sample(40, 30), "png");
    const QByteArray idat = IdatData(png);

    QByteArray badCrc = png;
    // Flips one bit of the first IDAT data byte, 8 bytes past the chunk start, leaving its CRC
    // stale.
    badCrc[ChunkAt(png, "IDAT") + 8] = static_cast<char>(badCrc[ChunkAt(png, "IDAT") + 8] ^ 1);
    QTest::newRow("bad checksum of the pixel data") << badCrc;
    QByteArray badHeaderCrc = png;
    // Byte 19 is the low byte of the width (8 signature + 4 length + 4 type = 16, plus 3), changed
    // from 40 to 41.
    badHeaderCrc[16 + 3] = static_cast<char>(41); // the width, checksum left as it was
    QTest::newRow("bad checksum of the header") << badHeaderCrc;
    QTest::newRow("truncated zlib stream") << WithIdat(png, idat.left(idat.size() / 2));
    // Six bytes short loses the 4-byte Adler-32 and the last two bytes of deflate data.
    QTest::newRow("zlib stream without its end") << WithIdat(png, idat.left(idat.size() - 6));
    QTest::newRow("file cut in the pixel data") << png.left(ChunkAt(png, "IDAT") + 40);
    QTest::newRow("no end chunk") << png.left(ChunkAt(png, "IEND"));
    // These three rows keep the real pixel data of the 40 x 30 sample under a header that no
    // longer matches it.
    QTest::newRow("header claims more rows") << HandmadePng(40, 31, 8, 6, IdatData(png));
    QTest::newRow("header claims wider rows") << HandmadePng(41, 30, 8, 6, IdatData(png));
    QTest::newRow("header claims 16 bits") << HandmadePng(40, 30, 16, 6, IdatData(png));
    // One 4-pixel grey row whose filter byte is 5; qCompress puts a 4-byte length before its zlib
    // stream, so mid(4) keeps only the stream.
    QTest::newRow("bad filter type") << HandmadePng(4, 1, 8, 0,
                                                    qCompress(QByteArray("\x05\0\0\0\0", 5)).mid(4));
    QTest::newRow("bit depth not allowed") << HandmadePng(1, 1, 3, 0, qCompress(QByteArray(2, '\0')).mid(4));
    // Colour type 3 needs a palette chunk, which HandmadePng never writes.
    QTest::newRow("palette picture without palette")
        << HandmadePng(1, 1, 8, 3, qCompress(QByteArray(2, '\0')).mid(4));
    QTest::newRow("signature only") << png.left(8);
    QTest::newRow("not a picture") << QByteArray("just some text, not a picture");
    // Valid in every checksum and byte, but its pixels take more than the decoding limit.
    const quint32 width = 1000000, height = 70;
    // At four bytes a pixel the picture decodes to 1000000 * 70 * 4 = 280000000 bytes; the stream
    // inflates to 70 rows of 1 + 4000000 bytes, 280000070 in all.
    QTest::newRow("over the allocation limit")
        << HandmadePng(width, height, 8, 6, ZlibOfZeros(qint64(height) * (1 + 4 * qint64(width))));
}

void TestStoredPicture::refusedPictures()
{
    QFETCH(QByteArray, picture);
    QTemporaryDir dir;
    const QString path = WriteFile(dir, Document(picture));
    TTest test;
    // The file path reports a refusal by throwing EDataError, the string path by returning false.
    QVERIFY_THROWS_EXCEPTION(EDataError, test.LoadFromFile(path));
    QVERIFY(!test.LoadFromString(QString::fromLatin1(Document(picture).mid(3))));
}

void TestStoredPicture::firstDecodeFromManyThreads()
{
    const QByteArray png = Encode(Sample(300, 200), "png");
    TTest test;
    QVERIFY(test.LoadFromString(QString::fromLatin1(Document(png).mid(3))));
    const TQuestion &question = *test[0];
    constexpr int Threads = 8;
    std::vector<QImage> seen(Threads);
    std::vector<std::thread> threads;
    // All threads call Image() together; each writes only its own slot, and the vector is sized
    // beforehand so no slot moves during the writes.
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back([&seen, &question, i] { seen[static_cast<size_t>(i)] = question.Image(); });
    for (std::thread &thread : threads)
        thread.join();
    for (const QImage &image : seen) {
        // An equal cacheKey means every thread got the same shared image data rather than a decode
        // of its own.
        QCOMPARE(image.cacheKey(), question.Image().cacheKey()); // decoded once
        QCOMPARE(image, QImage::fromData(png));
    }
}

void TestStoredPicture::copiesShareThePicture()
{
    const QByteArray png = Encode(Sample(30, 20), "png", 100);
    TTest test;
    QVERIFY(test.LoadFromString(QString::fromLatin1(Document(png).mid(3))));
    TTest copy;
    // After Assign, equal cache keys show the copy reuses the decoded picture instead of decoding
    // again.
    copy.Assign(test);
    QCOMPARE(copy[0]->ImagePng(), png);
    QCOMPARE(copy[0]->Image().cacheKey(), test[0]->Image().cacheKey());
    // The editor gives the shown picture back: its bytes stay.
    TQuestion edited;
    edited.SetImage(test[0]->Image());
    QCOMPARE(edited.ImagePng(), png);
    QImage changed = test[0]->Image();
    // Setting one pixel to opaque black makes the copy store a new PNG, while the original
    // question keeps its bytes.
    changed.setPixel(0, 0, 0xFF000000);
    copy[0]->SetImage(changed);
    QVERIFY(copy[0]->ImagePng() != png);
    QCOMPARE(test[0]->ImagePng(), png);
    QCOMPARE(QImage::fromData(copy[0]->ImagePng()).pixel(0, 0), 0xFF000000u);
}

QTEST_GUILESS_MAIN(TestStoredPicture)
#include "tst_storedpicture.moc"

void TestStoredPicture::checkJudgesAsZlib_data()
{
    QTest::addColumn<QByteArray>("picture");
    QTest::addColumn<bool>("accepted");

    const QByteArray photo = Encode(Sample(400, 300), "png");
    QCOMPARE(quint8(IdatData(photo).at(0)), quint8(0x78)); // the full window: the fast path
    QTest::newRow("photo") << photo << true;
    const QByteArray tiny = Encode(Sample(3, 2), "png");
    QVERIFY(quint8(IdatData(tiny).at(0)) < 0x78); // a small window: zlib judges
    QTest::newRow("small window") << tiny << true;

    // 20 x 10 grey, each row its filter byte and 20 pixels.
    QByteArray rows;
    // Filter bytes y % 5 run through 0 to 4, each followed by 20 pixels: 210 bytes in all.
    for (int y = 0; y < 10; ++y)
        rows += char(y % 5) + QByteArray(20, char('a' + y));
    const QByteArray deflated = RawDeflate(rows, Z_BEST_COMPRESSION);
    const QByteArray stream = Wrapped(0x78, 0xDA, deflated, rows);
    const auto grey = [](const QList<QByteArray> &AChunks) { return PngWithIdats(20, 10, 8, 0, AChunks); };
    // These rows split one valid stream across chunks in different ways, and each must be
    // accepted.
    QTest::newRow("one chunk") << grey({stream}) << true;
    QTest::newRow("a byte a chunk") << grey(Pieces(stream, 1)) << true;
    QTest::newRow("lone header byte") << grey({stream.left(1), stream.mid(1)}) << true;
    QTest::newRow("empty chunks between") << grey({{}, stream.left(7), {}, stream.mid(7), {}}) << true;
    QTest::newRow("stored, not compressed")
        << grey({Wrapped(0x78, 0x01, RawDeflate(rows, Z_NO_COMPRESSION), rows)}) << true;
    QByteArray badSum = stream;
    // Flips the last byte, part of the Adler-32, then spreads the stream over 9-byte chunks.
    badSum[badSum.size() - 1] = char(badSum.back() ^ 1);
    QTest::newRow("wrong checksum of the pixels") << grey(Pieces(badSum, 9)) << false;
    QTest::newRow("checksum missing") << grey({stream.chopped(4)}) << false;
    QTest::newRow("data after the stream") << grey({stream + '\0'}) << false;
    QTest::newRow("data after the stream, next chunk") << grey({stream, QByteArray(1, '\0')}) << false;
    QTest::newRow("preset dictionary") << grey({Wrapped(0x78, 0xBB, deflated, rows)}) << false;
    QTest::newRow("window over 32 KiB") << grey({Wrapped(0x88, 0x1C, deflated, rows)}) << false;
    QTest::newRow("header check bits wrong") << grey({Wrapped(0x78, 0xDB, deflated, rows)}) << false;
    QTest::newRow("not deflate") << grey({Wrapped(0x79, 0x18, deflated, rows)}) << false;
    // Twenty rows inflate from a stream meant for a ten-row picture, so output is left over.
    QTest::newRow("too many rows") << grey({Wrapped(0x78, 0xDA, RawDeflate(rows + rows, 9), rows + rows)}) << false;

    // 3 x 1 grey: four bytes, a copy within the output and one from before its start.
    const QByteArray four(4, '\0');
    // Four zero bytes are one row of the 3 x 1 grey picture, a filter byte and three pixels, and
    // also the Adler-32 input; ZeroThenCopy(1) inflates to exactly these, while ZeroThenCopy(5)
    // copies from before its first byte.
    QTest::newRow("copy within the output") << PngWithIdats(3, 1, 8, 0, {Wrapped(0x78, 0x01, ZeroThenCopy(1), four)})
                                            << true;
    QTest::newRow("copy from before the start")
        << PngWithIdats(3, 1, 8, 0, {Wrapped(0x78, 0x01, ZeroThenCopy(5), four)}) << false;
}

// The fast inflate must accept and refuse exactly what zlib does.
void TestStoredPicture::checkJudgesAsZlib()
{
    QFETCH(QByteArray, picture);
    QFETCH(bool, accepted);
    // Each row is judged twice, once forced through zlib and once by the default call, and both
    // must give the expected answer.
    QCOMPARE(PngCheck::Verify(picture, PngCheck::TInflate::Zlib), accepted);
    QCOMPARE(PngCheck::Verify(picture), accepted);
}
