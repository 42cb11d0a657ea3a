/*
 * Checks a JSON text writer and the conversion between OLE day-count timestamps and ISO 8601 UTC
 * text. The escaping and structure tests drive TJsonWriter in two ways: through its static
 * AppendString, and through a BeginObject/Key/value/EndObject call sequence whose accumulated
 * Text() is compared. Document mode must also yield pure ASCII that QJsonDocument parses back to
 * the same string. The timestamp tests construct a TTimeZoneScope for the row's zone first and
 * then pass values through DateTimeToOle, OleToDateTime, FormatUtcStamp and ParseUtcStamp. They
 * check that local wall clocks, OLE doubles and UTC text agree, including across daylight-saving
 * changes.
 */
#include "Data/Files/JsonWriter.h"
#include "Data/Files/TimeStamps.h"
#include "Data/TimeZoneScope.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

class TestJsonWriterTimeStamps : public QObject
{
    Q_OBJECT

private slots:
    void escaping_data();
    void escaping();
    void structure();
    void documentModeIsAsciiAndParsesBack();

    void formatUtc_data();
    void formatUtc();
    void parseUtc_data();
    void parseUtc();
    void parseRejects_data();
    void parseRejects();
    void oleConvention_data();
    void oleConvention();
    void wallClockInDstGap();
    void zeroStampReadsBackAsEpoch_data();
    void zeroStampReadsBackAsEpoch();
    void roundTripEveryHourAcrossDstChanges_data();
    void roundTripEveryHourAcrossDstChanges();
};

void TestJsonWriterTimeStamps::escaping_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("document");

    // A null QString must still produce the two quote characters.
    QTest::newRow("empty") << QString() << QStringLiteral(R"("")") << QStringLiteral(R"("")");
    QTest::newRow("ascii") << QStringLiteral("abc 1~") << QStringLiteral(R"("abc 1~")")
                           << QStringLiteral(R"("abc 1~")");
    // Both modes escape the solidus as well, so / comes out as \/.
    QTest::newRow("quote backslash solidus")
        << QStringLiteral(R"(a"b\c/d)") << QStringLiteral(R"("a\"b\\c\/d")")
        << QStringLiteral(R"("a\"b\\c\/d")");
    QTest::newRow("short escapes") << QStringLiteral("\b\t\n\f\r") << QStringLiteral(R"("\b\t\n\f\r")")
                                   << QStringLiteral(R"("\b\t\n\f\r")");
    QTest::newRow("other controls") << QString(QChar(0)) + QChar(0x1F) + QChar(0x0B)
                                    << QString(QStringLiteral("\"") + QChar(0) + QChar(0x1F) + QChar(0x0B) +
                                               u'"')
                                    << QStringLiteral(R"("\u0000\u001F\u000B")");
    // U+007F is left unescaped in both modes.
    QTest::newRow("DEL stays") << QString(QChar(0x7F)) << QString(QStringLiteral("\"") + QChar(0x7F) + u'"')
                               << QString(QStringLiteral("\"") + QChar(0x7F) + u'"');
    QTest::newRow("cyrillic") << QStringLiteral("Тест") << QStringLiteral("\"Тест\"")
                              << QStringLiteral(R"("\u0422\u0435\u0441\u0442")");
    QTest::newRow("latin-1 and BMP") << QStringLiteral("é€\uFFFF") << QStringLiteral("\"é€\uFFFF\"")
                                     << QStringLiteral(R"("\u00E9\u20AC\uFFFF")");
    // U+1F600 lies outside the BMP, so Document mode writes its UTF-16 surrogate pair D83D DE00 as
    // two separate escapes.
    QTest::newRow("astral") << QStringLiteral("\U0001F600") << QStringLiteral("\"\U0001F600\"")
                            << QStringLiteral(R"("\uD83D\uDE00")");
}

