#include "Data/Cloud/TestingFirebase.h"
#include "Data/Cloud/UploadBody.h"
#include "Data/Model/Testing.h"
#include "Data/Results/TestingResults.h"
#include "fakes/FakeDatabase.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

namespace {
const QString CSecret = QStringLiteral("s3cr+t&x=y/é% z");
constexpr int CTimeout = 1000;    // the client's time-out in these tests
constexpr int CEventWait = 20000; // generous: nothing here should take near this long

struct TFinish
{
    TFirebaseTestResult FResult;
    QString FData;
};

struct TProgress
{
    qint64 FStart, FEnd, FLength, FRead;
};

// Records every event a client delivers.
struct TRecorder
{
    QList<TFinish> FFinishes;
    QList<TProgress> FProgress;
    int FStarts = 0;

    void Attach(TFirebaseTest &AClient)
    {
        AClient.SetOnStart([this](TFirebaseTest *) { ++FStarts; });
        AClient.SetOnProgress([this](TFirebaseTest *, qint64 AStart, qint64 AEnd, qint64 ALength,
                                     qint64 ARead, qint64, bool &) {
            FProgress.append({AStart, AEnd, ALength, ARead});
        });
        AClient.SetOnFinish([this](TFirebaseTest *, TFirebaseTestResult AResult, const QString &AData) {
            FFinishes.append({AResult, AData});
        });
    }
};

std::unique_ptr<TTest> SmallTest(const QString &ATitle)
{
    auto test = std::make_unique<TTest>();
    test->SetTitle(ATitle);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(QStringLiteral("Сколько будет 2 + 2?"));
    test->Add(std::move(question));
    return test;
}

// Cyrillic everywhere, a picture and an answer of each kind: the document escapes all of it.
std::unique_ptr<TTest> PictureTest()
{
    auto test = SmallTest(QStringLiteral("Ёлки «в лесу» — тест"));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(8, 8, 30, 20, Qt::darkGreen);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(QStringLiteral("Что нарисовано?\nОтвет «ёлка»"));
    question->SetImage(picture);
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ёлка"), true));
    question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Берёза"), false));
    test->Add(std::move(question));
    return test;
}

// The system's temporary folder, AFolder while this lives.
class TTempFolderScope
{
public:
    explicit TTempFolderScope(const QString &AFolder) : FOld(qgetenv("TMPDIR")), FHadOld(qEnvironmentVariableIsSet("TMPDIR"))
    {
        qputenv("TMPDIR", AFolder.toLocal8Bit());
    }
    ~TTempFolderScope()
    {
        if (FHadOld)
            qputenv("TMPDIR", FOld);
        else
            qunsetenv("TMPDIR");
    }

private:
    const QByteArray FOld;
    const bool FHadOld;
};

// A certificate for 127.0.0.1 that nobody vouches for, as a mistaken or hostile server has.
const QByteArray CSelfSignedKey = R"(-----BEGIN PRIVATE KEY-----
MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQghfL7Voz0f8mNf73H
qLgqOrXpBb42ISSvN987QgGEwrShRANCAASu/xdu9JevDr6nFj7pwbASx/bl24sZ
0YzL5MXESFLBxQtJ+yMrzzRVTNfLWCr59QtPZ4avFcyoHAtubwaOF9U3
-----END PRIVATE KEY-----
)";
const QByteArray CSelfSignedCertificate = R"(-----BEGIN CERTIFICATE-----
MIIBkTCCATagAwIBAgIUCtX1LhHqQG+80Iux0iPS+21P3jkwCgYIKoZIzj0EAwIw
FDESMBAGA1UEAwwJMTI3LjAuMC4xMCAXDTI2MTIxMzA1NDgxNVoYDzIxMjYxMTE5
MDU0ODE1WjAUMRIwEAYDVQQDDAkxMjcuMC4wLjEwWTATBgcqhkjOPQIBBggqhkjO
PQMBBwNCAASu/xdu9JevDr6nFj7pwbASx/bl24sZ0YzL5MXESFLBxQtJ+yMrzzRV
TNfLWCr59QtPZ4avFcyoHAtubwaOF9U3o2QwYjAdBgNVHQ4EFgQUEqgISTBI4xfX
h2ZqojRrwRowzKwwHwYDVR0jBBgwFoAUEqgISTBI4xfXh2ZqojRrwRowzKwwDwYD
VR0TAQH/BAUwAwEB/zAPBgNVHREECDAGhwR/AAABMAoGCCqGSM49BAMCA0kAMEYC
IQDNrRqpByTXP7aE9DTOxUqLyasfpgqyPee/RaQAGFhsBAIhALUGUnOOZEK6PZzD
+r8YgLqn2kcORnHmMoSS2gEYoqCr
-----END CERTIFICATE-----
)";
} // namespace

