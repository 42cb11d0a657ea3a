/*
 * Checks TSettings, a list of remembered files, each a file name and a title, that is read from
 * and written to a JSON settings file. Each test points a TSettings at a path inside a temporary
 * folder and fills it with Add or RememberFile. It then compares the saved bytes, the LoadFromFile
 * result, or the list as rendered by Entries. A missing settings file leaves the list as it was,
 * while a file that exists but cannot be read makes the load return false with an empty list, and
 * once the list is saved that file is found under a ".bad" name.
 */
#include "Data/Files/DataError.h"
#include "Data/State/Settings.h"

#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include "TestFiles.h"

#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using TestFiles::ReadAll;
using TestFiles::WriteAll;

// The three-byte mark that SaveToFile puts before the JSON; LoadFromFile accepts the text with or
// without it, but a file holding only the mark fails.
const QByteArray Bom("\xEF\xBB\xBF");



// Entries as "file|title", in list order.
QStringList Entries(const TSettings &ASettings)
{
    // An empty title leaves a trailing bar, so "a.qzt|" tells an entry without a title apart from
    // one that was dropped.
    QStringList entries;
    for (const auto &item : ASettings)
        entries << item->File() + u'|' + item->Title();
    return entries;
}

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void defaultFileNameStaysInTestLocation();
    void firstRunWithoutFolder();
    void writesPlainUtf8WithDoubledBackslashes();
    void roundTrip();
    void load_data();
    void load();
    void missingFileLeavesListUntouched();
    void unreadableFileIsKeptAside_data();
    void unreadableFileIsKeptAside();
    void olderBadFolderStopsTheSave();
    void saveFailsQuietly();
    void searchesCompareWholePathsExactly();
    void rememberedPathsAreAbsoluteAndClean();
    void fileItemFromJson();

private:
    // One temporary folder for the whole run, removed with the object; tests that must start from
    // an empty folder, such as those checking the ".bad" name, make their own QTemporaryDir
    // instead.
    QTemporaryDir FDir;
};

void TestSettings::initTestCase()
{
    // Test mode sends QStandardPaths to test-only folders, so DefaultFileName and anything saved
    // through it never reach the user's real data.
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FDir.isValid());
}

void TestSettings::defaultFileNameStaysInTestLocation()
{
    const QString name = TSettings::DefaultFileName();
    QVERIFY(name.endsWith(u"/examora/settings.dat"_s));
    QVERIFY2(name.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u'/'),
             qPrintable(name));
}

void TestSettings::firstRunWithoutFolder()
{
    // A folder with non-ASCII letters that does not exist yet; reading must fail without creating
    // it, and saving must create the whole chain.
    const QString fileName = FDir.filePath(u"Пользователь/AppData/examora/settings.dat"_s);
    TSettings settings(fileName);
    QVERIFY(!settings.LoadFromFile());
    QCOMPARE(settings.Count(), 0);
    QVERIFY(!QFile::exists(QFileInfo(fileName).path()));

    QVERIFY(settings.SaveToFile());
    // An empty list still writes its wrapper object, so the file is the mark plus {"recent":[]}.
    QCOMPARE(ReadAll(fileName), Bom + R"({"recent":[]})");
}

void TestSettings::writesPlainUtf8WithDoubledBackslashes()
{
    TSettings settings(FDir.filePath(u"plain/settings.dat"_s));
    settings.Add(std::make_unique<TFileItem>(uR"(C:\Тесты\Алгебра 7.qzt)"_s, u"Алгебра \"7А\"/Б"_s));
    settings.Add(std::make_unique<TFileItem>(u"/home/учитель/b.qzt"_s, QString()));
    settings.Add(std::make_unique<TFileItem>(u"x.qzt"_s, u"Строка 1\r\nСтрока 2\tконец"_s));

    const QString expected = uR"({"recent":[)"
                             uR"({"file":"C:\\Тесты\\Алгебра 7.qzt","title":"Алгебра \"7А\"\/Б"},)"
                             uR"({"file":"\/home\/учитель\/b.qzt","title":""},)"
                             uR"({"file":"x.qzt","title":"Строка 1\r\nСтрока 2\tконец"}]})"_s;
    QCOMPARE(settings.ToString(), expected);
    QCOMPARE(settings[0]->ToString(),
             uR"({"file":"C:\\Тесты\\Алгебра 7.qzt","title":"Алгебра \"7А\"\/Б"})"_s);

    QVERIFY(settings.SaveToFile());
    // The file is exactly the mark followed by ToString in UTF-8, with nothing after it.
    QCOMPARE(ReadAll(settings.SettingsFileName()), Bom + expected.toUtf8());
}

