/*
 * Checks file reading and writing in TextFile. ReadJsonFile must refuse folders, named pipes,
 * oversized files and content that does not open as a JSON object, and must handle byte-order
 * marks. WriteUtf8File and WriteFailureReason must give the right reasons for bad paths,
 * permissions and errno values. WriteFileAtomically must keep the old file when its producer
 * throws. Each case works in its own QTemporaryDir under Cyrillic names and compares whole
 * messages with native separators.
 */
#include "Data/Files/DataError.h"
#include "Data/Files/TextFile.h"

#include "TestFiles.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <QTest>
#include <cerrno>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using TestFiles::MakePipe;
using TestFiles::MakeSparse;
using TestFiles::ReadAll;
using TestFiles::WriteAll;

// 2^30 = 1 073 741 824 bytes is the cap in most rows; sizes are qint64 because 2 GiB does not fit
// in an int.
constexpr qint64 GiB = qint64(1) << 30;

// How the thing at the read path is made.
enum class TMake { Nothing, Folder, Pipe, Bytes, Sparse };

QString Native(const QString &AFileName)
{
    // Messages name paths with native separators, so expected paths are converted the same way
    // (backslashes on Windows).
    return QDir::toNativeSeparators(AFileName);
}

// A file of ASize zero bytes that takes no room on the disk.

bool RunningAsRoot()
{
#ifdef Q_OS_UNIX
    // An effective user id of 0 ignores permission bits, so permissionDenied skips; on non-Unix
    // systems this always reports false.
    return ::geteuid() == 0;
#else
    return false;
#endif
}

} // namespace

// Registers TMake with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(TMake)

class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void readJsonFile_data();
    void readJsonFile();
    void writeFailureOnThePath_data();
    void writeFailureOnThePath();
    void reasonFromErrno_data();
    void reasonFromErrno();
    void permissionDenied();
    void failedProducerKeepsOldFile();
};