Q_DECLARE_METATYPE(TFakeFault)
Q_DECLARE_METATYPE(TFirebaseTestResult)

class TestFirebase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void failureTable_data();
    void failureTable();
    void unreachableServer();
    void selfSignedCertificateRefused();
    void roundTrip();
    void updateKeepsId();
    void resultsRoundTrip();
    void wrongSecretIsRefused();
    void secretIsPercentEncoded();
    void invalidKeys_data();
    void invalidKeys();
    void validKeys();
    void insecureUrlRefused_data();
    void insecureUrlRefused();
    void oversizedPictureRefused();
    void oneRequestAtATime();
    void abortDuringRequest();
    void cancelFlagStopsTransfer();
    void abortFromProgress();
    void destructionDuringRequest();
    void destructionInFinishHandler();
    void progressValues();
    void bodyIsTheDocument_data();
    void bodyIsTheDocument();
    void bodyCannotBeWritten_data();
    void bodyCannotBeWritten();
    void bodyWriteFailsMidway();

private:
    std::unique_ptr<TFakeDatabase> FServer;
    std::unique_ptr<TFirebaseTest> NewClient(const QString &ASecret = CSecret) const;
};

std::unique_ptr<TFirebaseTest> TestFirebase::NewClient(const QString &ASecret) const
{
    auto client = std::make_unique<TFirebaseTest>(FServer->RootUrl().toString(), ASecret);
    client->SetTransferTimeout(CTimeout);
    return client;
}

void TestFirebase::init()
{
    FServer = std::make_unique<TFakeDatabase>(CSecret);
    QVERIFY(FServer->Listen());
}

void TestFirebase::failureTable_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<TFakeFault>("fault");
    QTest::addColumn<TFirebaseTestResult>("expected");
    const QStringList operations{QStringLiteral("download"), QStringLiteral("upload"),
                                 QStringLiteral("update")};
    for (const QString &operation : operations) {
        const auto row = [&operation](const char *AName) -> QTestData & {
            return QTest::addRow("%s %s", qPrintable(operation), AName) << operation;
        };
        row("healthy") << TFakeFault::None << TFirebaseTestResult::OK;
        row("no answer") << TFakeFault::NoAnswer << TFirebaseTestResult::Error;
        row("slow answer") << TFakeFault::Trickle << TFirebaseTestResult::OK;
        row("status 500") << TFakeFault::Status500 << TFirebaseTestResult::Error;
        row("empty body") << TFakeFault::EmptyBody << TFirebaseTestResult::Error;
        row("null") << TFakeFault::NullBody << TFirebaseTestResult::NotFound;
        row("not json") << TFakeFault::NotJson
                        << (operation == QLatin1String("upload") ? TFirebaseTestResult::Error
                                                                 : TFirebaseTestResult::OK);
        row("oversized") << TFakeFault::Oversized << TFirebaseTestResult::Error;
        row("oversized without length") << TFakeFault::OversizedNoLength << TFirebaseTestResult::Error;
        row("cut mid-body") << TFakeFault::CutMidBody << TFirebaseTestResult::Error;
    }
}

