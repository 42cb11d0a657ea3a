#include "Data/Cloud/DatabaseSettings.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

class TestDatabaseSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void defaultsWithoutFileOrEnvironment();
    void fileWinsOverDefaults();
    void environmentWinsOverFile();
    void emptyEnvironmentIsIgnored();
    void fileIsReadableByItsOwnerOnly();
    void linkPrefix_data();
    void linkPrefix();
    void urlForMessageDropsSecret_data();
    void urlForMessageDropsSecret();

private:
    QTemporaryDir FDir;
};

void TestDatabaseSettings::initTestCase()
{
    QVERIFY(FDir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path());
}

void TestDatabaseSettings::init()
{
    qunsetenv("EXAMORA_DATABASE_URL");
    qunsetenv("EXAMORA_DATABASE_SECRET");
    qunsetenv("EXAMORA_LINK_PREFIX");
    QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Examora"),
              QStringLiteral("Examora"))
        .clear();
}

void TestDatabaseSettings::defaultsWithoutFileOrEnvironment()
{
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    QCOMPARE(settings.DatabaseUrl(), TDatabaseSettings::DefaultDatabaseUrl());
    QCOMPARE(settings.Secret(), QStringLiteral("Rk3mWq8TnLb2XvPe7HcYs5DgJu9AfZo1NiMtKw4Q"));
    QCOMPARE(settings.LinkPrefix(), TDatabaseSettings::DefaultLinkPrefix());
    QVERIFY(TDatabaseSettings::DefaultDatabaseUrl().startsWith(QLatin1String("https://")));
    QVERIFY(TDatabaseSettings::IsValidLinkPrefix(TDatabaseSettings::DefaultLinkPrefix()));
}

void TestDatabaseSettings::fileIsReadableByItsOwnerOnly()
{
    QFile::remove(TDatabaseSettings::FileName());
    QVERIFY(TDatabaseSettings::SaveToFile(TDatabaseSettings::Defaults()));
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther |
                                          QFile::WriteOther | QFile::ExeGroup | QFile::ExeOther;
    QCOMPARE(QFile::permissions(TDatabaseSettings::FileName()) & (ownerOnly | others), ownerOnly);

    // A file that was left readable by others is tightened on the next save.
    QVERIFY(QFile::setPermissions(TDatabaseSettings::FileName(), ownerOnly | QFile::ReadOther));
    QVERIFY(TDatabaseSettings::SaveToFile(TDatabaseSettings::Defaults()));
    QCOMPARE(QFile::permissions(TDatabaseSettings::FileName()) & (ownerOnly | others), ownerOnly);
    QCOMPARE(TDatabaseSettings::LoadFromFile().Secret(), TDatabaseSettings::DefaultSecret());
}

void TestDatabaseSettings::fileWinsOverDefaults()
{
    const TDatabaseSettings written(QStringLiteral("https://db.example.org"), QStringLiteral("s1"),
                                    QStringLiteral("https://example.org/x/"));
    QVERIFY(TDatabaseSettings::SaveToFile(written));
    const TDatabaseSettings read = TDatabaseSettings::Load();
    QCOMPARE(read.DatabaseUrl(), written.DatabaseUrl());
    QCOMPARE(read.Secret(), written.Secret());
    QCOMPARE(read.LinkPrefix(), written.LinkPrefix());
}

void TestDatabaseSettings::environmentWinsOverFile()
{
    QVERIFY(TDatabaseSettings::SaveToFile(TDatabaseSettings(QStringLiteral("https://file.example.org"),
                                                            QStringLiteral("file"),
                                                            QStringLiteral("https://file.example.org/t/"))));
    qputenv("EXAMORA_DATABASE_URL", "http://127.0.0.1:9000");
    qputenv("EXAMORA_DATABASE_SECRET", "env");
    const TDatabaseSettings read = TDatabaseSettings::Load();
    QCOMPARE(read.DatabaseUrl(), QStringLiteral("http://127.0.0.1:9000"));
    QCOMPARE(read.Secret(), QStringLiteral("env"));
    QCOMPARE(read.LinkPrefix(), QStringLiteral("https://file.example.org/t/"));
    QCOMPARE(TDatabaseSettings::LoadFromFile().Secret(), QStringLiteral("file"));
}

void TestDatabaseSettings::emptyEnvironmentIsIgnored()
{
    qputenv("EXAMORA_LINK_PREFIX", "");
    QCOMPARE(TDatabaseSettings::Load().LinkPrefix(), TDatabaseSettings::DefaultLinkPrefix());
}

void TestDatabaseSettings::linkPrefix_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<bool>("valid");
    QTest::newRow("https") << QStringLiteral("https://examora.app/t/") << true;
    QTest::newRow("http") << QStringLiteral("http://localhost:8080/") << true;
    QTest::newRow("no slash") << QStringLiteral("https://examora.app/t") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://examora.app/t/") << false;
    QTest::newRow("no host") << QStringLiteral("https:///t/") << false;
    QTest::newRow("empty") << QString() << false;
}

void TestDatabaseSettings::linkPrefix()
{
    QFETCH(QString, prefix);
    QFETCH(bool, valid);
    QCOMPARE(TDatabaseSettings::IsValidLinkPrefix(prefix), valid);
}

void TestDatabaseSettings::urlForMessageDropsSecret_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("query") << QStringLiteral("https://db.example.org/tests.json?auth=SECRET")
                           << QStringLiteral("https://db.example.org/tests.json");
    QTest::newRow("user info") << QStringLiteral("https://u:SECRET@db.example.org/a.json")
                               << QStringLiteral("https://db.example.org/a.json");
    QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:80/x.json")
                           << QStringLiteral("http://127.0.0.1:80/x.json");
}

void TestDatabaseSettings::urlForMessageDropsSecret()
{
    QFETCH(QString, url);
    QFETCH(QString, shown);
    const QString text = TDatabaseSettings::UrlForMessage(QUrl(url));
    QCOMPARE(text, shown);
    QVERIFY(!text.contains(QLatin1String("SECRET")));
}

QTEST_GUILESS_MAIN(TestDatabaseSettings)
#include "tst_databasesettings.moc"
