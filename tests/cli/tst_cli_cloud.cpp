// examora-cli upload and download against the fake database on 127.0.0.1.

#include "CliRun.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"
#include "TestFiles.h"
#include "fakes/FakeDatabase.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Distinctive enough that finding it by substring in stdout or stderr can only mean it leaked. The
// fake database is built with it, and rows using another secret expect access to be refused.
const QString Secret = u"Zq7-distinctive-secret-41"_s;
// Given through EXAMORA_LINK_PREFIX. A successful upload prints this prefix followed by the
// identifier as its second line.
const QString LinkPrefix = u"https://example.test/t/"_s;
// An identifier used for updates, for downloads, and as the key of the stored results.
const QString KnownID = u"-NexAmPle00000000001"_s;
const QByteArray Bom("\xEF\xBB\xBF");

QString Fixture(const QString &AName)
{
    return qEnvironmentVariable("EXAMORA_FIXTURES") + u'/' + AName;
}

// The fake answers on this thread, so the tool runs while this thread's events go on.
TRun RunCliAsync(const QProcessEnvironment &AEnvironment, const QStringList &AArguments)
{
    QProcess process;
    process.setProcessEnvironment(AEnvironment);
    QEventLoop loop;
    // finished ends the wait. errorOccurred ends it only on FailedToStart, because finished does
    // not follow that error.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, [&loop](QProcess::ProcessError AError) {
        if (AError == QProcess::FailedToStart)
            loop.quit();
    });
    // Only against a hang; a normal run ends long before.
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(EXAMORA_CLI), AArguments);
    // Runs this thread's events, the fake's replies included, until the process finishes, fails to
    // start, or the timer fires.
    loop.exec();
    TRun run;
    // Still running means the 120 s timer fired. The process is killed and the default run with
    // exit code -1 is returned, which fails any comparison with an expected code.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash also returns exit code -1.
    if (process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

QProcessEnvironment Environment(const QString &ADatabaseUrl, const QString &ASecret)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Every setting the tool needs comes from the environment. Rows test a closed port or a wrong
    // secret by passing other values here.
    environment.insert(u"EXAMORA_DATABASE_URL"_s, ADatabaseUrl);
    environment.insert(u"EXAMORA_DATABASE_SECRET"_s, ASecret);
    environment.insert(u"EXAMORA_LINK_PREFIX"_s, LinkPrefix);
    return environment;
}

// A test whose update flag is off, so a changed flag in the file would show.
bool SaveTest(const QString &AFileName, const QString &AID)
{
    TTest test;
    test.SetTitle(u"Дроби"_s);
    test.SetID(AID);
    test.SetShuffle(true);
    test.SetNeedUpdateAtFirebase(false);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(u"Сколько будет 1/2 + 1/4?"_s);
    question->Answers().Add(std::make_unique<TAnswer>(u"3/4"_s, true));
    question->Answers().Add(std::make_unique<TAnswer>(u"2/6"_s, false));
    test.Add(std::move(question));
    // With an empty AID the test has no identifier. The tests expect upload to POST it as new and
    // download to refuse it.
    return test.SaveToFile(AFileName);
}

// The document without the two values an upload sets.
QJsonObject DocumentWithoutUpload(const QByteArray &AFileBytes)
{
    QByteArray json = AFileBytes;
    // The file may start with the byte-order mark, which is stripped before parsing.
    if (json.startsWith(Bom))
        json.remove(0, Bom.size());
    QJsonObject document = QJsonDocument::fromJson(json).object();
    // Only id and uploaded may change on upload, so comparing the rest catches any other rewrite,
    // such as of the update flag.
    document.remove(u"id"_s);
    document.remove(u"uploaded"_s);
    return document;
}

// None passes no file argument, Missing names a file that does not exist, and Written saves a test
// with the row's identifier.
enum class TFile { None, Missing, Written };

} // namespace

// Registered so that both enums can serve as failures_data columns.
Q_DECLARE_METATYPE(TFakeFault)
Q_DECLARE_METATYPE(TFile)

