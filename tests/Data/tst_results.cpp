/*
 * Checks reading and writing of test results as JSON. TTestResults::ParseFromData takes either an
 * object with a "results" array or an object whose members are results under database keys, and it
 * sorts them newest start first. Each TTestResult starts from defaults, keeps them for missing or
 * mistyped members, turns ISO stamps into OLE dates at local time and writes its members back in a
 * fixed order with UTC stamps. Malformed text throws EDataError and keeps, unsorted, what was read
 * before the fault. SaveToFile and LoadFromFile use a byte order mark to choose the encoding, and
 * ResultTexts formats durations and marks for a list and a sheet.
 */
#include "Data/Files/DataError.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Results/ResultTexts.h"
#include "Data/Results/TestingResults.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include "TestFiles.h"

#include <QTest>
#include <ctime>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace Qt::StringLiterals;

namespace {

using TestFiles::ReadAll;

// One result object with the given key and start time (UTC); other members are added verbatim.
QString ResultText(const QString &ARid, const QString &AStarted, const QString &AMore = QString())
{
    // AMore is placed right after the started member, so it must begin with a comma. %2 sits
    // inside quotes, so it can be any text, including one that is no date.
    return QStringLiteral(R"({"rid":"%1","started":"%2"%3})").arg(ARid, AStarted, AMore);
}

// The rid of each result in list order, which is the order the checks compare.
QStringList Rids(const TTestResults &AResults)
{
    QStringList rids;
    for (const auto &result : AResults)
        rids << result->ID();
    return rids;
}


// Writes the bytes unchanged, with no mark and no conversion, so each row controls the exact
// encoding.
void WriteAll(const QString &AFileName, const QByteArray &ABytes)
{
    QFile file(AFileName);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(ABytes), ABytes.size());
}

} // namespace

// QTest runs the slots in declaration order, starting with initTestCase, which fixes the time zone
// for all the others.
class TestResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void databaseShapeSortsNewestFirst();
    void sortOrder_data();
    void sortOrder();
    void resultsShapeReadsItsArray();
    void emptyObjectGivesEmptyList_data();
    void emptyObjectGivesEmptyList();
    void missingMembersReadAsDefaults();
    void parseFromStringStartsFromDefaults();
    void unexpectedScalarTypesKeepDefaults_data();
    void unexpectedScalarTypesKeepDefaults();
    void timeStampsAtUtcPlus3_data();
    void timeStampsAtUtcPlus3();
    void toStringWritesEveryMemberInOrder();
    void rawControlCharactersReadBack();
    void readFailures_data();
    void readFailures();
    void resultConstructorFailures_data();
    void resultConstructorFailures();
    void failedReadKeepsEarlierResultsUnsorted_data();
    void failedReadKeepsEarlierResultsUnsorted();
    void assignCopiesActiveButToStringNeverWritesIt();
    void fileRoundTrip();
    void loadDecodesByMark_data();
    void loadDecodesByMark();
    void loadMissingFileKeepsList();
    void loadRefusesWhatIsNoResultsFile_data();
    void loadRefusesWhatIsNoResultsFile();
    void saveFailureSaysWhy();
    void durationTexts_data();
    void durationTexts();
    void markTexts_data();
    void markTexts();
};

void TestResults::initTestCase()
{
    // Moscow keeps UTC+3 all year, so local times in the checks below are fixed.
    qputenv("TZ", "Europe/Moscow");
    // tzset makes the C runtime re-read TZ after qputenv; without it, local conversions could keep
    // the zone the process started with.
    tzset();
}

