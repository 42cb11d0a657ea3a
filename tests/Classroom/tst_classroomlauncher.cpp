// The classroom server started on demand: found, started detached, awaited until it answers with
// its secret, and not started twice.

#include "ClassroomKit.h"
#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/State/ClassroomPlace.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

class TestClassroomLauncher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void startsOnceAndIsReached();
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