void TestJsonWriterTimeStamps::escaping()
{
    QFETCH(QString, value);
    QFETCH(QString, plain);
    QFETCH(QString, document);

    // Starting from "x" shows that AppendString appends to the existing text rather than replacing
    // it.
    QString out = QStringLiteral("x");
    TJsonWriter::AppendString(out, value, TJsonEscape::Plain);
    QCOMPARE(out, QStringLiteral("x") + plain);
    out.clear();
    TJsonWriter::AppendString(out, value, TJsonEscape::Document);
    QCOMPARE(out, document);

    // Keys are escaped like values.
    TJsonWriter w(TJsonEscape::Document);
    w.BeginObject();
    w.Key(value);
    w.Integer(1);
    w.EndObject();
    QCOMPARE(w.Text(), QStringLiteral("{") + document + QStringLiteral(":1}"));
}

void TestJsonWriterTimeStamps::structure()
{
    // Keys come out in call order (z before a), and commas appear only between siblings. Empty
    // containers print as [] and {}, and the largest 64-bit integer is written with all 19 digits.
    TJsonWriter w(TJsonEscape::Plain);
    QCOMPARE(w.Mode(), TJsonEscape::Plain);
    w.BeginObject();
    w.Key(QStringLiteral("z"));
    w.String(QStringLiteral("s"));
    w.Key(QStringLiteral("a"));
    w.Bool(true);
    w.Key(QStringLiteral("m"));
    w.Integer(-1);
    w.Key(QStringLiteral("e"));
    w.BeginArray();
    w.EndArray();
    w.Key(QStringLiteral("o"));
    w.BeginObject();
    w.EndObject();
    w.Key(QStringLiteral("l"));
    w.BeginArray();
    w.BeginObject();
    w.Key(QStringLiteral("b"));
    w.Bool(false);
    w.EndObject();
    w.BeginObject();
    w.EndObject();
    w.Integer(9223372036854775807LL);
    w.EndArray();
    w.EndObject();
    QCOMPARE(w.Text(),
             QStringLiteral(
                 R"({"z":"s","a":true,"m":-1,"e":[],"o":{},"l":[{"b":false},{},9223372036854775807]})"));
}

void TestJsonWriterTimeStamps::documentModeIsAsciiAndParsesBack()
{
    // Takes every code unit from U+0000 to U+07FF, which covers controls, Latin-1 and the two-byte
    // UTF-8 range while staying below the surrogate block. It then adds two astral characters,
    // U+10000 being the first of them.
    QString all;
    for (char16_t c = 0; c < 0x800; ++c)
        all += QChar(c);
    all += QStringLiteral("\U0001F600\U00010000");

    TJsonWriter w(TJsonEscape::Document);
    w.BeginObject();
    w.Key(QStringLiteral("k"));
    w.String(all);
    w.EndObject();
    // Document mode must emit nothing at or above 0x80, however wide the input.
    for (const QChar c : w.Text())
        QVERIFY(c.unicode() < 0x80);

    QJsonParseError error;
    // Parsing back proves that every escape, surrogate pairs included, decodes to exactly the
    // original string.
    const QJsonDocument doc = QJsonDocument::fromJson(w.Text().toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(doc.object().value(QStringLiteral("k")).toString(), all);
}

// Local wall-clock times go to UTC with the offset in force at that moment.
void TestJsonWriterTimeStamps::formatUtc_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("local");
    QTest::addColumn<QString>("utc");

    const auto local = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::LocalTime);
    };
    QTest::newRow("UTC") << QByteArray("UTC") << local(2024, 3, 5, 14, 7, 9, 250)
                         << QStringLiteral("2024-03-05T14:07:09.250Z");
    // Moscow is UTC+3 here, so 14:07:09.250 local is 11:07:09.250Z.
    QTest::newRow("Moscow") << QByteArray("Europe/Moscow") << local(2024, 3, 5, 14, 7, 9, 250)
                            << QStringLiteral("2024-03-05T11:07:09.250Z");
    // 01:00 on 1 January minus 3 hours lands on the previous day and year.
    QTest::newRow("Moscow crosses midnight") << QByteArray("Europe/Moscow") << local(2024, 1, 1, 1, 0, 0, 0)
                                             << QStringLiteral("2023-12-31T22:00:00.000Z");
    // 9 March is before the 10 March spring-forward, so the offset is -5 and noon is 17:00Z. On 11
    // March it is -4, giving 16:00Z.
    QTest::newRow("New York winter") << QByteArray("America/New_York") << local(2024, 3, 9, 12, 0, 0, 0)
                                     << QStringLiteral("2024-03-09T17:00:00.000Z");
    QTest::newRow("New York summer") << QByteArray("America/New_York") << local(2024, 3, 11, 12, 0, 0, 0)
                                     << QStringLiteral("2024-03-11T16:00:00.000Z");
    QTest::newRow("New York after fall back")
        << QByteArray("America/New_York") << local(2024, 11, 4, 12, 0, 0, 0)
        << QStringLiteral("2024-11-04T17:00:00.000Z");
    // The expected 16:00Z shows that the daylight offset of that past summer, -4, is applied.
    QTest::newRow("New York 1965 summer") << QByteArray("America/New_York") << local(1965, 7, 1, 12, 0, 0, 0)
                                          << QStringLiteral("1965-07-01T16:00:00.000Z");
    // The year is zero-padded to four digits, even for year 1.
    QTest::newRow("Tokyo year 1") << QByteArray("UTC") << local(1, 1, 1, 0, 0, 0, 0)
                                  << QStringLiteral("0001-01-01T00:00:00.000Z");
}