// An empty error means the read must succeed, and Bytes must equal text: the content from the
// first brace on, after one leading byte-order mark and JSON whitespace (space, tab, CR, LF) are
// dropped. Otherwise the refusal message must contain the quoted native file name followed by
// error.
void TestTextFile::readJsonFile_data()
{
    QTest::addColumn<TMake>("make");
    QTest::addColumn<QByteArray>("content"); // Bytes: the file; Sparse: empty, see size
    QTest::addColumn<qint64>("size");        // Sparse only
    QTest::addColumn<qint64>("maxSize");
    QTest::addColumn<bool>("utf16");
    QTest::addColumn<QString>("error"); // what the refusal says after the file's name; empty: read
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("encoding");

    const QByteArray bom = Utf8Bom;
    const QString notJson = u" — не JSON"_s;
    const int utf8 = QStringConverter::Utf8;
    // 2 + 62 = 64 bytes, exactly the 64-byte cap of "at the cap"; one more space makes the 65
    // bytes that "one byte over" refuses.
    const QByteArray padded = "{}" + QByteArray(62, ' ');

    QTest::newRow("missing") << TMake::Nothing << QByteArray() << 0ll << GiB << false << QString()
                             << QByteArray() << utf8;
    QTest::newRow("folder") << TMake::Folder << QByteArray() << 0ll << GiB << false
                            << u" — это папка, а не обычный файл"_s << QByteArray() << utf8;
    QTest::newRow("named pipe") << TMake::Pipe << QByteArray() << 0ll << GiB << false
                                << u" — это именованный канал, а не обычный файл"_s << QByteArray() << utf8;
    // Sparse files reach 2 GiB and GiB + 1 without using disk space. When the size is a whole
    // number of GiB, both size and cap are given in GB; one byte over, both are given in bytes
    // grouped with no-break spaces.
    QTest::newRow("twice the cap") << TMake::Sparse << QByteArray() << 2 * GiB << GiB << false
                                   << u" занимает 2 ГБ, а файл теста может занимать не больше 1 ГБ."_s
                                   << QByteArray() << utf8;
    QTest::newRow("one byte over a big cap")
        << TMake::Sparse << QByteArray() << GiB + 1 << GiB << false
        << u" занимает 1\u00A0073\u00A0741\u00A0825 байт, а файл теста может занимать не больше "
           u"1\u00A0073\u00A0741\u00A0824 байта."_s
        << QByteArray() << utf8;
    QTest::newRow("one byte over") << TMake::Bytes << padded + ' ' << 0ll << 64ll << false
                                   << u" занимает 65 байт, а файл теста может занимать не больше 64 байта."_s
                                   << QByteArray() << utf8;
    QTest::newRow("at the cap") << TMake::Bytes << padded << 0ll << 64ll << false << QString() << padded
                                << utf8;
    // Half a GiB of zero bytes, with UTF-16 allowed, holds no brace and must be refused as not
    // JSON.
    QTest::newRow("zeros") << TMake::Sparse << QByteArray() << GiB / 2 << GiB << true << notJson
                           << QByteArray() << utf8;
    QTest::newRow("empty") << TMake::Bytes << QByteArray("") << 0ll << GiB << false << notJson << QByteArray()
                           << utf8;
    QTest::newRow("only the mark") << TMake::Bytes << bom << 0ll << GiB << false << notJson << QByteArray()
                                   << utf8;
    QTest::newRow("mark, whitespace, brace") << TMake::Bytes << bom + " \t\r\n {\"a\":1} " << 0ll << GiB
                                             << false << QString() << QByteArray("{\"a\":1} ") << utf8;
    // 100000 spaces before the brace make the whitespace skipping go on across more than one read.
    QTest::newRow("whitespace over many reads") << TMake::Bytes << QByteArray(100000, ' ') + "\n{}" << 0ll
                                                << GiB << false << QString() << QByteArray("{}") << utf8;
    // Big enough to be read in two halves at once; an odd length, no byte like its neighbours.
    QByteArray big = "{" + QByteArray(17 * 1024 * 1024 + 3, Qt::Uninitialized);
    // Starting at 1 keeps the leading brace; the rest follows i * 7 % 251.
    for (qsizetype i = 1; i < big.size(); ++i)
        big[i] = char(i * 7 % 251);
    QTest::newRow("big, in halves") << TMake::Bytes << bom + " " + big << 0ll << GiB << false << QString()
                                    << big << utf8;
    QTest::newRow("whitespace only") << TMake::Bytes << QByteArray(100000, '\n') << 0ll << GiB << false
                                     << notJson << QByteArray() << utf8;
    // Only one byte-order mark is dropped, so a second one counts as content and is not JSON.
    QTest::newRow("second mark") << TMake::Bytes << bom + bom + "{}" << 0ll << GiB << false << notJson
                                 << QByteArray() << utf8;
    QTest::newRow("array") << TMake::Bytes << QByteArray("[{}]") << 0ll << GiB << false << notJson
                           << QByteArray() << utf8;
    // JSON whitespace excludes form feed, so a file starting with \f is refused even though a
    // brace follows.
    QTest::newRow("form feed is no JSON whitespace")
        << TMake::Bytes << QByteArray("\f{}") << 0ll << GiB << false << notJson << QByteArray() << utf8;
    // Only the opening up to the first brace is checked; the rest is returned as it is, for the
    // caller to parse.
    QTest::newRow("the rest is not checked here") << TMake::Bytes << QByteArray("{ not json") << 0ll << GiB
                                                  << false << QString() << QByteArray("{ not json") << utf8;
    // With UTF-16 allowed, a UTF-8 mark still selects UTF-8.
    QTest::newRow("UTF-8 mark where UTF-16 is read")
        << TMake::Bytes << bom + "{}" << 0ll << GiB << true << QString() << QByteArray("{}") << utf8;
    // After a UTF-16 mark, whitespace and the brace must be whole two-byte units in the marked
    // byte order, and the returned bytes start at the brace unit.
    QTest::newRow("UTF-16 LE") << TMake::Bytes << QByteArray("\xFF\xFE \0\n\0{\0}\0", 10) << 0ll << GiB
                               << true << QString() << QByteArray("{\0}\0", 4)
                               << int(QStringConverter::Utf16LE);
    QTest::newRow("UTF-16 BE") << TMake::Bytes << QByteArray("\xFE\xFF\0\r\0{\0}", 8) << 0ll << GiB << true
                               << QString() << QByteArray("\0{\0}", 4) << int(QStringConverter::Utf16BE);
    // Without the UTF-16 flag the FF FE mark is just two bytes of content, so the file is not
    // JSON.
    QTest::newRow("UTF-16 where only UTF-8 is read") << TMake::Bytes << QByteArray("\xFF\xFE{\0}\0", 6) << 0ll
                                                     << GiB << false << notJson << QByteArray() << utf8;
    // The unit '{' 0x01 only has '{' as one of its bytes, and a lone '{' after the mark is half a
    // unit; both must be refused.
    QTest::newRow("UTF-16 unit that only ends in a brace")
        << TMake::Bytes << QByteArray("\xFF\xFE{\x01}\0", 6) << 0ll << GiB << true << notJson << QByteArray()
        << utf8;
    QTest::newRow("UTF-16 half a unit")
        << TMake::Bytes << QByteArray("\xFF\xFE{") << 0ll << GiB << true << notJson << QByteArray() << utf8;
}