void TestResults::databaseShapeSortsNewestFirst()
{
    TTestResults results;
    // Start times are 10:00, 12:00 and 11:00 UTC in text order, so they read back as twelve,
    // eleven, ten.
    results.ParseFromData(QStringLiteral(R"({"-NkA":%1,"-NkB":%2,"-NkC":%3})")
                              .arg(ResultText(u"ten"_s, u"2024-03-05T10:00:00.000Z"_s),
                                   ResultText(u"twelve"_s, u"2024-03-05T12:00:00.000Z"_s),
                                   ResultText(u"eleven"_s, u"2024-03-05T11:00:00.000Z"_s)));
    QCOMPARE(Rids(results), QStringList({u"twelve"_s, u"eleven"_s, u"ten"_s}));
    // The database's keys are no data: nothing of them shows up in any field.
    QVERIFY(!results.ToString().contains(u"-Nk"_s));
}

void TestResults::sortOrder_data()
{
    QTest::addColumn<QStringList>("stamps"); // in document order; rid = index
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("one millisecond apart")
        << QStringList{u"2024-03-05T10:00:00.000Z"_s, u"2024-03-05T10:00:00.001Z"_s}
        << QStringList{u"1"_s, u"0"_s};
    QTest::newRow("same time, different days")
        << QStringList{u"2024-03-04T10:00:00.000Z"_s, u"2024-03-06T10:00:00.000Z"_s,
                       u"2024-03-05T10:00:00.000Z"_s}
        << QStringList{u"1"_s, u"2"_s, u"0"_s};
    // A result without "started" keeps the default start of 0 and must come after the 1999 one.
    QTest::newRow("missing start goes last")
        << QStringList{QString(), u"1999-01-01T00:00:00Z"_s} << QStringList{u"1"_s, u"0"_s};
    // These instants fall before 1899-12-30, where OLE dates are negative but their fraction still
    // counts forward within the day. Larger numbers are then not always later, yet the expected
    // order follows the instants.
    QTest::newRow("before the OLE epoch")
        << QStringList{u"1899-12-29T06:00:00Z"_s, u"1899-12-29T18:00:00Z"_s, u"1899-12-28T23:00:00Z"_s}
        << QStringList{u"1"_s, u"0"_s, u"2"_s};
}

void TestResults::sortOrder()
{
    QFETCH(QStringList, stamps);
    QFETCH(QStringList, expected);

    QStringList objects;
    // The rid is the index, and an empty stamp gives an object with no started member at all.
    for (int i = 0; i < stamps.size(); ++i)
        objects << (stamps[i].isEmpty() ? QStringLiteral(R"({"rid":"%1"})").arg(i)
                                        : ResultText(QString::number(i), stamps[i]));
    TTestResults results;
    results.ParseFromData(QStringLiteral(R"({"results":[%1]})").arg(objects.join(u',')));
    QCOMPARE(Rids(results), expected);
}

void TestResults::resultsShapeReadsItsArray()
{
    // Members beside "results" are not results of their own.
    TTestResults results;
    // "other" starts in 2030 and would come first if it were read as a result.
    results.ParseFromData(QStringLiteral(R"({"other":%1,"results":[%2,%3]})")
                              .arg(ResultText(u"other"_s, u"2030-01-01T00:00:00Z"_s),
                                   ResultText(u"a"_s, u"2024-01-01T08:00:00Z"_s),
                                   ResultText(u"b"_s, u"2024-01-02T08:00:00Z"_s)));
    QCOMPARE(Rids(results), QStringList({u"b"_s, u"a"_s}));
}

void TestResults::emptyObjectGivesEmptyList_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("no members") << u"{}"_s;
    QTest::newRow("whitespace around") << u" \r\n{ }\n"_s;
    QTest::newRow("empty results array") << u"{\"results\":[]}"_s;
}

void TestResults::emptyObjectGivesEmptyList()
{
    QFETCH(QString, text);
    TTestResults results;
    // The entry added beforehand must be gone, which shows that parsing replaces the list and does
    // not append to it.
    results.Add(std::make_unique<TTestResult>());
    results.ParseFromData(text);
    QCOMPARE(results.Count(), 0);
}

