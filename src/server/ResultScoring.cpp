/*
 * Checks a taker's result object and then scores it. CheckShape must pass first, because Score
 * dereferences WholeNumber on every entry's "q" and "a" without checking. Score matches the
 * entries against the attempt's question indices and builds a model test from the stored "right"
 * flags and the taker's ticks. It then writes the model's mark and right count into a copy of the
 * result. PresentedCount gives how many questions an attempt shows.
 */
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

// Only integral doubles from 0 to 1e9 count, so 2.0 gives 2 while 2.5, -1 and 1e10 give nothing.
// The upper bound keeps the cast within int.
std::optional<int> WholeNumber(const QJsonValue &AValue)
{
    if (!AValue.isDouble())
        return std::nullopt;
    const double value = AValue.toDouble();
    if (value != std::floor(value) || value < 0 || value > 1e9)
        return std::nullopt;
    return int(value);
}

// {"q": index, "a": [indices]} with whole non-negative numbers, nothing else.
bool IsAnswerEntry(const QJsonValue &AEntry)
{
    if (!AEntry.isObject())
        return false;
    const QJsonObject entry = AEntry.toObject();
    if (entry.size() != 2)
        return false;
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
    // Each text member has a length limit; a Limit of 0 only demands that the member be a string.
    struct TText
    {
        const char *Key;
        int Limit;
        const char *TooLong;
    };
    static const TText Texts[] = {
        {"surname", 100, "Фамилия длиннее 100 символов."},
        {"name", 100, "Имя длиннее 100 символов."},
        {"group", 50, "Группа длиннее 50 символов."},
        {"started", 30, "Время начала длиннее 30 символов."},
        {"ended", 30, "Время окончания длиннее 30 символов."},
        {"device", 100, "Название устройства длиннее 100 символов."},
        {"deviceid", 40, "Код устройства длиннее 40 символов."},
        {"tid", 0, nullptr}, // equal to the path's, checked below
        {"rid", 0, nullptr},
    };
    static const char *const Flags[] = {"switched", "aborted"};
    static const QSet<QString> Known = {u"surname"_s, u"name"_s,   u"group"_s,  u"started"_s,  u"ended"_s,
                                        u"mark"_s,    u"tid"_s,    u"rid"_s,    u"switched"_s, u"aborted"_s,
                                        u"device"_s,  u"deviceid"_s, u"answers"_s};
    // An unknown key is cut to 40 characters in the message, so a huge key does not make a huge
    // reply.
    for (auto member = AResult.begin(); member != AResult.end(); ++member)
        if (!Known.contains(member.key()))
            return u"В результате лишнее поле «%1»."_s.arg(member.key().left(40));
    // The order of the checks decides which reason comes back: missing strings first, then flags,
    // mark, empty names, ids and answers.
    for (const TText &text : Texts) {
        const QJsonValue value = AResult.value(QLatin1String(text.Key));
        if (!value.isString())
            return u"В результате нет строки «%1»."_s.arg(QLatin1String(text.Key));
        if (text.Limit > 0 && value.toString().size() > text.Limit)
            return QString::fromUtf8(text.TooLong);
    }
    for (const char *flag : Flags)
        if (!AResult.value(QLatin1String(flag)).isBool())
            return u"В результате нет признака «%1»."_s.arg(QLatin1String(flag));
    const QJsonValue mark = AResult.value("mark"_L1);
    if (!mark.isDouble() || mark.toDouble() < -1 || mark.toDouble() > 10)
        return u"Оценка должна быть числом от -1 до 10."_s;
    if (AResult.value("surname"_L1).toString().trimmed().isEmpty() ||
        AResult.value("name"_L1).toString().trimmed().isEmpty())
        return u"Фамилия и имя не должны быть пустыми."_s;
    if (AResult.value("tid"_L1).toString() != ATestID)
        return u"Код теста в результате не совпадает с адресом."_s;
    if (AResult.value("rid"_L1).toString() != AKey)
        return u"Код попытки в результате не совпадает с адресом."_s;
    const QJsonValue answers = AResult.value("answers"_L1);
    if (!answers.isArray())
        return u"В результате нет списка ответов."_s;
    for (const QJsonValue &entry : answers.toArray())
        if (!IsAnswerEntry(entry))
            return u"Каждый ответ записывается как {\"q\": номер вопроса, \"a\": [номера ответов]}."_s;
    // The teacher's results list reads every record; one it cannot read would hide them all.
    try {
        TTestResult result;
        // The whole body is also read by the results model, which throws EDataError on what it
        // cannot read. Any such throw is reported as a wrong start or end time.
        result.ParseFromString(QString::fromUtf8(ABody));
    } catch (const EDataError &) {
        return u"Время начала или окончания записано неверно."_s;
    }
    return QString();
}