void TestTextFile::readJsonFile()
{
    QFETCH(TMake, make);
    QFETCH(QByteArray, content);
    QFETCH(qint64, size);
    QFETCH(qint64, maxSize);
    QFETCH(bool, utf16);
    QFETCH(QString, error);
    QFETCH(QByteArray, text);
    QFETCH(int, encoding);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"файл.json"_s);
    switch (make) {
    case TMake::Nothing:
        break;
    case TMake::Folder:
        QVERIFY(QDir().mkdir(fileName));
        break;
    case TMake::Pipe:
        // Where named pipes cannot be made, the row is skipped rather than failed.
        if (!MakePipe(fileName))
            QSKIP("no named pipes here");
        break;
    case TMake::Bytes:
        QVERIFY(WriteAll(fileName, content));
        break;
    case TMake::Sparse:
        QVERIFY(MakeSparse(fileName, size));
        break;
    }
    // The label, the size cap and the UTF-16 flag come from the row's columns, and the not-JSON
    // template's %1 takes the file name. The same label appears in the expected size messages.
    const TJsonFileRules rules{u"файл теста"_s, maxSize, utf16, u"«%1» — не JSON"_s, QString()};

    try {
        const std::optional<TJsonFileText> read = ReadJsonFile(fileName, rules);
        QVERIFY2(error.isEmpty(), "the file was read");
        // A missing file is not an error: ReadJsonFile returns an empty optional, and only in that
        // case.
        QCOMPARE(read.has_value(), make != TMake::Nothing);
        if (read) {
            QCOMPARE(read->Bytes, text);
            QCOMPARE(int(read->Encoding), encoding);
        }
    } catch (const EDataError &refusal) {
        QVERIFY2(!error.isEmpty(), qPrintable(refusal.Message()));
        // The guillemet-quoted native name must come directly before the row's reason.
        QVERIFY2(refusal.Message().contains(u'«' + Native(fileName) + u'»' + error),
                 qPrintable(refusal.Message()));
    }
}

// The reasons name the part of the path that is wrong. They name the whole chain of missing
// folders, or the first component that is a file where a folder is needed, even with more missing
// below it. They also cover a target that is itself a folder and an empty name.
void TestTextFile::writeFailureOnThePath_data()
{
    QTest::addColumn<QString>("target"); // in the test folder, which holds a folder "папка" and a file "файл"
    QTest::addColumn<QString>("expected"); // %1: the test folder

    QTest::newRow("folder missing") << u"нет/a.json"_s << u"папка «%1/нет» не существует"_s;
    QTest::newRow("two folders missing") << u"нет/и нет/a.json"_s << u"папка «%1/нет/и нет» не существует"_s;
    QTest::newRow("name is a folder") << u"папка"_s << u"«%1/папка» — это папка, а не обычный файл"_s;
    QTest::newRow("parent is a file") << u"файл/a.json"_s << u"«%1/файл» — это файл, а не папка"_s;
    QTest::newRow("a file further up") << u"файл/нет/a.json"_s << u"«%1/файл» — это файл, а не папка"_s;
    QTest::newRow("no name") << QString() << u"не указано имя файла"_s;
}

// Besides the reason, a failed write must leave the folder listing and the existing file
// unchanged, so nothing is left behind.
void TestTextFile::writeFailureOnThePath()
{
    QFETCH(QString, target);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath(u"папка"_s)));
    QVERIFY(WriteAll(dir.filePath(u"файл"_s), "x"));
    const QStringList before =
        QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);

    QString reason;
    // An empty target is passed as an empty QString, not as the test folder's path.
    QVERIFY(!WriteUtf8File(target.isEmpty() ? QString() : dir.filePath(target), "{}", &reason));
    QCOMPARE(reason, expected.replace(u"%1"_s, Native(dir.path())));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
    QCOMPARE(ReadAll(dir.filePath(u"файл"_s)), QByteArray("x"));
}

