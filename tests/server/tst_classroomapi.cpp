// The classroom server's interface on a real SQLite file: what the teacher's editor and the
// takers' page ask, and what must be refused.

#include "Data/Model/Testing.h"
#include "Data/Results/TestingResults.h"
#include "TestFiles.h"
#include "server/ClassroomApi.h"
#include "server/ClassroomStore.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

const QString CSecret = u"teacher-secret-1"_s;

enum class TWho { Teacher, Student, WrongAuth, RemoteTeacher };

// A test of four questions: answer 0 right, answer 1 right, answer 0 right, and a multiple
// choice with answers 0 and 1 right.
QJsonObject FourQuestions(int AMaxQuestions = -1)
{
    const auto question = [](const QString &AText, int AType, const QList<bool> &ARights) {
        QJsonArray answers;
        for (qsizetype i = 0; i < ARights.size(); ++i)
            answers.append(QJsonObject{{u"answer"_s, u"%1-%2"_s.arg(AText).arg(i)}, {u"right"_s, ARights[i]}});
        return QJsonObject{{u"qst"_s, AText}, {u"type"_s, AType}, {u"image"_s, u""_s}, {u"answers"_s, answers}};
    };
    return QJsonObject{{u"title"_s, u"Дроби"_s},
                       {u"id"_s, u""_s},
                       {u"shuffle"_s, true},
                       {u"maxqsts"_s, AMaxQuestions},
                       {u"test"_s, QJsonArray{question(u"Q0"_s, 0, {true, false}),
                                               question(u"Q1"_s, 0, {false, true}),
                                               question(u"Q2"_s, 0, {true, false}),
                                               question(u"Q3"_s, 1, {true, true, false})}}};
}

QByteArray Text(const QJsonObject &AObject)
{
    return QJsonDocument(AObject).toJson(QJsonDocument::Compact);
}

QJsonValue Parse(const QByteArray &AText)
{
    return QJsonDocument::fromJson("[" + AText + "]").array().at(0);
}

QJsonArray Entries(const QList<QPair<int, QList<int>>> &AAnswers)
{
    QJsonArray entries;
    for (const auto &[q, a] : AAnswers) {
        QJsonArray checked;
        for (int i : a)
            checked.append(i);
        entries.append(QJsonObject{{u"q"_s, q}, {u"a"_s, checked}});
    }
    return entries;
}

const QJsonArray CAllRight = Entries({{0, {0}}, {1, {1}}, {2, {0}}, {3, {0, 1}}});
const QJsonArray CHalfRight = Entries({{0, {0}}, {1, {0}}, {2, {0}}, {3, {0}}});

QJsonObject Result(const QString &ATestID, const QString &AKey, const QJsonArray &AAnswers)
{
    return QJsonObject{{u"surname"_s, u"Иванова"_s}, {u"name"_s, u"Анна"_s},
                       {u"group"_s, u"7Б"_s},         {u"started"_s, u"2026-12-13T09:00:00.000Z"_s},
                       {u"ended"_s, u"2026-12-13T09:20:00.000Z"_s},
                       {u"mark"_s, 3},               {u"tid"_s, ATestID},
                       {u"rid"_s, AKey},             {u"switched"_s, false},
                       {u"aborted"_s, false},        {u"device"_s, u"Firefox"_s},
                       {u"deviceid"_s, u"pc-7"_s},   {u"answers"_s, AAnswers}};
}

// A picture that survives PNG exactly.
QImage Picture()
{
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(0xFF336699);
    image.setPixel(1, 1, 0xFFFF0000);
    return image;
}

void CompareTests(const TTest &AActual, const TTest &AExpected)
{
    QCOMPARE(AActual.Title(), AExpected.Title());
    QCOMPARE(AActual.MaxQuestions(), AExpected.MaxQuestions());
    QCOMPARE(AActual.Shuffle(), AExpected.Shuffle());
    QCOMPARE(AActual.Count(), AExpected.Count());
    for (int i = 0; i < AActual.Count(); ++i) {
        const TQuestion &actual = *AActual[i];
        const TQuestion &expected = *AExpected[i];
        QCOMPARE(actual.Question(), expected.Question());
        QCOMPARE(actual.AnswersType(), expected.AnswersType());
        QCOMPARE(actual.ImagePng(), expected.ImagePng());
        QCOMPARE(actual.Answers().Count(), expected.Answers().Count());
        for (int a = 0; a < actual.Answers().Count(); ++a) {
            QCOMPARE(actual.Answers()[a]->Answer(), expected.Answers()[a]->Answer());
            QCOMPARE(actual.Answers()[a]->Right(), expected.Answers()[a]->Right());
        }
    }
}

} // namespace