void TestJsonWriterTimeStamps::formatUtc()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, local);
    QFETCH(QString, utc);

    // Constructed before any conversion; the expected UTC strings of every row assume the row's
    // zone is in force for the calls below.
    const TTimeZoneScope scope(zone);
    // The row's QDateTime was built under another zone; rebuild it from its wall clock.
    const QDateTime wall(local.date(), local.time(), Qt::LocalTime);
    // All three directions must agree: the OLE value formats to the row's text, it reads back to
    // the same wall clock, and parsing the text yields the identical double, not merely a close
    // one.
    const double ole = DateTimeToOle(wall);
    QCOMPARE(FormatUtcStamp(ole), utc);
    QCOMPARE(OleToDateTime(ole), wall);
    QCOMPARE(ParseUtcStamp(utc), std::optional<double>(ole));
}

void TestJsonWriterTimeStamps::parseUtc_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDateTime>("local"); // wall clock, read as local time of the zone

    const auto wall = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        // Built as Qt::UTC only to carry the fields; parseUtc rebuilds them as local time under
        // the row's zone before comparing.
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    QTest::newRow("full") << QByteArray("UTC") << QStringLiteral("2024-03-05T11:07:09.250Z")
                          << wall(2024, 3, 5, 11, 7, 9, 250);
    QTest::newRow("to Moscow") << QByteArray("Europe/Moscow") << QStringLiteral("2024-03-05T11:07:09.250Z")
                               << wall(2024, 3, 5, 14, 7, 9, 250);
    QTest::newRow("date only") << QByteArray("UTC") << QStringLiteral("2024-03-05")
                               << wall(2024, 3, 5, 0, 0, 0, 0);
    // Midnight UTC on 5 March is 19:00 on 4 March in New York at -5.
    QTest::newRow("date only to New York")
        << QByteArray("America/New_York") << QStringLiteral("2024-03-05") << wall(2024, 3, 4, 19, 0, 0, 0);
    // Text with neither Z nor an offset is taken as UTC and then shown in Moscow at +3, so
    // 11:07:09 becomes 14:07:09.
    QTest::newRow("no zone is UTC") << QByteArray("Europe/Moscow") << QStringLiteral("2024-03-05T11:07:09")
                                    << wall(2024, 3, 5, 14, 7, 9, 0);
    QTest::newRow("minutes only") << QByteArray("UTC") << QStringLiteral("2024-03-05T11:07Z")
                                  << wall(2024, 3, 5, 11, 7, 0, 0);
    QTest::newRow("offset colon") << QByteArray("UTC") << QStringLiteral("2024-03-05T14:07:09+03:00")
                                  << wall(2024, 3, 5, 11, 7, 9, 0);
    QTest::newRow("offset basic") << QByteArray("UTC") << QStringLiteral("2024-03-05T14:07:09+0300")
                                  << wall(2024, 3, 5, 11, 7, 9, 0);
    // Removing a -05:30 offset adds 5 h 30 min: 23:30 on 5 March becomes 05:00 on 6 March.
    QTest::newRow("negative offset") << QByteArray("UTC") << QStringLiteral("2024-03-05T23:30:00-05:30")
                                     << wall(2024, 3, 6, 5, 0, 0, 0);
    // Fractions are rounded to the millisecond, not truncated: .9996 s gives 1000 ms and carries
    // into the next second.
    QTest::newRow("fraction rounds up")
        << QByteArray("UTC") << QStringLiteral("2024-03-05T11:07:09.9996Z") << wall(2024, 3, 5, 11, 7, 10, 0);
    // .99951 s rounds to 1000 ms, and the carry runs through minute, hour, day, month and year to
    // 2025-01-01.
    QTest::newRow("fraction rounds into next day")
        << QByteArray("UTC") << QStringLiteral("2024-12-31T23:59:59.99951Z") << wall(2025, 1, 1, 0, 0, 0, 0);
    QTest::newRow("short fraction") << QByteArray("UTC") << QStringLiteral("2024-03-05T11:07:09.5Z")
                                    << wall(2024, 3, 5, 11, 7, 9, 500);
    // A comma as the decimal sign and lower-case t and z are accepted; ,25 is 250 ms.
    QTest::newRow("comma fraction, lower case")
        << QByteArray("UTC") << QStringLiteral("2024-03-05t11:07:09,25z") << wall(2024, 3, 5, 11, 7, 9, 250);
    QTest::newRow("instant in New York summer")
        << QByteArray("America/New_York") << QStringLiteral("2024-07-01T16:00:00.000Z")
        << wall(2024, 7, 1, 12, 0, 0, 0);
    QTest::newRow("instant in New York winter")
        << QByteArray("America/New_York") << QStringLiteral("2024-01-01T17:00:00.000Z")
        << wall(2024, 1, 1, 12, 0, 0, 0);
}