void TestFirebase::failureTable()
{
    QFETCH(QString, operation);
    QFETCH(TFakeFault, fault);
    QFETCH(TFirebaseTestResult, expected);

    FServer->SetValue(QStringLiteral("tests/K1"), QByteArrayLiteral("{\"title\":\"Стоящий\"}"));
    FServer->SetFault(fault);
    FServer->SetOversizeBytes(3 * 1024 * 1024);
    FServer->SetTrickle(4, 250); // each gap well under the time-out, the whole well over it
    auto client = NewClient();
    client->SetMaxAnswerSize(1024 * 1024);
    TRecorder recorder;
    recorder.Attach(*client);

    auto test = SmallTest(QStringLiteral("Тест"));
    test->SetID(QStringLiteral("K1"));
    bool started = false;
    if (operation == QLatin1String("download"))
        started = client->Download(TFirebaseDownloadContentType::Test, QStringLiteral("K1"));
    else if (operation == QLatin1String("upload"))
        started = client->Upload(*test);
    else
        started = client->Update(*test);
    QVERIFY(started);
    QVERIFY(client->Busy());

    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QTest::qWait(300);
    QCOMPARE(recorder.FFinishes.size(), 1);
    QVERIFY(!client->Busy());
    const TFinish finish = recorder.FFinishes.first();
    QCOMPARE(finish.FResult, expected);
    QCOMPARE(finish.FData.isEmpty(), expected != TFirebaseTestResult::OK);
    QCOMPARE(client->ErrorText().isEmpty(), expected != TFirebaseTestResult::Error);
    QVERIFY(!client->ErrorText().contains(CSecret));
    QVERIFY(!client->ErrorText().contains(QLatin1String("auth")));
    if (fault == TFakeFault::CutMidBody)
        QVERIFY2(client->ErrorText().contains(QStringLiteral("не получен целиком")),
                 qPrintable(client->ErrorText()));
    if (fault == TFakeFault::NoAnswer)
        QVERIFY2(client->ErrorText().contains(QStringLiteral("не отвечает")),
                 qPrintable(client->ErrorText()));
}

void TestFirebase::unreachableServer()
{
    const QUrl root = FServer->RootUrl();
    FServer.reset(); // nobody listens on that port any more
    TFirebaseTest client(root.toString(), CSecret);
    client.SetTransferTimeout(CTimeout);
    TRecorder recorder;
    recorder.Attach(client);
    QVERIFY(client.Download(TFirebaseDownloadContentType::Results, QStringLiteral("K1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.first().FResult, TFirebaseTestResult::Error);
    QVERIFY(!client.ErrorText().contains(CSecret));
    QVERIFY2(client.ErrorText().contains(QStringLiteral("отклонил соединение")),
             qPrintable(client.ErrorText()));
    QCOMPARE(recorder.FStarts, 1);
    FServer = std::make_unique<TFakeDatabase>(CSecret);
}

void TestFirebase::selfSignedCertificateRefused()
{
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(CSelfSignedCertificate));
    tls.setPrivateKey(QSslKey(CSelfSignedKey, QSsl::Ec));
    QVERIFY(!tls.localCertificate().isNull() && !tls.privateKey().isNull());
    QSslServer server;
    server.setSslConfiguration(tls);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // What the client sends once the handshake is through: it must never get there.
    QByteArray received;
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&server, &received] {
        while (QTcpSocket *socket = server.nextPendingConnection())
            connect(socket, &QIODevice::readyRead, socket,
                    [socket, &received] { received += socket->readAll(); });
    });

    TFirebaseTest client(QStringLiteral("https://127.0.0.1:%1").arg(server.serverPort()), CSecret);
    client.SetTransferTimeout(CTimeout);
    TRecorder recorder;
    recorder.Attach(client);
    QVERIFY(client.Upload(*SmallTest(QStringLiteral("Тест"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.first().FResult, TFirebaseTestResult::Error);
    QVERIFY2(client.ErrorText().contains(QStringLiteral("сертификат")), qPrintable(client.ErrorText()));
    QVERIFY(received.isEmpty());
}

void TestFirebase::roundTrip()
{
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    const auto test = SmallTest(QStringLiteral("Круговой путь"));
    QVERIFY(client->Upload(*test));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::OK);
    const QString key = recorder.FFinishes.at(0).FData;
    QCOMPARE(key.size(), 20);
    QVERIFY(test->ID().isEmpty()); // the owner stores the key, not the client
    QCOMPARE(FServer->LastMethod(), QStringLiteral("POST"));
    QCOMPARE(FServer->LastPath(), QStringLiteral("/tests.json"));

    QVERIFY(client->Download(TFirebaseDownloadContentType::Test, key));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 2, CEventWait);
    QCOMPARE(recorder.FFinishes.at(1).FResult, TFirebaseTestResult::OK);
    TTest downloaded(recorder.FFinishes.at(1).FData);
    QCOMPARE(downloaded.Title(), test->Title());
    QCOMPARE(downloaded.Count(), 1);

    QVERIFY(client->Download(TFirebaseDownloadContentType::Test, QStringLiteral("unknown")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 3, CEventWait);
    QCOMPARE(recorder.FFinishes.at(2).FResult, TFirebaseTestResult::NotFound);
    QVERIFY(recorder.FFinishes.at(2).FData.isEmpty());
}

void TestFirebase::updateKeepsId()
{
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    auto test = SmallTest(QStringLiteral("Первый"));
    test->SetID(QStringLiteral("-NexistingKey0000001"));
    test->SetNeedUpdateAtFirebase(false);
    QVERIFY(client->Update(*test));
    QVERIFY(test->NeedUpdateAtFirebase());
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::OK);
    QCOMPARE(recorder.FFinishes.at(0).FData, test->ID());
    QCOMPARE(FServer->LastMethod(), QStringLiteral("PUT"));
    QCOMPARE(FServer->Value(QStringLiteral("tests/-NexistingKey0000001")), test->ToString().toUtf8());

    test->SetTitle(QStringLiteral("Второй"));
    QVERIFY(client->Update(*test));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 2, CEventWait);
    QCOMPARE(recorder.FFinishes.at(1).FData, test->ID());
    QCOMPARE(TTest(QString::fromUtf8(FServer->Value(QStringLiteral("tests/-NexistingKey0000001")))).Title(),
             QStringLiteral("Второй"));
}

