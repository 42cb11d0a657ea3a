// The real examora-server over HTTP on 127.0.0.1: its command line, the takers' page, the
// teacher's round trip, the editor's own client sending a test with a picture, what a request without the secret cannot read, the limits on bodies
// and idle clients, its log, and results that survive kill -9.

#include "ClassroomSample.h"
#include "ServerProcess.h"

#include "Data/Cloud/TestingFirebase.h"
#include "server/DatabasePath.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>


namespace {

using namespace Qt::StringLiterals;

// The server binary's path comes from the build's EXAMORA_SERVER definition; initTestCase stops
// the whole run at once when no file is there.
const QString Program = QStringLiteral(EXAMORA_SERVER);

// The outcome of one run of the program to its end. ExitCode stays -1 when Qt does not report a
// normal exit, so a crash never matches an expected 0, 1 or 2.
struct TRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

// Runs the server with AArguments and waits up to 30 s for it to end by itself. CommandLine and
// PortTaken use it, where the program must refuse to start and exit.
TRun RunProgram(const QStringList &AArguments)
{
    QProcess process;
    process.start(Program, AArguments);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

// Page compares served bytes with this file. An unreadable file gives an empty array, so the
// comparison fails unless the server also sent nothing.
QByteArray ReadFile(const QString &AName)
{
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sends ARequest raw and reads until the server closes the connection (or 20 s pass).
QByteArray RawExchange(quint16 APort, const QByteArray &ARequest, bool *AClosed = nullptr)
{
    // Qt's blocking calls are enough here. Each 100 ms wait is followed by a readAll, and a last
    // readAll after the loop catches bytes that arrived together with the close.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, APort);
    // No connection within 5 s gives an empty answer. Callers then find no "HTTP/1.1 413" and no
    // close.
    if (!socket.waitForConnected(5000))
        return {};
    socket.write(ARequest);
    socket.waitForBytesWritten(5000);
    QByteArray answer;
    const QDeadlineTimer deadline(20000);
    while (socket.state() == QAbstractSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(100);
        answer += socket.readAll();
    }
    answer += socket.readAll();
    // AClosed is false only when the 20 s ran out with the connection still open.
    // OversizedBodyRefusedUnread and IdleClientsDropped fail in that case.
    if (AClosed)
        *AClosed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

// One request on a new connection, from ASource when given (else as the system chooses):
// the status (0 when no answer) and the body.
QPair<int, QByteArray> Exchange(const char *AHost, quint16 APort, const char *ASource, const QByteArray &AMethod,
                                const QByteArray &APath, const QByteArray &ABody = {})
{
    // A plain blocking socket, made by the calling thread. When that thread has entered the probe
    // namespace, the socket belongs to that namespace's network, which is how Probe reaches the
    // server from 10.213.88.2.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return {};
    // SO_RCVTIMEO bounds each recv to 20 s. A server that keeps the connection open without
    // answering ends the read loop instead of hanging the test.
    const timeval timeout{20, 0};
    ::setsockopt(socket, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // With a source address, the still-zero sin_port lets the system choose the local port while
    // the address is fixed, e.g. 127.0.0.2. A failed bind gives status 0.
    if (ASource) {
        inet_pton(AF_INET, ASource, &address.sin_addr);
        if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(socket);
            return {};
        }
    }
    // The same sockaddr is reused: the port and destination overwrite what was given to bind.
    address.sin_port = htons(APort);
    inet_pton(AF_INET, AHost, &address.sin_addr);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return {};
    }
    // "Connection: close" makes the server end the connection after one answer, so reading until
    // recv returns 0 collects exactly that answer. Content-Length is sent for every method, 0 for
    // a GET without body.
    const QByteArray request = AMethod + ' ' + APath + " HTTP/1.1\r\nHost: " + AHost + "\r\nConnection: close\r\n" +
                               "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(ABody.size()) +
                               "\r\n\r\n" + ABody;
    ::send(socket, request.constData(), size_t(request.size()), MSG_NOSIGNAL);
    QByteArray answer;
    char buffer[4096];
    // Each recv returns more bytes until the server closes (0), an error occurs, or 20 s pass in
    // silence (-1). Any of these ends the loop, so a server that never closes holds the caller for
    // at most 20 s per wait.
    for (ssize_t got; (got = ::recv(socket, buffer, sizeof(buffer), 0)) > 0;)
        answer.append(buffer, got);
    ::close(socket);
    // The status is the three characters after "HTTP/1.1 ". For "HTTP/1.1 403 Forbidden", mid(9,
    // 3) gives "403", i.e. 403. The body is everything past the first blank line. A missing status
    // line or head gives {0, empty}.
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (!answer.startsWith("HTTP/1.1 ") || headEnd < 0)
        return {};
    return {answer.mid(9, 3).toInt(), answer.mid(headEnd + 4)};
}

// A network namespace the test makes for a second student address: a veth pair with this side
// 10.213.88.1 and the other 10.213.88.2 inside it; removed when destroyed.
class TProbeNetwork
{
public:
    // Both names carry this process's id, so test runs side by side do not clash. The pid is taken
    // modulo 100000, so "exap" plus five digits plus "a" or "b" stays within Linux's 15-character
    // interface names.
    TProbeNetwork()
        : FName(QStringLiteral("examora-probe-%1").arg(QCoreApplication::applicationPid())),
          FLink(QStringLiteral("exap%1").arg(QCoreApplication::applicationPid() % 100000))
    {
        // Clears anything left under the same names first; failures of these deletions are
        // ignored.
        Remove();
        FReady = Ip({"netns", "add", FName}) &&
                 Ip({"link", "add", FLink + "a", "type", "veth", "peer", "name", FLink + "b"}) &&
                 Ip({"link", "set", FLink + "b", "netns", FName}) &&
                 Ip({"addr", "add", QStringLiteral("10.213.88.1/24"), "dev", FLink + "a"}) &&
                 Ip({"link", "set", FLink + "a", "up"}) &&
                 Ip({"-n", FName, "addr", "add", QStringLiteral("10.213.88.2/24"), "dev", FLink + "b"}) &&
                 Ip({"-n", FName, "link", "set", FLink + "b", "up"});
    }
    // Deleting the "a" end of a veth pair removes its peer too, then the namespace goes.
    ~TProbeNetwork() { Remove(); }

    bool Ready() const { return FReady; }

    // Moves the calling thread (only it) into the namespace.
    bool Enter() const
    {
        const int handle = ::open(QFile::encodeName(u"/run/netns/"_s + FName).constData(), O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            return false;
        const bool entered = ::setns(handle, CLONE_NEWNET) == 0;
        ::close(handle);
        return entered;
    }

private:
    // True only when ip finished within 10 s, exited normally and returned 0.
    static bool Ip(const QStringList &AArguments)
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), AArguments);
        return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    }
    void Remove() const
    {
        Ip({"link", "del", FLink + "a"});
        Ip({"netns", "del", FName});
    }

    // FName names the namespace. FLink is the prefix of the two veth ends: "a" stays here, "b"
    // goes inside.
    const QString FName;
    const QString FLink;
    bool FReady = false;
};

// What a student's probing script got from the server.
struct TProbing
{
    // Attempts the server granted, i.e. POST /attempts answered 200. Started, Refused and
    // Unexpected together account for every probe.
    int Started = 0;
    int Refused = 0;        // 403 past the attempts' bound
    int Scored = 0;         // results stored and answered with a mark
    // PUTs of self-chosen questions answered 400; ForeignKeyRefused counts PUTs under a made-up
    // key answered 403. Other statuses for these two are counted nowhere.
    int ChosenSetRefused = 0;
    int ForeignKeyRefused = 0;
    bool RightSeen = false; // a "right" member in any answer
    // Every answer that fit no expected case, with its status and body, so a failure shows what
    // came back.
    QStringList Unexpected;
};

// Probes a test of 20 questions with maxqsts 5 as the curious student did: a new attempt each
// time, one answer changed at a time, after first trying to answer questions of its own choice
// and a key of its own making.
TProbing Probe(const char *AHost, quint16 APort, const char *ASource, const QString &ATestID, int AProbes)
{
    TProbing probing;
    const QByteArray test = ATestID.toUtf8();
    // Searches the raw bytes of every answer. "right" anywhere in a body, as a member name or
    // inside any text, sets RightSeen.
    const auto look = [&probing](const QPair<int, QByteArray> &AAnswer) {
        probing.RightSeen = probing.RightSeen || AAnswer.second.contains("right");
    };
    for (int probe = 0; probe < AProbes; ++probe) {
        const auto start = Exchange(AHost, APort, ASource, "POST", "/attempts/" + test + ".json",
                                    R"({"surname":"Любопытный","name":"Ученик","group":"9А"})");
        look(start);
        // A refusal counts only with both the 403 and the "attempts" reason. A 403 for any other
        // reason lands in Unexpected.
        if (start.first == 403 && start.second.contains("\"reason\":\"attempts\"")) {
            ++probing.Refused;
            continue;
        }
        if (start.first != 200) {
            probing.Unexpected << u"start %1 %2"_s.arg(start.first).arg(QString::fromUtf8(start.second));
            continue;
        }
        ++probing.Started;
        const QJsonObject attempt = QJsonDocument::fromJson(start.second).object();
        const QString key = attempt.value(u"key"_s).toString();
        QList<int> questions;
        for (const QJsonValue &q : attempt.value(u"questions"_s).toArray())
            questions.append(q.toInt());
        // Builds a result for AKey from the 20-question sample, with one answer per question in
        // AQuestions. Only the question at position probe % 5 is answered [1], the rest [0]. For
        // example, probe 7 marks the third question given, which is how one answer changes from
        // probe to probe.
        const auto result = [&](const QString &AKey, const QList<int> &AQuestions) {
            QJsonObject body = QJsonDocument::fromJson(SampleResultBody(ATestID, AKey, 20, 0)).object();
            QJsonArray answers;
            for (const int q : AQuestions)
                answers.append(QJsonObject{{u"q"_s, q}, {u"a"_s, QJsonArray{q == AQuestions.value(probe % 5) ? 1 : 0}}});
            body.insert(u"answers"_s, answers);
            return QJsonDocument(body).toJson(QJsonDocument::Compact);
        };
        // Questions of its own choice: five the server did not give.
        QList<int> chosen;
        // Takes the lowest numbers of 0..19 the server did not give, up to five. With the five the
        // test's maxqsts allows there are fifteen to choose from, so chosen always holds five.
        for (int q = 0; q < 20 && chosen.size() < 5; ++q)
            if (!questions.contains(q))
                chosen.append(q);
        const auto own = Exchange(AHost, APort, ASource, "PUT", "/results/" + test + "/" + key.toUtf8() + ".json",
                                  result(key, chosen));
        look(own);
        probing.ChosenSetRefused += own.first == 400 ? 1 : 0;
        // A key of its own making.
        const QString made = DatabasePath::NewPushKey();
        const auto foreign = Exchange(AHost, APort, ASource, "PUT", "/results/" + test + "/" + made.toUtf8() + ".json",
                                      result(made, questions));
        look(foreign);
        probing.ForeignKeyRefused += foreign.first == 403 ? 1 : 0;
        // The real result is sent last. The two refused PUTs before it must not have used up the
        // attempt, or this one would not be answered 200 with a mark.
        const auto scored = Exchange(AHost, APort, ASource, "PUT", "/results/" + test + "/" + key.toUtf8() + ".json",
                                     result(key, questions));
        look(scored);
        if (scored.first == 200 && QJsonDocument::fromJson(scored.second).object().contains(u"mark"_s))
            ++probing.Scored;
        else
            probing.Unexpected << u"result %1 %2"_s.arg(scored.first).arg(QString::fromUtf8(scored.second));
    }
    return probing;
}

// A shell script run in a mount namespace of its own, where $0 (AMountPoint) is a tmpfs of
// ASize; $1.. are AArguments. Nothing when this machine cannot make one (not root, no unshare).
std::unique_ptr<QProcess> InSmallDisk(const QString &AMountPoint, const QString &ASize, const QString &AScript,
                                      const QStringList &AArguments)
{
    // Needs root and the unshare tool. Without them the result is null and both disk tests skip.
    if (::geteuid() != 0 || QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        return nullptr;
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    // unshare --mount with private propagation keeps the tmpfs visible only to this shell and its
    // children; it goes away with them. sh -c gets AMountPoint as $0 and AArguments as $1..; a
    // failed mount ends the shell with 9 before AScript runs.
    process->start(QStringLiteral("unshare"),
                   QStringList{QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                               QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount -t tmpfs -o size=%1 tmpfs \"$0\" || exit 9; ").arg(ASize) + AScript,
                               AMountPoint} +
                       AArguments);
    // Returns the running process with stdout and stderr merged; the caller waits and reads the
    // output. Exit code 9 means the tmpfs could not be mounted.
    if (!process->waitForStarted(10000))
        return nullptr;
    return process;
}

} // namespace

