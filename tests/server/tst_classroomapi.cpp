// The classroom server's interface on a real SQLite file: what the teacher's editor and the
// takers' page ask, and what must be refused.

#include "Data/Model/Testing.h"
#include "Data/Results/TestingResults.h"
#include "TestFiles.h"
#include "server/ClassroomApi.h"
#include "server/ClassroomStore.h"
#include "server/PeerAddress.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Qt::StringLiterals;

// The secret given to TClassroomApi in Reopen; Call sends it as Auth for every caller except
// WrongAuth, and for students too, where HasAuth is false.
const QString CSecret = u"teacher-secret-1"_s;

// Chooses how Call builds a request. Student: no auth and the caller's peer address. Teacher: the
// right secret from loopback. WrongAuth: the text "guess" from loopback. RemoteTeacher: the right
// secret, but FromLoopback is false.
enum class TWho { Teacher, Student, WrongAuth, RemoteTeacher };

// A test of four questions: answer 0 right, answer 1 right, answer 0 right, and a multiple
// choice with answers 0 and 1 right.
QJsonObject FourQuestions(int AMaxQuestions = -1, bool AShuffle = true)
{
    // Answers are named "<question>-<index>", so Q1 with {false, true} gives a wrong "Q1-0" and a
    // right "Q1-1"; readsInsideATest expects exactly these texts.
    const auto question = [](const QString &AText, int AType, const QList<bool> &ARights) {
        QJsonArray answers;
        for (qsizetype i = 0; i < ARights.size(); ++i)
            answers.append(QJsonObject{{u"answer"_s, u"%1-%2"_s.arg(AText).arg(i)}, {u"right"_s, ARights[i]}});
        // The image is an empty string. A shallow read of a question keeps this empty scalar as it
        // is, next to "answers": true.
        return QJsonObject{{u"qst"_s, AText}, {u"type"_s, AType}, {u"image"_s, u""_s}, {u"answers"_s, answers}};
    };
    // The id is empty and maxqsts defaults to -1. refusals and survivesReopening compare the
    // stored test with this object member for member, so the server must return every member
    // unchanged.
    return QJsonObject{{u"title"_s, u"Дроби"_s},
                       {u"id"_s, u""_s},
                       {u"shuffle"_s, AShuffle},
                       {u"maxqsts"_s, AMaxQuestions},
                       {u"test"_s, QJsonArray{question(u"Q0"_s, 0, {true, false}),
                                               question(u"Q1"_s, 0, {false, true}),
                                               question(u"Q2"_s, 0, {true, false}),
                                               question(u"Q3"_s, 1, {true, true, false})}}};
}

// Compact form matters because several checks compare bodies byte for byte, such as a teacher PUT
// echoing Text(given).
QByteArray Text(const QJsonObject &AObject)
{
    // Serialises without whitespace, so equal objects give equal bytes.
    return QJsonDocument(AObject).toJson(QJsonDocument::Compact);
}

// Wraps the body in brackets so a bare scalar or null body ("7", "null", "\"x\"") parses as well
// as an object. Text that does not parse gives an empty array, and at(0) then yields an undefined
// value.
QJsonValue Parse(const QByteArray &AText)
{
    // An unparsable body yields an undefined value here, not a crash; later toObject calls then
    // see an empty object.
    return QJsonDocument::fromJson("[" + AText + "]").array().at(0);
}

// Turns (question, checked answer indices) pairs into the page's answer entries; for example {1,
// {1}} becomes {"q":1,"a":[1]}. An empty index list gives "a":[], meaning nothing checked.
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

// Each question's right answers.
const QList<QList<int>> CRights = {{0}, {1}, {0}, {0, 1}};
// Every question is answered with exactly its right answers; studentResult expects mark 10 and 4
// correct for it.
const QJsonArray CAllRight = Entries({{0, {0}}, {1, {1}}, {2, {0}}, {3, {0, 1}}});
// Q0 and Q2 are right. Q1 checks the wrong answer 0. Q3 checks only 0 of its right {0, 1}, which
// does not count. That gives 2 of 4 correct, for which studentResult expects mark 5.
const QJsonArray CHalfRight = Entries({{0, {0}}, {1, {0}}, {2, {0}}, {3, {0}}});

// The right answers of AQuestions, in their order.
QJsonArray RightEntries(const QList<int> &AQuestions)
{
    // Example: AQuestions {3, 1} gives [{"q":3,"a":[0,1]}, {"q":1,"a":[1]}]. CRights.at requires
    // every index to be 0..3.
    QList<QPair<int, QList<int>>> entries;
    for (const int q : AQuestions)
        entries.append({q, CRights.at(q)});
    return Entries(entries);
}

// The taker's details posted to start an attempt, with a device id and device;
// attemptStartRefusals uses a shorter body without them.
const QByteArray CPerson = R"({"surname":"Иванова","name":"Анна","group":"7Б","deviceid":"pc-7","device":"Firefox"})";

// A whole result as the takers' page sends it. rid must be the attempt key and tid the test in the
// path. The mark 3 here is never what comes back for a taker, because studentResult expects the
// mark computed from the answers.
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
    // Opaque ARGB32 colours keep the pixels exact through PNG encoding, so the PNG bytes read back
    // equal the ones stored.
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(0xFF336699);
    // One differing pixel keeps the picture from being a single colour.
    image.setPixel(1, 1, 0xFFFF0000);
    return image;
}

// Compares two tests through the model, down to each answer's text and right flag and each
// question's PNG bytes. A failing QCOMPARE returns from this helper and marks the calling test
// failed.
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

// Each test function runs against its own temporary folder and database file, built by init and
// dropped by cleanup.
class TestClassroomApi : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this before every test function and before each data row, so no row sees
    // another row's tests, attempts or results.
    void init();
    // Drops the API before the store it refers to, and the store before the folder that holds its
    // file.
    void cleanup();

    void teacherRoundTrip();
    void readsInsideATest_data();
    void readsInsideATest();
    void refusals_data();
    void refusals();
    void rightsNeverReachStudents();
    void attemptQuestions_data();
    void attemptQuestions();
    void attemptStartRefusals_data();
    void attemptStartRefusals();
    void onlyTheAttemptsQuestions();
    void studentResult_data();
    void studentResult();
    void resendOfAResult();
    void attemptBoundPerPeer_data();
    void attemptBoundPerPeer();
    void attemptSetting_data();
    void attemptSetting();
    void replacedTestKeepsAttempts();
    void diskFull();
    void teacherResults();
    void bodyLimits();
    void survivesReopening();
    void olderDatabaseGetsItsAnswersTable();
    void concurrentReadsAndWrites();

private:
    // Builds a TApiRequest for AWho and passes it to FApi->Handle. APeer is used only for
    // students; AShallow asks for nested members to be reported as true.
    TApiResponse Call(const QByteArray &AMethod, const QString &APath, const QByteArray &ABody = {},
                      TWho AWho = TWho::Teacher, bool AShallow = false, const std::string &APeer = "10.0.0.5") const;
    // Returns the body even when the status is not 200, so a check on the contents shows what was
    // refused.
    QByteArray Get(const QString &APath, TWho AWho = TWho::Teacher, bool AShallow = false) const;
    // A teacher POST; returns the "name" member of the answer, which is the new key, or an empty
    // string when the status is not 200.
    QString Post(const QString &APath, const QByteArray &ABody) const;
    // A new attempt of the test from APeer: its key and questions; an empty key when refused.
    QPair<QString, QList<int>> Start(const QString &ATestID, const std::string &APeer = "10.0.0.5") const;
    // Closes and reopens the same database file, optionally with store options such as a page
    // bound.
    void Reopen(const TStoreOptions &AOptions = {});

    // Owns the temporary folder that holds examora.sqlite; it is replaced for each test function.
    std::unique_ptr<QTemporaryDir> FFolder;
    // The store the API works on. It must outlive FApi, which holds a reference to it.
    std::unique_ptr<TClassroomStore> FStore;
    // The object under test. Every request goes through its Handle.
    std::unique_ptr<TClassroomApi> FApi;
};