class TestClassroomApi : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void teacherRoundTrip();
    void readsInsideATest_data();
    void readsInsideATest();
    void refusals_data();
    void refusals();
    void rightsNeverReachStudents();
    void studentResult_data();
    void studentResult();
    void resendOfAResult();
    void teacherResults();
    void bodyLimits();
    void survivesReopening();
    void concurrentReadsAndWrites();

private:
    TApiResponse Call(const QByteArray &AMethod, const QString &APath, const QByteArray &ABody = {},
                      TWho AWho = TWho::Teacher, bool AShallow = false) const;
    QByteArray Get(const QString &APath, TWho AWho = TWho::Teacher, bool AShallow = false) const;
    QString Post(const QString &APath, const QByteArray &ABody) const;
    void Reopen();

    std::unique_ptr<QTemporaryDir> FFolder;
    std::unique_ptr<TClassroomStore> FStore;
    std::unique_ptr<TClassroomApi> FApi;
};

void TestClassroomApi::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    Reopen();
}

void TestClassroomApi::cleanup()
{
    FApi.reset();
    FStore.reset();
    FFolder.reset();
}

void TestClassroomApi::Reopen()
{
    FApi.reset();
    FStore.reset();
    FStore = std::make_unique<TClassroomStore>(FFolder->filePath(u"examora.sqlite"_s));
    QString reason;
    QVERIFY2(FStore->Open(&reason), qPrintable(reason));
    FApi = std::make_unique<TClassroomApi>(*FStore, CSecret);
}

TApiResponse TestClassroomApi::Call(const QByteArray &AMethod, const QString &APath, const QByteArray &ABody,
                                    TWho AWho, bool AShallow) const
{
    TApiRequest request;
    request.Method = AMethod;
    request.Path = APath;
    request.Body = ABody;
    request.Shallow = AShallow;
    request.HasAuth = AWho != TWho::Student;
    request.Auth = AWho == TWho::WrongAuth ? u"guess"_s : CSecret;
    request.FromLoopback = AWho != TWho::RemoteTeacher;
    const TApiResponse response = FApi->Handle(request);
    if (!response.Body)
        qFatal("an answer without a body");
    return response;
}

QByteArray TestClassroomApi::Get(const QString &APath, TWho AWho, bool AShallow) const
{
    const TApiResponse response = Call("GET", APath, {}, AWho, AShallow);
    if (response.Status != 200)
        qWarning("GET %s: %d %s", qPrintable(APath), response.Status, response.Body->constData());
    return *response.Body;
}

QString TestClassroomApi::Post(const QString &APath, const QByteArray &ABody) const
{
    const TApiResponse response = Call("POST", APath, ABody);
    if (response.Status != 200)
        return QString();
    return Parse(*response.Body).toObject().value(u"name"_s).toString();
}