void TestFirebase::resultsRoundTrip()
{
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::NotFound);

    TTestResult result;
    result.SetTestID(QStringLiteral("T1"));
    result.SetDeviceID(QStringLiteral("device"));
    QVERIFY(client->Upload(result));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 2, CEventWait);
    QCOMPARE(recorder.FFinishes.at(1).FResult, TFirebaseTestResult::OK);
    const QString key = recorder.FFinishes.at(1).FData;

    result.SetID(key);
    QVERIFY(client->Update(result));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 3, CEventWait);
    QCOMPARE(recorder.FFinishes.at(2).FData, key);
    QCOMPARE(FServer->LastPath(), QStringLiteral("/results/T1/%1.json").arg(key));

    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 4, CEventWait);
    QCOMPARE(recorder.FFinishes.at(3).FResult, TFirebaseTestResult::OK);
    QVERIFY(recorder.FFinishes.at(3).FData.contains(key));
    QCOMPARE(recorder.FStarts, 2);
}

void TestFirebase::wrongSecretIsRefused()
{
    const QString wrong = QStringLiteral("WrongSecretValue");
    auto client = NewClient(wrong);
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::Error);
    QVERIFY(recorder.FFinishes.at(0).FData.isEmpty());
    QVERIFY(client->ErrorText().contains(QLatin1String("401")));
    QVERIFY(!client->ErrorText().contains(wrong));
}

void TestFirebase::secretIsPercentEncoded()
{
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::NotFound);
    QCOMPARE(FServer->LastRawQuery(), "auth=" + QUrl::toPercentEncoding(CSecret));
}

void TestFirebase::invalidKeys_data()
{
    QTest::addColumn<QString>("key");
    QTest::newRow("empty") << QString();
    for (const char *bad : {".", "$", "#", "[", "]", "/", "?", "%", " ", "\t", "\n", "\x01", "\x7f"})
        QTest::addRow("with %x", uint(uchar(*bad)))
            << QStringLiteral("ab") + QLatin1String(bad) + QStringLiteral("cd");
    QTest::newRow("no-break space") << QStringLiteral("a\u00a0b");
    QTest::newRow("769 bytes") << QString(384, QChar(0x044f)) + QLatin1Char('x');
}

void TestFirebase::invalidKeys()
{
    QFETCH(QString, key);
    QVERIFY(!TFirebaseTest::IsValidKey(key));
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(!client->Download(TFirebaseDownloadContentType::Results, key));
    QVERIFY(!client->ErrorText().isEmpty());
    auto test = SmallTest(QStringLiteral("Тест"));
    test->SetID(key);
    QVERIFY(!client->Update(*test));
    TTestResult result;
    result.SetTestID(key);
    QVERIFY(!client->Upload(result));
    result.SetTestID(QStringLiteral("ok"));
    result.SetID(key);
    QVERIFY(!client->Update(result));
    QVERIFY(!client->Busy());
    QTest::qWait(200);
    QCOMPARE(FServer->RequestCount(), 0);
    QVERIFY(recorder.FFinishes.isEmpty());
    QCOMPARE(recorder.FStarts, 0);
}