// Reopen checks with QVERIFY2 that the store opened, and prints the store's reason when it did
// not.
void TestClassroomApi::init()
{
    FFolder = std::make_unique<QTemporaryDir>();
    QVERIFY(FFolder->isValid());
    Reopen();
}

// Drops the members in the reverse order of their dependence: the API, then the store, then the
// folder.
void TestClassroomApi::cleanup()
{
    FApi.reset();
    FStore.reset();
    FFolder.reset();
}

// The API goes first because it was built on *FStore. The new store opens the same file, so data
// written before survives, as survivesReopening and diskFull rely on.
void TestClassroomApi::Reopen(const TStoreOptions &AOptions)
{
    FApi.reset();
    FStore.reset();
    // AOptions such as MaxPageCount apply only until the next Reopen with default options.
    FStore = std::make_unique<TClassroomStore>(FFolder->filePath(u"examora.sqlite"_s), AOptions);
    QString reason;
    QVERIFY2(FStore->Open(&reason), qPrintable(reason));
    // A fresh API on the reopened store with the same secret. Any state the API keeps only in
    // memory is lost here, so the tests after a Reopen read what the database holds.
    FApi = std::make_unique<TClassroomApi>(*FStore, CSecret);
}

TApiResponse TestClassroomApi::Call(const QByteArray &AMethod, const QString &APath, const QByteArray &ABody,
                                    TWho AWho, bool AShallow, const std::string &APeer) const
{
    TApiRequest request;
    // Every caller but a student appears as 127.0.0.1. The attempt bound counts per peer, so only
    // student calls spend attempts of the given address.
    request.Peer = AWho == TWho::Student ? APeer : "127.0.0.1";
    request.Method = AMethod;
    request.Path = APath;
    request.Body = ABody;
    request.Shallow = AShallow;
    // Only students send no auth. Students still have FromLoopback true, so their refusals rest on
    // the missing auth, not on the address.
    request.HasAuth = AWho != TWho::Student;
    request.Auth = AWho == TWho::WrongAuth ? u"guess"_s : CSecret;
    // RemoteTeacher differs from Teacher only here: the right secret from elsewhere must be
    // refused with 403.
    request.FromLoopback = AWho != TWho::RemoteTeacher;
    const TApiResponse response = FApi->Handle(request);
    // Every answer, refusals included, must carry a body. The tests dereference Body without
    // checking it.
    if (!response.Body)
        qFatal("an answer without a body");
    return response;
}

QByteArray TestClassroomApi::Get(const QString &APath, TWho AWho, bool AShallow) const
{
    // Reads are always GETs without a body; a body on a GET gives 413, as bodyLimits shows.
    const TApiResponse response = Call("GET", APath, {}, AWho, AShallow);
    if (response.Status != 200)
        qWarning("GET %s: %d %s", qPrintable(APath), response.Status, response.Body->constData());
    return *response.Body;
}

QString TestClassroomApi::Post(const QString &APath, const QByteArray &ABody) const
{
    const TApiResponse response = Call("POST", APath, ABody);
    // A refused POST gives an empty name, which callers check with QVERIFY or a size comparison.
    if (response.Status != 200)
        return QString();
    // A successful POST answers {"name": key}; teacherRoundTrip expects a 20-character key.
    return Parse(*response.Body).toObject().value(u"name"_s).toString();
}

QPair<QString, QList<int>> TestClassroomApi::Start(const QString &ATestID, const std::string &APeer) const
{
    // Starts the attempt as a student posting CPerson. The answer carries the attempt key and the
    // indices of the questions chosen for it.
    const TApiResponse response = Call("POST", u"/attempts/%1.json"_s.arg(ATestID), CPerson, TWho::Student, false, APeer);
    // A refusal (bound reached, no such test, disk full) returns an empty key and list.
    // attemptSetting counts starts this way.
    if (response.Status != 200)
        return {};
    const QJsonObject attempt = Parse(*response.Body).toObject();
    QList<int> questions;
    for (const QJsonValue &q : attempt.value(u"questions"_s).toArray())
        questions.append(q.toInt());
    return {attempt.value(u"key"_s).toString(), questions};
}

void TestClassroomApi::teacherRoundTrip()
{
    // The fixture folder comes from the EXAMORA_FIXTURES environment variable; an unset variable
    // leaves a relative path and an empty read, caught by the next check.
    QByteArray fixture = TestFiles::ReadAll(qEnvironmentVariable("EXAMORA_FIXTURES") + u"/any_producer.qzt"_s);
    QVERIFY(!fixture.isEmpty());
    // Drops a UTF-8 byte order mark so the posted body starts with the JSON text itself and can be
    // compared with what comes back.
    if (fixture.startsWith("\xEF\xBB\xBF"))
        fixture.remove(0, 3);
    // POSTing to the collection makes the server choose the id.
    const QString id = Post(u"/tests.json"_s, fixture);
    QCOMPARE(id.size(), 20);
    // Compares through the model rather than as bytes, so only what TTest reads has to survive the
    // round trip.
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
    // The replacement is serialised by the model, so its PNG is whatever TQuestion made of the
    // picture.
    const QByteArray document = replacement.ToString().toUtf8();
    const TApiResponse put = Call("PUT", u"/tests/%1.json"_s.arg(id), document);
    QCOMPARE(put.Status, 200);
    // A successful PUT echoes the stored body byte for byte.
    QCOMPARE(*put.Body, document);
    CompareTests(TTest(QString::fromUtf8(Get(u"/tests/%1.json"_s.arg(id)))), replacement);
    const QByteArray after = Get(u"/tests/%1/test/0.json"_s.arg(id), TWho::Student);
    QVERIFY(after != before);
    // A taker reads the image as base64 PNG text; decoded, it must equal the model's PNG bytes
    // exactly.
    const QString image = Parse(after).toObject().value(u"image"_s).toString();
    QCOMPARE(QByteArray::fromBase64(image.toLatin1()), replacement[0]->ImagePng());

    // What the takers' page reads first: the head's scalars and the questions' keys.
    const QJsonObject head = Parse(Get(u"/tests/%1.json"_s.arg(id), TWho::Student, true)).toObject();
    QCOMPARE(head.value(u"title"_s).toString(), u"Замена"_s);
    // "test" is an array in the document but reads as true when shallow.
    QCOMPARE(head.value(u"test"_s), QJsonValue(true));
    // The replacement never set a maximum, and its head shows -1.
    QCOMPARE(head.value(u"maxqsts"_s).toInt(), -1);
    // One question left after the replacement, so the shallow list of questions has only key "0".
    QCOMPARE(Get(u"/tests/%1/test.json"_s.arg(id), TWho::Student, true), "{\"0\":true}");
    // The PUT replaced the test under its id rather than adding one: the teacher's shallow list
    // still holds one key.
    QCOMPARE(Parse(Get(u"/tests.json"_s, TWho::Teacher, true)).toObject().keys(), QStringList{id});
}