class TestCliCloud : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void uploadNew();
    void updateUploaded();
    void download_data();
    void download();
    void failures_data();
    void failures();

private:
    // The fake's root URL with a trailing slash, the form in which EXAMORA_DATABASE_URL is given.
    QString DatabaseUrl() const { return FFake->RootUrl().toString() + u'/'; }
    // Runs upload on AFileName and checks what every successful upload must show.
    void ExpectUpload(const QString &AFileName, QString &AID);

    QTemporaryDir FDir;
    std::unique_ptr<TFakeDatabase> FFake;
};

void TestCliCloud::initTestCase()
{
    QVERIFY(FDir.isValid());
    QVERIFY(QFileInfo::exists(Fixture(u"results_database.json"_s)));
}

void TestCliCloud::init()
{
    // init runs before every case and every data row. A new fake each time resets the stored
    // values, the fault and the request history.
    FFake = std::make_unique<TFakeDatabase>(Secret);
    QVERIFY(FFake->Listen());
}

void TestCliCloud::ExpectUpload(const QString &AFileName, QString &AID)
{
    // Bytes before the run, used afterwards to show that the upload changed nothing but id and
    // uploaded.
    const QByteArray before = TestFiles::ReadAll(AFileName);
    // Times taken around the run bound the upload stamp the tool writes into the file.
    const double started = NowOle();
    const TRun run = RunCliAsync(Environment(DatabaseUrl(), Secret), {u"upload"_s, AFileName});
    const double ended = NowOle();
    QCOMPARE(run.ExitCode, 0);
    // No progress line: stderr is no terminal here.
    QVERIFY2(run.Err.isEmpty(), qPrintable(run.Err));
    // The secret must never appear on stdout.
    QVERIFY(!run.Out.contains(Secret.toUtf8()));

    const QStringList lines = QString::fromUtf8(run.Out).split(u'\n');
    // stdout must be exactly the identifier, the link and a final newline, which leaves an empty
    // third part.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[2], QString());
    AID = lines[0];
    QCOMPARE(lines[1], LinkPrefix + AID);

    TTest test;
    QVERIFY(test.LoadFromFile(AFileName));
    QCOMPARE(test.ID(), AID);
    // One millisecond in NowOle's unit of days, allowing for a stamp stored at millisecond
    // precision.
    const double millisecond = 1.0 / (24 * 60 * 60 * 1000);
    QVERIFY(test.Uploaded() >= started - millisecond && test.Uploaded() <= ended + millisecond);
    QCOMPARE(DocumentWithoutUpload(TestFiles::ReadAll(AFileName)), DocumentWithoutUpload(before));
}

void TestCliCloud::uploadNew()
{
    const QString fileName = FDir.filePath(u"Новый.qzt"_s);
    QVERIFY(SaveTest(fileName, QString()));
    QString id;
    ExpectUpload(fileName, id);
    // Stops when ExpectUpload failed, since id is then unreliable.
    if (QTest::currentTestFailed())
        return;
    // A new test goes out as a POST to the collection, and the database chooses the key.
    QCOMPARE(FFake->LastMethod(), u"POST"_s);
    QCOMPARE(FFake->LastPath(), u"/tests.json"_s);
    // The key the database made, with the test under it.
    TTest stored;
    // The value stored under the returned key must load back as the saved test.
    QVERIFY(stored.LoadFromString(QString::fromUtf8(FFake->Value(u"tests/"_s + id))));
    QCOMPARE(stored.Title(), u"Дроби"_s);
    QCOMPARE(stored.Count(), 1);
}

void TestCliCloud::updateUploaded()
{
    const QString fileName = FDir.filePath(u"Загруженный.qzt"_s);
    QVERIFY(SaveTest(fileName, KnownID));
    QString id;
    ExpectUpload(fileName, id);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(id, KnownID);
    // An update takes exactly one request, a PUT to the known key, and keeps the identifier.
    QCOMPARE(FFake->RequestCount(), 1);
    QCOMPARE(FFake->LastMethod(), u"PUT"_s);
    QCOMPARE(FFake->LastPath(), u"/tests/%1.json"_s.arg(KnownID));
    QVERIFY(!FFake->Value(u"tests/"_s + KnownID).isEmpty());
}

