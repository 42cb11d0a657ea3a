/*
 * Answers the classroom server's database-style requests over a TClassroomStore. Handle checks the
 * method, path, authorization and body size. It then routes teacher requests to reading or
 * writing, and takers' requests to starting attempts or storing their results. Missing data reads
 * as the JSON null. The teacher is a caller with the right secret from the loopback interface; a
 * caller without authorization is a taker. The attempts bound lives in FAttempts: it is read with
 * load() and changed by the teacher's PUT to settings/attempts.
 */
#include "server/ClassroomApi.h"

#include "Data/Files/DataError.h"
#include "Data/Files/JsonSyntax.h"
#include "server/ClassroomStore.h"
#include "server/DatabasePath.h"
#include "server/JsonTree.h"
#include "server/ResultScoring.h"
#include "server/StoredTest.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <exception>
#include <numeric>

namespace {

using namespace Qt::StringLiterals;
using TView = TClassroomStore::TView;

const QString Tests = u"tests"_s;
const QString Results = u"results"_s;
// The questions of a test are stored under the key "test".
const QString Questions = u"test"_s;
const QString Attempts = u"attempts"_s;
const QString Settings = u"settings"_s;

// Wraps the body in a shared pointer so stored documents and built answers are returned the same
// way.
TApiResponse Answer(int AStatus, QByteArray ABody)
{
    TApiResponse response;
    response.Status = AStatus;
    response.Body = std::make_shared<const QByteArray>(std::move(ABody));
    return response;
}

// Status is left at TApiResponse's default. A null body becomes the four bytes null, the answer
// for anything missing.
TApiResponse Answer(std::shared_ptr<const QByteArray> ABody)
{
    TApiResponse response;
    response.Body = ABody ? std::move(ABody) : std::make_shared<const QByteArray>("null");
    return response;
}

TApiResponse Error(int AStatus, const QString &AText)
{
    // The body is {"error": "…"}, with the text quoted by JsonTree.
    return Answer(AStatus, JsonTree::ObjectOf({{u"error"_s, JsonTree::Quoted(AText)}}));
}

// The secret compared in time that does not depend on where the texts differ.
bool SameSecret(const QString &AGiven, const QString &ASecret)
{
    const QByteArray given = AGiven.toUtf8();
    const QByteArray secret = ASecret.toUtf8();
    // A length mismatch marks the difference, but the loop still runs over the longer text,
    // padding the shorter with zeros.
    unsigned difference = given.size() == secret.size() ? 0 : 1;
    const qsizetype size = std::max(given.size(), secret.size());
    for (qsizetype i = 0; i < size; ++i)
        difference |= unsigned(i < given.size() ? uchar(given[i]) : 0) ^ unsigned(i < secret.size() ? uchar(secret[i]) : 0);
    // An empty secret never matches, so without a secret no caller is the teacher.
    return difference == 0 && !secret.isEmpty();
}

// The body as a JSON object; nothing when it is no JSON or another value.
std::optional<QJsonObject> ObjectBody(const QByteArray &ABody, TApiResponse &AError)
{
    // A non-negative result marks a syntax error, checked before fromJson is trusted.
    if (JsonSyntaxError(ABody) >= 0) {
        AError = Error(400, u"Invalid data; couldn't parse JSON object"_s);
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(ABody);
    // Valid JSON that is an array or a scalar is refused with its own message.
    if (!document.isObject()) {
        AError = Error(400, u"Invalid data; a JSON object is expected"_s);
        return std::nullopt;
    }
    return document.object();
}

QByteArray NameAnswer(const QString &AKey)
{
    return JsonTree::ObjectOf({{u"name"_s, JsonTree::Quoted(AKey)}});
}

// ---- reading ----------------------------------------------------------------------------

QByteArray ShallowHead(const TClassroomStore::TTestHead &AHead)
{
    // The head's meta, with "test": true added when the test has questions, reduced to its first
    // level.
    QJsonObject head = JsonTree::Parse(AHead.Meta).toObject();
    if (AHead.HasQuestions)
        head.insert(Questions, true);
    return JsonTree::Shallow(head);
}

// Everything below "tests/<id>": AKeys starts after the ID.
TApiResponse ReadTest(const TClassroomStore &AStore, const QString &AID, const QStringList &AKeys, bool AShallow,
                      TView AView)
{
    const std::optional<TClassroomStore::TTestHead> head = AStore.TestHead(AID);
    // An unknown test reads as null.
    if (!head)
        return Answer(nullptr);
    // The whole test: its shallow head, or the full document in the given view.
    if (AKeys.isEmpty())
        return AShallow ? Answer(200, ShallowHead(*head)) : Answer(AStore.Document(AID, AView));
    // Paths outside "test", or any path in a test without questions, are walked in the head's meta
    // alone, e.g. tests/<id>/title.
    if (AKeys.first() != Questions || !head->HasQuestions) {
        const QJsonValue value = JsonTree::Walk(JsonTree::Parse(head->Meta), AKeys);
        return Answer(200, AShallow ? JsonTree::Shallow(value) : JsonTree::Compact(value));
    }
    if (AKeys.size() == 1) {
        if (!AShallow)
            return Answer(AStore.Questions(AID, AView));
        QList<QPair<QString, QByteArray>> keys;
        // The shallow list of questions: with QuestionCount 3 the answer is
        // {"0":true,"1":true,"2":true}.
        for (int i = 0; i < head->QuestionCount; ++i)
            keys.append({QString::number(i), QByteArrayLiteral("true")});
        return Answer(200, JsonTree::ObjectOf(keys));
    }
    bool isIndex = false;
    const int index = AKeys.at(1).toInt(&isIndex);
    // The index must be written exactly as QString::number writes it; "01", "+1" and " 1" read as
    // null.
    if (!isIndex || QString::number(index) != AKeys.at(1))
        return Answer(nullptr);
    std::shared_ptr<const QByteArray> question = AStore.Question(AID, index, AView);
    // A missing question reads as null; a whole question is returned as stored, without parsing.
    if (!question || (AKeys.size() == 2 && !AShallow))
        return Answer(std::move(question));
    // Deeper keys are walked inside the parsed question.
    const QJsonValue value = JsonTree::Walk(JsonTree::Parse(*question), AKeys.mid(2));
    return Answer(200, AShallow ? JsonTree::Shallow(value) : JsonTree::Compact(value));
}

QByteArray AllTests(const TClassroomStore &AStore, bool AShallow)
{
    QList<QPair<QString, QByteArray>> tests;
    for (const QString &id : AStore.TestIDs()) {
        if (AShallow) {
            tests.append({id, QByteArrayLiteral("true")});
        } else if (const auto document = AStore.Document(id, TView::Teacher)) {
            tests.append({id, *document});
        }
    }
    // No tests reads as null rather than {}.
    return tests.isEmpty() ? QByteArrayLiteral("null") : JsonTree::ObjectOf(tests);
}

QByteArray TestResults(const TClassroomStore &AStore, const QString &ATestID, bool AShallow)
{
    QList<QPair<QString, QByteArray>> results = AStore.Results(ATestID);
    if (results.isEmpty())
        return QByteArrayLiteral("null");
    if (AShallow)
        for (auto &result : results)
            result.second = QByteArrayLiteral("true");
    return JsonTree::ObjectOf(results);
}

QByteArray AllResults(const TClassroomStore &AStore, bool AShallow)
{
    QList<QPair<QString, QByteArray>> tests;
    for (const QString &id : AStore.ResultTestIDs())
        tests.append({id, AShallow ? QByteArrayLiteral("true") : TestResults(AStore, id, false)});
    return tests.isEmpty() ? QByteArrayLiteral("null") : JsonTree::ObjectOf(tests);
}

TApiResponse TeacherGet(const TClassroomStore &AStore, const QStringList &AKeys, bool AShallow)
{
    if (AKeys.isEmpty()) {
        QList<QPair<QString, QByteArray>> root;
        // Tests and results appear only when not null; an empty store answers null, and a shallow
        // root answers true for each part present.
        for (const auto &[name, text] : {std::pair{Tests, AllTests(AStore, AShallow)},
                                         std::pair{Results, AllResults(AStore, AShallow)}})
            if (text != "null")
                root.append({name, AShallow ? QByteArrayLiteral("true") : text});
        return Answer(200, root.isEmpty() ? QByteArrayLiteral("null") : JsonTree::ObjectOf(root));
    }
    if (AKeys.first() == Tests) {
        if (AKeys.size() == 1)
            return Answer(200, AllTests(AStore, AShallow));
        // tests/<id>/… is read in the teacher's view, with the rights.
        return ReadTest(AStore, AKeys.at(1), AKeys.mid(2), AShallow, TView::Teacher);
    }
    if (AKeys.first() == Results) {
        if (AKeys.size() == 1)
            return Answer(200, AllResults(AStore, AShallow));
        if (AKeys.size() == 2)
            return Answer(200, TestResults(AStore, AKeys.at(1), AShallow));
        // results/<test>/<key>/… is walked inside the stored record.
        const auto result = AStore.Result(AKeys.at(1), AKeys.at(2));
        if (!result)
            return Answer(nullptr);
        const QJsonValue value = JsonTree::Walk(JsonTree::Parse(result->Record), AKeys.mid(3));
        return Answer(200, AShallow ? JsonTree::Shallow(value) : JsonTree::Compact(value));
    }
    // Any other top-level key reads as null.
    return Answer(nullptr);
}

// ---- writing ----------------------------------------------------------------------------

// Nothing when stored; the error answer otherwise.
std::optional<TApiResponse> StoreTest(TClassroomStore &AStore, const QString &AID, const QByteArray &ABody)
{
    QString error;
    // Split checks the body and separates the head from the questions; its error text becomes the
    // 400 answer.
    const std::optional<TStoredTest> test = TStoredTest::Split(ABody, &error);
    if (!test)
        return Error(400, error);
    // The store asks for the questions one index at a time through this callback, while
    // ReplaceTest runs.
    AStore.ReplaceTest(AID, test->Head(), test->QuestionCount(), [&test](int AIndex) { return test->Question(AIndex); });
    return std::nullopt;
}

// A push key no test has yet.
QString NewTestKey(const TClassroomStore &AStore)
{
    QString key = DatabasePath::NewPushKey();
    // New keys are drawn until no test has one.
    while (AStore.TestHead(key))
        key = DatabasePath::NewPushKey();
    return key;
}

TApiResponse TeacherWrite(TClassroomStore &AStore, const QByteArray &AMethod, const QStringList &AKeys,
                          const QByteArray &ABody)
{
    const bool put = AMethod == "PUT";
    // PUT tests/<id> stores at the given ID and echoes the body; POST tests stores under a new key
    // and answers {"name": key}.
    if (AKeys.size() == (put ? 2 : 1) && AKeys.first() == Tests) {
        const QString id = put ? AKeys.at(1) : NewTestKey(AStore);
        if (std::optional<TApiResponse> error = StoreTest(AStore, id, ABody))
            return *error;
        return Answer(200, put ? ABody : NameAnswer(id));
    }
    if (AKeys.size() == (put ? 3 : 2) && AKeys.first() == Results) {
        TApiResponse error;
        // The body must be a JSON object, but it is stored as the bytes received.
        if (!ObjectBody(ABody, error))
            return error;
        if (put) {
            AStore.PutResult(AKeys.at(1), AKeys.at(2), ABody);
            return Answer(200, ABody);
        }
        // POST draws keys until InsertResult accepts one; the teacher's result is stored with an
        // empty hash.
        for (;;) {
            const QString key = DatabasePath::NewPushKey();
            if (AStore.InsertResult(AKeys.at(1), key, {ABody, QByteArray()}))
                return Answer(200, NameAnswer(key));
        }
    }
    // Every other path and method combination is refused.
    return Error(400, u"Writing at this path is not supported"_s);
}

// ---- the takers ---------------------------------------------------------------------------

const QString DiskFullStart = u"На компьютере учителя нет места: тест нельзя начать."_s;
// Both messages go out with status 507 when the store reports a full disk.
const QString DiskFullResult = u"На компьютере учителя нет места: результат не сохранён."_s;

// The indices of the questions a taker is shown, in the order shown: a random choice of
// maxqsts of them when the test says so, shuffled when it says so, else ascending.
QList<int> ChooseQuestions(int ACount, int AMaxQuestions, bool AShuffle)
{
    // Starts as 0, 1, …, ACount - 1.
    QList<int> chosen(ACount);
    std::iota(chosen.begin(), chosen.end(), 0);
    // The system's generator: a student must not foresee the choice from the time.
    QRandomGenerator *random = QRandomGenerator::system();
    // A partial Fisher-Yates shuffle: each of the first ACount positions takes a uniformly chosen
    // element from the rest of the list. For 10 questions and a count of 3, positions 0 to 2 get a
    // random choice of the ten.
    const auto shuffle = [random](QList<int> &AList, qsizetype ACount) {
        for (qsizetype i = 0; i < ACount; ++i)
            std::swap(AList[i], AList[i + random->bounded(int(AList.size() - i))]);
    };
    // The number of questions shown, as ResultScoring counts it from the test's maxqsts.
    const int count = ResultScoring::PresentedCount(ACount, AMaxQuestions);
    if (count < ACount) {
        shuffle(chosen, count);
        chosen.resize(count);
    }
    // Without shuffling, even a random choice is shown in the test's order.
    if (AShuffle)
        shuffle(chosen, chosen.size());
    else
        std::sort(chosen.begin(), chosen.end());
    return chosen;
}

// The person of an attempt's body, trimmed; the reason when the body does not fit.
std::optional<QJsonObject> AttemptPerson(const QByteArray &ABody, QString &AReason)
{
    const auto fail = [&AReason](const QString &AText) -> std::optional<QJsonObject> {
        AReason = AText;
        return std::nullopt;
    };
    // Anything but a JSON object is refused before the fields are read.
    if (JsonSyntaxError(ABody) >= 0 || !QJsonDocument::fromJson(ABody).isObject())
        return fail(u"Данные ученика не прочитаны: нужен объект JSON."_s);
    const QJsonObject body = QJsonDocument::fromJson(ABody).object();
    struct TField
    {
        const char *Key;
        int Limit;
        bool Required;
        bool Kept; // in the attempt's person
        const char *Name;
    };
    // Surname and name are required and group is optional; all three go into the person. The two
    // device fields are checked for type and length but not kept.
    static const TField Fields[] = {{"surname", 100, true, true, "Фамилия"},
                                    {"name", 100, true, true, "Имя"},
                                    {"group", 50, false, true, "Группа"},
                                    {"deviceid", 40, false, false, "Код устройства"},
                                    {"device", 100, false, false, "Название устройства"}};
    // Any unknown key refuses the whole body; the key is cut to 40 characters in the message.
    for (auto member = body.begin(); member != body.end(); ++member)
        if (std::none_of(std::begin(Fields), std::end(Fields),
                         [&member](const TField &AField) { return member.key() == QLatin1String(AField.Key); }))
            return fail(u"Лишнее поле «%1» в данных ученика."_s.arg(member.key().left(40)));
    QJsonObject person;
    for (const TField &field : Fields) {
        const QJsonValue value = body.value(QLatin1String(field.Key));
        const QString name = QString::fromUtf8(field.Name);
        // A missing optional field is skipped; a present one must be a string, so null is refused
        // too.
        if (value.isUndefined() && !field.Required)
            continue;
        if (!value.isString())
            return fail(u"%1: нужна строка."_s.arg(name));
        const QString text = value.toString().trimmed();
        if (field.Required && text.isEmpty())
            return fail(u"%1 не указано."_s.arg(name));
        // The limit is checked on the untrimmed text: a 98-letter surname with three spaces around
        // it (101 characters) is refused.
        if (value.toString().size() > field.Limit)
            return fail(u"%1 длиннее %2 символов."_s.arg(name).arg(field.Limit));
        if (field.Kept)
            person.insert(QLatin1String(field.Key), text);
    }
    // The person always has a group, "" when none was given.
    if (!person.contains("group"_L1))
        person.insert("group"_L1, QString());
    return person;
}

TApiResponse StartAttempt(TClassroomStore &AStore, const QString &ATestID, const std::string &APeer, int ABound,
                          const QByteArray &ABody)
{
    QString reason;
    const std::optional<QJsonObject> person = AttemptPerson(ABody, reason);
    if (!person)
        return Error(400, reason);
    // The person is checked first, so a bad body gets 400 even for an unknown test.
    const std::optional<TClassroomStore::TTestHead> head = AStore.TestHead(ATestID);
    if (!head)
        return Error(404, u"Тест не найден."_s);
    const QJsonObject meta = JsonTree::Parse(head->Meta).toObject();
    // A missing maxqsts reads as -1, a missing shuffle as false.
    const QList<int> chosen = ChooseQuestions(head->QuestionCount, meta.value("maxqsts"_L1).toInt(-1),
                                              meta.value("shuffle"_L1).toBool());
    QJsonArray questions;
    for (const int index : chosen)
        questions.append(index);
    const QByteArray questionsText = QJsonDocument(questions).toJson(QJsonDocument::Compact);
    try {
        // The store gives no key when this peer has used up ABound attempts; the refusal names the
        // bound and carries "attempts" as its reason.
        const std::optional<QString> key =
            AStore.StartAttempt(ATestID, APeer, ABound, QJsonDocument(*person).toJson(QJsonDocument::Compact),
                                questionsText);
        if (!key)
            return Answer(403, JsonTree::ObjectOf(
                                   {{u"error"_s, JsonTree::Quoted(u"Попытки пройти тест с этого устройства закончились (разрешено: %1). "
                                                                  u"Обратитесь к учителю."_s.arg(ABound))},
                                    {u"reason"_s, JsonTree::Quoted(Attempts)}}));
        return Answer(200, JsonTree::ObjectOf({{u"key"_s, JsonTree::Quoted(*key)}, {u"questions"_s, questionsText}}));
    } catch (const EStoreError &error) {
        // A full disk becomes 507; any other store error goes on to Handle.
        if (error.DiskFull())
            return Error(507, DiskFullStart);
        throw;
    }
}

QList<int> Indices(const QByteArray &AJsonArray)
{
    QList<int> indices;
    // Entries that are not integers become -1.
    for (const QJsonValue &value : JsonTree::Parse(AJsonArray).toArray())
        indices.append(value.toInt(-1));
    return indices;
}

// A taker's result for an attempt the server issued: stored once, scored here; the same body
// again is answered as stored.
TApiResponse StudentResult(TClassroomStore &AStore, const QString &ATestID, const QString &AKey,
                           const QByteArray &ABody)
{
    const TApiResponse notFound = Error(403, u"Попытка не найдена: начните тест заново."_s);
    // A key not in push-key form is answered exactly like an unknown attempt.
    if (!DatabasePath::IsPushKey(AKey))
        return notFound;
    const std::optional<TClassroomStore::TAttempt> attempt = AStore.Attempt(ATestID, AKey);
    if (!attempt)
        return notFound;
    // The SHA-256 of the body decides repeats: the same body again gets the stored record, a
    // different body is refused with 403.
    const QByteArray hash = QCryptographicHash::hash(ABody, QCryptographicHash::Sha256);
    const auto answerKept = [&hash](const TClassroomStore::TStoredResult &AKept) {
        return AKept.BodyHash == hash ? Answer(200, AKept.Record)
                                      : Error(403, u"Результат этой попытки уже отправлен."_s);
    };
    // A finished attempt with a kept result is answered before the body is parsed.
    if (attempt->Finished)
        if (const auto kept = AStore.Result(ATestID, AKey))
            return answerKept(*kept);

    if (JsonSyntaxError(ABody) >= 0 || !QJsonDocument::fromJson(ABody).isObject())
        return Error(400, u"Результат не прочитан: нужен объект JSON."_s);
    const QJsonObject result = QJsonDocument::fromJson(ABody).object();
    const QString shapeError = ResultScoring::CheckShape(result, ABody, ATestID, AKey);
    if (!shapeError.isEmpty())
        return Error(400, shapeError);
    QString scoreError;
    std::optional<QJsonObject> record =
        ResultScoring::Score(result, *AStore.QuestionAnswers(ATestID), Indices(attempt->Questions), &scoreError);
    if (!record)
        return Error(400, scoreError);
    // The person is the one who started the attempt.
    const QJsonObject person = JsonTree::Parse(attempt->Person).toObject();
    // The person's fields overwrite any of the same name in the record.
    for (auto member = person.begin(); member != person.end(); ++member)
        record->insert(member.key(), member.value());
    const TClassroomStore::TStoredResult stored{QJsonDocument(*record).toJson(QJsonDocument::Compact), hash};
    TClassroomStore::TStoredResult kept;
    try {
        // False means another result for this attempt was stored first; kept then holds it, and
        // the hash decides the answer as above.
        if (!AStore.InsertResult(ATestID, AKey, stored, &kept))
            return answerKept(kept);
    } catch (const EStoreError &error) {
        if (error.DiskFull())
            return Error(507, DiskFullResult);
        throw;
    }
    return Answer(200, stored.Record);
}

// ---- the teacher's attempts -----------------------------------------------------------------

QByteArray AttemptSummary(const TClassroomStore &AStore, const QString &ATestID)
{
    const TClassroomStore::TAttemptCounts counts = AStore.AttemptCounts(ATestID);
    return JsonTree::ObjectOf({{u"started"_s, QByteArray::number(counts.Started)},
                               {u"finished"_s, QByteArray::number(counts.Finished)},
                               {u"refused"_s, QByteArray::number(counts.Refused)}});
}

// Only the exact path settings/attempts.
bool IsAttemptsSetting(const QStringList &AKeys)
{
    return AKeys.size() == 2 && AKeys.first() == Settings && AKeys.at(1) == Attempts;
}

} // namespace

TClassroomApi::TClassroomApi(TClassroomStore &AStore, const QString &ASecret, int AAttempts)
    : FStore(AStore), FSecret(ASecret), FAttempts(AAttempts)
{
}

// A GET allows 0 bytes, so any body on a GET gets 413. A POST under attempts gets the attempt
// limit, whoever sends it. Other takers' requests get the result limit. The teacher gets the test
// limit under tests and the result limit elsewhere, including for a path that does not split.
qint64 TClassroomApi::BodyLimit(const QByteArray &AMethod, const QString &APath, bool ATeacher)
{
    if (AMethod != "PUT" && AMethod != "POST")
        return 0;
    const std::optional<QStringList> keys = DatabasePath::Split(APath);
    if (AMethod == "POST" && keys && !keys->isEmpty() && keys->first() == Attempts)
        return MaxAttemptBytes;
    if (!ATeacher)
        return MaxResultBytes;
    return keys && !keys->isEmpty() && keys->first() == Tests ? MaxTestBytes : MaxResultBytes;
}

// Classifies in the same order Handle checks: no authorization is a student, authorization from
// elsewhere is refused, and only then is the secret compared.
TClassroomApi::TCaller TClassroomApi::Caller(bool AHasAuth, const QString &AAuth, bool AFromLoopback) const
{
    if (!AHasAuth)
        return TCaller::Student;
    if (!AFromLoopback)
        return TCaller::RemoteAuth;
    return SameSecret(AAuth, FSecret) ? TCaller::Teacher : TCaller::WrongSecret;
}

TApiResponse TClassroomApi::Handle(const TApiRequest &ARequest) const
{
    // The editor's client reads the cloud's texts; a student's page shows its refusals as they are.
    const bool student = !ARequest.HasAuth;
    // A taker's refusals carry the Russian text; requests with authorization get the English one.
    const auto refuse = [student](int AStatus, const QString &ACloud, const QString &AStudent) {
        return Error(AStatus, student ? AStudent : ACloud);
    };
    try {
        const QByteArray &method = ARequest.Method;
        // Only GET, PUT and POST are served.
        if (method != "GET" && method != "PUT" && method != "POST")
            return refuse(405, u"Method not allowed"_s, u"Такой запрос сервер не принимает."_s);
        DatabasePath::TPathError pathError = DatabasePath::TPathError::None;
        const std::optional<QStringList> keys = DatabasePath::Split(ARequest.Path, &pathError);
        // A path without its JSON ending is 404; any other bad path is 400.
        if (!keys)
            return pathError == DatabasePath::TPathError::NoJson
                       ? refuse(404, u"Not found"_s, u"Не найдено."_s)
                       : refuse(400, u"Invalid path"_s, u"Неверный адрес."_s);
        // The secret never crosses the network: it is the teacher's only from this computer.
        if (ARequest.HasAuth && !ARequest.FromLoopback)
            return Error(403, u"The teacher's access works only on the server's computer"_s);
        // A caller with authorization from the loopback but a wrong secret gets 401.
        if (ARequest.HasAuth && !SameSecret(ARequest.Auth, FSecret))
            return Error(401, u"Permission denied"_s);
        const bool teacher = ARequest.HasAuth;
        // The size is checked after authorization because the limit depends on who is the teacher.
        if (ARequest.Body.size() > BodyLimit(method, ARequest.Path, teacher))
            return refuse(413, u"Request body too large"_s, u"Слишком много данных в запросе."_s);

        TClassroomStore &store = FStore;
        // POST attempts/<test> is open to the teacher and takers alike and uses the bound in force
        // now.
        if (method == "POST" && keys->size() == 2 && keys->first() == Attempts)
            return StartAttempt(store, keys->at(1), ARequest.Peer, FAttempts.load(), ARequest.Body);
        if (teacher && IsAttemptsSetting(*keys)) {
            if (method == "GET")
                return Answer(200, QByteArray::number(FAttempts.load()));
            // GET returns the bound, PUT sets it, any other method is refused. The body is
            // trimmed; "3" is accepted, while "3.5", "\"3\"" and "-1" are refused.
            const QJsonValue value = JsonTree::Parse(ARequest.Body.trimmed());
            const double bound = value.toDouble(-1);
            if (method != "PUT" || !value.isDouble() || bound != std::floor(bound) || bound < 0 || bound > MaxAttempts)
                return Error(400, u"Нужно целое число от 0 до %1."_s.arg(MaxAttempts));
            // Attempts started after this are checked against the new bound.
            FAttempts = int(bound);
            return Answer(200, QByteArray::number(int(bound)));
        }
        // The teacher's counts of started, finished and refused attempts for one test.
        if (teacher && method == "GET" && keys->size() == 2 && keys->first() == Attempts)
            return Answer(200, AttemptSummary(store, keys->at(1)));
        // Every other teacher request is a read or a write of the data tree.
        if (teacher)
            return method == "GET" ? TeacherGet(store, *keys, ARequest.Shallow)
                                   : TeacherWrite(store, method, *keys, ARequest.Body);
        // Takers read inside one test, without the rights, start attempts and send their results.
        if (method == "GET" && keys->size() >= 2 && keys->first() == Tests)
            return ReadTest(store, keys->at(1), keys->mid(2), ARequest.Shallow, TView::Student);
        // Takers may write only results/<test>/<key>, the key of an attempt the server issued.
        if (method == "PUT" && keys->size() == 3 && keys->first() == Results)
            return StudentResult(store, keys->at(1), keys->at(2), ARequest.Body);
        // Everything else a taker asks for is refused.
        return Error(403, u"Нет доступа."_s);
    } catch (const EDataError &error) {
        // Data errors become 400. Store errors become 507 on a full disk, or else 500 with the
        // store's text for the teacher. Any other exception becomes 500.
        return Error(400, error.Message());
    } catch (const EStoreError &error) {
        if (error.DiskFull())
            return Error(507, u"На компьютере учителя нет места: данные не сохранены."_s);
        return refuse(500, QString::fromStdString(error.what()), u"Ошибка на сервере учителя."_s);
    } catch (const std::exception &) {
        return refuse(500, u"Internal server error"_s, u"Ошибка на сервере учителя."_s);
    } catch (...) {
        return refuse(500, u"Internal server error"_s, u"Ошибка на сервере учителя."_s);
    }
}