// Each test function gets a new data folder and, unless it starts one itself, a new server from
// init. No test sees another's tests, results or attempt counts.
class TestClassroomServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void CommandLine_data();
    void CommandLine();
    void PortTaken();
    void Page_data();
    void Page();
    void TeacherRoundTrip();
    void BrokenSecretReplaced_data();
    void BrokenSecretReplaced();
    void EditorClientRoundTrip_data();
    void EditorClientRoundTrip();
    void WithoutSecret_data();
    void WithoutSecret();
    void OversizedBodyRefusedUnread_data();
    void OversizedBodyRefusedUnread();
    void IdleClientsDropped_data();
    void IdleClientsDropped();
    void LogWithoutSecret();
    void SigtermStopsCleanly();
    void AcknowledgedResultsSurviveKill();
    void ProbingGetsNoMoreThanItsAttempts();
    void FullDiskAtTheFirstStart();
    void DiskFillsWhileServing();

private:
    // The test uploaded as the teacher; its identifier.
    QString UploadTest(int AQuestions);
    // A new attempt of the test; its key, empty when refused.
    QString StartAttempt(const QString &AID);

    // A temporary folder per test. The server's data lives in its "server" subfolder, which the
    // tests also read directly (secret file, database).
    std::unique_ptr<QTemporaryDir> FData;
    std::unique_ptr<TServerProcess> FServer;
};