void TestCliCloud::download_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("table") << QStringList();
    QTest::newRow("json") << QStringList{u"--json"_s};
    QTest::newRow("csv") << QStringList{u"--csv"_s};
}

// The same output as results gives for the same answer saved in a file.
void TestCliCloud::download()
{
    QFETCH(QStringList, options);
    const QString answerFile = Fixture(u"results_database.json"_s);
    // Stores the fixture's bytes as the results the fake serves for this test.
    FFake->SetValue(u"results/"_s + KnownID, TestFiles::ReadAll(answerFile));
    const QString fileName = FDir.filePath(u"Результаты.qzt"_s);
    QVERIFY(SaveTest(fileName, KnownID));

    const QProcessEnvironment environment = Environment(DatabaseUrl(), Secret);
    // download uses RunCliAsync because the fake only answers while this thread handles events.
    // results needs no server, so the blocking RunCliIn is enough.
    const TRun downloaded = RunCliAsync(environment, QStringList{u"download"_s, fileName} + options);
    // results on the same fixture gives the expected bytes for each format. Both runs share one
    // environment, so their time zones match.
    const TRun read = RunCliIn(environment, QStringList{u"results"_s, answerFile} + options);
    QCOMPARE(downloaded.ExitCode, 0);
    QVERIFY2(downloaded.Err.isEmpty(), qPrintable(downloaded.Err));
    QCOMPARE(read.ExitCode, 0);
    QVERIFY(!read.Out.isEmpty());
    QCOMPARE(downloaded.Out, read.Out);
    QCOMPARE(FFake->LastMethod(), u"GET"_s);
    QCOMPARE(FFake->LastPath(), u"/results/%1.json"_s.arg(KnownID));
}

void TestCliCloud::failures_data()
{
    // Exit 3 means a failed exchange with the server: error status, empty or unreadable body,
    // refused secret or no connection. Exit 4 means a body of null with nothing stored, 1 a bad
    // identifier or missing file, and 2 a missing file argument.
    QTest::addColumn<QString>("command");
    QTest::addColumn<TFile>("file");
    QTest::addColumn<QString>("id");
    QTest::addColumn<TFakeFault>("fault");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString upload = u"upload"_s;
    const QString download = u"download"_s;
    const auto none = TFakeFault::None;
    const QString wrong = u"Wr0ng-distinctive-secret-77"_s;
    const TFile written = TFile::Written;
    // clang-format off
    QTest::newRow("upload, status 500")      << upload   << written << QString() << TFakeFault::Status500 << Secret << false << 3 << u"код 500"_s;
    QTest::newRow("download, status 500")    << download << written << KnownID   << TFakeFault::Status500 << Secret << false << 3 << u"код 500"_s;
    QTest::newRow("upload, empty body")      << upload   << written << QString() << TFakeFault::EmptyBody << Secret << false << 3 << u"пустой ответ"_s;
    QTest::newRow("update, empty body")      << upload   << written << KnownID   << TFakeFault::EmptyBody << Secret << false << 3 << u"пустой ответ"_s;
    QTest::newRow("download, empty body")    << download << written << KnownID   << TFakeFault::EmptyBody << Secret << false << 3 << u"пустой ответ"_s;
    QTest::newRow("upload, not JSON")        << upload   << written << QString() << TFakeFault::NotJson   << Secret << false << 3 << u"идентификатор"_s;
    QTest::newRow("download, not JSON")      << download << written << KnownID   << TFakeFault::NotJson   << Secret << false << 3 << u"не результаты"_s;
    QTest::newRow("upload, null")            << upload   << written << QString() << TFakeFault::NullBody  << Secret << false << 4 << u"не вернул"_s;
    QTest::newRow("download, null")          << download << written << KnownID   << TFakeFault::NullBody  << Secret << false << 4
                                             << u"examora-cli: Результаты выполнения теста не найдены\n"_s;
    QTest::newRow("upload, wrong secret")    << upload   << written << QString() << none << wrong  << false << 3 << u"отказал в доступе"_s;
    QTest::newRow("download, wrong secret")  << download << written << KnownID   << none << wrong  << false << 3 << u"отказал в доступе"_s;
    QTest::newRow("upload, no answer")       << upload   << written << QString() << TFakeFault::NoAnswer << Secret << false << 3 << u"Нет связи"_s;
    QTest::newRow("download, no answer")     << download << written << KnownID   << TFakeFault::NoAnswer << Secret << false << 3 << u"Нет связи"_s;
    QTest::newRow("upload, closed port")     << upload   << written << QString() << none << Secret << true  << 3 << u"Нет связи"_s;
    QTest::newRow("download, closed port")   << download << written << KnownID   << none << Secret << true  << 3 << u"Нет связи"_s;
    QTest::newRow("download, no ID")         << download << written << QString() << none << Secret << false << 1 << u"нет идентификатора"_s;
    QTest::newRow("upload, bad ID")          << upload   << written << u"a/b"_s  << none << Secret << false << 1 << u"«a/b» не годится"_s;
    QTest::newRow("download, bad ID")        << download << written << u"a/b"_s  << none << Secret << false << 1 << u"«a/b» не годится"_s;
    QTest::newRow("upload, missing file")    << upload   << TFile::Missing << QString() << none << Secret << false << 1 << u"не найден"_s;
    QTest::newRow("download, missing file")  << download << TFile::Missing << QString() << none << Secret << false << 1 << u"не найден"_s;
    QTest::newRow("upload, no file")         << upload   << TFile::None << QString() << none << Secret << false << 2 << u"не хватает имени файла"_s;
    QTest::newRow("download, no file")       << download << TFile::None << QString() << none << Secret << false << 2 << u"не хватает имени файла"_s;
    // clang-format on
}