void TestSettings::roundTrip()
{
    const QString fileName = FDir.filePath(u"Настройки/settings.dat"_s);
    TSettings settings(fileName);
    // An emoji outside the basic plane, a name starting with two backslashes, a control character
    // in a name and \b\f in a title must all come back unchanged.
    settings.Add(std::make_unique<TFileItem>(u"/tmp/Контрольная.qzt"_s, u"Контрольная № 1 😀"_s));
    settings.Add(std::make_unique<TFileItem>(u"\\\\server\\share\\t.qzt"_s, QString()));
    settings.Add(std::make_unique<TFileItem>(u"odd"_s + QChar(1) + u"name.qzt"_s, u"\b\f"_s));
    QVERIFY(settings.SaveToFile());

    TSettings back(fileName);
    QVERIFY(back.LoadFromFile());
    QCOMPARE(Entries(back), Entries(settings));
}

void TestSettings::load_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QStringList>("entries");

    const QByteArray two = R"({"recent":[{"file":"a.qzt","title":"А"},{"file":"b.qzt","title":"Б"}]})";
    const QStringList twoEntries{u"a.qzt|А"_s, u"b.qzt|Б"_s};
    QTest::newRow("with mark") << Bom + two << true << twoEntries;
    QTest::newRow("without mark") << two << true << twoEntries;
    // Whitespace, CR LF between tokens and members in either order are all accepted.
    QTest::newRow("pretty printed") << QByteArray(
                                           "{\r\n  \"recent\" : [\n {\"file\": \"a.qzt\" ,\"title\":\"А\"},"
                                           "{ \"title\":\"Б\",\"file\":\"b.qzt\"}\n]\n}\n")
                                    << true << twoEntries;
    // Members other than "recent" are ignored, even the near name "recentx", and an extra member
    // inside an entry does not drop it.
    QTest::newRow("unknown members") << QByteArray(
                                            R"({"v":2,"recent":[{"file":"a.qzt","pinned":true,"title":"А"}],)"
                                            R"("recentx":[{"file":"c.qzt"}]})")
                                     << true << QStringList{u"a.qzt|А"_s};
    QTest::newRow("entry without title")
        << QByteArray(R"({"recent":[{"file":"a.qzt"}]})") << true << QStringList{u"a.qzt|"_s};
    // An entry lacking "file" is skipped while the load still succeeds; the next rows show the
    // same for an empty or non-string name, while a null title just reads as empty.
    QTest::newRow("entry without file")
        << QByteArray(R"({"recent":[{"title":"А"},{"file":"b.qzt"}]})") << true << QStringList{u"b.qzt|"_s};
    QTest::newRow("entry with an empty file name")
        << QByteArray(R"({"recent":[{"file":"a.qzt"},{"file":"","title":"Б"}]})") << true
        << QStringList{u"a.qzt|"_s};
    QTest::newRow("members of other types")
        << QByteArray(R"({"recent":[{"file":5,"title":"А"},{"file":"b.qzt","title":null}]})") << true
        << QStringList{u"b.qzt|"_s};
    // A valid object without a usable list is a successful load that leaves the list empty,
    // whether "recent" is absent or not an array.
    QTest::newRow("no recent") << QByteArray("{}") << true << QStringList();
    QTest::newRow("recent not an array")
        << QByteArray(R"({"recent":{"file":"a.qzt"}})") << true << QStringList();
    // An invalid UTF-8 byte does not fail the load; it becomes U+FFFD in the name.
    QTest::newRow("bad UTF-8 byte") << QByteArray("{\"recent\":[{\"file\":\"a\xFF.qzt\"}]}") << true
                                    << QStringList{u"a\uFFFD.qzt|"_s};

    // The rows that expect false also expect an empty list, so a failed parse drops the "old.qzt"
    // entry added before it.
    QTest::newRow("empty file") << QByteArray() << false << QStringList();
    QTest::newRow("only the mark") << Bom << false << QStringList();
    QTest::newRow("not JSON") << QByteArray("recent=a.qzt") << false << QStringList();
    // The first 30 bytes end inside the first entry's "title" key.
    QTest::newRow("truncated") << two.left(30) << false << QStringList();
    // \T is not a JSON escape, so a Windows path with single backslashes fails the whole file, not
    // just one entry.
    QTest::newRow("unknown escape") << QByteArray(R"({"recent":[{"file":"C:\Tests\a.qzt"}]})") << false
                                    << QStringList();
    QTest::newRow("top-level array") << QByteArray(R"([{"file":"a.qzt"}])") << false << QStringList();
    QTest::newRow("UTF-16 is not read") << QByteArray("\xFF\xFE{\0}\0", 6) << false << QStringList();
    // Array elements that are not objects are skipped one by one, keeping the objects around them.
    QTest::newRow("elements not objects")
        << QByteArray(R"({"recent":[{"file":"a.qzt"},"b.qzt",null,[],{"file":"c"}]})") << true
        << QStringList{u"a.qzt|"_s, u"c|"_s};
    // Padded with spaces to exactly 4 * 1024 * 1024 = 4194304 bytes; a file of this size still
    // loads, while the "over the size cap" row below is one byte longer.
    QByteArray atTheCap = two + '\n';
    atTheCap.append(4 * 1024 * 1024 - atTheCap.size(), ' ');
    QTest::newRow("at the size cap") << atTheCap << true << twoEntries;
}