// Each row is a GET on test T as stored by FourQuestions, with who reads, whether the read is
// shallow, and the exact body. Every row expects status 200; missing things read as null, not as
// an error.
void TestClassroomApi::readsInsideATest_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("teacher");
    QTest::addColumn<bool>("shallow");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("title") << u"/tests/T/title.json"_s << false << false << QByteArray("\"Дроби\"");
    QTest::newRow("a scalar shallow") << u"/tests/T/maxqsts.json"_s << false << true << QByteArray("-1");
    // Q3's answers are {true, true, false}, so its answer 1 is right, and the teacher sees true.
    QTest::newRow("right for the teacher")
        << u"/tests/T/test/3/answers/1/right.json"_s << true << false << QByteArray("true");
    // The same path for a taker reads null, as if the member did not exist.
    QTest::newRow("no right for a taker")
        << u"/tests/T/test/3/answers/1/right.json"_s << false << false << QByteArray("null");
    // A taker's answer keeps its text only; the right flag is gone from the object.
    QTest::newRow("an answer, taker") << u"/tests/T/test/1/answers/1.json"_s << false << false
                                      << QByteArray("{\"answer\":\"Q1-1\"}");
    // Q3 has three answers, so keys 0, 1 and 2 each read as true.
    QTest::newRow("answers shallow") << u"/tests/T/test/3/answers.json"_s << false << true
                                     << QByteArray("{\"0\":true,\"1\":true,\"2\":true}");
    QTest::newRow("a question shallow") << u"/tests/T/test/2.json"_s << false << true
                                        << QByteArray("{\"answers\":true,\"image\":\"\",\"qst\":\"Q2\",\"type\":0}");
    // The questions are 0..3, so 4 is past the end.
    QTest::newRow("past the last question") << u"/tests/T/test/4.json"_s << false << false << QByteArray("null");
    // "01" is not taken as question 1; only the canonical spelling of an index finds it.
    QTest::newRow("no canonical index") << u"/tests/T/test/01.json"_s << false << false << QByteArray("null");
    QTest::newRow("a member that is not there") << u"/tests/T/author.json"_s << false << false << QByteArray("null");
    QTest::newRow("no such test") << u"/tests/X/test/0.json"_s << false << false << QByteArray("null");
    QTest::newRow("no such test, shallow") << u"/tests/X.json"_s << false << true << QByteArray("null");
    // A path outside the known collections reads null for the teacher rather than being refused.
    QTest::newRow("elsewhere, teacher") << u"/other/place.json"_s << true << false << QByteArray("null");
    // Before any result is sent, a test's results read null.
    QTest::newRow("no results yet") << u"/results/T.json"_s << true << false << QByteArray("null");
}

void TestClassroomApi::readsInsideATest()
{
    QFETCH(QString, path);
    QFETCH(bool, teacher);
    QFETCH(bool, shallow);
    QFETCH(QByteArray, expected);
    // init gave an empty database, so every row first stores test T.
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const TApiResponse response = Call("GET", path, {}, teacher ? TWho::Teacher : TWho::Student, shallow);
    QCOMPARE(response.Status, 200);
    QCOMPARE(*response.Body, expected);
}

// The same rows run against a database holding test T. The expected status covers wrong role,
// wrong method, bad auth, bad body and bad path.
void TestClassroomApi::refusals_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("who");
    QTest::addColumn<int>("status");

    // The columns hold ints; refusals turns them back into TWho.
    const auto student = int(TWho::Student);
    const auto teacher = int(TWho::Teacher);
    const QByteArray test = Text(FourQuestions());
    // Listing tests, reading the root and reading any results are the teacher's alone.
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
    // DELETE and PATCH are refused with 405 even with the right secret.
    QTest::newRow("delete") << QByteArray("DELETE") << u"/tests/T.json"_s << QByteArray() << teacher << 405;
    QTest::newRow("patch") << QByteArray("PATCH") << u"/tests/T.json"_s << QByteArray("{}") << teacher << 405;
    // A wrong secret is 401. The right secret from another address is 403 (next row).
    QTest::newRow("wrong secret") << QByteArray("GET") << u"/tests.json"_s << QByteArray() << int(TWho::WrongAuth)
                                  << 401;
    QTest::newRow("secret over the network")
        << QByteArray("GET") << u"/tests.json"_s << QByteArray() << int(TWho::RemoteTeacher) << 403;
    // A body that does not parse as JSON is 400, and so is JSON that is not an object.
    QTest::newRow("test no JSON") << QByteArray("PUT") << u"/tests/T.json"_s << QByteArray("{\"test\":[") << teacher
                                  << 400;
    QTest::newRow("test not an object") << QByteArray("PUT") << u"/tests/T.json"_s << QByteArray("[1,2]") << teacher
                                        << 400;
    QTest::newRow("result not an object")
        << QByteArray("PUT") << u"/results/T/k.json"_s << QByteArray("\"x\"") << teacher << 400;
    // Without the ".json" suffix a path is 404, not 400.
    QTest::newRow("no .json") << QByteArray("GET") << u"/tests/T"_s << QByteArray() << teacher << 404;
    // An empty segment between slashes is refused.
    QTest::newRow("empty key") << QByteArray("GET") << u"/tests//T.json"_s << QByteArray() << teacher << 400;
    QTest::newRow("trailing slash") << QByteArray("GET") << u"/tests/.json"_s << QByteArray() << teacher << 400;
    QTest::newRow("dot dot") << QByteArray("GET") << u"/tests/../x.json"_s << QByteArray() << student << 400;
    QTest::newRow("control character") << QByteArray("GET") << u"/tests/a\nb.json"_s << QByteArray() << student
                                       << 400;
    // A key of 769 characters is refused as a bad path.
    QTest::newRow("long key") << QByteArray("GET") << u"/tests/%1.json"_s.arg(QString(769, u'a')) << QByteArray()
                              << student << 400;
    // 32 extra segments below the test key are refused.
    QTest::newRow("deep") << QByteArray("GET") << u"/tests/T%1.json"_s.arg(u"/a"_s.repeated(32)) << QByteArray()
                          << student << 400;
    // Tests are written whole: a PUT to a member inside a test is 400 even for the teacher.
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
    // Stores T first, so a refusal is not just a missing test and any change to T would show.
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const TApiResponse response = Call(method, path, body, TWho(who));
    QCOMPARE(response.Status, status);
    const QJsonObject error = Parse(*response.Body).toObject();
    // Every refusal explains itself in a non-empty "error" member.
    QVERIFY2(!error.value(u"error"_s).toString().isEmpty(), response.Body->constData());
    // A student's page shows its refusals as they are: in Russian.
    if (TWho(who) == TWho::Student)
        QVERIFY2(error.value(u"error"_s).toString().contains(QRegularExpression(u"^[А-ЯЁ]"_s)), response.Body->constData());
    // Nothing was changed by a refused request.
    QCOMPARE(Parse(Get(u"/tests/T.json"_s)).toObject(), FourQuestions());
}

// Walks every path inside T a taker could read, deep and shallow, and requires that none of the
// bodies contains the text "right".
void TestClassroomApi::rightsNeverReachStudents()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    QStringList paths{u"/tests/T.json"_s, u"/tests/T/test.json"_s};
    for (int q = 0; q < 4; ++q) {
        paths << u"/tests/T/test/%1.json"_s.arg(q) << u"/tests/T/test/%1/answers.json"_s.arg(q);
        // Answer indices go up to 2 even for two-answer questions; those paths read null, which
        // must hold as well.
        for (int a = 0; a < 3; ++a)
            paths << u"/tests/T/test/%1/answers/%2.json"_s.arg(q).arg(a)
                  << u"/tests/T/test/%1/answers/%2/right.json"_s.arg(q).arg(a);
    }
    for (const QString &path : std::as_const(paths)) {
        for (const bool shallow : {false, true}) {
            const TApiResponse response = Call("GET", path, {}, TWho::Student, shallow);
            QCOMPARE(response.Status, 200);
            // Searches the whole body, so the word may appear neither as a key nor inside any
            // value; the answer texts such as "Q0-1" do not contain it.
            QVERIFY2(!response.Body->contains("right"), qPrintable(path));
        }
    }
    // The teacher's own reads keep them.
    QVERIFY(Get(u"/tests/T.json"_s).contains("\"right\":true"));
}