void TestClassroomApi::teacherRoundTrip()
{
    QByteArray fixture = TestFiles::ReadAll(qEnvironmentVariable("EXAMORA_FIXTURES") + u"/any_producer.qzt"_s);
    QVERIFY(!fixture.isEmpty());
    if (fixture.startsWith("\xEF\xBB\xBF"))
        fixture.remove(0, 3);
    const QString id = Post(u"/tests.json"_s, fixture);
    QCOMPARE(id.size(), 20);
    CompareTests(TTest(QString::fromUtf8(Get(u"/tests/%1.json"_s.arg(id)))), TTest(QString::fromUtf8(fixture)));

    // Replaced by a test with a picture: the takers see the new questions at once.
    const QByteArray before = Get(u"/tests/%1/test/0.json"_s.arg(id), TWho::Student);
    TTest replacement;
    replacement.SetTitle(u"Замена"_s);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(u"Что на картинке?"_s);
    question->SetImage(Picture());
    question->Answers().Add(std::make_unique<TAnswer>(u"Красная точка"_s, true));
    question->Answers().Add(std::make_unique<TAnswer>(u"Ничего"_s, false));
    replacement.Add(std::move(question));
    const QByteArray document = replacement.ToString().toUtf8();
    const TApiResponse put = Call("PUT", u"/tests/%1.json"_s.arg(id), document);
    QCOMPARE(put.Status, 200);
    QCOMPARE(*put.Body, document);
    CompareTests(TTest(QString::fromUtf8(Get(u"/tests/%1.json"_s.arg(id)))), replacement);
    const QByteArray after = Get(u"/tests/%1/test/0.json"_s.arg(id), TWho::Student);
    QVERIFY(after != before);
    const QString image = Parse(after).toObject().value(u"image"_s).toString();
    QCOMPARE(QByteArray::fromBase64(image.toLatin1()), replacement[0]->ImagePng());

    // What the takers' page reads first: the head's scalars and the questions' keys.
    const QJsonObject head = Parse(Get(u"/tests/%1.json"_s.arg(id), TWho::Student, true)).toObject();
    QCOMPARE(head.value(u"title"_s).toString(), u"Замена"_s);
    QCOMPARE(head.value(u"test"_s), QJsonValue(true));
    QCOMPARE(head.value(u"maxqsts"_s).toInt(), -1);
    QCOMPARE(Get(u"/tests/%1/test.json"_s.arg(id), TWho::Student, true), "{\"0\":true}");
    QCOMPARE(Parse(Get(u"/tests.json"_s, TWho::Teacher, true)).toObject().keys(), QStringList{id});
}

void TestClassroomApi::readsInsideATest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<bool>("shallow");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("title") << u"/tests/T/title.json"_s << false << false << QByteArray("\"Дроби\"");
    QTest::newRow("a scalar shallow") << u"/tests/T/maxqsts.json"_s << false << true << QByteArray("-1");
    QTest::newRow("right for the teacher")
        << u"/tests/T/test/3/answers/1/right.json"_s << true << false << QByteArray("true");
    QTest::newRow("no right for a taker")
        << u"/tests/T/test/3/answers/1/right.json"_s << false << false << QByteArray("null");
    QTest::newRow("an answer, taker") << u"/tests/T/test/1/answers/1.json"_s << false << false
                                      << QByteArray("{\"answer\":\"Q1-1\"}");
    QTest::newRow("answers shallow") << u"/tests/T/test/3/answers.json"_s << false << true
                                     << QByteArray("{\"0\":true,\"1\":true,\"2\":true}");
    QTest::newRow("a question shallow") << u"/tests/T/test/2.json"_s << false << true
                                        << QByteArray("{\"answers\":true,\"image\":\"\",\"qst\":\"Q2\",\"type\":0}");
    QTest::newRow("past the last question") << u"/tests/T/test/4.json"_s << false << false << QByteArray("null");
    QTest::newRow("no canonical index") << u"/tests/T/test/01.json"_s << false << false << QByteArray("null");
    QTest::newRow("a member that is not there") << u"/tests/T/author.json"_s << false << false << QByteArray("null");
    QTest::newRow("no such test") << u"/tests/X/test/0.json"_s << false << false << QByteArray("null");
    QTest::newRow("no such test, shallow") << u"/tests/X.json"_s << false << true << QByteArray("null");
    QTest::newRow("elsewhere, teacher") << u"/other/place.json"_s << true << false << QByteArray("null");
    QTest::newRow("no results yet") << u"/results/T.json"_s << true << false << QByteArray("null");
}

void TestClassroomApi::readsInsideATest()
{
    QFETCH(QString, path);
    QFETCH(bool, teacher);
    QFETCH(bool, shallow);
    QFETCH(QByteArray, expected);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const TApiResponse response = Call("GET", path, {}, teacher ? TWho::Teacher : TWho::Student, shallow);
    QCOMPARE(response.Status, 200);
    QCOMPARE(*response.Body, expected);
}

