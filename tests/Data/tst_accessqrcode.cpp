// The access QR code: what it encodes, how it is drawn, saved and placed on a printed page. The
// pictures are read back with ZXing, as a phone would read them.

#include "Data/Cloud/AccessQrCode.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QTest>

#include "QrDecode.h"

using namespace Qt::StringLiterals;

class TestAccessQrCode : public QObject
{
    Q_OBJECT
private slots:
    void encodes_data();
    void encodes();
    void tooLongForAnyCode();
    void printRect();
    void savesPng();
};

void TestAccessQrCode::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("version"); // the smallest that holds the text at level M

    QTest::newRow("access link") << AccessQrCode::AccessLink(u"https://examora.app/t/"_s,
                                                             u"-NexAmPleKey0000001"_s)
                                 << 3;
    QTest::newRow("digits") << u"0123456789"_s << 1;
    QTest::newRow("upper-case letters") << u"HTTPS://EXAMORA.APP/T/ABC"_s << 2;
    QTest::newRow("Cyrillic") << u"https://пример.рф/t/ключ"_s << 3;
}

void TestAccessQrCode::encodes()
{
    QFETCH(QString, text);
    QFETCH(int, version);

    const QImage image = AccessQrCode::QrImage(text);
    QVERIFY(!image.isNull());
    // 10 pixels a module; the modules of the version and a quiet zone of 4 on each side.
    QCOMPARE(image.size(), QSize(10 * (4 * version + 17 + 8), 10 * (4 * version + 17 + 8)));
    QCOMPARE(image.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(39, 39), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(40, 40), qRgb(0, 0, 0)); // the finder pattern's corner
    QCOMPARE(QrDecode::Text(image), text);
}

void TestAccessQrCode::tooLongForAnyCode()
{
    QVERIFY(AccessQrCode::QrImage(QString(3000, u'ж')).isNull());
}

void TestAccessQrCode::printRect()
{
    QCOMPARE(AccessQrCode::PrintRect(4800, 6600), QRectF(1200, 660, 2400, 2400));
    QCOMPARE(AccessQrCode::PrintRect(4961, 7016), QRectF(1240.25, 701.6, 2480.5, 2480.5));
}

void TestAccessQrCode::savesPng()
{
    QTemporaryDir dir;
    const QString link = u"https://examora.app/t/-Key1"_s;
    const QString file = dir.filePath(u"код.png"_s);
    QVERIFY(AccessQrCode::SavePng(AccessQrCode::QrImage(link), file));
    const QImage read(file);
    QCOMPARE(read.format() == QImage::Format_Invalid, false);
    QCOMPARE(QrDecode::Text(read), link);

    QString reason;
    QVERIFY(!AccessQrCode::SavePng(AccessQrCode::QrImage(link), dir.filePath(u"нет/код.png"_s), &reason));
    QVERIFY2(reason.contains(u"не существует"_s), qPrintable(reason));
}

QTEST_GUILESS_MAIN(TestAccessQrCode)
#include "tst_accessqrcode.moc"
