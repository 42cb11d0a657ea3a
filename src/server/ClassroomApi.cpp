#include "server/ClassroomApi.h"

#include "Data/Files/DataError.h"
#include "Data/Files/JsonSyntax.h"
#include "server/ClassroomStore.h"
#include "server/DatabasePath.h"
#include "server/JsonTree.h"
#include "server/ResultScoring.h"
#include "server/StoredTest.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>

#include <exception>

namespace {

using namespace Qt::StringLiterals;
using TView = TClassroomStore::TView;

const QString Tests = u"tests"_s;
const QString Results = u"results"_s;
const QString Questions = u"test"_s;

TApiResponse Answer(int AStatus, QByteArray ABody)
{
    TApiResponse response;
    response.Status = AStatus;
    response.Body = std::make_shared<const QByteArray>(std::move(ABody));
    return response;
}

TApiResponse Answer(std::shared_ptr<const QByteArray> ABody)
{
    TApiResponse response;
    response.Body = ABody ? std::move(ABody) : std::make_shared<const QByteArray>("null");
    return response;
}

TApiResponse Error(int AStatus, const QString &AText)
{
    return Answer(AStatus, JsonTree::ObjectOf({{u"error"_s, JsonTree::Quoted(AText)}}));
}

// The secret compared in time that does not depend on where the texts differ.
bool SameSecret(const QString &AGiven, const QString &ASecret)
{
    const QByteArray given = AGiven.toUtf8();
    const QByteArray secret = ASecret.toUtf8();
    unsigned difference = given.size() == secret.size() ? 0 : 1;
    const qsizetype size = std::max(given.size(), secret.size());
    for (qsizetype i = 0; i < size; ++i)
        difference |= unsigned(i < given.size() ? uchar(given[i]) : 0) ^ unsigned(i < secret.size() ? uchar(secret[i]) : 0);
    return difference == 0 && !secret.isEmpty();
}

// The body as a JSON object; nothing when it is no JSON or another value.
std::optional<QJsonObject> ObjectBody(const QByteArray &ABody, TApiResponse &AError)
{
    if (JsonSyntaxError(ABody) >= 0) {
        AError = Error(400, u"Invalid data; couldn't parse JSON object"_s);
        return std::nullopt;
    }
    const QJsonDocument document = QJsonDocument::fromJson(ABody);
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
    if (!head)
        return Answer(nullptr);
    if (AKeys.isEmpty())
        return AShallow ? Answer(200, ShallowHead(*head)) : Answer(AStore.Document(AID, AView));
    if (AKeys.first() != Questions || !head->HasQuestions) {
        const QJsonValue value = JsonTree::Walk(JsonTree::Parse(head->Meta), AKeys);
        return Answer(200, AShallow ? JsonTree::Shallow(value) : JsonTree::Compact(value));
    }
    if (AKeys.size() == 1) {
        if (!AShallow)
            return Answer(AStore.Questions(AID, AView));
        QList<QPair<QString, QByteArray>> keys;
        for (int i = 0; i < head->QuestionCount; ++i)
            keys.append({QString::number(i), QByteArrayLiteral("true")});
        return Answer(200, JsonTree::ObjectOf(keys));
    }
    bool isIndex = false;
    const int index = AKeys.at(1).toInt(&isIndex);
    if (!isIndex || QString::number(index) != AKeys.at(1))
        return Answer(nullptr);
    std::shared_ptr<const QByteArray> question = AStore.Question(AID, index, AView);
    if (!question || (AKeys.size() == 2 && !AShallow))
        return Answer(std::move(question));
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
        for (const auto &[name, text] : {std::pair{Tests, AllTests(AStore, AShallow)},
                                         std::pair{Results, AllResults(AStore, AShallow)}})
            if (text != "null")
                root.append({name, AShallow ? QByteArrayLiteral("true") : text});
        return Answer(200, root.isEmpty() ? QByteArrayLiteral("null") : JsonTree::ObjectOf(root));
    }
    if (AKeys.first() == Tests) {
        if (AKeys.size() == 1)
            return Answer(200, AllTests(AStore, AShallow));
        return ReadTest(AStore, AKeys.at(1), AKeys.mid(2), AShallow, TView::Teacher);
    }
    if (AKeys.first() == Results) {
        if (AKeys.size() == 1)
            return Answer(200, AllResults(AStore, AShallow));
        if (AKeys.size() == 2)
            return Answer(200, TestResults(AStore, AKeys.at(1), AShallow));
        const auto result = AStore.Result(AKeys.at(1), AKeys.at(2));
        if (!result)
            return Answer(nullptr);
        const QJsonValue value = JsonTree::Walk(JsonTree::Parse(result->Record), AKeys.mid(3));
        return Answer(200, AShallow ? JsonTree::Shallow(value) : JsonTree::Compact(value));
    }
    return Answer(nullptr);
}

// ---- writing ----------------------------------------------------------------------------

// Nothing when stored; the error answer otherwise.
std::optional<TApiResponse> StoreTest(TClassroomStore &AStore, const QString &AID, const QByteArray &ABody)
{
    QString error;
    const std::optional<TStoredTest> test = TStoredTest::Split(ABody, &error);
    if (!test)
        return Error(400, error);
    AStore.ReplaceTest(AID, test->Head(), test->QuestionCount(), [&test](int AIndex) { return test->Question(AIndex); });
    return std::nullopt;
}

// A push key no test has yet.
QString NewTestKey(const TClassroomStore &AStore)
{
    QString key = DatabasePath::NewPushKey();
    while (AStore.TestHead(key))
        key = DatabasePath::NewPushKey();
    return key;
}