void TestClassroomApi::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("who");
    QTest::addColumn<int>("status");

    const auto student = int(TWho::Student);
    const auto teacher = int(TWho::Teacher);
    const QByteArray test = Text(FourQuestions());
    QTest::newRow("taker lists tests") << QByteArray("GET") << u"/tests.json"_s << QByteArray() << student << 403;
    QTest::newRow("taker reads the root") << QByteArray("GET") << u"/.json"_s << QByteArray() << student << 403;
    QTest::newRow("taker reads results") << QByteArray("GET") << u"/results.json"_s << QByteArray() << student << 403;
    QTest::newRow("taker reads a test's results")
        << QByteArray("GET") << u"/results/T.json"_s << QByteArray() << student << 403;
    QTest::newRow("taker reads a result")
        << QByteArray("GET") << u"/results/T/k1.json"_s << QByteArray() << student << 403;
    QTest::newRow("taker posts a test") << QByteArray("POST") << u"/tests.json"_s << test << student << 403;
    QTest::newRow("taker replaces a test") << QByteArray("PUT") << u"/tests/T.json"_s << test << student << 403;
    QTest::newRow("taker posts a result") << QByteArray("POST") << u"/results/T.json"_s << QByteArray("{}")
                                          << student << 403;
    QTest::newRow("taker writes inside a result")
        << QByteArray("PUT") << u"/results/T/k1/mark.json"_s << QByteArray("10") << student << 403;
    QTest::newRow("delete") << QByteArray("DELETE") << u"/tests/T.json"_s << QByteArray() << teacher << 405;
    QTest::newRow("patch") << QByteArray("PATCH") << u"/tests/T.json"_s << QByteArray("{}") << teacher << 405;
    QTest::newRow("wrong secret") << QByteArray("GET") << u"/tests.json"_s << QByteArray() << int(TWho::WrongAuth)
                                  << 401;
    QTest::newRow("secret over the network")
        << QByteArray("GET") << u"/tests.json"_s << QByteArray() << int(TWho::RemoteTeacher) << 403;
    QTest::newRow("test no JSON") << QByteArray("PUT") << u"/tests/T.json"_s << QByteArray("{\"test\":[") << teacher
                                  << 400;
    QTest::newRow("test not an object") << QByteArray("PUT") << u"/tests/T.json"_s << QByteArray("[1,2]") << teacher
                                        << 400;
    QTest::newRow("result not an object")
        << QByteArray("PUT") << u"/results/T/k.json"_s << QByteArray("\"x\"") << teacher << 400;
    QTest::newRow("no .json") << QByteArray("GET") << u"/tests/T"_s << QByteArray() << teacher << 404;
    QTest::newRow("empty key") << QByteArray("GET") << u"/tests//T.json"_s << QByteArray() << teacher << 400;
    QTest::newRow("trailing slash") << QByteArray("GET") << u"/tests/.json"_s << QByteArray() << teacher << 400;
    QTest::newRow("dot dot") << QByteArray("GET") << u"/tests/../x.json"_s << QByteArray() << student << 400;
    QTest::newRow("control character") << QByteArray("GET") << u"/tests/a\nb.json"_s << QByteArray() << student
                                       << 400;
    QTest::newRow("long key") << QByteArray("GET") << u"/tests/%1.json"_s.arg(QString(769, u'a')) << QByteArray()
                              << student << 400;
    QTest::newRow("deep") << QByteArray("GET") << u"/tests/T%1.json"_s.arg(u"/a"_s.repeated(32)) << QByteArray()
                          << student << 400;
    QTest::newRow("writing inside a test")
        << QByteArray("PUT") << u"/tests/T/title.json"_s << QByteArray("\"x\"") << teacher << 400;
}

void TestClassroomApi::refusals()
{
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, who);
    QFETCH(int, status);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const TApiResponse response = Call(method, path, body, TWho(who));
    QCOMPARE(response.Status, status);
    const QJsonObject error = Parse(*response.Body).toObject();
    QVERIFY2(!error.value(u"error"_s).toString().isEmpty(), response.Body->constData());
    // Nothing was changed by a refused request.
    QCOMPARE(Parse(Get(u"/tests/T.json"_s)).toObject(), FourQuestions());
}

void TestClassroomApi::rightsNeverReachStudents()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    QStringList paths{u"/tests/T.json"_s, u"/tests/T/test.json"_s};
    for (int q = 0; q < 4; ++q) {
        paths << u"/tests/T/test/%1.json"_s.arg(q) << u"/tests/T/test/%1/answers.json"_s.arg(q);
        for (int a = 0; a < 3; ++a)
            paths << u"/tests/T/test/%1/answers/%2.json"_s.arg(q).arg(a)
                  << u"/tests/T/test/%1/answers/%2/right.json"_s.arg(q).arg(a);
    }
    for (const QString &path : std::as_const(paths)) {
        for (const bool shallow : {false, true}) {
            const TApiResponse response = Call("GET", path, {}, TWho::Student, shallow);
            QCOMPARE(response.Status, 200);
            QVERIFY2(!response.Body->contains("right"), qPrintable(path));
        }
    }
    // The teacher's own reads keep them.
    QVERIFY(Get(u"/tests/T.json"_s).contains("\"right\":true"));
}