void TestResults::missingMembersReadAsDefaults()
{
    TTestResults results;
    // An empty object is still one result, and every field checked below is its default.
    results.ParseFromData(u"{\"k\":{}}"_s);
    QCOMPARE(results.Count(), 1);
    const TTestResult *result = results[0];
    QCOMPARE(result->Mark(), -1);
    QCOMPARE(result->Switched(), false);
    QCOMPARE(result->Aborted(), false);
    QCOMPARE(result->Started(), 0.0);
    QCOMPARE(result->Ended(), 0.0);
    QVERIFY(result->Name().isEmpty() && result->Surname().isEmpty() && result->Group().isEmpty());
    QVERIFY(result->ID().isEmpty() && result->TestID().isEmpty());
    QVERIFY(result->Device().isEmpty() && result->DeviceID().isEmpty());
}

void TestResults::parseFromStringStartsFromDefaults()
{
    TTestResult result;
    // Fields set beforehand, including Active, which no text carries, must all be reset by
    // parsing.
    result.SetActive(true);
    result.SetMark(5);
    result.SetName(u"Old"_s);
    result.SetAborted(true);
    result.ParseFromString(u"{\"surname\":\"Иванов\"}"_s);
    QCOMPARE(result.Surname(), u"Иванов"_s);
    QCOMPARE(result.Mark(), -1);
    QVERIFY(result.Name().isEmpty());
    QVERIFY(!result.Active());
    QVERIFY(!result.Aborted());
}

void TestResults::unexpectedScalarTypesKeepDefaults_data()
{
    QTest::addColumn<QString>("members");
    QTest::newRow("mark as string") << uR"("mark":"7")"_s;
    QTest::newRow("mark with fraction") << uR"("mark":7.5)"_s;
    // 4294967296 is 2^32, too big for an int mark.
    QTest::newRow("mark beyond 32 bits") << uR"("mark":4294967296)"_s;
    QTest::newRow("mark as object") << uR"("mark":{"v":7})"_s;
    QTest::newRow("flags as strings") << uR"("switched":"true","aborted":1)"_s;
    QTest::newRow("names as numbers") << uR"("name":5,"surname":true,"group":[1])"_s;
    // null counts as a wrong type for every member, the dates included.
    QTest::newRow("nulls") << uR"("device":null,"deviceid":null,"started":null,"ended":null,"mark":null)"_s;
}

void TestResults::unexpectedScalarTypesKeepDefaults()
{
    QFETCH(QString, members);
    TTestResult result;
    result.ParseFromString(u'{' + members + u'}');
    TTestResult defaults;
    // Comparing the written text with a fresh result's text checks every written member at once.
    QCOMPARE(result.ToString(), defaults.ToString());
}

void TestResults::timeStampsAtUtcPlus3_data()
{
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("written");

    // 11:07:09.250 UTC is 14:07:09.250 at UTC+3.
    const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 250));
    QTest::newRow("UTC with Z") << u"2024-03-05T11:07:09.250Z"_s << local << u"2024-03-05T11:07:09.250Z"_s;
    // ".25" means 250 ms, and 14:07 at +03:00 is the same instant, written back in UTC with three
    // fraction digits.
    QTest::newRow("offset") << u"2024-03-05T14:07:09.25+03:00"_s << local << u"2024-03-05T11:07:09.250Z"_s;
    // A stamp with no zone is read as UTC.
    QTest::newRow("no zone is UTC") << u"2024-03-05T11:07:09.250"_s << local << u"2024-03-05T11:07:09.250Z"_s;
    // A date alone is read as midnight UTC, which is 03:00 local.
    QTest::newRow("date alone") << u"2024-03-05"_s << QDateTime(QDate(2024, 3, 5), QTime(3, 0))
                                << u"2024-03-05T00:00:00.000Z"_s;
}

void TestResults::timeStampsAtUtcPlus3()
{
    QFETCH(QString, stamp);
    QFETCH(QDateTime, local);
    QFETCH(QString, written);

    TTestResult result(QStringLiteral(R"({"started":"%1","ended":"%1"})").arg(stamp));
    QCOMPARE(OleToDateTime(result.Started()), local);
    QCOMPARE(OleToDateTime(result.Ended()), local);
    const QString text = result.ToString();
    QVERIFY2(text.contains(QStringLiteral(R"("started":"%1","ended":"%1")").arg(written)), qPrintable(text));
}