// Only checks that the binary exists; servers are started per test in init.
void TestClassroomServer::initTestCase()
{
    QVERIFY2(QFile::exists(Program), qPrintable(Program));
}

void TestClassroomServer::init()
{
    FData = std::make_unique<QTemporaryDir>();
    QVERIFY(FData->isValid());
    FServer = std::make_unique<TServerProcess>(Program, FData->path() + QStringLiteral("/server"));
    // CommandLine runs the program on its own through RunProgram, so no server is started for it.
    if (QByteArray(QTest::currentTestFunction()) == "CommandLine")
        return;
    // The Disk tests run their server inside a small tmpfs of their own, through InSmallDisk.
    if (QByteArray(QTest::currentTestFunction()).contains("Disk"))
        return; // started on a small disk of its own
    // Many attempts from this one address: the tests that are not about their bound need no bound.
    const bool bounded = QByteArray(QTest::currentTestFunction()).startsWith("Probing");
    QStringList options{QStringLiteral("--timeout"), QStringLiteral("1")};
    if (!bounded)
        options << QStringLiteral("--attempts") << QStringLiteral("0");
    else // reached from a namespace's address too; its requests not held back by their rate
        options << QStringLiteral("--listen") << QStringLiteral("0.0.0.0") << QStringLiteral("--student-rate")
                << QStringLiteral("0");
    QVERIFY2(FServer->Start(options), FServer->Log().constData());
}

// The server object goes before the folder it was given.
void TestClassroomServer::cleanup()
{
    FServer.reset();
    FData.reset();
}

// The identifier is the "name" member of the answer. Any failure or non-200 status gives an empty
// string, which every caller checks.
QString TestClassroomServer::UploadTest(int AQuestions)
{
    const auto client = FServer->Client();
    const auto answer = client->Post("/tests.json?" + FServer->AuthQuery(), SampleTestBody(AQuestions).toStdString(),
                                     "application/json");
    if (!answer || answer->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object().value(QStringLiteral("name")).toString();
}

// Starts an attempt as a taker, without the secret; the key is the "key" member of the answer.
QString TestClassroomServer::StartAttempt(const QString &AID)
{
    const auto answer = FServer->Client()->Post("/attempts/" + AID.toStdString() + ".json",
                                                R"({"surname":"Иванов","name":"Пётр","group":"7Б"})", "application/json");
    if (!answer || answer->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object().value(QStringLiteral("key")).toString();
}

// Exit 0 for help and version; 2 for each rejected argument, with the Russian message on stderr.
// out and err are substrings to find, not whole outputs.
void TestClassroomServer::CommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--student-rate N") << QByteArray();
    // The version line starts with the program name and the build's EXAMORA_VERSION_PREFIX.
    QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("examora-server " EXAMORA_VERSION_PREFIX)
                             << QByteArray();
    QTest::newRow("port not a number") << QStringList{"--port", "abc"} << 2 << QByteArray()
                                       << QByteArray("неверный порт «abc»");
    QTest::newRow("port out of range") << QStringList{"--port=70000"} << 2 << QByteArray()
                                       << QByteArray("неверный порт «70000»");
    QTest::newRow("port without value") << QStringList{"--port"} << 2 << QByteArray() << QByteArray("нет значения");
    QTest::newRow("no workers") << QStringList{"--workers", "0"} << 2 << QByteArray()
                                << QByteArray("неверное число одновременных запросов «0»");
    QTest::newRow("no connections per address") << QStringList{"--connections-per-address", "0"} << 2 << QByteArray()
                                                 << QByteArray("неверное число соединений с одного адреса «0»");
    QTest::newRow("connections per address not a number")
        << QStringList{"--connections-per-address=many"} << 2 << QByteArray()
        << QByteArray("неверное число соединений с одного адреса «many»");
    QTest::newRow("bad time-out") << QStringList{"--timeout", "-1"} << 2 << QByteArray()
                                  << QByteArray("неверное время ожидания «-1»");
    QTest::newRow("bad address") << QStringList{"--listen", "example.org"} << 2 << QByteArray()
                                 << QByteArray("неверный адрес");
    QTest::newRow("help tells of attempts") << QStringList{"--help"} << 0 << QByteArray("--attempts N") << QByteArray();
    QTest::newRow("negative attempts") << QStringList{"--attempts", "-1"} << 2 << QByteArray()
                                       << QByteArray("неверное число попыток «-1»");
    QTest::newRow("attempts not a number") << QStringList{"--attempts=three"} << 2 << QByteArray()
                                           << QByteArray("неверное число попыток «three»");
    // 1001 is already past the range --attempts accepts.
    QTest::newRow("too many attempts") << QStringList{"--attempts", "1001"} << 2 << QByteArray()
                                       << QByteArray("неверное число попыток «1001»");
    QTest::newRow("unknown option") << QStringList{"--verbose"} << 2 << QByteArray()
                                    << QByteArray("неизвестный параметр «--verbose»");
}

void TestClassroomServer::CommandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    const TRun run = RunProgram(arguments);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY2(run.Out.contains(out), run.Out.constData());
    QVERIFY2(run.Err.contains(err), run.Err.constData());
}