// Rows give maxqsts, shuffle and how many questions each attempt must get. Both -1 and 0 mean all
// four, and so does 4.
void TestClassroomApi::attemptQuestions_data()
{
    QTest::addColumn<int>("maxQuestions");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<int>("count");

    QTest::newRow("all, shuffled") << -1 << true << 4;
    QTest::newRow("all, in order") << -1 << false << 4;
    QTest::newRow("maxqsts 0: all") << 0 << false << 4;
    QTest::newRow("maxqsts as many as there are") << 4 << true << 4;
    QTest::newRow("two of four, shuffled") << 2 << true << 2;
    QTest::newRow("two of four, in order") << 2 << false << 2;
    QTest::newRow("one of four") << 1 << true << 1;
}

// The server chooses: maxqsts of the questions at random, each once, shuffled or ascending.
void TestClassroomApi::attemptQuestions()
{
    QFETCH(int, maxQuestions);
    QFETCH(bool, shuffle);
    QFETCH(int, count);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions(maxQuestions, shuffle))).Status, 200);
    // Removes the attempt bound (0 means none, as attemptSetting shows), so 40 starts from one
    // address are not refused.
    QCOMPARE(Call("PUT", u"/settings/attempts.json"_s, "0").Status, 200);
    QSet<QList<int>> orders;
    QSet<int> asked;
    // 40 attempts give each choice and order many chances to vary.
    for (int i = 0; i < 40; ++i) {
        const auto [key, questions] = Start(u"T"_s);
        QCOMPARE(key.size(), 20);
        QCOMPARE(questions.size(), count);
        // No question appears twice: the set of the list is as large as the list.
        QCOMPARE(QSet<int>(questions.cbegin(), questions.cend()).size(), count);
        for (const int q : questions)
            QVERIFY(q >= 0 && q < 4);
        // Unshuffled attempts list their questions in ascending order, including a subset such as
        // {1, 3}.
        if (!shuffle)
            QVERIFY(std::is_sorted(questions.cbegin(), questions.cend()));
        orders.insert(questions);
        asked.unite(QSet<int>(questions.cbegin(), questions.cend()));
    }
    // Chosen anew for each attempt: 40 equal choices of 24 or 6 would be chance of 1e-20.
    QCOMPARE(orders.size() > 1, shuffle || count < 4);
    // Across the 40 attempts every question is asked at least once, so the subset choice is not
    // stuck on the same questions.
    QCOMPARE(asked.size(), 4);
}

// Each row is a start body with the expected status and the start of the error text. The person
// here has no device id or device, which a start accepts.
void TestClassroomApi::attemptStartRefusals_data()
{
    QTest::addColumn<QString>("test");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");

    const QByteArray person = R"({"surname":"Иванова","name":"Анна","group":"7Б"})";
    // An unknown test is 404 with its own text.
    QTest::newRow("no such test") << u"X"_s << person << 404 << u"Тест не найден."_s;
    QTest::newRow("no JSON") << u"T"_s << QByteArray("{\"surname\":") << 400 << u"Данные ученика"_s;
    QTest::newRow("an array") << u"T"_s << QByteArray("[]") << 400 << u"Данные ученика"_s;
    // 101 characters break the 100-character limit on a surname; the name, group and device id
    // have limits of 100, 50 and 40 (rows below).
    QTest::newRow("a long surname") << u"T"_s
                                    << QByteArray(R"({"surname":")" + QByteArray(101, 'a') + R"(","name":"Анна"})")
                                    << 400 << u"Фамилия длиннее 100 символов."_s;
    // 30,000 characters exceed the attempt body limit and are refused with 413 before any field is
    // checked. The empty error prefix accepts any text.
    QTest::newRow("a 30,000-character surname")
        << u"T"_s << QByteArray(R"({"surname":")" + QByteArray(30000, 'a') + R"(","name":"Анна"})") << 413 << u""_s;
    QTest::newRow("a long name") << u"T"_s << QByteArray(R"({"surname":"И","name":")" + QByteArray(101, 'a') + "\"}")
                                 << 400 << u"Имя длиннее 100 символов."_s;
    QTest::newRow("a long group") << u"T"_s
                                  << QByteArray(R"({"surname":"И","name":"А","group":")" + QByteArray(51, 'g') + "\"}")
                                  << 400 << u"Группа длиннее 50 символов."_s;
    QTest::newRow("a long device id")
        << u"T"_s << QByteArray(R"({"surname":"И","name":"А","deviceid":")" + QByteArray(41, 'd') + "\"}") << 400
        << u"Код устройства длиннее 40 символов."_s;
    // A surname of spaces counts as not given.
    QTest::newRow("an empty surname") << u"T"_s << QByteArray(R"({"surname":"  ","name":"Анна"})") << 400
                                      << u"Фамилия не указано."_s;
    QTest::newRow("no name") << u"T"_s << QByteArray(R"({"surname":"Иванова"})") << 400 << u"Имя"_s;
    QTest::newRow("a number for a name") << u"T"_s << QByteArray(R"({"surname":"Иванова","name":5})") << 400
                                         << u"Имя: нужна строка."_s;
    // Any member outside the person's fields is refused; "__proto__" is tried by name.
    QTest::newRow("__proto__") << u"T"_s << QByteArray(R"({"surname":"И","name":"А","__proto__":{}})") << 400
                               << u"Лишнее поле «__proto__»"_s;
}

void TestClassroomApi::attemptStartRefusals()
{
    QFETCH(QString, test);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(QString, error);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const TApiResponse response = Call("POST", u"/attempts/%1.json"_s.arg(test), body, TWho::Student);
    QCOMPARE(response.Status, status);
    QVERIFY2(Parse(*response.Body).toObject().value(u"error"_s).toString().startsWith(error), response.Body->constData());
    // Refused starts leave all three counts at 0. "refused" counts only tries refused by the
    // attempt bound, as attemptBoundPerPeer shows.
    QCOMPARE(Get(u"/attempts/T.json"_s), R"({"started":0,"finished":0,"refused":0})");
}

// With two of four questions asked, only those two count: not all four, not two others.
void TestClassroomApi::onlyTheAttemptsQuestions()
{
    // maxqsts 2 with shuffling; the default bound of three leaves room for this one start.
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions(2))).Status, 200);
    const auto [key, questions] = Start(u"T"_s);
    QCOMPARE(questions.size(), 2);
    // The two questions this attempt did not ask.
    QList<int> others;
    for (int q = 0; q < 4; ++q)
        if (!questions.contains(q))
            others.append(q);
    const QString path = u"/results/T/%1.json"_s.arg(key);
    const QString mismatch = u"Ответы не совпадают с вопросами попытки."_s;
    // Rejected: the two other questions, all four, only the first asked question, and the first
    // asked question twice. Each must give the same mismatch text.
    for (const QJsonArray &answers : {RightEntries(others), CAllRight, RightEntries({questions.first()}),
                                      RightEntries({questions.first(), questions.first()})}) {
        const TApiResponse refused = Call("PUT", path, Text(Result(u"T"_s, key, answers)), TWho::Student);
        QCOMPARE(refused.Status, 400);
        QCOMPARE(Parse(*refused.Body).toObject().value(u"error"_s).toString(), mismatch);
    }
    // The right answers to exactly the asked questions are taken: 2 of 2 correct gives mark 10, so
    // the mark is scaled to the asked count, not to the test's four.
    const TApiResponse taken = Call("PUT", path, Text(Result(u"T"_s, key, RightEntries(questions))), TWho::Student);
    QCOMPARE(taken.Status, 200);
    QCOMPARE(Parse(*taken.Body).toObject().value(u"mark"_s).toInt(), 10);
    QCOMPARE(Parse(*taken.Body).toObject().value(u"correct"_s).toInt(), 2);
}