void TestCliCloud::failures()
{
    QFETCH(QString, command);
    QFETCH(TFile, file);
    QFETCH(QString, id);
    QFETCH(TFakeFault, fault);
    QFETCH(QString, secret);
    QFETCH(bool, closedPort);
    QFETCH(int, exitCode);
    QFETCH(QString, message);

    // The fault decides how the fake answers this row's request.
    FFake->SetFault(fault);
    // Results are there, so only the fault can make the download fail.
    FFake->SetValue(u"results/"_s + KnownID, TestFiles::ReadAll(Fixture(u"results_database.json"_s)));
    QString databaseUrl = DatabaseUrl();
    // The listener is destroyed when the block ends, so nothing listens on its port when the tool
    // connects.
    if (closedPort) {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        databaseUrl = u"http://127.0.0.1:%1/"_s.arg(closed.serverPort());
    }

    QStringList arguments{command};
    const QString fileName = FDir.filePath(u"Тест.qzt"_s);
    // Removed first so that a Missing row does not find a file left by an earlier row.
    QFile::remove(fileName);
    if (file == TFile::Written)
        QVERIFY(SaveTest(fileName, id));
    if (file != TFile::None)
        arguments << fileName;
    const QByteArray before = TestFiles::ReadAll(fileName);

    QElapsedTimer timer;
    timer.start();
    const TRun run = RunCliAsync(Environment(databaseUrl, secret), arguments);
    // A silent server is given up on after about 5 s; this bound only catches a hang.
    QVERIFY(timer.elapsed() < 30000);
    QCOMPARE(run.ExitCode, exitCode);
    QVERIFY(run.Out.isEmpty());
    QVERIFY2(run.Err.contains(message), qPrintable(run.Err));
    // No error message may echo the secret in use, whether right or wrong.
    QVERIFY2(!run.Err.contains(secret), qPrintable(run.Err));
    // Whatever the failure, the test file must keep its bytes, and it must exist only when the row
    // wrote it.
    QCOMPARE(TestFiles::ReadAll(fileName), before);
    QCOMPARE(QFileInfo::exists(fileName), file == TFile::Written);
}

QTEST_GUILESS_MAIN(TestCliCloud)
#include "tst_cli_cloud.moc"