void TestClassroomApi::studentResult_data()
{
    QTest::addColumn<int>("maxQuestions");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QJsonObject>("changes"); // members to set; null removes
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("correct");

    const auto answers = [](const QJsonArray &AEntries) { return QJsonObject{{u"answers"_s, AEntries}}; };
    const QString key = u"-Nabc_DEF123"_s;
    QTest::newRow("all right") << -1 << key << answers(CAllRight) << 200 << 10 << 4;
    QTest::newRow("half right") << -1 << key << answers(CHalfRight) << 200 << 5 << 2;
    QTest::newRow("nothing checked") << -1 << key << answers(Entries({{0, {}}, {1, {}}, {2, {}}, {3, {}}})) << 200
                                     << 0 << 0;
    QTest::newRow("another order") << -1 << key << answers(Entries({{3, {1, 0}}, {1, {1}}, {0, {0}}, {2, {1}}}))
                                   << 200 << 8 << 3;
    QTest::newRow("forged mark") << -1 << key
                                 << QJsonObject{{u"answers"_s, CHalfRight}, {u"mark"_s, 10}, {u"correct"_s, 4}}
                                 << 200 << 5 << 2;
    QTest::newRow("aborted") << -1 << key << QJsonObject{{u"aborted"_s, true}, {u"answers"_s, QJsonArray()}} << 200
                             << -1 << 0;
    QTest::newRow("some of the questions") << 2 << key << answers(Entries({{3, {0, 1}}, {1, {0}}})) << 200 << 5
                                           << 1;
    QTest::newRow("all where some are asked") << 2 << key << answers(CAllRight) << 400 << 0 << 0;
    QTest::newRow("a question short") << -1 << key << answers(Entries({{0, {0}}, {1, {1}}, {2, {0}}})) << 400 << 0
                                      << 0;
    QTest::newRow("a question twice")
        << -1 << key << answers(Entries({{0, {0}}, {0, {0}}, {2, {0}}, {3, {0}}})) << 400 << 0 << 0;
    QTest::newRow("no such question")
        << -1 << key << answers(Entries({{0, {0}}, {1, {1}}, {2, {0}}, {4, {0}}})) << 400 << 0 << 0;
    QTest::newRow("no such answer")
        << -1 << key << answers(Entries({{0, {0}}, {1, {2}}, {2, {0}}, {3, {0}}})) << 400 << 0 << 0;
    QTest::newRow("a fraction") << -1 << key
                                << answers(QJsonArray{QJsonObject{{u"q"_s, 0.5}, {u"a"_s, QJsonArray()}}}) << 400
                                << 0 << 0;
    QTest::newRow("a negative index")
        << -1 << key << answers(Entries({{0, {-1}}, {1, {1}}, {2, {0}}, {3, {0}}})) << 400 << 0 << 0;
    QTest::newRow("checked not a list")
        << -1 << key << answers(QJsonArray{QJsonObject{{u"q"_s, 0}, {u"a"_s, 0}}}) << 400 << 0 << 0;
    QTest::newRow("no answers") << -1 << key << QJsonObject{{u"answers"_s, QJsonValue()}} << 400 << 0 << 0;
    QTest::newRow("other test's ID") << -1 << key << QJsonObject{{u"tid"_s, u"U"_s}} << 400 << 0 << 0;
    QTest::newRow("other key") << -1 << key << QJsonObject{{u"rid"_s, u"other"_s}} << 400 << 0 << 0;
    QTest::newRow("bad date") << -1 << key << QJsonObject{{u"started"_s, u"вчера"_s}} << 400 << 0 << 0;
    QTest::newRow("no surname") << -1 << key << QJsonObject{{u"surname"_s, QJsonValue()}} << 400 << 0 << 0;
    QTest::newRow("switched as text") << -1 << key << QJsonObject{{u"switched"_s, u"no"_s}} << 400 << 0 << 0;
    QTest::newRow("empty group") << -1 << key << QJsonObject{{u"group"_s, u""_s}, {u"answers"_s, CAllRight}} << 200
                                 << 10 << 4;
    QTest::newRow("key off the alphabet") << -1 << u"a!b"_s << QJsonObject() << 400 << 0 << 0;
    QTest::newRow("key too long") << -1 << QString(65, u'k') << QJsonObject() << 400 << 0 << 0;
}

