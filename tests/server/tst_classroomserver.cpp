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
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>


namespace {

const QString Program = QStringLiteral(EXAMORA_SERVER);

struct TRun
{
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

TRun RunProgram(const QStringList &AArguments)
{
    QProcess process;
    process.start(Program, AArguments);
    process.waitForFinished(30000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
            process.readAllStandardError()};
}

QByteArray ReadFile(const QString &AName)
{
    QFile file(AName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sends ARequest raw and reads until the server closes the connection (or 20 s pass).
QByteArray RawExchange(quint16 APort, const QByteArray &ARequest, bool *AClosed = nullptr)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, APort);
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
    if (AClosed)
        *AClosed = socket.state() != QAbstractSocket::ConnectedState;
    return answer;
}

} // namespace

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

private:
    // The test uploaded as the teacher; its identifier.
    QString UploadTest(int AQuestions);

    std::unique_ptr<QTemporaryDir> FData;
    std::unique_ptr<TServerProcess> FServer;
};

void TestClassroomServer::initTestCase()
{
    QVERIFY2(QFile::exists(Program), qPrintable(Program));
}

void TestClassroomServer::init()
{
    FData = std::make_unique<QTemporaryDir>();
    QVERIFY(FData->isValid());
    FServer = std::make_unique<TServerProcess>(Program, FData->path() + QStringLiteral("/server"));
    if (QByteArray(QTest::currentTestFunction()) == "CommandLine")
        return;
    QVERIFY2(FServer->Start({QStringLiteral("--timeout"), QStringLiteral("1")}), FServer->Log().constData());
}

void TestClassroomServer::cleanup()
{
    FServer.reset();
    FData.reset();
}

QString TestClassroomServer::UploadTest(int AQuestions)
{
    const auto client = FServer->Client();
    const auto answer = client->Post("/tests.json?" + FServer->AuthQuery(), SampleTestBody(AQuestions).toStdString(),
                                     "application/json");
    if (!answer || answer->status != 200)
        return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(answer->body)).object().value(QStringLiteral("name")).toString();
}

void TestClassroomServer::CommandLine_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("help") << QStringList{"--help"} << 0 << QByteArray("--student-rate N") << QByteArray();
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

void TestClassroomServer::PortTaken()
{
    const TRun run = RunProgram({QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                                 QString::number(FServer->Port()), QStringLiteral("--data"), FData->path() + QStringLiteral("/other")});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY2(run.Err.contains("не удалось занять порт"), run.Err.constData());
}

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
    const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                      QFile::WriteOther | QFile::ExeOther;
    QCOMPARE(QFile::permissions(secretFile) & (others | QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner),
             QFile::ReadOwner | QFile::WriteOwner);
    QCOMPARE(FServer->Secret().size(), 40);

    const QString id = UploadTest(3);
    QVERIFY(!id.isEmpty());
    const auto client = FServer->Client();
    const auto teacherTest = client->Get("/tests/" + id.toStdString() + ".json?" + FServer->AuthQuery());
    QVERIFY(teacherTest);
    QCOMPARE(teacherTest->status, 200);
    QVERIFY(teacherTest->body.find("\"right\"") != std::string::npos);

    const auto question = client->Get("/tests/" + id.toStdString() + "/test/1.json");
    QVERIFY(question);
    QCOMPARE(question->status, 200);
    QVERIFY(question->body.find("Вопрос 2") != std::string::npos);
    QVERIFY(question->body.find("right") == std::string::npos);

    const QString key = DatabasePath::NewPushKey();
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
    QPainter(&picture).fillRect(10, 10, 40, 30, Qt::darkGreen);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(QStringLiteral("Что нарисовано?"));
    question->SetImage(picture);
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ёлка"), true));
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Берёза"), false));
    test.Add(std::move(question));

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
    const TTest back(QString::fromStdString(stored->body));
    QCOMPARE(back.Title(), test.Title());
    QCOMPARE(back.Count(), 1);
    QCOMPARE(back[0]->Question(), test[0]->Question());
    QCOMPARE(back[0]->Answers().Count(), 2);
    QCOMPARE(back[0]->Answers()[1]->Answer(), QStringLiteral("Берёза"));
    QCOMPARE(back[0]->ImagePng(), test[0]->ImagePng());
}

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
    const auto answer = FServer->Client()->Get(QString(path).replace(QStringLiteral("ID"), id).toStdString());
    QVERIFY(answer);
    if (refused)
        QVERIFY2(answer->status == 401 || answer->status == 403, answer->body.c_str());
    else
        QCOMPARE(answer->status, 200);
    QVERIFY2(answer->body.find("right") == std::string::npos, answer->body.c_str());
}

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
    QTest::newRow("a chunked result, cut at the limit")
        << QByteArray("PUT /results/T/K.json HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n") +
               QByteArray("11170\r\n") + QByteArray(70000, 'x') + QByteArray("\r\n");
}

void TestClassroomServer::OversizedBodyRefusedUnread()
{
    QFETCH(QByteArray, request);

    request.replace("%SECRET%", FServer->Secret().toUtf8());
    bool closed = false;
    const QByteArray answer = RawExchange(FServer->Port(), request, &closed);
    QVERIFY2(answer.startsWith("HTTP/1.1 413"), answer.left(200).constData());
    QVERIFY(answer.contains("Connection: close"));
    QVERIFY(closed);
}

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

void TestClassroomServer::LogWithoutSecret()
{
    const QString id = UploadTest(1);
    QVERIFY(!id.isEmpty());
    const auto client = FServer->Client();
    QVERIFY(client->Get("/tests/" + id.toStdString() + ".json?shallow=true&" + FServer->AuthQuery()));
    QVERIFY(client->Get("/results.json?" + FServer->AuthQuery()));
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

void TestClassroomServer::SigtermStopsCleanly()
{
    QCOMPARE(FServer->Terminate(), 0);
    QVERIFY(FServer->Log().contains("остановлен"));
    QCOMPARE(TServerProcess::IntegrityCheck(ClassroomPlace::DatabaseFileName(FData->path() + QStringLiteral("/server"))),
             QStringLiteral("ok"));
}

void TestClassroomServer::AcknowledgedResultsSurviveKill()
{
    const QString id = UploadTest(4);
    QVERIFY(!id.isEmpty());
    QStringList acknowledged;
    {
        const auto client = FServer->Client();
        for (int i = 0; i < 40; ++i) {
            const QString key = DatabasePath::NewPushKey();
            const auto put = client->Put("/results/" + id.toStdString() + "/" + key.toStdString() + ".json",
                                         SampleResultBody(id, key, 4, i % 5).toStdString(), "application/json");
            QVERIFY(put);
            QCOMPARE(put->status, 200);
            acknowledged << key;
        }
    }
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

QTEST_GUILESS_MAIN(TestClassroomServer)
#include "tst_classroomserver.moc"