void TestSettings::load()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, result);
    QFETCH(QStringList, entries);

    const QString fileName = FDir.filePath(u"load.dat"_s);
    QVERIFY(WriteAll(fileName, bytes));
    TSettings settings(fileName);
    // Added first so each row shows whether loading replaces it: successful rows list only the
    // file's entries.
    settings.Add(std::make_unique<TFileItem>(u"old.qzt"_s, u"old"_s));
    QCOMPARE(settings.LoadFromFile(), result);
    QCOMPARE(Entries(settings), entries);
}

void TestSettings::missingFileLeavesListUntouched()
{
    // The second name is the temporary folder itself; a folder at the settings path is treated
    // like a missing file here, returning false and keeping the entry.
    for (const QString &fileName : {FDir.filePath(u"нет/settings.dat"_s), FDir.path()}) {
        TSettings settings(fileName);
        settings.Add(std::make_unique<TFileItem>(u"a.qzt"_s, u"А"_s));
        QVERIFY(!settings.LoadFromFile());
        QCOMPARE(Entries(settings), QStringList{u"a.qzt|А"_s});
    }
}

void TestSettings::unreadableFileIsKeptAside_data()
{
    QTest::addColumn<QString>("make"); // "bytes", "sparse", "folder" or "pipe"
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("keptAside");

    QTest::newRow("not JSON") << u"bytes"_s << QByteArray("recent=a.qzt") << true;
    QTest::newRow("truncated") << u"bytes"_s << QByteArray(R"({"recent":[{"file":"a.qzt")") << true;
    QTest::newRow("over the size cap") << u"sparse"_s << QByteArray() << true;
    QTest::newRow("folder") << u"folder"_s << QByteArray() << true;
    QTest::newRow("named pipe") << u"pipe"_s << QByteArray() << true;
    QTest::newRow("readable") << u"bytes"_s << QByteArray(R"({"recent":[{"file":"a.qzt"}]})") << false;
}

