/*
 * Reads and writes takers' results as JSON. ReadResult fills a TTestResult key by key and
 * WriteResult writes every field in a fixed order. TTestResults::ParseFromData takes either an
 * object with a "results" array or an object whose every member is one result, then sorts the list
 * newest first by start time. LoadFromFile reads the file under ResultsFileRules, decodes it with
 * the encoding that read reports and passes the text to ParseFromData; ToString and SaveToFile
 * write the "results" form back. A read that throws EDataError leaves the list holding the results
 * added before the fault.
 */
#include "Data/Results/TestingResults.h"

#include "Data/Files/DataError.h"
#include "Data/Files/JsonRead.h"
#include "Data/Files/JsonWriter.h"
#include "Data/Files/TextFile.h"
#include "Data/Files/TimeStamps.h"

#include <QDir>
#include <QJsonArray>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// The written form has four digits for the year, so only years 1..9999 (UTC) read back.
bool IsWritableStamp(double ALocalOle)
{
    // The year is checked in UTC because a local stamp near New Year can fall in a neighbouring
    // year once converted, and that converted year is the one the checked range applies to.
    const int year = OleToDateTime(ALocalOle).toUTC().date().year();
    return year >= 1 && year <= 9999;
}

// A present "started"/"ended" must be a date-time; null counts as absent.
void ReadStamp(const QJsonObject &AObject, QLatin1StringView AKey, void (TTestResult::*ASetter)(double),
               TTestResult &AResult)
{
    const QJsonValue value = AObject.value(AKey);
    // The field then keeps 0, the same value the export's LocalTime shows as an empty cell.
    if (value.isUndefined() || value.isNull())
        return;
    // A non-string value, such as a number, gets no stamp and so fails exactly like an unparsable
    // string.
    const std::optional<double> stamp = value.isString() ? ParseUtcStamp(value.toString()) : std::nullopt;
    // The message quotes at most 60 characters of the bad text, and quotes nothing for a
    // non-string.
    if (!stamp || !IsWritableStamp(*stamp))
        throw EDataError(
            QStringLiteral("Значение «%1» не является датой и временем ISO 8601%2")
                .arg(AKey, value.isString() ? u": «%1»"_s.arg(value.toString().left(60)) : QString()));
    (AResult.*ASetter)(*stamp);
}

// Only fields whose key yields a value are set; the rest keep what AResult already held, which
// both callers make the defaults first. A bad "started" or "ended" throws after surname, name and
// group are already set.
void ReadResult(const QJsonObject &AObject, TTestResult &AResult)
{
    if (const auto v = JsonRead::String(AObject, "surname"_L1))
        AResult.SetSurname(*v);
    if (const auto v = JsonRead::String(AObject, "name"_L1))
        AResult.SetName(*v);
    if (const auto v = JsonRead::String(AObject, "group"_L1))
        AResult.SetGroup(*v);
    ReadStamp(AObject, "started"_L1, &TTestResult::SetStarted, AResult);
    ReadStamp(AObject, "ended"_L1, &TTestResult::SetEnded, AResult);
    if (const auto v = JsonRead::Int32(AObject, "mark"_L1))
        AResult.SetMark(*v);
    if (const auto v = JsonRead::String(AObject, "tid"_L1))
        AResult.SetTestID(*v);
    if (const auto v = JsonRead::String(AObject, "rid"_L1))
        AResult.SetID(*v);
    if (const auto v = JsonRead::Bool(AObject, "switched"_L1))
        AResult.SetSwitched(*v);
    if (const auto v = JsonRead::Bool(AObject, "aborted"_L1))
        AResult.SetAborted(*v);
    if (const auto v = JsonRead::String(AObject, "device"_L1))
        AResult.SetDevice(*v);
    if (const auto v = JsonRead::String(AObject, "deviceid"_L1))
        AResult.SetDeviceID(*v);
}

std::unique_ptr<TTestResult> ResultFromObject(const QJsonObject &AObject)
{
    auto result = std::make_unique<TTestResult>();
    ReadResult(AObject, *result);
    return result;
}

// Every field but Active is written, and each key is always present, even for an empty string or
// the mark -1.
void WriteResult(TJsonWriter &AWriter, const TTestResult &AResult)
{
    AWriter.BeginObject();
    AWriter.Key(u"surname"_s);
    AWriter.String(AResult.Surname());
    AWriter.Key(u"name"_s);
    AWriter.String(AResult.Name());
    AWriter.Key(u"group"_s);
    AWriter.String(AResult.Group());
    AWriter.Key(u"started"_s);
    AWriter.String(FormatUtcStamp(AResult.Started()));
    AWriter.Key(u"ended"_s);
    AWriter.String(FormatUtcStamp(AResult.Ended()));
    AWriter.Key(u"mark"_s);
    AWriter.Integer(AResult.Mark());
    AWriter.Key(u"tid"_s);
    AWriter.String(AResult.TestID());
    AWriter.Key(u"rid"_s);
    AWriter.String(AResult.ID());
    AWriter.Key(u"switched"_s);
    AWriter.Bool(AResult.Switched());
    AWriter.Key(u"aborted"_s);
    AWriter.Bool(AResult.Aborted());
    AWriter.Key(u"device"_s);
    AWriter.String(AResult.Device());
    AWriter.Key(u"deviceid"_s);
    AWriter.String(AResult.DeviceID());
    AWriter.EndObject();
}