// A second instance on the running server's port, with its own "other" data folder so only the
// port clashes. Its arguments are valid, hence exit 1 rather than 2.
void TestClassroomServer::PortTaken()
{
    const TRun run = RunProgram({QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                 QString::number(FServer->Port()), QStringLiteral("--data"), FData->path() + QStringLiteral("/other")});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY2(run.Err.contains("не удалось занять порт"), run.Err.constData());
}

// Every path under /t/, with or without a query, is answered with index.html. Configuration and
// cloud files are not served: 404, or 403 for firebase.json.
void TestClassroomServer::Page_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("contentType");

    const QByteArray html = "text/html; charset=utf-8";
    const QByteArray script = "text/javascript; charset=utf-8";
    QTest::newRow("root") << "/" << 200 << "index.html" << html;
    QTest::newRow("index") << "/index.html" << 200 << "index.html" << html;
    QTest::newRow("test link") << "/t/-NabcDEF123" << 200 << "index.html" << html;
    QTest::newRow("test link with query") << "/t/-NabcDEF123?x=1" << 200 << "index.html" << html;
    QTest::newRow("app") << "/app.js" << 200 << "app.js" << script;
    QTest::newRow("scoring") << "/scoring.js" << 200 << "scoring.js" << script;
    QTest::newRow("style") << "/style.css" << 200 << "style.css" << QByteArray("text/css; charset=utf-8");
    QTest::newRow("no config") << "/config.json" << 404 << "" << QByteArray();
    QTest::newRow("no cloud files") << "/firebase/index.html" << 404 << "" << QByteArray();
    QTest::newRow("no cloud settings") << "/firebase/firebase.json" << 403 << "" << QByteArray();
    QTest::newRow("nothing else") << "/secret" << 404 << "" << QByteArray();
}

// Rows with a file also check the content type, "no-cache", the absence of a CORS header and
// byte-for-byte equality with the file in EXAMORA_WEB_DIR. Rows without one check only the status.
void TestClassroomServer::Page()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(QString, file);
    QFETCH(QByteArray, contentType);

    const auto answer = FServer->Client()->Get(path.toStdString());
    QVERIFY(answer);
    QCOMPARE(answer->status, status);
    if (file.isEmpty())
        return;
    QCOMPARE(QByteArray::fromStdString(answer->get_header_value("Content-Type")), contentType);
    QCOMPARE(answer->get_header_value("Cache-Control"), std::string("no-cache"));
    QVERIFY(!answer->has_header("Access-Control-Allow-Origin"));
    QCOMPARE(QByteArray::fromStdString(answer->body), ReadFile(QStringLiteral(EXAMORA_WEB_DIR "/") + file));
}

void TestClassroomServer::TeacherRoundTrip()
{
    const QString secretFile = ClassroomPlace::SecretFileName(FData->path() + QStringLiteral("/server"));
    // The mask keeps every owner, group and other bit. Equality with owner read and write alone
    // means mode 0600: no execute, and nothing for group or others.
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(secretFile) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
             QFile::ReadOwner | QFile::WriteOwner);
    // The secret is 40 characters, the same length BrokenSecretReplaced expects after a
    // replacement.
    QCOMPARE(FServer->Secret().size(), 40);

    const QString id = UploadTest(3);
    QVERIFY(!id.isEmpty());
    const auto client = FServer->Client();
    const auto teacherTest = client->Get("/tests/" + id.toStdString() + ".json?" + FServer->AuthQuery());
    QVERIFY(teacherTest);
    QCOMPARE(teacherTest->status, 200);
    // The teacher's view carries the "right" flags; the taker's view of the second question (index
    // 1) must not.
    QVERIFY(teacherTest->body.find("\"right\"") != std::string::npos);

    const auto question = client->Get("/tests/" + id.toStdString() + "/test/1.json");
    QVERIFY(question);
    QCOMPARE(question->status, 200);
    QVERIFY(question->body.find("Вопрос 2") != std::string::npos);
    QVERIFY(question->body.find("right") == std::string::npos);

    // The attempt's key is 20 characters, and the result stored under it comes back keyed by it,
    // with the taker's surname and a mark.
    const QString key = StartAttempt(id);
    QCOMPARE(key.size(), 20);
    const std::string resultPath = "/results/" + id.toStdString() + "/" + key.toStdString() + ".json";
    const auto put = client->Put(resultPath, SampleResultBody(id, key, 3, 2).toStdString(), "application/json");
    QVERIFY(put);
    QCOMPARE(put->status, 200);

    const auto results = client->Get("/results/" + id.toStdString() + ".json?" + FServer->AuthQuery());
    QVERIFY(results);
    QCOMPARE(results->status, 200);
    const QJsonObject record =
        QJsonDocument::fromJson(QByteArray::fromStdString(results->body)).object().value(key).toObject();
    QCOMPARE(record.value(QStringLiteral("surname")).toString(), QStringLiteral("Иванов"));
    QVERIFY(record.contains(QStringLiteral("mark")));
}