void TestFirebase::validKeys()
{
    QVERIFY(TFirebaseTest::IsValidKey(QString(384, QChar(0x044f))));
    QVERIFY(TFirebaseTest::IsValidKey(QStringLiteral("-Nabc_DEF-123")));
    QVERIFY(TFirebaseTest::IsValidKey(
        QStringLiteral("2026,9А"))); // not one of the database's reserved characters
}

void TestFirebase::insecureUrlRefused_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("http remote name") << QStringLiteral("http://example.org");
    QTest::newRow("http remote address") << QStringLiteral("http://10.0.0.1:8080");
    QTest::newRow("ftp loopback") << QStringLiteral("ftp://127.0.0.1");
    QTest::newRow("no scheme") << QStringLiteral("example.org");
    QTest::newRow("empty") << QString();
    QTest::newRow("with query") << QStringLiteral("https://example.org/?x=1");
}

void TestFirebase::insecureUrlRefused()
{
    QFETCH(QString, url);
    TFirebaseTest client(url, CSecret);
    TRecorder recorder;
    recorder.Attach(client);
    QVERIFY(!client.Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QVERIFY(!client.ErrorText().isEmpty());
    QVERIFY(!client.ErrorText().contains(CSecret));
    QVERIFY(!client.Upload(*SmallTest(QStringLiteral("Тест"))));
    QTest::qWait(100);
    QVERIFY(recorder.FFinishes.isEmpty());
    QCOMPARE(recorder.FStarts, 0);
}

void TestFirebase::oversizedPictureRefused()
{
    // Noise does not compress: its PNG text is well over 10 MB.
    QImage noise(1900, 1900, QImage::Format_ARGB32);
    for (int y = 0; y < noise.height(); ++y)
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(noise.scanLine(y)), noise.width());
    auto test = SmallTest(QStringLiteral("Большой"));
    auto question = std::make_unique<TQuestion>();
    question->SetImage(noise);
    test->Add(std::move(question));

    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(!client->Upload(*test));
    QVERIFY(client->ErrorText().contains(QStringLiteral("вопроса 2")));
    test->SetID(QStringLiteral("K1"));
    QVERIFY(!client->Update(*test));
    QVERIFY(client->ErrorText().contains(QStringLiteral("вопроса 2")));
    QTest::qWait(200);
    QCOMPARE(FServer->RequestCount(), 0);
    QVERIFY(recorder.FFinishes.isEmpty());
}

void TestFirebase::oneRequestAtATime()
{
    FServer->SetFault(TFakeFault::NoAnswer);
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QVERIFY(!client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T2")));
    QVERIFY(!client->Upload(*SmallTest(QStringLiteral("Тест"))));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QTest::qWait(200);
    QCOMPARE(recorder.FFinishes.size(), 1);
    QCOMPARE(FServer->RequestCount(), 1);
}

void TestFirebase::abortDuringRequest()
{
    FServer->SetFault(TFakeFault::NoAnswer);
    auto client = NewClient();
    client->SetTransferTimeout(TFirebaseTest::CDefaultTransferTimeout);
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QTRY_COMPARE_WITH_TIMEOUT(FServer->RequestCount(), 1, CEventWait);
    client->Abort();
    QVERIFY(recorder.FFinishes.isEmpty()); // never inside the call
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QTest::qWait(300);
    QCOMPARE(recorder.FFinishes.size(), 1);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::Cancel);
    QVERIFY(recorder.FFinishes.at(0).FData.isEmpty());
}

void TestFirebase::cancelFlagStopsTransfer()
{
    FServer->SetValue(QStringLiteral("tests/K1"), QByteArray(4000, ' ') + "{}");
    FServer->SetFault(TFakeFault::Trickle);
    FServer->SetTrickle(200, 100);
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(client->Download(TFirebaseDownloadContentType::Test, QStringLiteral("K1")));
    QTRY_VERIFY_WITH_TIMEOUT(!recorder.FProgress.isEmpty(), CEventWait);
    client->SetCancel(true);
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QTest::qWait(300);
    QCOMPARE(recorder.FFinishes.size(), 1);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::Cancel);
}