void TestSettings::unreadableFileIsKeptAside()
{
    QFETCH(QString, make);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, keptAside);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"settings.dat"_s);
    const QString badFileName = fileName + u".bad"_s;
    // A leftover ".bad" file; a newly kept-aside item must replace it, and a readable settings
    // file must leave it as it is.
    QVERIFY(WriteAll(badFileName, "older"));
    // One byte past the 4 MiB cap, 4194305 bytes; the sparse file reaches that size without
    // writing the bytes.
    const qint64 overCap = 4 * 1024 * 1024 + 1;
    if (make == u"bytes"_s) {
        QVERIFY(WriteAll(fileName, bytes));
    } else if (make == u"sparse"_s) {
        QVERIFY(TestFiles::MakeSparse(fileName, overCap));
    } else if (make == u"folder"_s) {
        QVERIFY(QDir().mkdir(fileName));
    } else {
        QVERIFY(TestFiles::MakePipe(fileName));
    }

    TSettings settings(fileName);
    QCOMPARE(settings.LoadFromFile(), !keptAside);
    settings.RememberFile(u"new.qzt"_s, u"Новый"_s);
    // The save must succeed and write a regular file even where a folder or pipe stood.
    QVERIFY(settings.SaveToFile());
    QCOMPARE(ReadAll(fileName), Bom + settings.ToString().toUtf8());

    const QFileInfo bad(badFileName);
    // What now sits at the ".bad" name must be the moved item: its bytes, its size, the folder, or
    // for the pipe something neither file nor folder.
    if (!keptAside)
        QCOMPARE(ReadAll(badFileName), QByteArray("older"));
    else if (make == u"bytes"_s)
        QCOMPARE(ReadAll(badFileName), bytes);
    else if (make == u"sparse"_s)
        QCOMPARE(bad.size(), overCap);
    else if (make == u"folder"_s)
        QVERIFY(bad.isDir());
    else
        QVERIFY(bad.exists() && !bad.isFile() && !bad.isDir());

    // The file just written is no reason to move anything again. (Opening the pipe would wait.)
    const auto badState = [&badFileName]() {
        const QFileInfo info(badFileName);
        return info.isFile() ? ReadAll(badFileName) : QByteArray(info.isDir() ? "folder" : "other");
    };
    const QByteArray before = badState();
    settings.RememberFile(u"other.qzt"_s, QString());
    QVERIFY(settings.SaveToFile());
    QCOMPARE(badState(), before);
    // A fresh TSettings reads the second save back with both remembered files in the same order.
    TSettings back(fileName);
    QVERIFY(back.LoadFromFile());
    QCOMPARE(Entries(back), Entries(settings));
}

// A folder in the ".bad" place is not deleted to make room: the unreadable file stays too.
void TestSettings::olderBadFolderStopsTheSave()
{
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"settings.dat"_s);
    QVERIFY(WriteAll(fileName, "broken"));
    QVERIFY(QDir().mkpath(fileName + u".bad/inside"_s));

    TSettings settings(fileName);
    QVERIFY(!settings.LoadFromFile());
    settings.RememberFile(u"new.qzt"_s, QString());
    // The save returns false rather than writing over the file it could not move aside.
    QVERIFY(!settings.SaveToFile());
    QCOMPARE(ReadAll(fileName), QByteArray("broken"));
    QVERIFY(QFileInfo(fileName + u".bad/inside"_s).isDir());
}

void TestSettings::saveFailsQuietly()
{
    // A plain file where the folder should be: neither the folder nor the file can be made.
    const QString blocker = FDir.filePath(u"blocker"_s);
    QVERIFY(WriteAll(blocker, "x"));
    // "blocker" is a regular file, so no folder chain can be created below it.
    TSettings blocked(blocker + u"/examora/settings.dat"_s);
    blocked.Add(std::make_unique<TFileItem>(u"a.qzt"_s, QString()));
    // Failure is reported by the return value; an exception here would fail the test.
    QVERIFY(!blocked.SaveToFile());
    QCOMPARE(ReadAll(blocker), QByteArray("x"));

    // A folder where the file should be is left alone.
    const QString folder = FDir.filePath(u"examora-folder"_s);
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(!TSettings(folder).SaveToFile());
    QVERIFY(QFileInfo(folder).isDir());
}