void TestClassroomApi::studentResult()
{
    QFETCH(int, maxQuestions);
    QFETCH(QString, key);
    QFETCH(QJsonObject, changes);
    QFETCH(int, status);
    QFETCH(int, mark);
    QFETCH(int, correct);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions(maxQuestions))).Status, 200);
    QJsonObject result = Result(u"T"_s, key, CAllRight);
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            result.remove(it.key());
        else
            result.insert(it.key(), it.value());
    }
    const QString path = u"/results/T/%1.json"_s.arg(key);
    const TApiResponse response = Call("PUT", path, Text(result), TWho::Student);
    QVERIFY2(response.Status == status, response.Body->constData());
    if (status != 200) {
        QCOMPARE(Get(u"/results/T.json"_s), "null");
        return;
    }
    const QJsonObject record = Parse(*response.Body).toObject();
    QCOMPARE(record.value(u"mark"_s).toInt(), mark);
    QCOMPARE(record.value(u"correct"_s).toInt(), correct);
    QCOMPARE(Parse(Get(path)).toObject(), record);
    // The teacher's results list reads it.
    TTestResults results;
    results.ParseFromData(QString::fromUtf8(Get(u"/results/T.json"_s)));
    QCOMPARE(results.Count(), 1);
    QCOMPARE(results[0]->Mark(), mark);
    QCOMPARE(results[0]->Surname(), u"Иванова"_s);
}

void TestClassroomApi::resendOfAResult()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const QString path = u"/results/T/k1.json"_s;
    const QByteArray body = Text(Result(u"T"_s, u"k1"_s, CAllRight));
    const TApiResponse first = Call("PUT", path, body, TWho::Student);
    QCOMPARE(first.Status, 200);
    // The page sends again when the answer was lost: the same record comes back.
    const TApiResponse again = Call("PUT", path, body, TWho::Student);
    QCOMPARE(again.Status, 200);
    QCOMPARE(*again.Body, *first.Body);
    // Another body under the same key changes nothing.
    const TApiResponse other = Call("PUT", path, Text(Result(u"T"_s, u"k1"_s, CHalfRight)), TWho::Student);
    QCOMPARE(other.Status, 403);
    QCOMPARE(Get(path), *first.Body);
    QCOMPARE(Call("PUT", u"/results/U/k1.json"_s, body, TWho::Student).Status, 404);

    // Two sends of one attempt at the same moment both learn the one record kept.
    const QByteArray twice = Text(Result(u"T"_s, u"k2"_s, CHalfRight));
    TApiResponse answers[2];
    std::thread sender([&] { answers[0] = Call("PUT", u"/results/T/k2.json"_s, twice, TWho::Student); });
    answers[1] = Call("PUT", u"/results/T/k2.json"_s, twice, TWho::Student);
    sender.join();
    QCOMPARE(answers[0].Status, 200);
    QCOMPARE(answers[1].Status, 200);
    QCOMPARE(*answers[0].Body, *answers[1].Body);
}

void TestClassroomApi::teacherResults()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    // The teacher's records are kept as given, without scoring.
    QJsonObject given = Result(u"T"_s, u"x"_s, QJsonArray());
    given.insert(u"mark"_s, 7);
    const QString key = Post(u"/results/T.json"_s, Text(given));
    QCOMPARE(key.size(), 20);
    const TApiResponse put = Call("PUT", u"/results/T/mine.json"_s, Text(given));
    QCOMPARE(put.Status, 200);
    QCOMPARE(*put.Body, Text(given));
    QCOMPARE(Get(u"/results/T/mine/mark.json"_s), "7");
    QCOMPARE(Parse(Get(u"/results/T.json"_s, TWho::Teacher, true)).toObject(),
             (QJsonObject{{key, true}, {u"mine"_s, true}}));
    TTestResults results;
    results.ParseFromData(QString::fromUtf8(Get(u"/results/T.json"_s)));
    QCOMPARE(results.Count(), 2);
    QCOMPARE(Parse(Get(u"/results.json"_s, TWho::Teacher, true)).toObject(), (QJsonObject{{u"T"_s, true}}));
    QCOMPARE(Parse(Get(u"/.json"_s, TWho::Teacher, true)).toObject(),
             (QJsonObject{{u"tests"_s, true}, {u"results"_s, true}}));
}