// Each row changes the result of a fresh attempt and gives the expected status, mark and count of
// right questions. The marks follow the right count out of 4: 4 gives 10, 2 gives 5, 3 gives 8, 0
// gives 0.
void TestClassroomApi::studentResult_data()
{
    QTest::addColumn<QString>("key"); // empty: the attempt's
    QTest::addColumn<QJsonObject>("changes"); // members to set; null removes
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("correct");

    // A change that replaces only the answers.
    const auto answers = [](const QJsonArray &AEntries) { return QJsonObject{{u"answers"_s, AEntries}}; };
    // A change that sets one member; a null value removes that member (see studentResult).
    const auto set = [](const char *AKey, const QJsonValue &AValue) { return QJsonObject{{QLatin1String(AKey), AValue}}; };
    // An empty key stands for the key the attempt was given.
    const QString own;
    QTest::newRow("all right") << own << answers(CAllRight) << 200 << 10 << 4;
    QTest::newRow("half right") << own << answers(CHalfRight) << 200 << 5 << 2;
    QTest::newRow("nothing checked") << own << answers(Entries({{0, {}}, {1, {}}, {2, {}}, {3, {}}})) << 200 << 0 << 0;
    // Q3 checked as {1, 0} still counts: the order of checked answers does not matter. Q2 checking
    // 1 is wrong, so 3 right and mark 8.
    QTest::newRow("another order") << own << answers(Entries({{3, {1, 0}}, {1, {1}}, {0, {0}}, {2, {1}}})) << 200 << 8
                                   << 3;
    // The mark sent is ignored; it is computed from the answers as 5.
    QTest::newRow("forged mark") << own << QJsonObject{{u"answers"_s, CHalfRight}, {u"mark"_s, 10}} << 200 << 5 << 2;
    // The surname in the body does not change the record, which keeps the attempt's person
    // (checked in studentResult).
    QTest::newRow("another person in the result") << own << set("surname", u"Петров"_s) << 200 << 10 << 4;
    // An aborted result with all answers right still gets mark -1 and 0 correct.
    QTest::newRow("aborted") << own << set("aborted", true) << 200 << -1 << 0;
    QTest::newRow("empty group") << own << set("group", u""_s) << 200 << 10 << 4;
    // An aborted result must still carry its answers: an empty answer list is refused.
    QTest::newRow("aborted without its answers")
        << own << QJsonObject{{u"aborted"_s, true}, {u"answers"_s, QJsonArray()}} << 400 << 0 << 0;
    // The answers must cover the attempt's questions exactly, each once, with indices that exist.
    QTest::newRow("a question short") << own << answers(Entries({{0, {0}}, {1, {1}}, {2, {0}}})) << 400 << 0 << 0;
    QTest::newRow("a question twice") << own << answers(Entries({{0, {0}}, {0, {0}}, {2, {0}}, {3, {0}}})) << 400 << 0
                                      << 0;
    QTest::newRow("no such question") << own << answers(Entries({{0, {0}}, {1, {1}}, {2, {0}}, {4, {0}}})) << 400 << 0
                                      << 0;
    QTest::newRow("no such answer") << own << answers(Entries({{0, {0}}, {1, {2}}, {2, {0}}, {3, {0}}})) << 400 << 0
                                    << 0;
    // Indices must be whole numbers; 0.5 is refused, and so is a negative answer index in the next
    // row.
    QTest::newRow("a fraction") << own << answers(QJsonArray{QJsonObject{{u"q"_s, 0.5}, {u"a"_s, QJsonArray()}}})
                                << 400 << 0 << 0;
    QTest::newRow("a negative index") << own << answers(Entries({{0, {-1}}, {1, {1}}, {2, {0}}, {3, {0}}})) << 400 << 0
                                      << 0;
    QTest::newRow("checked not a list") << own << answers(QJsonArray{QJsonObject{{u"q"_s, 0}, {u"a"_s, 0}}}) << 400
                                        << 0 << 0;
    // An answer entry with any member besides q and a is refused.
    QTest::newRow("an answer with more")
        << own << answers(QJsonArray{QJsonObject{{u"q"_s, 0}, {u"a"_s, QJsonArray{0}}, {u"x"_s, 1}}}) << 400 << 0 << 0;
    QTest::newRow("no answers") << own << set("answers", QJsonValue()) << 400 << 0 << 0;
    // tid and rid must agree with the test and key in the path.
    QTest::newRow("other test's ID") << own << set("tid", u"U"_s) << 400 << 0 << 0;
    QTest::newRow("other key") << own << set("rid", u"other"_s) << 400 << 0 << 0;
    QTest::newRow("bad date") << own << set("started", u"вчера"_s) << 400 << 0 << 0;
    QTest::newRow("no surname") << own << set("surname", QJsonValue()) << 400 << 0 << 0;
    QTest::newRow("switched as text") << own << set("switched", u"no"_s) << 400 << 0 << 0;
    // Here the long surname is refused as a field error with 400, unlike the 413 of the attempt
    // start.
    QTest::newRow("a 30,000-character surname") << own << set("surname", QString(30000, u'ы')) << 400 << 0 << 0;
    QTest::newRow("a long name") << own << set("name", QString(101, u'a')) << 400 << 0 << 0;
    QTest::newRow("a long group") << own << set("group", QString(51, u'a')) << 400 << 0 << 0;
    QTest::newRow("a long start") << own << set("started", QString(31, u'1')) << 400 << 0 << 0;
    QTest::newRow("a long device") << own << set("device", QString(101, u'a')) << 400 << 0 << 0;
    QTest::newRow("a long device id") << own << set("deviceid", QString(41, u'a')) << 400 << 0 << 0;
    // The mark is not used, but it must still be a number no greater than 10 and must be present.
    QTest::newRow("a mark past 10") << own << set("mark", 11) << 400 << 0 << 0;
    QTest::newRow("a mark as text") << own << set("mark", u"5"_s) << 400 << 0 << 0;
    QTest::newRow("no mark") << own << set("mark", QJsonValue()) << 400 << 0 << 0;
    QTest::newRow("__proto__") << own << set("__proto__", QJsonObject()) << 400 << 0 << 0;
    // The count of right questions is the server's to set; sending it is refused.
    QTest::newRow("correct sent") << own << set("correct", 4) << 400 << 0 << 0;
    // Keys that are malformed, too long or never issued are all refused with 403, the same as an
    // unknown attempt.
    QTest::newRow("key -") << u"-"_s << QJsonObject() << 403 << 0 << 0;
    QTest::newRow("key off the alphabet") << u"a!b"_s << QJsonObject() << 403 << 0 << 0;
    QTest::newRow("key too long") << QString(65, u'k') << QJsonObject() << 403 << 0 << 0;
    // 20 characters, like issued keys, but never given by a start.
    QTest::newRow("a key never issued") << u"-Nabc_DEF123456789012"_s.left(20) << QJsonObject() << 403 << 0 << 0;
}

void TestClassroomApi::studentResult()
{
    QFETCH(QString, key);
    QFETCH(QJsonObject, changes);
    QFETCH(int, status);
    QFETCH(int, mark);
    QFETCH(int, correct);
    // A fresh database for each row: test T and one attempt, whose key must be 20 characters.
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const QString attempt = Start(u"T"_s).first;
    QCOMPARE(attempt.size(), 20);
    if (key.isEmpty())
        key = attempt;
    QJsonObject result = Result(u"T"_s, key, CAllRight);
    // Applies the row's changes to an all-right result: a null value removes the member, anything
    // else sets it.
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        if (it.value().isNull())
            result.remove(it.key());
        else
            result.insert(it.key(), it.value());
    }
    const QString path = u"/results/T/%1.json"_s.arg(key);
    const TApiResponse response = Call("PUT", path, Text(result), TWho::Student);
    // QVERIFY2 instead of QCOMPARE, so a wrong status prints the body with its error.
    QVERIFY2(response.Status == status, response.Body->constData());
    if (status != 200) {
        const QString error = Parse(*response.Body).toObject().value(u"error"_s).toString();
        QVERIFY2(error.contains(QRegularExpression(u"^[А-ЯЁ]"_s)), qPrintable(error)); // said in Russian
        // A refusal must not reveal the right flags either.
        QVERIFY(!response.Body->contains("right"));
        if (status == 403)
            QCOMPARE(error, u"Попытка не найдена: начните тест заново."_s);
        // Nothing is stored for a refused result, and the attempt stays started but not finished.
        QCOMPARE(Get(u"/results/T.json"_s), "null");
        QCOMPARE(Get(u"/attempts/T.json"_s), R"({"started":1,"finished":0,"refused":0})");
        return;
    }
    const QJsonObject record = Parse(*response.Body).toObject();
    // The answer carries the stored record with the computed mark and count.
    QCOMPARE(record.value(u"mark"_s).toInt(), mark);
    QCOMPARE(record.value(u"correct"_s).toInt(), correct);
    // The person is the attempt's.
    QCOMPARE(record.value(u"surname"_s).toString(), u"Иванова"_s);
    QCOMPARE(record.value(u"group"_s).toString(), u"7Б"_s);
    // Reading the result back gives the same record the PUT answered.
    QCOMPARE(Parse(Get(path)).toObject(), record);
    QCOMPARE(Get(u"/attempts/T.json"_s), R"({"started":1,"finished":1,"refused":0})");
    // The teacher's results list reads it.
    TTestResults results;
    // The stored record parses with the teacher's own results model.
    results.ParseFromData(QString::fromUtf8(Get(u"/results/T.json"_s)));
    QCOMPARE(results.Count(), 1);
    QCOMPARE(results[0]->Mark(), mark);
    QCOMPARE(results[0]->Surname(), u"Иванова"_s);
}

