// examora-cli with the classroom server: upload, download and qr go to the server the settings
// name, and a server that cannot be started is a request failure (exit code 3).

#include "../cli/CliRun.h"
#include "ClassroomKit.h"
#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Model/Testing.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include "QrDecode.h"

#include <memory>

using namespace Qt::StringLiterals;

class TestClassroomCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadDownloadQr();
    void serverMissing();

private:
    // The same home for this process and the command's: one configuration file, one data folder.
    QProcessEnvironment Environment(const QString &AConfig) const;

    QTemporaryDir FHome;
    quint16 FPort = 0;
    qint64 FStarted = 0;
};

QProcessEnvironment TestClassroomCli::Environment(const QString &AConfig) const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"HOME"_s, FHome.path());
    environment.insert(u"XDG_CONFIG_HOME"_s, AConfig);
    environment.insert(u"XDG_DATA_HOME"_s, FHome.filePath(u"data"_s));
    environment.insert(u"EXAMORA_SERVER_PROGRAM"_s, QString::fromLocal8Bit(EXAMORA_SERVER_BUILT));
    for (const QString &name :
         {u"EXAMORA_DATABASE_URL"_s, u"EXAMORA_DATABASE_SECRET"_s, u"EXAMORA_LINK_PREFIX"_s})
        environment.remove(name);
    return environment;
}

void TestClassroomCli::initTestCase()
{
    QVERIFY(FHome.isValid());
    // As the command will see them, before anything reads a standard path.
    qputenv("HOME", FHome.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", FHome.filePath(u"config"_s).toLocal8Bit());
    qputenv("XDG_DATA_HOME", FHome.filePath(u"data"_s).toLocal8Bit());
    qputenv("EXAMORA_SERVER_PROGRAM", EXAMORA_SERVER_BUILT);
    FPort = ClassroomKit::FreePort();
    QVERIFY(FPort != 0);
    TDatabaseSettings settings = TDatabaseSettings::Defaults();
    settings.SetClassroomPort(FPort);
    settings.SetClassroomListen(u"127.0.0.1"_s);
    QVERIFY(TDatabaseSettings::SaveToFile(settings));
    QVERIFY(TDatabaseSettings::FileName().startsWith(FHome.path()));
    QVERIFY(TDatabaseSettings::ClassroomDataFolder().startsWith(FHome.path()));

    // Started here, so that the test knows the process to stop; the commands find it running.
    const ClassroomLauncher::TLaunch launch = ClassroomLauncher::Ensure(settings);
    FStarted = launch.StartedPid;
    QVERIFY2(launch.Ok, qPrintable(launch.Reason));
}

void TestClassroomCli::cleanupTestCase()
{
    QVERIFY(ClassroomKit::Stop(FStarted, FPort));
}

void TestClassroomCli::uploadDownloadQr()
{
    TTest test;
    test.SetTitle(u"Контрольная"_s);
    test.SetShuffle(true);
    for (int i = 0; i < 4; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(u"2 + %1?"_s.arg(i));
        question->Answers().Add(std::make_unique<TAnswer>(QString::number(2 + i), true));
        test.Add(std::move(question));
    }
    const QString file = FHome.filePath(u"test.qzt"_s);
    QString reason;
    QVERIFY2(test.SaveToFile(file, &reason), qPrintable(reason));
    // Three of the four questions for each student: the file says so, the model has no setter.
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(saved.readAll());
    saved.close();
    const QRegularExpressionMatch maxQuestions = QRegularExpression(u"\"maxqsts\"\\s*:\\s*(-1)"_s).match(text);
    QVERIFY(maxQuestions.hasMatch());
    text.replace(maxQuestions.capturedStart(1), maxQuestions.capturedLength(1), u"3"_s);
    QVERIFY(saved.open(QIODevice::WriteOnly | QIODevice::Truncate));
    saved.write(text.toUtf8());
    saved.close();
    const QProcessEnvironment environment = Environment(FHome.filePath(u"config"_s));

    const TRun upload = RunCliIn(environment, {u"upload"_s, file});
    QVERIFY2(upload.ExitCode == 0, qPrintable(upload.Err));
    const QStringList lines = QString::fromUtf8(upload.Out).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QString id = lines[0];
    const QUrl link(lines[1]);
    QCOMPARE(link.scheme(), u"http"_s);
    QCOMPARE(link.port(), int(FPort));
    QCOMPARE(link.path(), u"/t/"_s + id);
    QUrl page = link;
    page.setHost(u"127.0.0.1"_s);
    QCOMPARE(ClassroomKit::Get(page), 200);
    // The server has the file's test as it is.
    QUrl stored = page;
    stored.setPath(u"/tests/%1.json"_s.arg(id));
    QByteArray body;
    QCOMPARE(ClassroomKit::Get(stored, &body), 200);
    const QJsonObject head = QJsonDocument::fromJson(body).object();
    QCOMPARE(head.value(u"maxqsts"_s).toInt(), 3);
    QCOMPARE(head.value(u"shuffle"_s).toBool(), true);
    QCOMPARE(head.value(u"test"_s).toArray().size(), 4);

    // Nobody has taken the test yet.
    const TRun download = RunCliIn(environment, {u"download"_s, file});
    QVERIFY2(download.ExitCode == 0 || download.ExitCode == 4, qPrintable(download.Err));

    const QString png = FHome.filePath(u"code.png"_s);
    const TRun qr = RunCliIn(environment, {u"qr"_s, file, png});
    QVERIFY2(qr.ExitCode == 0, qPrintable(qr.Err));
    QCOMPARE(QrDecode::Text(QImage(png)), lines[1]);
}

void TestClassroomCli::serverMissing()
{
    // Its own settings: a port nobody answers on, and no program to start.
    const QString config = FHome.filePath(u"other-config"_s);
    QVERIFY(QDir().mkpath(config + u"/Examora"_s));
    QSettings file(config + u"/Examora/Examora.ini"_s, QSettings::IniFormat);
    file.setValue(u"classroom/port"_s, ClassroomKit::FreePort());
    file.sync();
    QProcessEnvironment environment = Environment(config);
    environment.insert(u"EXAMORA_SERVER_PROGRAM"_s, FHome.filePath(u"no-such-server"_s));

    const TRun download = RunCliIn(
        environment, {u"download"_s, qEnvironmentVariable("EXAMORA_FIXTURES") + u"/any_producer.qzt"_s});
    QCOMPARE(download.ExitCode, 3);
    QCOMPARE(download.Err.trimmed(),
             u"examora-cli: не удалось запустить сервер класса: программа examora-server не найдена."_s);
}

QTEST_GUILESS_MAIN(TestClassroomCli)
#include "tst_classroomcli.moc"
