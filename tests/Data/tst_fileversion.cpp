// The version the build stamps into an executable, read back from a file.

#include "Data/State/FileVersion.h"
#include "TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestFileVersion : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void oddPaths();
    void text();
};

void TestFileVersion::reads_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("version");

    const QByteArray mark = QByteArray("EXAMORA-FILE") + "-VERSION:";
    QTest::newRow("stamp amid binary") << QByteArray("\x7f"
                                                     "ELF\0\0",
                                                     6) +
                                              mark + "1.2.3.4\n" + QByteArray(100, '\0')
                                       << true << u"1.2.3.4"_s;
    QTest::newRow("largest parts") << mark + "65535.0.65535.0\n" << true << u"65535.0.65535.0"_s;
    // The reader's own text holds the mark's halves; a later whole stamp still counts.
    QTest::newRow("broken mark first") << mark + "x\n" + mark + "5.6.7.8\n" << true << u"5.6.7.8"_s;
    QTest::newRow("part too big") << mark + "1.2.3.65536\n" << false << QString();
    QTest::newRow("three parts") << mark + "1.2.3\n" << false << QString();
    QTest::newRow("five parts") << mark + "1.2.3.4.5\n" << false << QString();
    QTest::newRow("letters") << mark + "1.2.b.4\n" << false << QString();
    QTest::newRow("sign") << mark + "1.+2.3.4\n" << false << QString();
    QTest::newRow("no line end") << mark + "1.2.3.4" << false << QString();
    QTest::newRow("no stamp") << QByteArray("just bytes") << false << QString();
    QTest::newRow("empty file") << QByteArray() << false << QString();
}

void TestFileVersion::reads()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, found);
    QFETCH(QString, version);

    QTemporaryDir dir;
    const QString file = dir.filePath(u"program"_s);
    QVERIFY(TestFiles::WriteAll(file, content));
    TFileVersion read{9, 9, 9, 9};
    QCOMPARE(ReadFileVersion(file, read), found);
    // A failed read leaves the version as it was.
    QCOMPARE(FileVersionToStr(read), found ? version : u"9.9.9.9"_s);
}

void TestFileVersion::oddPaths()
{
    QTemporaryDir dir;
    TFileVersion read;
    QVERIFY(!ReadFileVersion(dir.filePath(u"missing"_s), read));
    QVERIFY(!ReadFileVersion(dir.path(), read));
    const QString pipe = dir.filePath(u"pipe"_s);
    QVERIFY(TestFiles::MakePipe(pipe));
    QVERIFY(!ReadFileVersion(pipe, read)); // at once, without waiting for a writer
}

void TestFileVersion::text()
{
    QCOMPARE(FileVersionToStr({}), u"0.0.0.0"_s);
    QCOMPARE(FileVersionToStr({1, 22, 333, 65535}), u"1.22.333.65535"_s);
}

QTEST_GUILESS_MAIN(TestFileVersion)
#include "tst_fileversion.moc"