void TestClassroomApi::resendOfAResult()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    const QString key = Start(u"T"_s).first;
    const QString path = u"/results/T/%1.json"_s.arg(key);
    const QByteArray body = Text(Result(u"T"_s, key, CAllRight));
    // First send of an all-right result for a new attempt.
    const TApiResponse first = Call("PUT", path, body, TWho::Student);
    QCOMPARE(first.Status, 200);
    // The page sends again when the answer was lost: the same record comes back.
    const TApiResponse again = Call("PUT", path, body, TWho::Student);
    QCOMPARE(again.Status, 200);
    QCOMPARE(*again.Body, *first.Body);
    // Another body under the same key changes nothing.
    const TApiResponse other = Call("PUT", path, Text(Result(u"T"_s, key, CHalfRight)), TWho::Student);
    QCOMPARE(other.Status, 403);
    QCOMPARE(Parse(*other.Body).toObject().value(u"error"_s).toString(), u"Результат этой попытки уже отправлен."_s);
    QCOMPARE(Get(path), *first.Body);
    // The key is the attempt of its own test only.
    QCOMPARE(Call("PUT", u"/tests/U.json"_s, Text(FourQuestions())).Status, 200);
    // The key belongs to test T only: sending it under test U is 403.
    QCOMPARE(Call("PUT", u"/results/U/%1.json"_s.arg(key), Text(Result(u"U"_s, key, CAllRight)), TWho::Student).Status,
             403);

    // Two sends of one attempt at the same moment both learn the one record kept.
    const QString second = Start(u"T"_s).first;
    const QString secondPath = u"/results/T/%1.json"_s.arg(second);
    const QByteArray twice = Text(Result(u"T"_s, second, CHalfRight));
    // Two identical sends of a second attempt at once, one from a new thread. Both must succeed
    // with the same record.
    TApiResponse answers[2];
    std::thread sender([&] { answers[0] = Call("PUT", secondPath, twice, TWho::Student); });
    answers[1] = Call("PUT", secondPath, twice, TWho::Student);
    sender.join();
    QCOMPARE(answers[0].Status, 200);
    QCOMPARE(answers[1].Status, 200);
    QCOMPARE(*answers[0].Body, *answers[1].Body);
    // Two attempts and two finished: the pair of concurrent sends finished the second attempt only
    // once.
    QCOMPARE(Get(u"/attempts/T.json"_s), R"({"started":2,"finished":2,"refused":0})");
}

// Pairs of addresses and whether they share one attempt count. Mapped IPv4 and plain IPv4 are one
// address, any two addresses in one IPv6 /64 are one, and loopback is counted like any other.
void TestClassroomApi::attemptBoundPerPeer_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<bool>("shared");

    QTest::newRow("one IPv4 address") << u"10.0.0.5"_s << u"10.0.0.5"_s << true;
    QTest::newRow("another IPv4 address") << u"10.0.0.5"_s << u"10.0.0.6"_s << false;
    QTest::newRow("IPv4 mapped in IPv6") << u"::ffff:10.0.0.5"_s << u"10.0.0.5"_s << true;
    QTest::newRow("one IPv6 /64") << u"2001:db8:1:2::5"_s << u"2001:db8:1:2:abcd:ef01:2345:6789"_s << true;
    QTest::newRow("another IPv6 /64") << u"2001:db8:1:2::5"_s << u"2001:db8:1:3::5"_s << false;
    QTest::newRow("loopback is bounded too") << u"127.0.0.1"_s << u"127.0.0.1"_s << true;
}

// Three attempts per address (its counting key) and test; the refused tries are counted.
void TestClassroomApi::attemptBoundPerPeer()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(bool, shared);
    // The tests pass the counting keys themselves as peers, so each row shows which addresses
    // share a key.
    const std::string firstKey = PeerAddress::Key(first.toStdString());
    const std::string secondKey = PeerAddress::Key(second.toStdString());
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    QCOMPARE(Call("PUT", u"/tests/U.json"_s, Text(FourQuestions())).Status, 200);
    // Spends the whole default bound of attempts on T from the first address.
    for (int i = 0; i < TClassroomApi::DefaultAttempts; ++i)
        QCOMPARE(Start(u"T"_s, firstKey).first.size(), 20);
    const TApiResponse next = Call("POST", u"/attempts/T.json"_s, CPerson, TWho::Student, false, secondKey);
    // One more start from the second address is refused only when both share a key.
    QCOMPARE(next.Status, shared ? 403 : 200);
    if (shared)
        QCOMPARE(Parse(*next.Body).toObject(),
                 (QJsonObject{{u"error"_s, u"Попытки пройти тест с этого устройства закончились (разрешено: 3). "
                                           u"Обратитесь к учителю."_s},
                              {u"reason"_s, u"attempts"_s}}));
    // Another test is another count.
    QCOMPARE(Start(u"U"_s, firstKey).first.size(), 20);
    // Shared: 3 started and 1 refused. Apart: 4 started and none refused.
    QCOMPARE(Parse(Get(u"/attempts/T.json"_s)).toObject(),
             (QJsonObject{{u"started"_s, shared ? 3 : 4}, {u"finished"_s, 0}, {u"refused"_s, shared ? 1 : 0}}));
    // A test never seen reads zero counts rather than null.
    QCOMPARE(Get(u"/attempts/X.json"_s), R"({"started":0,"finished":0,"refused":0})");
    // The summary is the teacher's.
    QCOMPARE(Call("GET", u"/attempts/T.json"_s, {}, TWho::Student).Status, 403);
}

// The bound column is what the setting reads after the PUT. Refused values leave the default 3.
// Accepted values run from 0, meaning no bound, to 1000.
void TestClassroomApi::attemptSetting_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bound"); // after the PUT

    QTest::newRow("one") << QByteArray("1") << 200 << 1;
    QTest::newRow("no bound") << QByteArray("0") << 200 << 0;
    QTest::newRow("a thousand") << QByteArray("1000") << 200 << 1000;
    QTest::newRow("negative") << QByteArray("-1") << 400 << 3;
    QTest::newRow("too many") << QByteArray("1001") << 400 << 3;
    QTest::newRow("a fraction") << QByteArray("2.5") << 400 << 3;
    QTest::newRow("text") << QByteArray("\"2\"") << 400 << 3;
    QTest::newRow("no JSON") << QByteArray("two") << 400 << 3;
}