void TestResults::toStringWritesEveryMemberInOrder()
{
    TTestResult result;
    // The quote, slash, tab and backslash test escaping. The expected text escapes "/" as "\/" and
    // leaves Cyrillic and the emoji unescaped.
    result.SetSurname(u"Петров/\"П\""_s);
    result.SetName(u"Пётр\t\\"_s);
    result.SetGroup(u"7Б"_s);
    // 14:07:09.250 local is written as 11:07:09.250Z.
    result.SetStarted(DateTimeToOle(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250))));
    result.SetEnded(DateTimeToOle(QDateTime(QDate(2024, 3, 5), QTime(14, 30, 0))));
    result.SetMark(9);
    result.SetTestID(u"-Ntest"_s);
    result.SetID(u"-Nres"_s);
    result.SetSwitched(true);
    result.SetDevice(u"Redmi Note 12 😀"_s);
    result.SetDeviceID(u"a1b2"_s);

    // aborted is written even when false, and Active does not appear.
    const QString expected =
        QStringLiteral(R"({"surname":"Петров\/\"П\"","name":"Пётр\t\\","group":"7Б",)"
                       R"("started":"2024-03-05T11:07:09.250Z","ended":"2024-03-05T11:30:00.000Z","mark":9,)"
                       R"("tid":"-Ntest","rid":"-Nres","switched":true,"aborted":false,)"
                       R"("device":"Redmi Note 12 😀","deviceid":"a1b2"})");
    QCOMPARE(result.ToString(), expected);

    TTestResults results;
    results.Add(std::make_unique<TTestResult>());
    // Assign copies the fields into the list's entry. A default result follows it to show the
    // comma-joined array inside {"results":[...]}.
    results[0]->Assign(result);
    results.Add(std::make_unique<TTestResult>());
    QCOMPARE(results.ToString(), u"{\"results\":["_s + expected + u',' + TTestResult().ToString() + u"]}"_s);

    TTestResults back;
    // The default entry starts at 0, so the list is already newest first and sorting on read
    // leaves the written text unchanged.
    back.ParseFromData(results.ToString());
    QCOMPARE(back.ToString(), results.ToString());
}

void TestResults::rawControlCharactersReadBack()
{
    // The plain mode leaves most control characters raw; our own text must still read back.
    TTestResults results;
    results.ParseFromData(uR"({"results":[{"name":"a\u0001b\u001Fc\u0000"}]})"_s);
    const QString name = u"a"_s + QChar(1) + u'b' + QChar(0x1F) + u'c' + QChar(0);
    QCOMPARE(results[0]->Name(), name);
    // ToString leaves these characters raw in its output, yet ParseFromData must read that output
    // back.
    QVERIFY(results.ToString().contains(name));

    TTestResults back;
    back.ParseFromData(results.ToString());
    QCOMPARE(back[0]->Name(), name);
}

