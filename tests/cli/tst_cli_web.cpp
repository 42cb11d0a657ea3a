// examora-cli web: the folder that publishes the takers' page and the database's rules.

#include "CliRun.h"
#include "TestFiles.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using TestFiles::ReadAll;

namespace {

// On a parse error the file and reason are logged, and an empty object is returned, so the
// comparisons that follow fail with a visible difference.
QJsonObject ReadObject(const QString &AFileName)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(ReadAll(AFileName), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("%s: %s", qPrintable(AFileName), qPrintable(error.errorString()));
    return document.object();
}

} // namespace

class TestCliWeb : public QObject
{
    Q_OBJECT

private slots:
    void writesTheKit_data();
    void writesTheKit();
    void unwritableFolder();
};

// Each row gives the URL the CLI is handed and the root expected in config.json; the first row
// shows that a trailing slash is dropped.
void TestCliWeb::writesTheKit_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("database");
    QTest::newRow("root with a slash")
        << u"https://examora-demo.firebaseio.com/"_s << u"https://examora-demo.firebaseio.com"_s;
    QTest::newRow("root without one") << u"https://db.example.test"_s << u"https://db.example.test"_s;
    // No variable and no settings file: the classroom server is in use, yet the kit is for the cloud.
    QTest::newRow("classroom server in use") << QString() << u"https://examora-default-rtdb.firebaseio.com"_s;
}

void TestCliWeb::writesTheKit()
{
    QFETCH(QString, url);
    QFETCH(QString, database);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString out = dir.filePath(u"облако"_s);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty URL removes the variable and points XDG_CONFIG_HOME at a folder that does not
    // exist, so no settings from the machine running the tests are found.
    if (url.isEmpty()) {
        environment.remove(u"EXAMORA_DATABASE_URL"_s);
        environment.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    } else {
        environment.insert(u"EXAMORA_DATABASE_URL"_s, url);
    }
    // The secret gets a distinctive value so that the search at the end can find any copy of it.
    environment.insert(u"EXAMORA_DATABASE_SECRET"_s, u"Kt5-never-written-22"_s);
    const TRun run = RunCliIn(environment, {u"web"_s, out});
    QCOMPARE(run.ExitCode, 0);
    QVERIFY2(run.Err.isEmpty(), qPrintable(run.Err));

    // The page as in the source tree, byte for byte.
    for (const QString &name : {u"index.html"_s, u"app.js"_s, u"scoring.js"_s, u"style.css"_s})
        QCOMPARE(ReadAll(out + u"/public/"_s + name), ReadAll(QStringLiteral(EXAMORA_WEB_DIR) + u'/' + name));
    // QJsonObject equality means config.json must hold exactly this one key.
    QCOMPARE(ReadObject(out + u"/public/config.json"_s), (QJsonObject{{u"database"_s, database}}));

    const QJsonObject hosting = ReadObject(out + u"/firebase.json"_s).value(u"hosting"_s).toObject();
    QCOMPARE(hosting.value(u"public"_s).toString(), u"public"_s);
    const QJsonObject rewrite = hosting.value(u"rewrites"_s).toArray().at(0).toObject();
    QCOMPARE(rewrite.value(u"source"_s).toString(), u"/t/**"_s);
    QCOMPARE(rewrite.value(u"destination"_s).toString(), u"/index.html"_s);

    // Only one test by its ID may be read, and only results written.
    const QJsonObject rules = ReadObject(out + u"/database.rules.json"_s).value(u"rules"_s).toObject();
    // QJsonObject keys come back sorted, so this requires exactly these two top-level rules.
    QCOMPARE(rules.keys(), (QStringList{u"results"_s, u"tests"_s}));
    const QJsonObject tests = rules.value(u"tests"_s).toObject();
    // The tests node as a whole must not be readable; only a child under $tid may be.
    QVERIFY(!tests.contains(u".read"_s));
    QCOMPARE(tests.value(u"$tid"_s).toObject().value(u".read"_s), QJsonValue(true));
    const QJsonObject result =
        rules.value(u"results"_s).toObject().value(u"$tid"_s).toObject().value(u"$key"_s).toObject();
    // Only a substring of the write rule is checked: writes must be limited to places where no
    // data exists yet.
    QVERIFY(result.value(u".write"_s).toString().contains(u"!data.exists()"_s));
    QVERIFY(!result.contains(u".read"_s));
    // A false rule under $other refuses any field not named in the result's rules.
    QCOMPARE(result.value(u"$other"_s).toObject().value(u".validate"_s), QJsonValue(false));

    // The secret stays with the teacher.
    for (const QString &name : QDir(out + u"/public"_s).entryList(QDir::Files))
        QVERIFY(!ReadAll(out + u"/public/"_s + name).contains("Kt5-never-written-22"));
}

void TestCliWeb::unwritableFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A plain file where the folder should go means the folder cannot be created; the run must
    // exit with 1 and name that path.
    const QString blocker = dir.filePath(u"файл"_s);
    QVERIFY(TestFiles::WriteAll(blocker, "x"));
    const TRun run = RunCliIn(QProcessEnvironment::systemEnvironment(), {u"web"_s, blocker});
    QCOMPARE(run.ExitCode, 1);
    QVERIFY(run.Err.contains(blocker));
}

QTEST_GUILESS_MAIN(TestCliWeb)
#include "tst_cli_web.moc"
