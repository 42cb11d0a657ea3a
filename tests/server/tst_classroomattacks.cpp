// The real examora-server under a hostile student at a second address (a network namespace the
// test makes, or 127.0.0.2 where it cannot): slow and silent connections by the hundred, answers
// asked for in thousands of ranges, bodies of half a gigabyte behind a wrong secret, malformed
// requests. Another student's question must still come at once, and the server's memory stay
// small. The bounds shown are generous: the machine is shared and loaded.

#include "AttackSite.h"
#include "ClassroomSample.h"
#include "ServerProcess.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString Program = QStringLiteral(EXAMORA_SERVER);
const std::string Loopback = "127.0.0.1";

} // namespace

class TestClassroomAttacks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void StudentServedDuringSlowAttack_data();
    void StudentServedDuringSlowAttack();
    void MemoryStaysSmall_data();
    void MemoryStaysSmall();
    void MalformedRequests_data();
    void MalformedRequests();
    void HeadLikeGet_data();
    void HeadLikeGet();
    void KeptConnectionLivesAsAdvertised();
    void ContinueOnlyAfterChecks();

private:
    // The test ID put where a request says %ID%.
    QByteArray WithId(QByteArray ARequest) const { return ARequest.replace("%ID%", FTestId); }

    Attack::TSite FSite;
    std::unique_ptr<QTemporaryDir> FData;
    std::unique_ptr<TServerProcess> FServer;
    QByteArray FTestId;
};

void TestClassroomAttacks::initTestCase()
{
    QVERIFY2(QFile::exists(Program), qPrintable(Program));
    QVERIFY(FSite.Open());
    qInfo("%s", qPrintable(FSite.Description()));
    FData = std::make_unique<QTemporaryDir>();
    QVERIFY(FData->isValid());
    FServer = std::make_unique<TServerProcess>(Program, FData->path() + QStringLiteral("/server"));
    QVERIFY2(FServer->Start({QStringLiteral("--listen"), FSite.Listen()}), FServer->Log().constData());

    const auto upload = FServer->Client()->Post("/tests.json?" + FServer->AuthQuery(),
                                                SampleTestBody(4).toStdString(), "application/json");
    QVERIFY(upload);
    QCOMPARE(upload->status, 200);
    FTestId = QJsonDocument::fromJson(QByteArray::fromStdString(upload->body))
                  .object()
                  .value(QStringLiteral("name"))
                  .toString()
                  .toUtf8();
    QVERIFY(!FTestId.isEmpty());
}

void TestClassroomAttacks::cleanupTestCase()
{
    if (FServer)
        QCOMPARE(FServer->Terminate(), 0);
    // The log stays small under attack: a full bound is told once a second, not per connection.
    const qsizetype refusals = FServer ? FServer->Log().count("connection refused") : 0;
    QVERIFY2(refusals < 200, qPrintable(QString::number(refusals)));
    FServer.reset();
}

void TestClassroomAttacks::StudentServedDuringSlowAttack_data()
{
    QTest::addColumn<int>("connections");
    QTest::addColumn<int>("lineMilliseconds"); // 0: silent
    QTest::addColumn<QByteArray>("student");

    // The other student: the teacher's own computer, or another address counted like any student.
    QTest::newRow("48 slow headers, student at 127.0.0.1") << 48 << 2000 << QByteArray("127.0.0.1");
    QTest::newRow("48 silent, student at 127.0.0.3") << 48 << 0 << QByteArray("127.0.0.3");
    QTest::newRow("500 slow headers, student at 127.0.0.3") << 500 << 2000 << QByteArray("127.0.0.3");
    QTest::newRow("500 silent, student at 127.0.0.1") << 500 << 0 << QByteArray("127.0.0.1");
}

void TestClassroomAttacks::StudentServedDuringSlowAttack()
{
    QFETCH(int, connections);
    QFETCH(int, lineMilliseconds);
    QFETCH(QByteArray, student);

    const Attack::TSlowClients attack(FSite, FServer->Port(), connections, lineMilliseconds);
    // Every connection has been opened at least once, and the first header lines are in.
    const QDeadlineTimer opened(10000);
    while (attack.Opened() < connections && !opened.hasExpired())
        QTest::qWait(50);
    QVERIFY2(attack.Opened() >= connections, qPrintable(QString::number(attack.Opened())));
    QTest::qWait(500);

    double slowest = 0;
    for (int i = 0; i < 6; ++i) {
        const auto started = Attack::TClock::now();
        const QByteArray answer =
            Attack::Exchange(student.toStdString(), Loopback, FServer->Port(),
                             WithId("GET /tests/%ID%/test/" + QByteArray::number(i % 4) +
                                    ".json HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"),
                             5000);
        slowest = std::max(slowest, std::chrono::duration<double, std::milli>(Attack::TClock::now() - started).count());
        QCOMPARE(Attack::Status(answer), 200);
        QVERIFY(answer.contains("Вопрос"));
        QTest::qWait(300);
    }
    qInfo("slowest question read during the attack: %.0f ms", slowest);
    QVERIFY2(slowest < 1000, qPrintable(QString::number(slowest)));
}