void TestJsonWriterTimeStamps::parseUtc()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    QFETCH(QDateTime, local);

    const TTimeZoneScope scope(zone);
    const std::optional<double> ole = ParseUtcStamp(text);
    QVERIFY(ole.has_value());
    // The parsed OLE value must read back as the row's wall clock in local time.
    QCOMPARE(OleToDateTime(*ole), QDateTime(local.date(), local.time(), Qt::LocalTime));
}

void TestJsonWriterTimeStamps::parseRejects_data()
{
    // Each text must make ParseUtcStamp return an empty optional. The rows cover an impossible
    // date or hour, an hour without minutes, an unknown zone letter, offset minutes above 59, text
    // after the zone, a decimal sign with no digits, and a year shorter than four digits.
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("word") << QStringLiteral("never");
    QTest::newRow("month 13") << QStringLiteral("2024-13-01");
    QTest::newRow("30 February") << QStringLiteral("2024-02-30T00:00:00Z");
    QTest::newRow("hour 25") << QStringLiteral("2024-03-05T25:00:00Z");
    QTest::newRow("hour only") << QStringLiteral("2024-03-05T11Z");
    QTest::newRow("bad zone") << QStringLiteral("2024-03-05T11:00:00X");
    QTest::newRow("offset minutes 60") << QStringLiteral("2024-03-05T11:00:00+03:60");
    QTest::newRow("trailing text") << QStringLiteral("2024-03-05T11:00:00Zjunk");
    QTest::newRow("empty fraction") << QStringLiteral("2024-03-05T11:00:00.Z");
    QTest::newRow("two digit year") << QStringLiteral("24-03-05");
}