void TestSettings::searchesCompareWholePathsExactly()
{
    TSettings settings(FDir.filePath(u"s.dat"_s));
    // Add keeps duplicates, so the list holds three entries, two with the same name.
    settings.Add(std::make_unique<TFileItem>(u"/t/Тест.qzt"_s, u"1"_s));
    settings.Add(std::make_unique<TFileItem>(u"/t/./тест.qzt"_s, u"2"_s));
    settings.Add(std::make_unique<TFileItem>(u"/t/Тест.qzt"_s, u"3"_s));

    // The first match wins: index 0, not 2.
    QCOMPARE(settings.IndexOfFile(u"/t/Тест.qzt"_s), 0);
    QCOMPARE(settings.IndexOfFile(u"/t/./тест.qzt"_s), 1);
    // Matching is case-sensitive, and "." segments, trailing spaces and backslash separators are
    // not normalized away.
    QCOMPARE(settings.IndexOfFile(u"/t/тест.qzt"_s), -1);
    QCOMPARE(settings.IndexOfFile(u"/t/Тест.qzt "_s), -1);
    QCOMPARE(settings.IndexOfFile(u"\\t\\Тест.qzt"_s), -1);
    QVERIFY(settings.ContainsFile(u"/t/./тест.qzt"_s));
    QVERIFY(!settings.ContainsFile(u"/T/Тест.qzt"_s));
    QVERIFY(!settings.ContainsFile(QString()));
}

void TestSettings::rememberedPathsAreAbsoluteAndClean()
{
    // Relative names resolve against the current folder, so it is moved into FDir; the scope guard
    // restores it even when a check returns early.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir.path()));
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });
    const QString absolute = QDir(FDir.path()).filePath(u"files/geo.qzt"_s);

    // An older list may hold a relative name; it is read as it stands.
    const QString fileName = FDir.filePath(u"relative.dat"_s);
    QVERIFY(TestFiles::WriteAll(fileName, R"({"recent":[{"file":"files/geo.qzt","title":"Старый"}]})"));
    TSettings settings(fileName);
    QVERIFY(settings.LoadFromFile());
    // Loading keeps a relative name exactly as stored, without resolving it.
    QCOMPARE(settings[0]->File(), u"files/geo.qzt"_s);

    // The same file typed another way takes that entry's place, under its one clean name.
    settings.RememberFile(u"./files/../files/geo.qzt"_s, u"География"_s);
    QCOMPARE(settings.Count(), 2);
    QCOMPARE(settings[0]->File(), absolute);
    // This typed name equals the stored relative entry, so that entry and the absolute one end up
    // as a single absolute entry.
    settings.RememberFile(u"files/geo.qzt"_s, u"География"_s);
    QCOMPARE(settings.Count(), 1);
    QCOMPARE(settings[0]->File(), absolute);
    settings.RememberFile(absolute, u"География"_s);
    QCOMPARE(settings.Count(), 1);

    // Forgetting finds it under either name.
    settings.Add(std::make_unique<TFileItem>(u"files/geo.qzt"_s, u"Старый"_s));
    // Before this call the list holds the same file twice, once relative and once absolute; both
    // go, leaving none.
    settings.ForgetFile(u"files/geo.qzt"_s);
    QCOMPARE(settings.Count(), 0);
}

void TestSettings::fileItemFromJson()
{
    // Members may come in any order and \/ reads as /; ToString writes "file" first and escapes
    // the slash again.
    const auto item = TFileItem::FromJson(uR"({"title":"Т","file":"C:\\a\/b.qzt"})"_s);
    QCOMPARE(item->File(), uR"(C:\a/b.qzt)"_s);
    QCOMPARE(item->Title(), u"Т"_s);
    QCOMPARE(item->ToString(), uR"({"file":"C:\\a\/b.qzt","title":"Т"})"_s);

    // Text that is not an object, or is cut off, throws EDataError.
    QVERIFY_THROWS_EXCEPTION(EDataError, TFileItem::FromJson(u"[]"_s));
    QVERIFY_THROWS_EXCEPTION(EDataError, TFileItem::FromJson(u"{\"file\":"_s));
}

QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