void TestClassroomAttacks::MemoryStaysSmall_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("fromAttacker"); // else from 127.0.0.1, where auth= is the teacher's
    QTest::addColumn<int>("status");
    QTest::addColumn<double>("growthMiB"); // the most the peak may grow

    // 2,700 ranges of the whole file in 8 KB of header: answered whole, once, from the shared copy.
    QTest::newRow("48 multi-range requests") << Attack::MultiRangeRequest("/app.js", 2700) << 48 << true << 200
                                             << 300.0;
    // A wrong secret with a 512 MB body: refused by the header, nothing read or reserved.
    QTest::newRow("4 wrong secrets with 512 MB bodies")
        << QByteArray("POST /tests.json?auth=wrong HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                      "Content-Length: 536870912\r\n\r\n{")
        << 4 << false << 401 << 20.0;
}

void TestClassroomAttacks::MemoryStaysSmall()
{
    QFETCH(QByteArray, request);
    QFETCH(int, count);
    QFETCH(bool, fromAttacker);
    QFETCH(int, status);
    QFETCH(double, growthMiB);

    const qint64 pid = FServer->Pid();
    Attack::ResetPeak(pid);
    const double before = Attack::PeakMiB(pid);
    std::vector<QByteArray> answers(static_cast<std::size_t>(count), QByteArray());
    std::vector<bool> closed(std::size_t(count), false);
    std::thread client([&] {
        if (fromAttacker && !FSite.Enter())
            return;
        std::vector<int> sockets;
        for (int i = 0; i < count; ++i) {
            const int socket = fromAttacker ? FSite.Connect(FServer->Port())
                                            : Attack::Connect({}, Loopback, FServer->Port());
            if (socket >= 0)
                Attack::Send(socket, request);
            sockets.push_back(socket);
        }
        for (std::size_t i = 0; i < sockets.size(); ++i) {
            if (sockets[i] < 0)
                continue;
            bool gone = false;
            answers[i] = Attack::ReadAll(sockets[i], 10000, &gone);
            closed[i] = gone;
            ::close(sockets[i]);
        }
    });
    client.join();
    const double peak = Attack::PeakMiB(pid);
    qInfo("server peak memory: %.0f MB before, %.0f MB after", before, peak);

    int answered = 0;
    for (std::size_t i = 0; i < answers.size(); ++i) {
        // Past the bound on one address's connections the server closes without an answer.
        if (answers[i].isEmpty())
            continue;
        ++answered;
        QCOMPARE(Attack::Status(answers[i]), status);
        QVERIFY(closed[i]);
        QVERIFY(!answers[i].contains("multipart"));
        if (status == 200) {
            QCOMPARE(Attack::Field(answers[i], "Accept-Ranges"), QByteArray("none"));
            QVERIFY(Attack::Field(answers[i], "Content-Length").toLongLong() > 1000);
        }
    }
    QVERIFY(answered > 0);
    if (!fromAttacker)
        QCOMPARE(answered, count);
    QVERIFY2(peak - before < growthMiB, qPrintable(QString::number(peak - before)));
    QVERIFY2(peak < 300, qPrintable(QString::number(peak)));
}

void TestClassroomAttacks::MalformedRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");

    // Lines keep coming after the bad request: still one answer, and the connection ends.
    QTest::newRow("a bad request line")
        << QByteArray("NOT A REQUEST\r\nHost: x\r\n\r\nX-More: 1\r\n\r\nX-More: 2\r\n\r\nGET / HTTP/1.1\r\n\r\n") << 400;
    QTest::newRow("two different Content-Length")
        << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 20\r\n\r\n{}")
        << 400;
    QTest::newRow("two equal Content-Length")
        << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 2\r\n\r\n{}")
        << 400;
    QTest::newRow("a length past any number")
        << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nContent-Length: 99999999999999999999999\r\n\r\n")
        << 400;
    QTest::newRow("a header too large")
        << QByteArray("GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + QByteArray(20000, 'a') + "\r\n\r\n") << 431;
    QTest::newRow("a wrong secret with a body")
        << QByteArray("PUT /tests/T.json?auth=wrong HTTP/1.1\r\nHost: x\r\nContent-Length: 300000000\r\n\r\n") << 401;
    // No 100 Continue first: the body is not wanted.
    QTest::newRow("a wrong secret expecting to continue")
        << QByteArray("PUT /tests/T.json?auth=wrong HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                      "Content-Length: 300000000\r\n\r\n")
        << 401;
    QTest::newRow("another method") << QByteArray("DELETE /tests/T.json HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}")
                                    << 405;
}

void TestClassroomAttacks::MalformedRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(int, status);

    const int socket = Attack::Connect({}, Loopback, FServer->Port());
    QVERIFY(socket >= 0);
    Attack::Send(socket, request);
    bool closed = false;
    const QByteArray answer = Attack::ReadAll(socket, 10000, &closed);
    ::close(socket);
    QCOMPARE(Attack::Status(answer), status);
    QCOMPARE(answer.count("HTTP/1.1 "), 1);
    QVERIFY(closed);
    if (status == 405)
        QCOMPARE(Attack::Field(answer, "Allow"), QByteArray("GET, HEAD, PUT, POST"));
}

void TestClassroomAttacks::HeadLikeGet_data()
{
    QTest::addColumn<QByteArray>("path");

    QTest::newRow("the page") << QByteArray("/");
    QTest::newRow("a script") << QByteArray("/app.js");
    QTest::newRow("a test's head") << QByteArray("/tests/%ID%.json?shallow=true");
    QTest::newRow("a question") << QByteArray("/tests/%ID%/test/1.json");
    QTest::newRow("nothing") << QByteArray("/nothing.json");
}

void TestClassroomAttacks::HeadLikeGet()
{
    QFETCH(QByteArray, path);

    const QByteArray rest = " " + WithId(path) + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const QByteArray get = Attack::Exchange({}, Loopback, FServer->Port(), "GET" + rest);
    const QByteArray head = Attack::Exchange({}, Loopback, FServer->Port(), "HEAD" + rest);
    QVERIFY(Attack::Status(get) > 0);
    QCOMPARE(Attack::Status(head), Attack::Status(get));
    QCOMPARE(Attack::Field(head, "Content-Length"), Attack::Field(get, "Content-Length"));
    QCOMPARE(Attack::Field(head, "Content-Type"), Attack::Field(get, "Content-Type"));
    QVERIFY(head.endsWith("\r\n\r\n"));
    QVERIFY(get.size() > head.size());
}

void TestClassroomAttacks::KeptConnectionLivesAsAdvertised()
{
    const int socket = Attack::Connect({}, Loopback, FServer->Port());
    QVERIFY(socket >= 0);
    const QByteArray request = "GET /style.css HTTP/1.1\r\nHost: x\r\n\r\n";
    QVERIFY(Attack::Send(socket, request));
    const QByteArray first = Attack::ReadAnswer(socket, 5000);
    QCOMPARE(Attack::Status(first), 200);
    const QByteArray keepAlive = Attack::Field(first, "Keep-Alive");
    QVERIFY2(keepAlive.startsWith("timeout="), first.left(300).constData());
    const int seconds = keepAlive.mid(8).toInt();
    QVERIFY(seconds >= 1);

    // Idle for all but the last part of the advertised time, the connection still answers.
    QTest::qWait(seconds * 1000 - 600);
    QVERIFY(Attack::Send(socket, request));
    QCOMPARE(Attack::Status(Attack::ReadAnswer(socket, 5000)), 200);

    // And past it, the server has closed it.
    bool closed = false;
    Attack::ReadAll(socket, seconds * 1000 + 2000, &closed);
    ::close(socket);
    QVERIFY(closed);
}

void TestClassroomAttacks::ContinueOnlyAfterChecks()
{
    // A student's result within its limit: asked to continue, and answered once the body came.
    const int socket = Attack::Connect({}, Loopback, FServer->Port());
    QVERIFY(socket >= 0);
    QVERIFY(Attack::Send(socket, "PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                                 "Content-Length: 2\r\nConnection: close\r\n\r\n"));
    const QByteArray proceed = Attack::ReadAnswer(socket, 5000);
    QCOMPARE(proceed, QByteArray("HTTP/1.1 100 Continue\r\n\r\n"));
    QVERIFY(Attack::Send(socket, "{}"));
    bool closed = false;
    const QByteArray answer = Attack::ReadAll(socket, 5000, &closed);
    ::close(socket);
    QVERIFY2(Attack::Status(answer) >= 400 && Attack::Status(answer) < 500, answer.constData());
    QVERIFY(answer.contains("\"error\""));
    QVERIFY(closed);
}

QTEST_GUILESS_MAIN(TestClassroomAttacks)
#include "tst_classroomattacks.moc"