void TestJsonWriterTimeStamps::parseRejects()
{
    QFETCH(QString, text);
    QVERIFY(!ParseUtcStamp(text).has_value());
}

// Days since 1899-12-30; before it the fraction still counts forward from midnight.
void TestJsonWriterTimeStamps::oleConvention_data()
{
    QTest::addColumn<double>("ole");
    QTest::addColumn<QDateTime>("wall");
    QTest::addColumn<bool>("exact"); // the wall clock converts back to this very value

    const auto wall = [](int y, int mo, int d, int h, int mi, int s, int ms) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    QTest::newRow("epoch") << 0.0 << wall(1899, 12, 30, 0, 0, 0, 0) << true;
    // 45356 days after 1899-12-30 is 5 March 2024, and the .5 adds 12 hours.
    QTest::newRow("noon 5 March 2024") << 45356.5 << wall(2024, 3, 5, 12, 0, 0, 0) << true;
    // The whole part -1 picks 29 December, and the .25 counts forward from that midnight to 06:00
    // rather than backward.
    QTest::newRow("day before epoch 06:00") << -1.25 << wall(1899, 12, 29, 6, 0, 0, 0) << true;
    // -0.25 has a whole part of zero, so it is 06:00 on the epoch day. That wall clock converts
    // back to +0.25, hence the row is not exact.
    QTest::newRow("just below zero") << -0.25 << wall(1899, 12, 30, 6, 0, 0, 0) << false;
    // 9.9996 s rounds to 10.000 s, so the value shows 00:00:10. Converting 00:00:10 back gives a
    // different double.
    QTest::newRow("rounds to the millisecond")
        << 45356.0 + 9.9996 / 86400 << wall(2024, 3, 5, 0, 0, 10, 0) << false;
    // 86399.9999 s rounds to 86400 s, which is midnight of the next day.
    QTest::newRow("rounds into next day")
        << 45356.0 + 86399.9999 / 86400 << wall(2024, 3, 6, 0, 0, 0, 0) << false;
}

void TestJsonWriterTimeStamps::oleConvention()
{
    QFETCH(double, ole);
    QFETCH(QDateTime, wall);
    QFETCH(bool, exact);

    // Under UTC, wall clock and local time coincide, so the UTC-built row can be compared as local
    // time.
    const TTimeZoneScope scope("UTC");
    const QDateTime local(wall.date(), wall.time(), Qt::LocalTime);
    QCOMPARE(OleToDateTime(ole), local);
    // The result must carry Qt::LocalTime.
    QCOMPARE(OleToDateTime(ole).timeSpec(), Qt::LocalTime);
    if (exact)
        QCOMPARE(DateTimeToOle(local), ole);
    // A UTC date-time is first taken to local time.
    QCOMPARE(OleToDateTime(DateTimeToOle(local.toUTC())), local);
}

// A wall clock skipped by a spring-forward change is read with the offset before it.
void TestJsonWriterTimeStamps::wallClockInDstGap()
{
    const TTimeZoneScope scope("America/New_York");
    // Adding 2.5/24 to the day count gives 02:30 on 10 March 2024, a wall clock New York skips.
    // With the earlier -5 offset it becomes 07:30Z.
    const double ole = QDate(1899, 12, 30).daysTo(QDate(2024, 3, 10)) + 2.5 / 24;
    QCOMPARE(FormatUtcStamp(ole), QStringLiteral("2024-03-10T07:30:00.000Z"));
}