// Four broken contents must be replaced by a new secret. The good one, 40 characters plus a
// newline, must be kept.
void TestClassroomServer::BrokenSecretReplaced_data()
{
    QTest::addColumn<QByteArray>("kept");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("empty, as a full disk left it") << QByteArray() << true;
    QTest::newRow("blank") << QByteArray(" \n") << true;
    QTest::newRow("cut short") << QByteArray("Ab3") << true;
    QTest::newRow("not ours") << QByteArray("\xff\xfe secret with spaces and more than twenty") << true;
    QTest::newRow("a good one") << QByteArray("0123456789abcdefghijABCDEFGHIJ0123456789\n") << false;
}

void TestClassroomServer::BrokenSecretReplaced()
{
    QFETCH(QByteArray, kept);
    QFETCH(bool, replaced);
    // The server is stopped first so the secret file can be rewritten before the next start reads
    // it.
    FServer->Kill();
    const QString folder = FData->path() + QStringLiteral("/server");
    const QString secretFile = ClassroomPlace::SecretFileName(folder);
    QFile::remove(secretFile);
    QFile file(secretFile);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(kept);
    file.close();
    QFile::setPermissions(secretFile, QFile::ReadOwner | QFile::WriteOwner);

    QVERIFY2(FServer->Start({}, true), FServer->Log().constData());
    const QString secret = FServer->Secret();
    QCOMPARE(secret.size(), 40);
    // Kept means the loaded secret equals the file's content without its newline; replaced means
    // it differs. In both cases it is 40 characters.
    QCOMPARE(secret.toLatin1() == kept.trimmed(), !replaced);
    // The ReadUser and WriteUser bits are masked off because Qt reports them for the current user.
    // The comparison then checks that the owner, group and other bits are exactly 0600.
    QCOMPARE(QFile::permissions(secretFile) & ~(QFile::ReadUser | QFile::WriteUser),
             QFile::ReadOwner | QFile::WriteOwner);
    // The ".new" file must not remain after the secret is replaced.
    QVERIFY(!QFile::exists(secretFile + QStringLiteral(".new")));
    // The teacher's requests take the secret now in the file.
    QVERIFY(!UploadTest(1).isEmpty());
}

// An empty id makes EditorClientRoundTrip call Upload; a given id makes it call Update, and the
// same id must come back.
void TestClassroomServer::EditorClientRoundTrip_data()
{
    QTest::addColumn<QString>("id"); // none: a new test

    QTest::newRow("a new test") << QString();
    QTest::newRow("an update") << QStringLiteral("-Nupdated0000000001");
}

// The body as the editor sends it (streamed from a temporary file, its length declared) is
// stored whole: Cyrillic texts and the picture's very bytes come back.
void TestClassroomServer::EditorClientRoundTrip()
{
    QFETCH(QString, id);

    TTest test;
    test.SetTitle(QStringLiteral("Ёлки «в лесу»"));
    test.SetID(id);
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::white);
    // The temporary QPainter ends with the statement, so the painting is finished before the
    // picture goes to the question.
    QPainter(&picture).fillRect(10, 10, 40, 30, Qt::darkGreen);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(QStringLiteral("Что нарисовано?"));
    question->SetImage(picture);
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ёлка"), true));
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Берёза"), false));
    test.Add(std::move(question));

    // The editor's own client, pointed at this server with its secret. It reports through
    // SetOnFinish, so QTRY_VERIFY_WITH_TIMEOUT runs the event loop for up to 20 s until the result
    // is no longer None.
    TFirebaseTest client(QStringLiteral("http://127.0.0.1:%1").arg(FServer->Port()), FServer->Secret());
    TFirebaseTestResult result = TFirebaseTestResult::None;
    QString data;
    client.SetOnFinish([&](TFirebaseTest *, TFirebaseTestResult AResult, const QString &AData) {
        result = AResult;
        data = AData;
    });
    QVERIFY(id.isEmpty() ? client.Upload(test) : client.Update(test));
    QTRY_VERIFY_WITH_TIMEOUT(result != TFirebaseTestResult::None, 20000);
    QCOMPARE(result, TFirebaseTestResult::OK);
    if (!id.isEmpty())
        QCOMPARE(data, id);

    const auto stored = FServer->Client()->Get("/tests/" + data.toStdString() + ".json?" + FServer->AuthQuery());
    QVERIFY(stored);
    QCOMPARE(stored->status, 200);
    // The stored JSON is read back through TTest itself. Comparing the PNG bytes shows that the
    // picture survived the body's transfer and storage unchanged.
    const TTest back(QString::fromStdString(stored->body));
    QCOMPARE(back.Title(), test.Title());
    QCOMPARE(back.Count(), 1);
    QCOMPARE(back[0]->Question(), test[0]->Question());
    QCOMPARE(back[0]->Answers().Count(), 2);
    QCOMPARE(back[0]->Answers()[1]->Answer(), QStringLiteral("Берёза"));
    QCOMPARE(back[0]->ImagePng(), test[0]->ImagePng());
}

// Refused paths may answer 401 or 403. Taker paths answer 200 without the secret, but even the
// answers list must not hold "right".
void TestClassroomServer::WithoutSecret_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("refused");

    QTest::newRow("the list of tests") << "/tests.json" << true;
    QTest::newRow("the list of tests, shallow") << "/tests.json?shallow=true" << true;
    QTest::newRow("the whole database") << "/.json" << true;
    QTest::newRow("all results") << "/results.json" << true;
    QTest::newRow("the test's results") << "/results/ID.json" << true;
    QTest::newRow("a wrong secret") << "/tests/ID.json?auth=wrong" << true;
    QTest::newRow("an empty secret") << "/tests/ID.json?auth=" << true;
    QTest::newRow("the test as a taker") << "/tests/ID.json" << false;
    QTest::newRow("the questions as a taker") << "/tests/ID/test.json" << false;
    QTest::newRow("one question as a taker") << "/tests/ID/test/0.json" << false;
    QTest::newRow("its answers as a taker") << "/tests/ID/test/0/answers.json" << false;
}