void TestFirebase::abortFromProgress()
{
    FServer->SetValue(QStringLiteral("tests/K1"), QByteArray(4000, ' ') + "{}");
    FServer->SetFault(TFakeFault::Trickle);
    FServer->SetTrickle(200, 100);
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    int reports = 0;
    client->SetOnProgress([&reports](TFirebaseTest *, qint64, qint64, qint64, qint64, qint64, bool &AAbort) {
        AAbort = ++reports == 2;
    });
    QVERIFY(client->Download(TFirebaseDownloadContentType::Test, QStringLiteral("K1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QTest::qWait(300);
    QCOMPARE(recorder.FFinishes.size(), 1);
    QCOMPARE(recorder.FFinishes.at(0).FResult, TFirebaseTestResult::Cancel);
    QCOMPARE(reports, 2);
}

void TestFirebase::destructionDuringRequest()
{
    FServer->SetFault(TFakeFault::Trickle);
    FServer->SetTrickle(8, 100);
    TRecorder recorder;
    {
        auto client = NewClient();
        recorder.Attach(*client);
        QVERIFY(client->Upload(*SmallTest(QStringLiteral("Тест"))));
        QTRY_COMPARE_WITH_TIMEOUT(FServer->RequestCount(), 1, CEventWait);
        client->SetCancel(true);
    }
    QTest::qWait(1500);
    QVERIFY(recorder.FFinishes.isEmpty());
}

void TestFirebase::destructionInFinishHandler()
{
    auto *client = NewClient().release();
    int finishes = 0;
    client->SetOnFinish([&finishes](TFirebaseTest *ASender, TFirebaseTestResult, const QString &) {
        ++finishes;
        delete ASender; // a dialog that closes on the outcome
    });
    QVERIFY(client->Download(TFirebaseDownloadContentType::Results, QStringLiteral("T1")));
    QTRY_COMPARE_WITH_TIMEOUT(finishes, 1, CEventWait);
    QTest::qWait(200);
    QCOMPARE(finishes, 1);
}

void TestFirebase::progressValues()
{
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    auto test = SmallTest(QStringLiteral("Прогресс"));
    test->SetID(QStringLiteral("P1"));
    const qint64 body = test->ToString().toUtf8().size();
    QVERIFY(client->Update(*test));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QVERIFY(!recorder.FProgress.isEmpty());
    double last = 0;
    for (const TProgress &p : recorder.FProgress) {
        QCOMPARE(p.FEnd, -1);
        QVERIFY(p.FStart == 0 || p.FStart == body);
        QVERIFY(p.FLength > 0);
        const double percent = double(p.FStart + p.FRead) / double(p.FLength) * 100;
        QVERIFY(percent >= last && percent <= 100);
        last = percent;
    }
    QCOMPARE(last, 100.0); // the echoed answer completes the bar

    recorder.FProgress.clear();
    QVERIFY(client->Download(TFirebaseDownloadContentType::Test, QStringLiteral("P1")));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 2, CEventWait);
    QVERIFY(!recorder.FProgress.isEmpty());
    for (const TProgress &p : recorder.FProgress) {
        QCOMPARE(p.FStart, -1);
        QCOMPARE(p.FEnd, -1);
        QCOMPARE(p.FLength, body);
    }
    QCOMPARE(recorder.FProgress.last().FRead, body);
}

void TestFirebase::bodyIsTheDocument_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<TFakeFault>("fault");
    QTest::addColumn<TFirebaseTestResult>("expected");

    QTest::newRow("upload") << false << TFakeFault::None << TFirebaseTestResult::OK;
    QTest::newRow("update") << true << TFakeFault::None << TFirebaseTestResult::OK;
    QTest::newRow("upload refused by the server") << false << TFakeFault::Status500 << TFirebaseTestResult::Error;
    QTest::newRow("update cut mid-answer") << true << TFakeFault::CutMidBody << TFirebaseTestResult::Error;
}

// The bytes sent are those of the document's text, made by the writer a save uses, and the
// temporary file they go through is gone once the request is over, whatever its outcome.
void TestFirebase::bodyIsTheDocument()
{
    QFETCH(bool, update);
    QFETCH(TFakeFault, fault);
    QFETCH(TFirebaseTestResult, expected);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const TTempFolderScope scope(temp.path());
    auto test = PictureTest();
    if (update)
        test->SetID(QStringLiteral("-Npicture00000000001"));
    const QByteArray document = test->ToString().toUtf8();
    {
        QString reason;
        const std::unique_ptr<QTemporaryFile> body = UploadBody::Write(*test, reason);
        QVERIFY2(body, qPrintable(reason));
        QVERIFY(QFileInfo(body->fileName()).absolutePath() == QDir(temp.path()).canonicalPath());
        QCOMPARE(body->readAll(), document);
    }
    QVERIFY(QDir(temp.path()).isEmpty());

    FServer->SetFault(fault);
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(update ? client->Update(*test) : client->Upload(*test));
    QTRY_COMPARE_WITH_TIMEOUT(recorder.FFinishes.size(), 1, CEventWait);
    QCOMPARE(recorder.FFinishes.first().FResult, expected);
    QCOMPARE(FServer->LastMethod(), update ? QStringLiteral("PUT") : QStringLiteral("POST"));
    QCOMPARE(FServer->LastBody(), document);
    if (update && expected == TFirebaseTestResult::OK)
        QCOMPARE(FServer->Value(QStringLiteral("tests/") + test->ID()), document);
    QTRY_VERIFY_WITH_TIMEOUT(QDir(temp.path()).isEmpty(), CEventWait);
}

void TestFirebase::bodyCannotBeWritten_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<QString>("folder"); // under a temporary folder of the test's own
    QTest::addColumn<QString>("reason");

    QTest::newRow("upload, no such folder") << false << "absent" << "такой папки нет";
    QTest::newRow("update, no such folder") << true << "absent" << "такой папки нет";
    QTest::newRow("upload, a file in the folder's place") << false << "file" << "это файл, а не папка";
}