void TestResults::readFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty text") << QString();
    QTest::newRow("not JSON") << u"results: none"_s;
    QTest::newRow("truncated") << u"{\"results\":[{\"rid\":\"a\"}"_s;
    QTest::newRow("garbage after object") << u"{} x"_s;
    QTest::newRow("unknown escape") << uR"({"k":{"name":"\q"}})"_s;
    // "5." has no digit after the dot.
    QTest::newRow("number ending in a dot") << uR"({"k":{"mark":5.}})"_s;
    QTest::newRow("null") << u"null"_s;
    QTest::newRow("top-level array") << u"[{\"rid\":\"a\"}]"_s;
    QTest::newRow("top-level string") << u"\"results\""_s;
    QTest::newRow("array element not an object") << u"{\"results\":[{},\"x\"]}"_s;
    // "-Nl" holds an array, which cannot be a result.
    QTest::newRow("member value not an object") << u"{\"-Nk\":{},\"-Nl\":[]}"_s;
    // An object whose "results" member is not an array is read in the database shape, where 5 is
    // not an object.
    QTest::newRow("results not an array is a member") << u"{\"results\":5}"_s;
    QTest::newRow("started not a date") << u"{\"k\":{\"started\":\"вчера\"}}"_s;
    QTest::newRow("started empty") << u"{\"k\":{\"started\":\"\"}}"_s;
    // February 30 does not exist.
    QTest::newRow("started impossible date") << u"{\"k\":{\"started\":\"2024-02-30T10:00:00Z\"}}"_s;
    // The written form has four-digit years, so instants beyond them could not be written back.
    QTest::newRow("started past year 9999 in UTC")
        << u"{\"k\":{\"started\":\"9999-12-31T23:59:59-05:00\"}}"_s;
    // In the same way, 01:00 at +05:00 on 1 January of year 1 is 20:00 UTC on 31 December of year
    // 0, outside four-digit years, just as 23:59:59 at -05:00 on 9999-12-31 is 04:59:59 UTC in
    // year 10000.
    QTest::newRow("ended before year 1 in UTC") << u"{\"k\":{\"ended\":\"0001-01-01T01:00:00+05:00\"}}"_s;
    // A number is refused even though OLE dates are numbers, because stamps must be text.
    QTest::newRow("started a number") << u"{\"k\":{\"started\":45000.5}}"_s;
    QTest::newRow("ended not a date") << u"{\"results\":[{\"ended\":\"10:00\"}]}"_s;
    // A raw control character outside any string is refused, unlike raw ones inside strings.
    QTest::newRow("raw control outside a string") << u"{\"a\":{}"_s + QChar(1) + u'}';
}

void TestResults::readFailures()
{
    QFETCH(QString, text);
    TTestResults results;
    QVERIFY_THROWS_EXCEPTION(EDataError, results.ParseFromData(text));
}

void TestResults::resultConstructorFailures_data()
{
    QTest::addColumn<QString>("text");
    // The key is not quoted.
    QTest::newRow("not JSON") << u"{surname:1}"_s;
    QTest::newRow("array") << u"[]"_s;
    QTest::newRow("started not a date") << u"{\"started\":\"2024-03-05 утром\"}"_s;
    // true stands where a stamp should be.
    QTest::newRow("ended not a date") << u"{\"ended\":true}"_s;
}

void TestResults::resultConstructorFailures()
{
    QFETCH(QString, text);
    // The constructor that takes text throws the same error type as ParseFromData.
    QVERIFY_THROWS_EXCEPTION(EDataError, TTestResult{text});
}

void TestResults::failedReadKeepsEarlierResultsUnsorted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("kept");

    const QString early = ResultText(u"early"_s, u"2024-03-05T10:00:00Z"_s);
    const QString late = ResultText(u"late"_s, u"2024-03-05T12:00:00Z"_s);
    const QString bad = ResultText(u"bad"_s, u"soon"_s);
    // Reading stops at "bad", so the repeat of "early" after it is never reached. "late" stays
    // after "early" because a failed read does not sort.
    QTest::newRow("results array") << QStringLiteral(R"({"results":[%1,%2,%3,%1]})").arg(early, late, bad)
                                   << QStringList{u"early"_s, u"late"_s};
    // Document order, not key order: "b" comes before "a" in the text.
    QTest::newRow("database shape") << QStringLiteral(R"({"z":%1,"b":%2,"a":%3})").arg(early, late, bad)
                                    << QStringList{u"early"_s, u"late"_s};
}

void TestResults::failedReadKeepsEarlierResultsUnsorted()
{
    QFETCH(QString, text);
    QFETCH(QStringList, kept);
    TTestResults results;
    QVERIFY_THROWS_EXCEPTION(EDataError, results.ParseFromData(text));
    QCOMPARE(Rids(results), kept);
}