void TestClassroomServer::WithoutSecret()
{
    QFETCH(QString, path);
    QFETCH(bool, refused);

    const QString id = UploadTest(2);
    QVERIFY(!id.isEmpty());
    // Each row uploads its own test on its fresh server; "ID" in the path becomes that test's
    // identifier.
    const auto answer = FServer->Client()->Get(QString(path).replace(QStringLiteral("ID"), id).toStdString());
    QVERIFY(answer);
    if (refused)
        QVERIFY2(answer->status == 401 || answer->status == 403, answer->body.c_str());
    else
        QCOMPARE(answer->status, 200);
    QVERIFY2(answer->body.find("right") == std::string::npos, answer->body.c_str());
}

// The body is announced and never sent. A 413 shows the server judged by the header; the
// connection must be closed, so RawExchange returns well before its 20 s.
void TestClassroomServer::OversizedBodyRefusedUnread_data()
{
    QTest::addColumn<QByteArray>("request");

    // The body is announced and never sent: the answer must come without waiting for it.
    QTest::newRow("a result by its length") << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\n"
                                                          "Content-Length: 100000000\r\n\r\n");
    QTest::newRow("a test without the secret")
        << QByteArray("POST /tests.json HTTP/1.1\r\nHost: x\r\nContent-Length: 70000\r\n\r\n");
    // The teacher's own test, past the most a test may be (%SECRET% is the server's secret).
    QTest::newRow("a test beyond the limit")
        << QByteArray("POST /tests.json?auth=%SECRET% HTTP/1.1\r\nHost: x\r\nContent-Length: 600000000\r\n\r\n");
    // A single 70000-byte chunk with no final zero-size chunk. The body never ends, so the 413 can
    // only come from what has arrived so far.
    QTest::newRow("a chunked result, cut at the limit")
        << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n") +
               QByteArray("11170\r\n") + QByteArray(70000, 'x') + QByteArray("\r\n");
}

void TestClassroomServer::OversizedBodyRefusedUnread()
{
    QFETCH(QByteArray, request);

    // With the real secret, the teacher's oversized test passes authentication and is refused for
    // its size alone.
    request.replace("%SECRET%", FServer->Secret().toUtf8());
    bool closed = false;
    const QByteArray answer = RawExchange(FServer->Port(), request, &closed);
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(200).constData());
    QVERIFY(answer.contains("Connection: close"));
    QVERIFY(closed);
}