void TestClassroomApi::attemptSetting()
{
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(int, bound);
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    // The default bound is 3.
    QCOMPARE(Get(u"/settings/attempts.json"_s), "3");
    // Students may neither set nor read the bound.
    QCOMPARE(Call("PUT", u"/settings/attempts.json"_s, body, TWho::Student).Status, 403);
    QCOMPARE(Call("GET", u"/settings/attempts.json"_s, {}, TWho::Student).Status, 403);
    const TApiResponse put = Call("PUT", u"/settings/attempts.json"_s, body);
    QCOMPARE(put.Status, status);
    // An accepted PUT echoes the stored number.
    if (status == 200)
        QCOMPARE(*put.Body, QByteArray::number(bound));
    QCOMPARE(Get(u"/settings/attempts.json"_s), QByteArray::number(bound));
    // The new bound holds at once (five tries show "no bound" and any bound up to four).
    int started = 0;
    // Five starts from one address. The bound takes effect at once: bound 1 lets 1 start, a
    // refused value leaves 3, and 0 lets all 5.
    for (int i = 0; i < 5; ++i)
        started += Start(u"T"_s).first.isEmpty() ? 0 : 1;
    QCOMPARE(started, bound == 0 ? 5 : std::min(bound, 5));
}

// The teacher replaces the test: the attempts stay; one whose questions are gone is refused.
void TestClassroomApi::replacedTestKeepsAttempts()
{
    // Unshuffled, so the attempt holds all four questions in order.
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions(-1, false))).Status, 200);
    const auto [key, questions] = Start(u"T"_s);
    QCOMPARE(questions, (QList<int>{0, 1, 2, 3}));
    QJsonObject shorter = FourQuestions();
    // The replacement keeps only Q0.
    shorter.insert(u"test"_s, QJsonArray{shorter.value(u"test"_s).toArray().at(0)});
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(shorter)).Status, 200);
    // Replacing the test keeps its attempt counts.
    QCOMPARE(Get(u"/attempts/T.json"_s), R"({"started":1,"finished":0,"refused":0})");
    const TApiResponse refused =
        Call("PUT", u"/results/T/%1.json"_s.arg(key), Text(Result(u"T"_s, key, CAllRight)), TWho::Student);
    // The old attempt asked questions that are gone, so its result is refused with 400 and the
    // text asking to start again.
    QCOMPARE(refused.Status, 400);
    QCOMPARE(Parse(*refused.Body).toObject().value(u"error"_s).toString(),
             u"Тест изменился после начала попытки: начните тест заново."_s);
    // Scored against the new rights: question 0 of the new test has answer 0 right.
    const auto [next, nextQuestions] = Start(u"T"_s);
    QCOMPARE(nextQuestions, QList<int>{0});
    // Answer 1 is wrong for Q0 under the new test, so 0 correct.
    const TApiResponse taken = Call("PUT", u"/results/T/%1.json"_s.arg(next),
                                    Text(Result(u"T"_s, next, Entries({{0, {1}}}))), TWho::Student);
    QCOMPARE(taken.Status, 200);
    QCOMPARE(Parse(*taken.Body).toObject().value(u"correct"_s).toInt(), 0);
}

// The database full (its page bound reached): 507 with the page's texts, nothing half-written,
// the same result taken once there is room again.
void TestClassroomApi::diskFull()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    // Lifts the bound so 60 attempts can be started from one address.
    QCOMPARE(Call("PUT", u"/settings/attempts.json"_s, "0").Status, 200);
    QList<QString> keys;
    for (int i = 0; i < 60; ++i)
        keys.append(Start(u"T"_s).first);
    // No page can be added past the database's size now.
    Reopen(TStoreOptions{.MaxPageCount = 1});
    // A setting write still succeeds under the page bound.
    QCOMPARE(Call("PUT", u"/settings/attempts.json"_s, "0").Status, 200);
    QStringList acknowledged;
    QString refusedKey;
    QByteArray refusedBody;
    for (const QString &key : std::as_const(keys)) {
        QJsonObject result = Result(u"T"_s, key, CAllRight);
        // 100 characters is the longest device allowed (101 is refused in studentResult), so each
        // record takes as much room as it may and the free pages fill sooner.
        result.insert(u"device"_s, QString(100, u'ж'));
        const QByteArray body = Text(result);
        const TApiResponse response = Call("PUT", u"/results/T/%1.json"_s.arg(key), body, TWho::Student);
        // Stops at the first 507 and keeps that key and body to resend later.
        if (response.Status == 507) {
            QCOMPARE(Parse(*response.Body).toObject().value(u"error"_s).toString(),
                     u"На компьютере учителя нет места: результат не сохранён."_s);
            refusedKey = key;
            refusedBody = body;
            break;
        }
        QCOMPARE(response.Status, 200);
        acknowledged.append(key);
    }
    // The test fails if all 60 results fit.
    QVERIFY2(!refusedKey.isEmpty(), "the database never filled");
    bool startRefused = false;
    int startedMore = 0;
    // Starts continue until one is refused with 507, up to 300 tries.
    for (int i = 0; i < 300 && !startRefused; ++i) {
        const TApiResponse response = Call("POST", u"/attempts/T.json"_s, CPerson, TWho::Student);
        if (response.Status == 507) {
            QCOMPARE(Parse(*response.Body).toObject().value(u"error"_s).toString(),
                     u"На компьютере учителя нет места: тест нельзя начать."_s);
            startRefused = true;
        } else {
            QCOMPARE(response.Status, 200);
            ++startedMore;
        }
    }
    QVERIFY(startRefused);
    // Every accepted start was counted and the refused one was not: 60 plus those started after
    // the results filled up.
    QCOMPARE(Parse(Get(u"/attempts/T.json"_s)).toObject().value(u"started"_s).toInt(), keys.size() + startedMore);
    // Exactly the acknowledged results are kept, and their attempts alone are finished.
    Reopen();
    // Keys made in the same millisecond are not in the order they were made: compare as sets.
    acknowledged.sort();
    // QJsonObject reports its keys in sorted order, so the acknowledged keys are sorted before
    // comparing.
    QCOMPARE(Parse(Get(u"/results/T.json"_s, TWho::Teacher, true)).toObject().keys(), acknowledged);
    // Only attempts whose results were acknowledged are finished; the refused send left its
    // attempt open.
    QCOMPARE(Parse(Get(u"/attempts/T.json"_s)).toObject().value(u"finished"_s).toInt(), acknowledged.size());
    sqlite3 *database = nullptr;
    QCOMPARE(sqlite3_open(FFolder->filePath(u"examora.sqlite"_s).toUtf8().constData(), &database), SQLITE_OK);
    sqlite3_stmt *check = nullptr;
    // Opens the file directly and runs SQLite's integrity check, which must answer the single row
    // "ok".
    QCOMPARE(sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    QCOMPARE(sqlite3_step(check), SQLITE_ROW);
    const QByteArray verdict = reinterpret_cast<const char *>(sqlite3_column_text(check, 0));
    sqlite3_finalize(check);
    sqlite3_close(database);
    QCOMPARE(verdict, "ok");
    // The page sends the kept result again when there is room.
    QCOMPARE(Call("PUT", u"/results/T/%1.json"_s.arg(refusedKey), refusedBody, TWho::Student).Status, 200);
}

void TestClassroomApi::teacherResults()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    // The teacher's records are kept as given, without scoring.
    QJsonObject given = Result(u"T"_s, u"x"_s, QJsonArray());
    given.insert(u"mark"_s, 7);
    // POST chooses a 20-character key, while the PUT below stores under the teacher's own key
    // "mine".
    const QString key = Post(u"/results/T.json"_s, Text(given));
    QCOMPARE(key.size(), 20);
    const TApiResponse put = Call("PUT", u"/results/T/mine.json"_s, Text(given));
    QCOMPARE(put.Status, 200);
    // The stored record is the sent one, mark 7 included.
    QCOMPARE(*put.Body, Text(given));
    // A member inside a result can be read on its own.
    QCOMPARE(Get(u"/results/T/mine/mark.json"_s), "7");
    QCOMPARE(Parse(Get(u"/results/T.json"_s, TWho::Teacher, true)).toObject(),
             (QJsonObject{{key, true}, {u"mine"_s, true}}));
    TTestResults results;
    results.ParseFromData(QString::fromUtf8(Get(u"/results/T.json"_s)));
    QCOMPARE(results.Count(), 2);
    QCOMPARE(Parse(Get(u"/results.json"_s, TWho::Teacher, true)).toObject(), (QJsonObject{{u"T"_s, true}}));
    // The root lists both collections shallow.
    QCOMPARE(Parse(Get(u"/.json"_s, TWho::Teacher, true)).toObject(),
             (QJsonObject{{u"tests"_s, true}, {u"results"_s, true}}));
}