void TestResults::assignCopiesActiveButToStringNeverWritesIt()
{
    TTestResults source;
    source.ParseFromData(
        QStringLiteral(R"({"results":[%1]})").arg(ResultText(u"r"_s, u"2024-01-01T00:00:00Z"_s)));
    source[0]->SetActive(true);

    TTestResults copy;
    copy.Add(std::make_unique<TTestResult>());
    copy.Add(std::make_unique<TTestResult>());
    // Assign replaces both placeholders with a single copy of the source's one result.
    copy.Assign(source);
    QCOMPARE(copy.Count(), 1);
    // A separate object, not the source's pointer.
    QVERIFY(copy[0] != source[0]);
    QVERIFY(copy[0]->Active());
    QCOMPARE(copy.ToString(), source.ToString());

    TTestResult inactive;
    inactive.Assign(*source[0]);
    inactive.SetActive(false);
    QCOMPARE(source[0]->ToString(), inactive.ToString());
    // Neither "Active" nor "active" appears in the written text.
    QVERIFY(!source.ToString().contains(u"ctive"_s));

    source[0]->SetName(u"changed"_s);
    // Changing the source afterwards leaves the copy as it was.
    QVERIFY(copy[0]->Name().isEmpty());
}

void TestResults::fileRoundTrip()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(u"Результаты 7Б.json"_s);

    TTestResults results; // deliberately not sorted
    // Local hours 9, 15 and 11; hour % 11 gives marks 9, 4 and 0.
    for (const auto &[rid, hour] : {std::pair{u"a"_s, 9}, {u"b"_s, 15}, {u"c"_s, 11}}) {
        auto result = std::make_unique<TTestResult>();
        result->SetID(rid);
        result->SetSurname(u"Сидорова"_s);
        result->SetStarted(DateTimeToOle(QDateTime(QDate(2024, 5, 20), QTime(hour, 0, 0, 123))));
        // 0.01 of a day is 14 minutes 24 seconds.
        result->SetEnded(result->Started() + 0.01);
        result->SetMark(hour % 11);
        results.Add(std::move(result));
    }
    QVERIFY(results.SaveToFile(fileName));

    const QByteArray bytes = ReadAll(fileName);
    // The saved bytes are the UTF-8 mark followed by ToString, in the list's own unsorted order.
    QCOMPARE(bytes, QByteArray("\xEF\xBB\xBF") + results.ToString().toUtf8());

    TTestResults back;
    back.LoadFromFile(fileName);
    // Loading sorts by start: 15:00, 11:00, 09:00.
    QCOMPARE(Rids(back), QStringList({u"b"_s, u"c"_s, u"a"_s}));
    // The two swaps put the original into the loaded order so the texts can be compared.
    results.Exchange(0, 1); // b, a, c
    results.Exchange(1, 2); // b, c, a
    QCOMPARE(back.ToString(), results.ToString());
}

void TestResults::loadDecodesByMark_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const QString text =
        uR"({"x":{"surname":"Ёлкина","device":"Планшет 😀","started":"2024-03-05T10:00:00Z"}})"_s;
    // These encoders write no mark, so each row prepends its own.
    QStringEncoder le(QStringConverter::Utf16LE);
    QStringEncoder be(QStringConverter::Utf16BE);
    QTest::newRow("UTF-8 with mark") << QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    QTest::newRow("UTF-16 LE") << QByteArray("\xFF\xFE") + QByteArray(le(text));
    QTest::newRow("UTF-16 BE") << QByteArray("\xFE\xFF") + QByteArray(be(text));
    QTest::newRow("UTF-16 LE, whitespace first")
        << QByteArray("\xFF\xFE") + QByteArray(le(u" \r\n\t"_s + text));
    QTest::newRow("UTF-8, whitespace first") << QByteArray("\xEF\xBB\xBF\n\n") + text.toUtf8();
    // Bytes with no mark are read as UTF-8.
    QTest::newRow("no mark") << text.toUtf8();
}