// Each row leaves the server waiting for something that never comes. With init's one-second
// time-out the connection must close within RawExchange's 20 s, and the server must still serve
// the page after.
void TestClassroomServer::IdleClientsDropped_data()
{
    QTest::addColumn<QByteArray>("request");

    QTest::newRow("silent") << QByteArray();
    QTest::newRow("headers never finished") << QByteArray("GET / HTTP/1.1\r\nHost: x\r\n");
    QTest::newRow("body never sent") << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{");
    // Room for the declared length is taken before the body comes; it must not outlast the client.
    QTest::newRow("a big test's body never sent")
        << QByteArray("PUT /tests/T.json?auth=%SECRET% HTTP/1.1\r\nHost: x\r\nContent-Length: 400000000\r\n\r\n{");
}

// The request is sent and read until the close; closed is the only thing checked before the page
// is asked for.
void TestClassroomServer::IdleClientsDropped()
{
    QFETCH(QByteArray, request);

    // The server runs with a one-second time-out for a whole request.
    request.replace("%SECRET%", FServer->Secret().toUtf8());
    bool closed = false;
    RawExchange(FServer->Port(), request, &closed);
    QVERIFY(closed);
    // And it still answers.
    const auto answer = FServer->Client()->Get("/");
    QVERIFY(answer);
    QCOMPARE(answer->status, 200);
}

// Terminate runs before reading the log, so every line is there. Each logged request shows the
// address, method, path without its query, and status.
void TestClassroomServer::LogWithoutSecret()
{
    const QString id = UploadTest(1);
    QVERIFY(!id.isEmpty());
    const auto client = FServer->Client();
    QVERIFY(client->Get("/tests/" + id.toStdString() + ".json?shallow=true&" + FServer->AuthQuery()));
    QVERIFY(client->Get("/results.json?" + FServer->AuthQuery()));
    // The encoded newline must not start a new log line. The expected entry "/?forged line" shows
    // it written as "?", with %20 as a space.
    QVERIFY(client->Get("/%0Aforged%20line"));
    QCOMPARE(FServer->Terminate(), 0);

    const QByteArray log = FServer->Log();
    QVERIFY(log.contains(" 127.0.0.1 POST /tests.json 200 "));
    QVERIFY(log.contains(" 127.0.0.1 GET /tests/" + id.toUtf8() + ".json 200 "));
    QVERIFY(log.contains(" 127.0.0.1 GET /results.json 200 "));
    QVERIFY(log.contains(" 127.0.0.1 GET /?forged line 404 "));
    QVERIFY(!log.contains("auth"));
    QVERIFY(!log.contains(FServer->Secret().toUtf8()));
}

// A SIGTERM stop returns 0, logs "остановлен" and leaves a database that passes the integrity
// check.
void TestClassroomServer::SigtermStopsCleanly()
{
    QCOMPARE(FServer->Terminate(), 0);
    QVERIFY(FServer->Log().contains("остановлен"));
    QCOMPARE(TServerProcess::IntegrityCheck(ClassroomPlace::DatabaseFileName(FData->path() + QStringLiteral("/server"))),
             QStringLiteral("ok"));
}

// Forty results, each acknowledged with 200. The client is destroyed in its block before the kill.
// After the restart exactly these forty keys must be stored: none lost and none extra.
void TestClassroomServer::AcknowledgedResultsSurviveKill()
{
    const QString id = UploadTest(4);
    QVERIFY(!id.isEmpty());
    QStringList acknowledged;
    {
        const auto client = FServer->Client();
        for (int i = 0; i < 40; ++i) {
            const QString key = StartAttempt(id);
            const auto put = client->Put("/results/" + id.toStdString() + "/" + key.toStdString() + ".json",
                                         SampleResultBody(id, key, 4, i % 5).toStdString(), "application/json");
            QVERIFY(put);
            QCOMPARE(put->status, 200);
            acknowledged << key;
        }
    }
    // Kill stops the server without a clean shutdown; only what was stored before each 200 can
    // survive it.
    FServer->Kill();

    QVERIFY2(FServer->Start({}, true), FServer->Log().constData());
    const auto results = FServer->Client()->Get("/results/" + id.toStdString() + ".json?" + FServer->AuthQuery());
    QVERIFY(results);
    QCOMPARE(results->status, 200);
    const QJsonObject stored = QJsonDocument::fromJson(QByteArray::fromStdString(results->body)).object();
    for (const QString &key : acknowledged)
        QVERIFY2(stored.contains(key), qPrintable(key));
    QCOMPARE(stored.size(), acknowledged.size());
    QCOMPARE(FServer->Terminate(), 0);
    QCOMPARE(TServerProcess::IntegrityCheck(ClassroomPlace::DatabaseFileName(FData->path() + QStringLiteral("/server"))),
             QStringLiteral("ok"));
}

// The curious student's script, from a second address: no more scored results than the
// attempts allow, never a right flag, and questions of its own choice refused.
void TestClassroomServer::ProbingGetsNoMoreThanItsAttempts()
{
    // A 20-question test that gives each attempt 5 questions. Without --attempts (see init) the
    // server's own bound applies; the counts below expect it to grant three attempts from the
    // probe's address.
    QJsonObject document = QJsonDocument::fromJson(SampleTestBody(20)).object();
    document.insert(QStringLiteral("maxqsts"), 5);
    const auto upload = FServer->Client()->Post("/tests.json?" + FServer->AuthQuery(),
                                                QJsonDocument(document).toJson().toStdString(), "application/json");
    QVERIFY(upload && upload->status == 200);
    const QString id =
        QJsonDocument::fromJson(QByteArray::fromStdString(upload->body)).object().value(QStringLiteral("name")).toString();

    constexpr int Probes = 24;
    TProbing probing;
    const TProbeNetwork network;
    bool inNamespace = false;
    if (network.Ready()) {
        // A thread of its own, since Enter moves only the calling thread. probing and inNamespace
        // are written there and read only after join.
        std::thread attacker([&] {
            if (!network.Enter())
                return;
            // The first request tells whether the namespace reaches the server.
            if (Exchange("10.213.88.1", FServer->Port(), nullptr, "GET", "/").first != 200)
                return;
            inNamespace = true;
            probing = Probe("10.213.88.1", FServer->Port(), nullptr, id, Probes);
        });
        attacker.join();
    }
    if (inNamespace) {
        qInfo("the student probes from 10.213.88.2 in a network namespace of the test's own");
    } else {
        qInfo("no network namespace here: the student probes from 127.0.0.2");
        probing = Probe("127.0.0.1", FServer->Port(), "127.0.0.2", id, Probes);
    }
    QVERIFY2(probing.Unexpected.isEmpty(), qPrintable(probing.Unexpected.join(u'\n')));
    // 24 probes against three attempts: 3 started and scored, 21 refused. Each of the three
    // attempts had its chosen set refused with 400 and its made-up key with 403.
    QCOMPARE(probing.Started, 3);
    QCOMPARE(probing.Scored, 3);
    QCOMPARE(probing.Refused, Probes - 3);
    QCOMPARE(probing.ChosenSetRefused, 3);
    QCOMPARE(probing.ForeignKeyRefused, 3);
    QVERIFY(!probing.RightSeen);

    // The teacher's summary must count exactly the same: 3 started, 3 finished, 21 refused.
    const auto summary = FServer->Client()->Get("/attempts/" + id.toStdString() + ".json?" + FServer->AuthQuery());
    QVERIFY(summary);
    QCOMPARE(QByteArray::fromStdString(summary->body),
             QByteArray(R"({"started":3,"finished":3,"refused":)" + QByteArray::number(Probes - 3) + "}"));
    // The log shows where the probes came from.
    QVERIFY(FServer->Log().contains(inNamespace ? " 10.213.88.2 POST /attempts/" : " 127.0.0.2 POST /attempts/"));
}

// No byte free at the very first start: the server says so and leaves no empty secret behind.
void TestClassroomServer::FullDiskAtTheFirstStart()
{
    // The shell fills the 256 KB tmpfs with dd (its "no space" error silenced), starts the server
    // on that full disk, and prints its exit status followed by a listing of the server folder.
    const QString disk = FData->path() + QStringLiteral("/disk");
    QVERIFY(QDir().mkpath(disk));
    // $1 is the server binary and $2 a free port.
    const auto run = InSmallDisk(disk, QStringLiteral("256k"),
                                 QStringLiteral("mkdir \"$0/server\"; dd if=/dev/zero of=\"$0/fill\" bs=4k 2>/dev/null; "
                                                "\"$1\" --listen 127.0.0.1 --port \"$2\" --data \"$0/server\"; "
                                                "echo \"exit=$?\"; ls -A \"$0/server\""),
                                 {Program, QString::number(TServerProcess::FreePort())});
    if (!run)
        QSKIP("no private mount namespace here: the full disk is shown by the store's page bound");
    QVERIFY(run->waitForFinished(30000));
    const QByteArray output = run->readAll();
    // 9 is the script's own exit when the tmpfs mount fails.
    if (run->exitCode() == 9)
        QSKIP("no tmpfs could be mounted here");
    // Exit 1 and the message "не удалось записать файл" mean the first start was refused for lack
    // of space.
    QVERIFY2(output.contains("exit=1"), output.constData());
    QVERIFY2(output.contains("не удалось записать файл"), output.constData());
    // The folder's listing: no secret, neither whole nor empty nor temporary.
    QVERIFY2(!output.mid(output.indexOf("exit=")).contains("secret"), output.constData());
}

// The disk fills while students send: each refusal is a 507 with the page's text, every
// acknowledged result is kept, nothing is half-written.
void TestClassroomServer::DiskFillsWhileServing()
{
    // The server runs in the background on 640 KB. The script waits until the secret file is
    // non-empty (-s) and prints it, then waits for a line on stdin. Then it stops the server,
    // prints its exit status and copies the database files to the copy folder, which is outside
    // the tmpfs and outlives it.
    const QString disk = FData->path() + QStringLiteral("/disk");
    const QString copy = FData->path() + QStringLiteral("/copy");
    QVERIFY(QDir().mkpath(disk) && QDir().mkpath(copy));
    const quint16 port = TServerProcess::FreePort();
    // The secret lives on the small disk: the script tells it, then waits for a line to stop.
    const auto run = InSmallDisk(
        disk, QStringLiteral("640k"),
        QStringLiteral("\"$1\" --listen 127.0.0.1 --port \"$2\" --data \"$0/server\" --attempts 0 2>/dev/null & "
                       "server=$!; while [ ! -s \"$0/server/secret\" ]; do sleep 0.05; done; "
                       "echo \"secret=$(cat \"$0/server/secret\")\"; read line; kill $server; wait $server; "
                       "echo \"exit=$?\"; cp \"$0\"/server/examora.sqlite* \"$3\"/"),
        {Program, QString::number(port), copy});
    if (!run)
        QSKIP("no private mount namespace here: the full disk is shown by the store's page bound");
    QByteArray said;
    const QDeadlineTimer started(20000);
    // Reads up to the first newline, i.e. the "secret=" line, for at most 20 s or until the script
    // ends.
    while (!said.contains('\n') && !started.hasExpired() && run->state() == QProcess::Running) {
        run->waitForReadyRead(100);
        said += run->readAll();
    }
    // A script that already ended with 9 could not mount its tmpfs.
    if (run->state() != QProcess::Running && run->exitCode() == 9)
        QSKIP("no tmpfs could be mounted here");
    QVERIFY2(said.startsWith("secret="), said.constData());
    // "secret=" is 7 characters; trimming removes the line end.
    const std::string auth = "auth=" + said.mid(7).trimmed().toStdString();
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30);
    // The secret file may exist before the server listens, so the upload is retried every 50 ms
    // for up to 20 s.
    QDeadlineTimer listening(20000);
    httplib::Result upload = client.Post("/tests.json?" + auth, SampleTestBody(4).toStdString(), "application/json");
    while ((!upload || upload->status != 200) && !listening.hasExpired()) {
        QThread::msleep(50);
        upload = client.Post("/tests.json?" + auth, SampleTestBody(4).toStdString(), "application/json");
    }
    QVERIFY(upload && upload->status == 200);
    const std::string id = QJsonDocument::fromJson(QByteArray::fromStdString(upload->body))
                               .object().value(QStringLiteral("name")).toString().toStdString();

    QStringList acknowledged;
    int refused = 0;
    // Runs until five refusals or 3000 rounds. A refusal may come when the attempt starts or when
    // its result is sent, each with its own 507 text. A result refused with 507 is never
    // acknowledged, and the comparison below requires that it left nothing stored.
    for (int i = 0; i < 3000 && refused < 5; ++i) {
        const auto attempt = client.Post("/attempts/" + id + ".json", R"({"surname":"Иванов","name":"Пётр"})",
                                         "application/json");
        QVERIFY(attempt);
        const QJsonObject answer = QJsonDocument::fromJson(QByteArray::fromStdString(attempt->body)).object();
        if (attempt->status == 507) {
            QCOMPARE(answer.value(QStringLiteral("error")).toString(),
                     QStringLiteral("На компьютере учителя нет места: тест нельзя начать."));
            ++refused;
            continue;
        }
        QCOMPARE(attempt->status, 200);
        const QString key = answer.value(QStringLiteral("key")).toString();
        const auto put = client.Put("/results/" + id + "/" + key.toStdString() + ".json",
                                    SampleResultBody(QString::fromStdString(id), key, 4, i % 5).toStdString(),
                                    "application/json");
        QVERIFY(put);
        if (put->status == 507) {
            QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(put->body)).object().value(QStringLiteral("error")).toString(),
                     QStringLiteral("На компьютере учителя нет места: результат не сохранён."));
            ++refused;
            continue;
        }
        QCOMPARE(put->status, 200);
        acknowledged << key;
    }
    QVERIFY2(refused > 0, "the disk never filled");
    QVERIFY(!acknowledged.isEmpty());
    // The stored keys, sorted, must equal the acknowledged ones: no acknowledged result lost, and
    // no refused one half-written.
    const auto results = client.Get("/results/" + id + ".json?shallow=true&" + auth);
    QVERIFY(results && results->status == 200);
    QStringList stored = QJsonDocument::fromJson(QByteArray::fromStdString(results->body)).object().keys();
    stored.sort();
    acknowledged.sort();
    QCOMPARE(stored, acknowledged);
    const auto summary = client.Get("/attempts/" + id + ".json?" + auth);
    QVERIFY(summary && summary->status == 200);
    // The summary's finished count must match the acknowledged results.
    QCOMPARE(QJsonDocument::fromJson(QByteArray::fromStdString(summary->body)).object().value(QStringLiteral("finished")).toInt(),
             acknowledged.size());

    // The line ends the script's "read", which stops the server and copies the database out of the
    // tmpfs.
    run->write("stop\n");
    QVERIFY(run->waitForFinished(30000));
    const QByteArray output = run->readAll();
    // The stop must be clean, with exit 0, even on a full disk. The copied database must then pass
    // the integrity check.
    QVERIFY2(output.contains("exit=0"), output.constData());
    QCOMPARE(TServerProcess::IntegrityCheck(copy + QStringLiteral("/examora.sqlite")), QStringLiteral("ok"));
}

QTEST_GUILESS_MAIN(TestClassroomServer)
#include "tst_classroomserver.moc"
