#include "server/ResultScoring.h"

#include "Data/Files/DataError.h"
#include "Data/Model/Testing.h"
#include "Data/Results/TestingResults.h"
#include "server/JsonTree.h"

#include <QJsonArray>
#include <QSet>
#include <cmath>

namespace ResultScoring {

namespace {

using namespace Qt::StringLiterals;

std::optional<int> WholeNumber(const QJsonValue &AValue)
{
    if (!AValue.isDouble())
        return std::nullopt;
    const double value = AValue.toDouble();
    if (value != std::floor(value) || value < 0 || value > 1e9)
        return std::nullopt;
    return int(value);
}

// {"q": index, "a": [indices]} with whole non-negative numbers.
bool IsAnswerEntry(const QJsonValue &AEntry)
{
    if (!AEntry.isObject())
        return false;
    const QJsonObject entry = AEntry.toObject();
    if (!WholeNumber(entry.value("q"_L1)) || !entry.value("a"_L1).isArray())
        return false;
    for (const QJsonValue &answer : entry.value("a"_L1).toArray())
        if (!WholeNumber(answer))
            return false;
    return true;
}

} // namespace

QString CheckShape(const QJsonObject &AResult, const QByteArray &ABody, const QString &ATestID,
                   const QString &AKey)
{
    for (const char *key : {"surname", "name", "group", "started", "ended", "device", "deviceid", "tid", "rid"})
        if (!AResult.value(QLatin1String(key)).isString())
            return u"\"%1\" must be a string"_s.arg(QLatin1String(key));
    for (const char *key : {"switched", "aborted"})
        if (!AResult.value(QLatin1String(key)).isBool())
            return u"\"%1\" must be a boolean"_s.arg(QLatin1String(key));
    if (AResult.value("surname"_L1).toString().trimmed().isEmpty() ||
        AResult.value("name"_L1).toString().trimmed().isEmpty())
        return u"surname and name must not be empty"_s;
    if (AResult.value("tid"_L1).toString() != ATestID)
        return u"\"tid\" differs from the path"_s;
    if (AResult.value("rid"_L1).toString() != AKey)
        return u"\"rid\" differs from the path"_s;
    const QJsonValue answers = AResult.value("answers"_L1);
    if (!answers.isArray())
        return u"\"answers\" must be an array"_s;
    for (const QJsonValue &entry : answers.toArray())
        if (!IsAnswerEntry(entry))
            return u"every answer must be {\"q\": index, \"a\": [indices]}"_s;
    // The teacher's results list reads every record; one it cannot read would hide them all.
    try {
        TTestResult result;
        result.ParseFromString(QString::fromUtf8(ABody));
    } catch (const EDataError &error) {
        return error.Message();
    }
    return QString();
}

int PresentedCount(int AQuestionCount, int AMaxQuestions)
{
    return AMaxQuestions >= 1 && AMaxQuestions < AQuestionCount ? AMaxQuestions : AQuestionCount;
}

std::optional<QJsonObject> Score(const QJsonObject &AResult, const QList<QByteArray> &AAnswers,
                                 int AMaxQuestions, QString *AError)
{
    const auto fail = [AError](const QString &AReason) -> std::optional<QJsonObject> {
        if (AError)
            *AError = AReason;
        return std::nullopt;
    };
    QJsonObject record = AResult;
    if (AResult.value("aborted"_L1).toBool()) {
        record.insert("mark"_L1, -1);
        record.insert("correct"_L1, 0);
        return record;
    }
    const QJsonArray entries = AResult.value("answers"_L1).toArray();
    if (entries.size() != PresentedCount(int(AAnswers.size()), AMaxQuestions))
        return fail(u"the number of answered questions does not fit the test"_s);

    // The questions shown, with their stored answers and the taker's marks, scored by the model.
    TTest test;
    QSet<int> seen;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int index = *WholeNumber(entry.value("q"_L1));
        if (index >= AAnswers.size() || seen.contains(index))
            return fail(u"question %1 is not in the test or repeats"_s.arg(index));
        seen.insert(index);
        const QJsonValue stored = JsonTree::Parse(AAnswers.at(index));
        const QJsonArray storedAnswers = stored.toArray();
        auto question = std::make_unique<TQuestion>();
        for (const QJsonValue &answer : storedAnswers) {
            const QJsonObject object = answer.toObject();
            question->Answers().Add(std::make_unique<TAnswer>(object.value("answer"_L1).toString(),
                                                              object.value("right"_L1).toBool()));
        }
        for (const QJsonValue &checked : entry.value("a"_L1).toArray()) {
            const int answer = *WholeNumber(checked);
            if (answer >= question->Answers().Count())
                return fail(u"answer %1 is not in question %2"_s.arg(answer).arg(index));
            question->Answers()[answer]->SetChecked(true);
        }
        test.Add(std::move(question));
    }
    for (int i = 0; i < test.Count(); ++i)
        test[i]->SetState(test.GetAnswerResult(i) ? TQuestionState::Right : TQuestionState::Wrong);
    record.insert("mark"_L1, test.GetTestResult());
    record.insert("correct"_L1, test.GetRightAnswersCount());
    return record;
}

} // namespace ResultScoring
