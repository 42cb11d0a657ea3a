// The classroom server started on demand: found, started detached, awaited until it answers with
// its secret, and not started twice; the teacher's bound on attempts given at its start and set
// on the running server.

#include "ClassroomKit.h"
#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/State/ClassroomPlace.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The running server's bound on attempts as it answers it to the teacher; empty when it does not.
QByteArray AttemptsBound(quint16 APort)
{
    QNetworkAccessManager network;
    QUrl url(u"http://127.0.0.1:%1/settings/attempts.json"_s.arg(APort));
    url.setQuery(u"auth="_s + QString::fromLatin1(QUrl::toPercentEncoding(
                                  ClassroomPlace::ReadSecret(TDatabaseSettings::ClassroomDataFolder()))));
    std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
    if (!QTest::qWaitFor([&reply] { return reply->isFinished(); }, 20000) ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200)
        return {};
    return reply->readAll().trimmed();
}

// The command line of process APid, its arguments apart.
QList<QByteArray> CommandLine(qint64 APid)
{
    QFile file(u"/proc/%1/cmdline"_s.arg(APid));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<QByteArray> arguments = file.readAll().split('\0');
    if (!arguments.isEmpty() && arguments.last().isEmpty())
        arguments.removeLast();
    return arguments;
}

} // namespace

class TestClassroomLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsOnceAndIsReached();
    void attemptsBoundReachesTheServer();
    void missingProgram();

private:
    QTemporaryDir FHome;
    quint16 FPort = 0;
    qint64 FStarted = 0;
};

void TestClassroomLauncher::initTestCase()
{
    QVERIFY(FHome.isValid());
    FPort = ClassroomKit::FreePort();
    QVERIFY(ClassroomKit::Prepare(FHome, FPort));
}

void TestClassroomLauncher::cleanupTestCase()
{
    QVERIFY(ClassroomKit::Stop(FStarted, FPort));
}

void TestClassroomLauncher::startsOnceAndIsReached()
{
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    QVERIFY(!ClassroomLauncher::Answers(FPort));
    QCOMPARE(ClassroomLauncher::FindProgram(), QString::fromLocal8Bit(EXAMORA_SERVER_BUILT));

    const ClassroomLauncher::TLaunch first = ClassroomLauncher::Ensure(settings);
    FStarted = first.StartedPid;
    QVERIFY2(first.Ok, qPrintable(first.Reason));
    QVERIFY(first.StartedPid > 0);
    QVERIFY(ClassroomLauncher::Answers(FPort));
    const QString folder = TDatabaseSettings::ClassroomDataFolder();
    QVERIFY(!ClassroomPlace::ReadSecret(folder).isEmpty());
    QCOMPARE(settings.ActiveSecret(), ClassroomPlace::ReadSecret(folder));
    // The secret is the teacher's alone.
    QCOMPARE(QFile::permissions(ClassroomPlace::SecretFileName(folder)) &
                 (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
             QFile::Permissions());

    const ClassroomLauncher::TLaunch second = ClassroomLauncher::Ensure(settings);
    QVERIFY2(second.Ok, qPrintable(second.Reason));
    QCOMPARE(second.StartedPid, 0);
}

void TestClassroomLauncher::attemptsBoundReachesTheServer()
{
    // Started by the test before: the server runs; a new start gets the bound as an option.
    QVERIFY(FStarted > 0);
    const QList<QByteArray> arguments = CommandLine(FStarted);
    const qsizetype option = arguments.indexOf("--attempts");
    QVERIFY2(option > 0 && option + 1 < arguments.size(), arguments.join(' ').constData());
    QCOMPARE(arguments.at(option + 1), QByteArray::number(DefaultClassroomAttempts));
    QCOMPARE(AttemptsBound(FPort), QByteArray::number(DefaultClassroomAttempts));

    // The running server takes the teacher's bound at each Ensure, no bound included.
    TDatabaseSettings settings = TDatabaseSettings::Load();
    for (const int bound : {7, 0, 1000}) {
        settings.SetClassroomAttempts(bound);
        const ClassroomLauncher::TLaunch launch = ClassroomLauncher::Ensure(settings);
        QVERIFY2(launch.Ok, qPrintable(launch.Reason));
        QCOMPARE(launch.StartedPid, 0);
        QCOMPARE(AttemptsBound(FPort), QByteArray::number(bound));
    }
    // Without the teacher's secret the server refuses it.
    QVERIFY(!ClassroomLauncher::PutAttempts(FPort, u"not-the-secret"_s, 2));
    QVERIFY(ClassroomLauncher::PutAttempts(FPort, settings.ActiveSecret(), 2));
    QCOMPARE(AttemptsBound(FPort), "2");
    // Nothing answers there: no bound set, quickly.
    QVERIFY(!ClassroomLauncher::PutAttempts(ClassroomKit::FreePort(), settings.ActiveSecret(), 2));
}

void TestClassroomLauncher::missingProgram()
{
    qputenv("EXAMORA_SERVER_PROGRAM", QFile::encodeName(FHome.filePath(u"no-such-server"_s)));
    TDatabaseSettings settings = TDatabaseSettings::Load();
    settings.SetClassroomPort(ClassroomKit::FreePort());
    const ClassroomLauncher::TLaunch launch = ClassroomLauncher::Ensure(settings);
    qputenv("EXAMORA_SERVER_PROGRAM", EXAMORA_SERVER_BUILT);
    QVERIFY(!launch.Ok);
    QCOMPARE(launch.Reason, u"Не удалось запустить сервер класса: программа examora-server не найдена."_s);
    QCOMPARE(launch.StartedPid, 0);
}

QTEST_GUILESS_MAIN(TestClassroomLauncher)
#include "tst_classroomlauncher.moc"