// A temporary folder that cannot take the body refuses the upload with the reason; nothing is
// sent.
void TestFirebase::bodyCannotBeWritten()
{
    QFETCH(bool, update);
    QFETCH(QString, folder);
    QFETCH(QString, reason);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    QFile file(temp.filePath(QStringLiteral("file")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    const TTempFolderScope scope(temp.filePath(folder));
    auto test = PictureTest();
    if (update)
        test->SetID(QStringLiteral("-Npicture00000000001"));
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    QVERIFY(update ? !client->Update(*test) : !client->Upload(*test));
    QVERIFY2(client->ErrorText().startsWith(QStringLiteral("Не удалось подготовить тест к отправке")),
             qPrintable(client->ErrorText()));
    QVERIFY2(client->ErrorText().contains(reason), qPrintable(client->ErrorText()));
    QVERIFY(!client->Busy());
    QTest::qWait(100);
    QCOMPARE(FServer->RequestCount(), 0);
    QVERIFY(recorder.FFinishes.isEmpty());
}

// A write that fails after the file is open (a full disk, here a file size limit) refuses the
// upload as well, and leaves no temporary file behind.
void TestFirebase::bodyWriteFailsMidway()
{
#ifdef Q_OS_UNIX
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const TTempFolderScope scope(temp.path());
    auto test = PictureTest();
    auto client = NewClient();
    TRecorder recorder;
    recorder.Attach(*client);
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 100;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool started = client->Upload(*test);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    QVERIFY(!started);
    QVERIFY2(client->ErrorText().startsWith(QStringLiteral("Не удалось подготовить тест к отправке")),
             qPrintable(client->ErrorText()));
    QVERIFY2(client->ErrorText().contains(QStringLiteral("ограничение на размер файлов")), qPrintable(client->ErrorText()));
    QVERIFY(QDir(temp.path()).isEmpty());
    QTest::qWait(100);
    QCOMPARE(FServer->RequestCount(), 0);
    QVERIFY(recorder.FFinishes.isEmpty());
#else
    QSKIP("A file size limit needs a Unix system.");
#endif
}

QTEST_GUILESS_MAIN(TestFirebase)
#include "tst_firebase.moc"