void TestResults::loadDecodesByMark()
{
    QFETCH(QByteArray, bytes);
    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"results.json"_s);
    WriteAll(fileName, bytes);

    TTestResults results;
    results.LoadFromFile(fileName);
    QCOMPARE(results.Count(), 1);
    QCOMPARE(results[0]->Surname(), u"Ёлкина"_s);
    QCOMPARE(results[0]->Device(), u"Планшет 😀"_s);
}

void TestResults::loadMissingFileKeepsList()
{
    QTemporaryDir dir;
    TTestResults results;
    // The start is given as a date alone.
    results.ParseFromData(QStringLiteral(R"({"results":[%1]})").arg(ResultText(u"kept"_s, u"2024-01-01"_s)));
    // A missing file leaves the list as it was, with no error.
    results.LoadFromFile(dir.filePath(u"нет такого.json"_s));
    QCOMPARE(Rids(results), QStringList{u"kept"_s});

    // A folder in the file's place is no missing file but an unreadable one.
    QVERIFY_THROWS_EXCEPTION(EDataError, results.LoadFromFile(dir.path()));
}

void TestResults::loadRefusesWhatIsNoResultsFile_data()
{
    QTest::addColumn<QString>("make"); // "folder", "pipe", "zeros" or "bytes"
    QTest::addColumn<qint64>("size");  // of the zeros
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message");

    QTest::newRow("folder") << u"folder"_s << 0ll << QByteArray() << u"» — это папка, а не обычный файл"_s;
    QTest::newRow("named pipe") << u"pipe"_s << 0ll << QByteArray()
                                << u"» — это именованный канал, а не обычный файл"_s;
    // 200 MiB of zeros is under the size limit, so it is refused for its content instead.
    QTest::newRow("zeros") << u"zeros"_s << (qint64(200) << 20) << QByteArray()
                           << u"» не является файлом результатов"_s;
    // 256 MiB + 1 is 268,435,457 bytes, one over the 268,435,456 allowed; the digits are grouped
    // with no-break spaces.
    QTest::newRow("over 256 MB")
        << u"zeros"_s << (qint64(256) << 20) + 1 << QByteArray()
        << u"» занимает 268\u00A0435\u00A0457 байт, а файл результатов может занимать "
           u"не больше 268\u00A0435\u00A0456 байт."_s;
    QTest::newRow("null") << u"bytes"_s << 0ll << QByteArray("null") << u"» не является файлом результатов"_s;
    // "{" and "}" each followed by a zero byte is UTF-16 LE without its mark; it is not decoded as
    // UTF-16 and is refused as invalid JSON.
    QTest::newRow("UTF-16 without its mark")
        << u"bytes"_s << 0ll << QByteArray("{\0}\0", 4) << u"Текст не является корректным JSON"_s;
}

void TestResults::loadRefusesWhatIsNoResultsFile()
{
    QFETCH(QString, make);
    QFETCH(qint64, size);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString fileName = dir.filePath(u"результаты.json"_s);
    if (make == u"folder"_s) {
        QVERIFY(QDir().mkdir(fileName));
    } else if (make == u"pipe"_s) {
        QVERIFY(TestFiles::MakePipe(fileName));
    } else if (make == u"zeros"_s) {
        // A sparse file reaches the size without writing the bytes.
        QVERIFY(TestFiles::MakeSparse(fileName, size));
    } else {
        WriteAll(fileName, bytes);
    }

    TTestResults results;
    // An entry is added beforehand; the load must throw anyway.
    results.Add(std::make_unique<TTestResult>());
    try {
        results.LoadFromFile(fileName);
        QFAIL("LoadFromFile accepted it");
    } catch (const EDataError &error) {
        // Fragments that start with » follow the file name in the message, so the check prefixes
        // the path in native separators.
        const QString expected =
            message.startsWith(u'»') ? QDir::toNativeSeparators(fileName) + message : message;
        QVERIFY2(error.Message().contains(expected), qPrintable(error.Message()));
    }
}