TApiResponse TeacherWrite(TClassroomStore &AStore, const QByteArray &AMethod, const QStringList &AKeys,
                          const QByteArray &ABody)
{
    const bool put = AMethod == "PUT";
    if (AKeys.size() == (put ? 2 : 1) && AKeys.first() == Tests) {
        const QString id = put ? AKeys.at(1) : NewTestKey(AStore);
        if (std::optional<TApiResponse> error = StoreTest(AStore, id, ABody))
            return *error;
        return Answer(200, put ? ABody : NameAnswer(id));
    }
    if (AKeys.size() == (put ? 3 : 2) && AKeys.first() == Results) {
        TApiResponse error;
        if (!ObjectBody(ABody, error))
            return error;
        if (put) {
            AStore.PutResult(AKeys.at(1), AKeys.at(2), ABody);
            return Answer(200, ABody);
        }
        for (;;) {
            const QString key = DatabasePath::NewPushKey();
            if (AStore.InsertResult(AKeys.at(1), key, {ABody, QByteArray()}))
                return Answer(200, NameAnswer(key));
        }
    }
    return Error(400, u"Writing at this path is not supported"_s);
}

// A taker's result: created once, scored here; the same body again is answered as stored.
TApiResponse StudentResult(TClassroomStore &AStore, const QString &ATestID, const QString &AKey,
                           const QByteArray &ABody)
{
    if (!DatabasePath::IsPushKey(AKey))
        return Error(400, u"Bad result key"_s);
    const std::optional<TClassroomStore::TTestHead> head = AStore.TestHead(ATestID);
    if (!head)
        return Error(404, u"No such test"_s);
    TApiResponse error;
    const std::optional<QJsonObject> result = ObjectBody(ABody, error);
    if (!result)
        return error;
    const QString shapeError = ResultScoring::CheckShape(*result, ABody, ATestID, AKey);
    if (!shapeError.isEmpty())
        return Error(400, shapeError);

    const QByteArray hash = QCryptographicHash::hash(ABody, QCryptographicHash::Sha256);
    const auto answerKept = [&hash](const TClassroomStore::TStoredResult &AKept) {
        return AKept.BodyHash == hash ? Answer(200, AKept.Record) : Error(403, u"The result is already sent"_s);
    };
    if (const auto kept = AStore.Result(ATestID, AKey))
        return answerKept(*kept);

    const int maxQuestions = JsonTree::Parse(head->Meta).toObject().value("maxqsts"_L1).toInt(-1);
    QString scoreError;
    const std::optional<QJsonObject> record =
        ResultScoring::Score(*result, AStore.QuestionAnswers(ATestID), maxQuestions, &scoreError);
    if (!record)
        return Error(400, scoreError);
    const TClassroomStore::TStoredResult stored{QJsonDocument(*record).toJson(QJsonDocument::Compact), hash};
    TClassroomStore::TStoredResult kept;
    if (!AStore.InsertResult(ATestID, AKey, stored, &kept))
        return answerKept(kept);
    return Answer(200, stored.Record);
}

} // namespace

TClassroomApi::TClassroomApi(TClassroomStore &AStore, const QString &ASecret) : FStore(AStore), FSecret(ASecret) {}

qint64 TClassroomApi::BodyLimit(const QByteArray &AMethod, const QString &APath, bool ATeacher)
{
    if (AMethod != "PUT" && AMethod != "POST")
        return 0;
    if (!ATeacher)
        return MaxResultBytes;
    const std::optional<QStringList> keys = DatabasePath::Split(APath);
    return keys && !keys->isEmpty() && keys->first() == Tests ? MaxTestBytes : MaxResultBytes;
}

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
    try {
        const QByteArray &method = ARequest.Method;
        if (method != "GET" && method != "PUT" && method != "POST")
            return Error(405, u"Method not allowed"_s);
        DatabasePath::TPathError pathError = DatabasePath::TPathError::None;
        const std::optional<QStringList> keys = DatabasePath::Split(ARequest.Path, &pathError);
        if (!keys)
            return pathError == DatabasePath::TPathError::NoJson ? Error(404, u"Not found"_s)
                                                                  : Error(400, u"Invalid path"_s);
        // The secret never crosses the network: it is the teacher's only from this computer.
        if (ARequest.HasAuth && !ARequest.FromLoopback)
            return Error(403, u"The teacher's access works only on the server's computer"_s);
        if (ARequest.HasAuth && !SameSecret(ARequest.Auth, FSecret))
            return Error(401, u"Permission denied"_s);
        const bool teacher = ARequest.HasAuth;
        if (ARequest.Body.size() > BodyLimit(method, ARequest.Path, teacher))
            return Error(413, u"Request body too large"_s);

        TClassroomStore &store = FStore;
        if (teacher)
            return method == "GET" ? TeacherGet(store, *keys, ARequest.Shallow)
                                   : TeacherWrite(store, method, *keys, ARequest.Body);
        // Takers read inside one test, without the rights, and write their own result once.
        if (method == "GET" && keys->size() >= 2 && keys->first() == Tests)
            return ReadTest(store, keys->at(1), keys->mid(2), ARequest.Shallow, TView::Student);
        if (method == "PUT" && keys->size() == 3 && keys->first() == Results)
            return StudentResult(store, keys->at(1), keys->at(2), ARequest.Body);
        return Error(403, u"Permission denied"_s);
    } catch (const EDataError &error) {
        return Error(400, error.Message());
    } catch (const EStoreError &error) {
        return Error(500, QString::fromStdString(error.what()));
    } catch (const std::exception &) {
        return Error(500, u"Internal server error"_s);
    } catch (...) {
        return Error(500, u"Internal server error"_s);
    }
}