int PresentedCount(int AQuestionCount, int AMaxQuestions)
{
    // Example: 20 questions with a maximum of 5 show 5, while a maximum of 0 or 25 shows all 20.
    return AMaxQuestions >= 1 && AMaxQuestions < AQuestionCount ? AMaxQuestions : AQuestionCount;
}

std::optional<QJsonObject> Score(const QJsonObject &AResult, const QList<QByteArray> &AAnswers,
                                 const QList<int> &AQuestions, QString *AError)
{
    const auto fail = [AError](const QString &AReason) -> std::optional<QJsonObject> {
        if (AError)
            *AError = AReason;
        return std::nullopt;
    };
    // The teacher may have replaced the test since the attempt began.
    for (const int index : AQuestions)
        if (index < 0 || index >= AAnswers.size())
            return fail(u"Тест изменился после начала попытки: начните тест заново."_s);
    const QJsonArray entries = AResult.value("answers"_L1).toArray();
    // Example: questions {2,5} with entries for 5 and 2 pass. A second entry for 5, an entry for
    // 3, or an entry for 2 alone each fail.
    const QSet<int> asked(AQuestions.cbegin(), AQuestions.cend());
    QSet<int> seen;
    for (const QJsonValue &value : entries) {
        // This dereference is unchecked because CheckShape has already required each entry's "q"
        // to be a whole number.
        const int index = *WholeNumber(value.toObject().value("q"_L1));
        if (!asked.contains(index) || seen.contains(index))
            return fail(u"Ответы не совпадают с вопросами попытки."_s);
        seen.insert(index);
    }
    if (seen.size() != asked.size())
        return fail(u"Ответы не совпадают с вопросами попытки."_s);

    QJsonObject record = AResult;
    // An aborted attempt gets mark -1 and no right answers without scoring, but its entries were
    // still matched against the questions above.
    if (AResult.value("aborted"_L1).toBool()) {
        record.insert("mark"_L1, -1);
        record.insert("correct"_L1, 0);
        return record;
    }
    // The questions shown, with their stored answers and the taker's marks, scored by the model.
    TTest test;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        const int index = *WholeNumber(entry.value("q"_L1));
        // Stored text that is not an array gives an empty array here, so the question has no
        // answers and any tick on it fails below.
        const QJsonArray storedAnswers = JsonTree::Parse(AAnswers.at(index)).toArray();
        auto question = std::make_unique<TQuestion>();
        for (const QJsonValue &answer : storedAnswers) {
            const QJsonObject object = answer.toObject();
            question->Answers().Add(std::make_unique<TAnswer>(QString(), object.value("right"_L1).toBool()));
        }
        for (const QJsonValue &checked : entry.value("a"_L1).toArray()) {
            const int answer = *WholeNumber(checked);
            // A tick past the stored answers fails with one-based numbers: index 2 with answer 4
            // is reported as question 3, answer 5.
            if (answer >= question->Answers().Count())
                return fail(u"В вопросе %1 нет ответа %2."_s.arg(index + 1).arg(answer + 1));
            question->Answers()[answer]->SetChecked(true);
        }
        test.Add(std::move(question));
    }
    // Each question's state is set from its own answer result before the test's mark and right
    // count are read.
    for (int i = 0; i < test.Count(); ++i)
        test[i]->SetState(test.GetAnswerResult(i) ? TQuestionState::Right : TQuestionState::Wrong);
    record.insert("mark"_L1, test.GetTestResult());
    record.insert("correct"_L1, test.GetRightAnswersCount());
    return record;
}

} // namespace ResultScoring