// Start time as whole milliseconds on one time line: two results are equal when they
// start on the same day and agree to the millisecond. Below the epoch the OLE fraction
// counts forward from the start of a negative day, hence the absolute value.
qint64 StartKey(const TTestResult &AResult)
{
    constexpr double MSecsPerDay = 86400000.0;
    const double ole = AResult.Started();
    const double days = std::trunc(ole);
    // Example: 1.5 gives 86400000 + 43200000 = 129600000; -1.25 gives -86400000 + 21600000 =
    // -64800000, six hours into day -1.
    const double msecs = days * MSecsPerDay + std::round(std::fabs(ole - days) * MSecsPerDay);
    // Kept below qint64's maximum of about 9.22e18 so that the cast is defined even for infinite
    // stamps.
    constexpr double limit = 9.0e18;
    // NaN compares false with everything, so clamping would not tame it; it sorts as 0 instead.
    if (std::isnan(msecs))
        return 0;
    return static_cast<qint64>(std::clamp(msecs, -limit, limit));
}

// Results that start at the same millisecond keep their order.
void SortNewestFirst(TTestResults &AResults)
{
    // The results are moved out of the list into a vector so that std::stable_sort can work on
    // them.
    std::vector<std::unique_ptr<TTestResult>> items;
    items.reserve(static_cast<size_t>(AResults.Count()));
    while (!AResults.IsEmpty())
        items.push_back(AResults.Extract(AResults.Count() - 1));
    // Taking from the back reverses the list; reversing again restores the original order, which
    // stable_sort keeps for equal keys.
    std::reverse(items.begin(), items.end());
    // Greater key first; a result with no start, key 0, goes after every later stamp.
    std::stable_sort(items.begin(), items.end(),
                     [](const auto &a, const auto &b) { return StartKey(*a) > StartKey(*b); });
    // Add appends, so the list ends up in sorted order.
    for (auto &item : items)
        AResults.Add(std::move(item));
}

// Results files are saved by us, by the database and by editors, in UTF-8 or UTF-16; a school
// year's results stay far below 256 MB.
const TJsonFileRules ResultsFileRules{
    u"файл результатов"_s, qint64(256) << 20, true,
    u"«%1» не является файлом результатов: текст JSON в нём должен начинаться с «{»"_s, QString()};

} // namespace

// Throws EDataError just as ParseFromString does.
TTestResult::TTestResult(const QString &AJsonData)
{
    ParseFromString(AJsonData);
}

void TTestResult::Clear()
{
    // Assigning a default result resets every field, including Active to false and Mark to -1.
    Assign(TTestResult());
}

void TTestResult::Assign(const TTestResult &ATestResult)
{
    *this = ATestResult;
}

void TTestResult::ParseFromString(const QString &AData)
{
    // Clearing first makes keys absent from the text fall back to defaults instead of keeping the
    // old values.
    Clear();
    ReadResult(JsonRead::ParseObject(AData), *this);
}

QString TTestResult::ToString() const
{
    TJsonWriter writer(TJsonEscape::Plain);
    WriteResult(writer, *this);
    return writer.Text();
}

void TTestResults::ParseFromData(const QString &AData)
{
    Clear();
    // The same UTF-8 bytes feed both the parser and MemberValueTexts, so the database form is read
    // in the order of its text.
    const QByteArray utf8 = AData.toUtf8();
    const QJsonObject root = JsonRead::ParseObject(utf8);
    const auto notAnObject = [](int ANumber) {
        return EDataError(QStringLiteral("Результат №%1 не является объектом JSON").arg(ANumber));
    };

    // Example: {"results":[{…},{…}]} takes this branch; {"a":{…},"b":{…}} takes the other one and
    // yields two results.
    if (const QJsonValue list = root.value("results"_L1); list.isArray()) {
        for (const QJsonValue &element : list.toArray()) {
            // Count() + 1 is the bad element's 1-based position, since every earlier element has
            // been added.
            if (!element.isObject())
                throw notAnObject(Count() + 1);
            Add(ResultFromObject(element.toObject()));
        }
    } else {
        // The database's answer: every member is one result, whatever its key, taken in
        // the order of the text.
        for (const QByteArrayView value : JsonRead::MemberValueTexts(utf8)) {
            // A member whose value is an array, a string, a number or a literal fails here.
            if (!value.startsWith('{'))
                throw notAnObject(Count() + 1);
            Add(ResultFromObject(JsonRead::ParseObject(value.toByteArray())));
        }
    }
    // Sorting after the read gives both forms the same newest-first order, whatever order the text
    // held.
    SortNewestFirst(*this);
}

void TTestResults::Assign(const TTestResults &ATestResults)
{
    // Without this guard, Clear would empty the source before anything was copied.
    if (&ATestResults == this)
        return;
    Clear();
    for (const auto &result : ATestResults) {
        // Each result is copied into a new owned object, so the two lists share none.
        auto copy = std::make_unique<TTestResult>();
        copy->Assign(*result);
        Add(std::move(copy));
    }
}

QString TTestResults::ToString() const
{
    // Each result writes its own object, so the array holds exactly the results' texts.
    TJsonWriter writer(TJsonEscape::Plain);
    writer.BeginObject();
    writer.Key(u"results"_s);
    writer.BeginArray();
    for (const auto &result : *this)
        WriteResult(writer, *result);
    writer.EndArray();
    writer.EndObject();
    return writer.Text();
}

bool TTestResults::SaveToFile(const QString &AFileName, QString *AReason) const
{
    return WriteUtf8File(AFileName, ToString().toUtf8(), AReason);
}

void TTestResults::LoadFromFile(const QString &AFileName)
{
    const std::optional<TJsonFileText> text = ReadJsonFile(AFileName, ResultsFileRules);
    // A missing file gives no text; the list keeps its current contents.
    if (!text)
        return;
    // Stateless decoding turns the whole byte array into text in one call, using the encoding the
    // reader detected.
    QStringDecoder decoder(text->Encoding, QStringConverter::Flag::Stateless);
    ParseFromData(decoder(text->Bytes));
}