void TestResults::saveFailureSaysWhy()
{
    QTemporaryDir dir;
    TTestResults results;
    results.Add(std::make_unique<TTestResult>());
    QString reason;
    // Two folder levels are missing. The reason names the whole missing parent, and SaveToFile
    // must not create it.
    QVERIFY(!results.SaveToFile(dir.filePath(u"missing/folder/r.json"_s), &reason));
    QCOMPARE(reason, u"папка «%1» не существует"_s.arg(QDir::toNativeSeparators(dir.filePath(u"missing/folder"_s))));
    QVERIFY(!QFile::exists(dir.filePath(u"missing"_s)));
    // An existing folder in the file's place is left as it is.
    QVERIFY(!results.SaveToFile(dir.path()));
    QVERIFY(QFileInfo(dir.path()).isDir());
}

void TestResults::durationTexts_data()
{
    QTest::addColumn<double>("started"); // OLE dates
    QTest::addColumn<double>("ended");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("sheet");
    const double start = 45356.5; // 2024-03-05 12:00
    // One second as a fraction of a day, the OLE unit.
    const double second = 1.0 / 86400;
    // 3723 s is 1 h 2 min 3 s. The list pads hours to two digits; the sheet does not.
    QTest::newRow("1:02:03") << start << start + 3723 * second << u"01:02:03"_s << u"1:02:03"_s;
    // The list shows a time of day; the sheet keeps every hour.
    QTest::newRow("over a day") << start << start + 1 + 3605 * second << u"01:00:05"_s << u"25:00:05"_s;
    // A zero, negative or missing length gives empty text in both forms.
    QTest::newRow("same instant") << start << start << QString() << QString();
    QTest::newRow("ends before it starts") << start << start - second << QString() << QString();
    QTest::newRow("no end") << start << 0.0 << QString() << QString();
    // With start 0, the list still shows the 1.25 days as the time of day 06:00:00, which is the
    // quarter day left after the whole one, while the sheet stays empty.
    QTest::newRow("no start") << 0.0 << 1.25 << u"06:00:00"_s << QString();
}

void TestResults::durationTexts()
{
    QFETCH(double, started);
    QFETCH(double, ended);
    TTestResult result;
    result.SetStarted(started);
    result.SetEnded(ended);
    // QTEST compares against the current row's column with that name.
    QTEST(ResultTexts::Duration(result, ResultTexts::TForm::List), "list");
    QTEST(ResultTexts::Duration(result, ResultTexts::TForm::Sheet), "sheet");
}

void TestResults::markTexts_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("sheet");
    QTest::newRow("mark") << 7 << false << false << u"7"_s << u"7"_s;
    // -1 means no mark: "--" in the list and nothing in the sheet.
    QTest::newRow("no mark") << -1 << false << false << u"--"_s << QString();
    // Aborted replaces the mark in both forms.
    QTest::newRow("aborted") << 5 << true << false << u"Прервано"_s << u"прервано"_s;
    // Switched adds a CRLF line to the list text only; the sheet shows the bare mark.
    QTest::newRow("switched") << 5 << false << true << u"5\r\nпрерв."_s << u"5"_s;
    // Switched with no mark shows the same list text as aborted.
    QTest::newRow("switched without mark") << -1 << false << true << u"Прервано"_s << QString();
}

void TestResults::markTexts()
{
    QFETCH(int, mark);
    QFETCH(bool, aborted);
    QFETCH(bool, switched);
    TTestResult result;
    result.SetMark(mark);
    result.SetAborted(aborted);
    result.SetSwitched(switched);
    QTEST(ResultTexts::Mark(result, ResultTexts::TForm::List), "list");
    QTEST(ResultTexts::Mark(result, ResultTexts::TForm::Sheet), "sheet");
}

QTEST_GUILESS_MAIN(TestResults)
#include "tst_results.moc"