void TestClassroomApi::bodyLimits()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    QByteArray big = Text(Result(u"T"_s, u"k1"_s, CAllRight));
    // Inserts a member of MaxResultBytes characters after the opening brace, so the body exceeds
    // the result limit by the rest of the record.
    big.insert(1, "\"pad\":\"" + QByteArray(TClassroomApi::MaxResultBytes, 'x') + "\",");
    QCOMPARE(Call("PUT", u"/results/T/k1.json"_s, big, TWho::Student).Status, 413);
    // A student PUT on a test is 403 in refusals, but 413 here: the size limit is checked before
    // the role.
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, big, TWho::Student).Status, 413);
    // The result limit holds for the teacher too.
    QCOMPARE(Call("PUT", u"/results/T/k1.json"_s, big).Status, 413);
    // A GET allows no body at all, so even one byte is 413.
    QCOMPARE(Call("GET", u"/tests/T.json"_s, "x", TWho::Student).Status, 413);
    // A third argument of true gives the test limit for tests; false gives the result limit.
    // Attempts have one limit either way.
    QCOMPARE(TClassroomApi::BodyLimit("PUT", u"/tests/T.json"_s, true), TClassroomApi::MaxTestBytes);
    QCOMPARE(TClassroomApi::BodyLimit("POST", u"/tests.json"_s, true), TClassroomApi::MaxTestBytes);
    QCOMPARE(TClassroomApi::BodyLimit("PUT", u"/tests/T.json"_s, false), TClassroomApi::MaxResultBytes);
    QCOMPARE(TClassroomApi::BodyLimit("GET", u"/tests/T.json"_s, true), 0);
    QCOMPARE(TClassroomApi::BodyLimit("POST", u"/attempts/T.json"_s, false), TClassroomApi::MaxAttemptBytes);
    QCOMPARE(TClassroomApi::BodyLimit("POST", u"/attempts/T.json"_s, true), TClassroomApi::MaxAttemptBytes);
    QByteArray person = CPerson;
    // The same padding on the person body overflows the attempt limit.
    person.insert(1, "\"pad\":\"" + QByteArray(TClassroomApi::MaxAttemptBytes, 'x') + "\",");
    QCOMPARE(Call("POST", u"/attempts/T.json"_s, person, TWho::Student).Status, 413);
    // A test a little over the result limit is the teacher's to upload.
    QJsonObject padded = FourQuestions();
    padded.insert(u"note"_s, QString(TClassroomApi::MaxResultBytes, u'n'));
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(padded)).Status, 200);
}

void TestClassroomApi::survivesReopening()
{
    // A test with a server-chosen id, one attempt and its result, all written before the reopen.
    const QString id = Post(u"/tests.json"_s, Text(FourQuestions()));
    QVERIFY(!id.isEmpty());
    const QString key = Start(id).first;
    const QString path = u"/results/%1/%2.json"_s.arg(id, key);
    const TApiResponse result = Call("PUT", path, Text(Result(id, key, CAllRight)), TWho::Student);
    QCOMPARE(result.Status, 200);
    Reopen();
    // The test reads back member for member after the reopen.
    QCOMPARE(Parse(Get(u"/tests/%1.json"_s.arg(id))).toObject(), FourQuestions());
    QCOMPARE(Get(path), *result.Body);
    // The attempt too: the same body again is the same record, and the bound still counts it.
    QCOMPARE(*Call("PUT", path, Text(Result(id, key, CAllRight)), TWho::Student).Body, *result.Body);
    QCOMPARE(Get(u"/attempts/%1.json"_s.arg(id)), R"({"started":1,"finished":1,"refused":0})");
}

// A database made before the answers were kept apart: opened, it gets them from its questions.
void TestClassroomApi::olderDatabaseGetsItsAnswersTable()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions(-1, false))).Status, 200);
    // Closes the API and the store before altering the file with SQLite directly.
    FApi.reset();
    FStore.reset();
    sqlite3 *database = nullptr;
    QCOMPARE(sqlite3_open(FFolder->filePath(u"examora.sqlite"_s).toUtf8().constData(), &database), SQLITE_OK);
    // Dropping these three tables leaves a database with tests alone; the next open must rebuild
    // them.
    QCOMPARE(sqlite3_exec(database, "DROP TABLE answers; DROP TABLE attempts; DROP TABLE refused_tries", nullptr,
                          nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(database);
    Reopen();
    const auto [key, questions] = Start(u"T"_s);
    // The rebuilt tables let attempts start, unshuffled, with all four questions.
    QCOMPARE(questions, (QList<int>{0, 1, 2, 3}));
    const TApiResponse result =
        Call("PUT", u"/results/T/%1.json"_s.arg(key), Text(Result(u"T"_s, key, CHalfRight)), TWho::Student);
    QCOMPARE(result.Status, 200);
    // CHalfRight scores 2, so the right flags were taken from the stored questions.
    QCOMPARE(Parse(*result.Body).toObject().value(u"correct"_s).toInt(), 2);
}

// Takers read and send while the teacher replaces another test; nothing is lost or refused.
void TestClassroomApi::concurrentReadsAndWrites()
{
    QCOMPARE(Call("PUT", u"/tests/T.json"_s, Text(FourQuestions())).Status, 200);
    // No bound, so each taker's 15 starts all succeed.
    QCOMPARE(Call("PUT", u"/settings/attempts.json"_s, "0").Status, 200);
    // 6 takers with 15 results each give 90 results.
    constexpr int Takers = 6;
    constexpr int ResultsEach = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Takers; ++t) {
        // Each taker uses its own address 10.0.1.t. Failures are counted in an atomic and checked
        // after all threads join.
        threads.emplace_back([this, t, &failures] {
            for (int i = 0; i < ResultsEach; ++i) {
                const QString key = Start(u"T"_s, "10.0.1." + std::to_string(t)).first;
                // Reads question i % 4 and the shallow head between the start and the send.
                if (Call("GET", u"/tests/T/test/%1.json"_s.arg(i % 4), {}, TWho::Student).Status != 200 ||
                    Call("GET", u"/tests/T.json"_s, {}, TWho::Student, true).Status != 200)
                    ++failures;
                const QByteArray body = Text(Result(u"T"_s, key, CHalfRight));
                if (Call("PUT", u"/results/T/%1.json"_s.arg(key), body, TWho::Student).Status != 200)
                    ++failures;
            }
        });
    }
    // The teacher replaces test U ten times while the takers work on T.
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
    // No request failed in any thread.
    QCOMPARE(failures.load(), 0);
    // All 90 results are stored under their keys, and all 90 attempts are finished.
    QCOMPARE(Parse(Get(u"/results/T.json"_s, TWho::Teacher, true)).toObject().size(), Takers * ResultsEach);
    QCOMPARE(Parse(Get(u"/attempts/T.json"_s)).toObject().value(u"finished"_s).toInt(), Takers * ResultsEach);
    // The last of the ten replacements, i = 9, is what takers read.
    QCOMPARE(Get(u"/tests/U/title.json"_s, TWho::Student), "\"Версия 9\"");
}

// Runs the test functions under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestClassroomApi)
#include "tst_classroomapi.moc"