// ENOSPC and EDQUOT (where defined) both mean no space, and EROFS means a read-only file system.
// EACCES and EPERM blame the folder when the file does not exist and the file when it does. EFBIG
// means the file is too big, other codes fall back to qt_error_string, and 0 gives the fallback
// text passed in.
void TestTextFile::reasonFromErrno_data()
{
    QTest::addColumn<QString>("name"); // in the test folder, which holds the file "есть.json"
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("expected"); // %1: the test folder

    QTest::newRow("no space") << u"a.json"_s << ENOSPC << u"на диске не хватает места"_s;
#ifdef EDQUOT
    QTest::newRow("quota") << u"a.json"_s << EDQUOT << u"на диске не хватает места"_s;
#endif
    QTest::newRow("read-only file system")
        << u"есть.json"_s << EROFS << u"файловая система доступна только для чтения"_s;
    QTest::newRow("no permission for a new file")
        << u"a.json"_s << EACCES << u"нет прав на запись в папку «%1»"_s;
    QTest::newRow("not permitted for a new file")
        << u"a.json"_s << EPERM << u"нет прав на запись в папку «%1»"_s;
    QTest::newRow("no permission for a file that is there")
        << u"есть.json"_s << EACCES << u"нет прав на запись в файл «%1/есть.json»"_s;
    QTest::newRow("file too big")
        << u"a.json"_s << EFBIG
        << u"файл больше, чем позволяет файловая система или ограничение на размер файлов"_s;
    QTest::newRow("anything else") << u"a.json"_s << EIO << qt_error_string(EIO);
    QTest::newRow("nothing known") << u"a.json"_s << 0 << u"отказ"_s;
}

void TestTextFile::reasonFromErrno()
{
    QFETCH(QString, name);
    QFETCH(int, error);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    // The existing file lets the permission rows tell an existing file from a new one in the same
    // folder.
    QVERIFY(WriteAll(dir.filePath(u"есть.json"_s), "{}"));
    QCOMPARE(WriteFailureReason(dir.filePath(name), error, u"отказ"_s),
             expected.replace(u"%1"_s, Native(dir.path())));
}

// A read-only file gives the file reason and keeps its old content; a folder without write
// permission gives the folder reason.
void TestTextFile::permissionDenied()
{
    if (RunningAsRoot())
        QSKIP("permissions do not stop root");
    QTemporaryDir dir;
    const QString locked = dir.filePath(u"только чтение.json"_s);
    QVERIFY(WriteAll(locked, "old"));
    QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
    QString reason;
    QVERIFY(!WriteUtf8File(locked, "{}", &reason));
    QCOMPARE(reason, u"нет прав на запись в файл «%1»"_s.arg(Native(locked)));
    QCOMPARE(ReadAll(locked), QByteArray("old"));

    const QString folder = dir.filePath(u"закрыта"_s);
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const bool written = WriteUtf8File(folder + u"/a.json"_s, "{}", &reason);
    // Write permission is restored before the checks, so QTemporaryDir can remove the folder even
    // if a QVERIFY below returns early.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(!written);
    QCOMPARE(reason, u"нет прав на запись в папку «%1»"_s.arg(Native(folder)));
}

// A write that stops half-way leaves the old file as it was, and nothing beside it.
void TestTextFile::failedProducerKeepsOldFile()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"t.json"_s);
    QVERIFY(WriteAll(fileName, "old"));
    // The producer writes 100000 bytes through the sink and then throws; its EDataError must pass
    // out of WriteFileAtomically.
    QVERIFY_THROWS_EXCEPTION(EDataError, WriteFileAtomically(fileName, [](const TByteSink &AWrite) {
                                 AWrite(QByteArray(100000, 'x'));
                                 throw EDataError(u"стоп"_s);
                             }));
    QCOMPARE(ReadAll(fileName), QByteArray("old"));
    // Only t.json may remain, so no partly written file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{u"t.json"_s});

    QString reason = u"before"_s;
    // A successful write puts the UTF-8 mark before the content and leaves reason as it was.
    QVERIFY(WriteUtf8File(fileName, "{}", &reason));
    QCOMPARE(ReadAll(fileName), Utf8Bom + "{}");
    QCOMPARE(reason, u"before"_s);
}

QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