void TestJsonWriterTimeStamps::zeroStampReadsBackAsEpoch_data()
{
    // Rows with an empty expected text check only the date, because their 1899 offsets come from
    // the zone data. The fixed zones use the POSIX inverted sign: XXX-3 is UTC+3, so epoch
    // midnight is 21:00Z the day before.
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("utc");
    QTest::newRow("UTC") << QByteArray("UTC") << QStringLiteral("1899-12-30T00:00:00.000Z");
    QTest::newRow("Moscow") << QByteArray("Europe/Moscow") << QString();
    QTest::newRow("New York") << QByteArray("America/New_York") << QString();
    QTest::newRow("Tokyo") << QByteArray("Asia/Tokyo") << QString();
    QTest::newRow("fixed +3") << QByteArray("XXX-3") << QStringLiteral("1899-12-29T21:00:00.000Z");
    QTest::newRow("fixed -5") << QByteArray("XXX+5") << QStringLiteral("1899-12-30T05:00:00.000Z");
}

void TestJsonWriterTimeStamps::zeroStampReadsBackAsEpoch()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, utc);

    const TTimeZoneScope scope(zone);
    const QString text = FormatUtcStamp(0);
    if (!utc.isEmpty())
        QCOMPARE(text, utc);
    // Whichever way the offset points, the UTC text for the epoch falls on 29 or 30 December.
    QVERIFY2(text.startsWith(QLatin1String("1899-12-29T")) || text.startsWith(QLatin1String("1899-12-30T")),
             qPrintable(text));
    const std::optional<double> back = ParseUtcStamp(text);
    QVERIFY(back.has_value());
    const QDate date = OleToDateTime(*back).date();
    QVERIFY2(date == QDate(1899, 12, 29) || date == QDate(1899, 12, 30), qPrintable(date.toString()));
    // Parsing the formatted text must give exactly 0, so formatting and parsing apply the same
    // offset to that instant.
    QCOMPARE(*back, 0.0);
}

void TestJsonWriterTimeStamps::roundTripEveryHourAcrossDstChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDate>("day");
    // Each row names a day with a clock change in its zone, or in the last row a day checked in
    // the same way.
    QTest::newRow("New York spring forward") << QByteArray("America/New_York") << QDate(2024, 3, 10);
    QTest::newRow("New York fall back") << QByteArray("America/New_York") << QDate(2024, 11, 3);
    QTest::newRow("Moscow 2010 fall back") << QByteArray("Europe/Moscow") << QDate(2010, 10, 31);
    QTest::newRow("Moscow 2024") << QByteArray("Europe/Moscow") << QDate(2024, 3, 31);
}

// Every instant of a day with a clock change survives instant -> text -> local -> text.
void TestJsonWriterTimeStamps::roundTripEveryHourAcrossDstChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDate, day);

    const TTimeZoneScope scope(zone);
    // There are 192 steps of 15 minutes, spanning 48 hours from noon UTC the day before. The extra
    // 7 s and 123 ms keep every instant off whole seconds, so milliseconds are carried through.
    const QDateTime start(day.addDays(-1), QTime(12, 0), Qt::UTC);
    int ambiguous = 0;
    for (int quarter = 0; quarter < 4 * 48; ++quarter) {
        const QDateTime instant = start.addSecs(quarter * 15 * 60 + 7).addMSecs(123);
        const QString text = instant.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
        const std::optional<double> ole = ParseUtcStamp(text);
        QVERIFY(ole.has_value());
        const QDateTime local = OleToDateTime(*ole);
        // The OLE value must show the same wall clock as Qt's own conversion of the instant.
        QCOMPARE(local.toString(Qt::ISODateWithMs), instant.toLocalTime().toString(Qt::ISODateWithMs));
        const QString back = FormatUtcStamp(*ole);
        // The repeated hour of a fall back has one wall clock for two instants: either is right.
        if (back != text) {
            // A mismatch is allowed only when it is the twin instant exactly one hour away.
            QCOMPARE(std::abs(QDateTime::fromString(back, Qt::ISODateWithMs).secsTo(instant)), 3600);
            ++ambiguous;
        }
    }
    // A repeated hour holds four quarter-hour samples, so at most four may come back as their
    // twin.
    QVERIFY(ambiguous <= 4);
}

QTEST_GUILESS_MAIN(TestJsonWriterTimeStamps)
#include "tst_jsonwriter_timestamps.moc"