void TestClassroomApi::bodyLimits()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    QByteArray big = Text(Result(u"T"_s, u"k1"_s, CAllRight));
    big.insert(1, "\"pad\":\"" + QByteArray(TClassroomApi::MaxResultBytes, 'x') + "\",");
    QCOMPARE(Call("PUT", u"/results/T/k1.json"_s, big, TWho::Student).Status, 413);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, big, TWho::Student).Status, 413);
    QCOMPARE(Call("PUT", u"/results/T/k1.json"_s, big).Status, 413);
    QCOMPARE(Call("GET", u"/tests/T.json"_s, "x", TWho::Student).Status, 413);
    QCOMPARE(TClassroomApi::BodyLimit("PUT", u"/tests/T.json"_s, true), TClassroomApi::MaxTestBytes);
    QCOMPARE(TClassroomApi::BodyLimit("POST", u"/tests.json"_s, true), TClassroomApi::MaxTestBytes);
    QCOMPARE(TClassroomApi::BodyLimit("PUT", u"/tests/T.json"_s, false), TClassroomApi::MaxResultBytes);
    QCOMPARE(TClassroomApi::BodyLimit("GET", u"/tests/T.json"_s, true), 0);
    // A test a little over the result limit is the teacher's to upload.
    QJsonObject padded = FourQuestions();
    padded.insert(u"note"_s, QString(TClassroomApi::MaxResultBytes, u'n'));
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(padded)).Status, 200);
}

void TestClassroomApi::survivesReopening()
{
    const QString id = Post(u"/tests.json"_s, Text(FourQuestions()));
    QVERIFY(!id.isEmpty());
    const QString path = u"/results/%1/k1.json"_s.arg(id);
    const TApiResponse result = Call("PUT", path, Text(Result(id, u"k1"_s, CAllRight)), TWho::Student);
    QCOMPARE(result.Status, 200);
    Reopen();
    QCOMPARE(Parse(Get(u"/tests/%1.json"_s.arg(id))).toObject(), FourQuestions());
    QCOMPARE(Get(path), *result.Body);
}

// Takers read and send while the teacher replaces another test; nothing is lost or refused.
void TestClassroomApi::concurrentReadsAndWrites()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    constexpr int Takers = 6;
    constexpr int ResultsEach = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Takers; ++t) {
        threads.emplace_back([this, t, &failures] {
            for (int i = 0; i < ResultsEach; ++i) {
                const QString key = u"t%1-%2"_s.arg(t).arg(i);
                if (Call("GET", u"/tests/T/test/%1.json"_s.arg(i % 4), {}, TWho::Student).Status != 200 ||
                    Call("GET", u"/tests/T.json"_s, {}, TWho::Student, true).Status != 200)
                    ++failures;
                const QByteArray body = Text(Result(u"T"_s, key, CHalfRight));
                if (Call("PUT", u"/results/T/%1.json"_s.arg(key), body, TWho::Student).Status != 200)
                    ++failures;
            }
        });
    }
    threads.emplace_back([this, &failures] {
        for (int i = 0; i < 10; ++i) {
            QJsonObject test = FourQuestions();
            test.insert(u"title"_s, u"Версия %1"_s.arg(i));
            if (Call("PUT", u"/tests/U.json"_s, Text(test)).Status != 200)
                ++failures;
        }
    });
    for (std::thread &thread : threads)
        thread.join();
    QCOMPARE(failures.load(), 0);
    QCOMPARE(Parse(Get(u"/results/T.json"_s, TWho::Teacher, true)).toObject().size(), Takers * ResultsEach);
    QCOMPARE(Get(u"/tests/U/title.json"_s, TWho::Student), "\"Версия 9\"");
}

QTEST_GUILESS_MAIN(TestClassroomApi)
#include "tst_classroomapi.moc"
