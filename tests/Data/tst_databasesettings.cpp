#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/NetworkAddresses.h"
#include "Data/State/ClassroomPlace.h"

#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(TServerKind)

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
    void kind_data();
    void kind();
    void classroomServer();
    void addressOrder_data();
    void addressOrder();
    void addressChoice_data();
    void addressChoice();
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
    QStandardPaths::setTestModeEnabled(true);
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
    NetworkAddresses::SetCandidatesForTest(QStringList{u"192.168.1.20"_s});
}

void TestDatabaseSettings::defaultsWithoutFileOrEnvironment()
{
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    QCOMPARE(settings.Kind(), TServerKind::Classroom);
    QCOMPARE(settings.ClassroomPort(), quint16(8737));
    QVERIFY(settings.ClassroomListen().isEmpty());
    QVERIFY(settings.ClassroomAddress().isEmpty());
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

void TestDatabaseSettings::kind_data()
{
    QTest::addColumn<QString>("fileKind");
    QTest::addColumn<QByteArray>("environmentUrl");
    QTest::addColumn<QByteArray>("environmentPrefix");
    QTest::addColumn<TServerKind>("kind");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("prefix");

    const QString file = u"https://file.example.org"_s;
    const QString filePrefix = u"https://file.example.org/t/"_s;
    const QString classroom = u"http://127.0.0.1:9123"_s;
    const QString classroomPrefix = u"http://192.168.1.20:9123/t/"_s;
    QTest::newRow("no kind: classroom") << QString() << QByteArray() << QByteArray() << TServerKind::Classroom
                                        << classroom << classroomPrefix;
    QTest::newRow("classroom") << u"classroom"_s << QByteArray() << QByteArray() << TServerKind::Classroom
                               << classroom << classroomPrefix;
    QTest::newRow("unknown kind: classroom") << u"moon"_s << QByteArray() << QByteArray()
                                             << TServerKind::Classroom << classroom << classroomPrefix;
    QTest::newRow("cloud") << u"cloud"_s << QByteArray() << QByteArray() << TServerKind::Cloud << file
                           << filePrefix;
    QTest::newRow("variable forces the cloud")
        << u"classroom"_s << QByteArray("http://127.0.0.1:9000") << QByteArray() << TServerKind::Cloud
        << u"http://127.0.0.1:9000"_s << filePrefix;
    QTest::newRow("variable prefix over the classroom link")
        << u"classroom"_s << QByteArray() << QByteArray("https://env.example/t/") << TServerKind::Classroom
        << classroom << u"https://env.example/t/"_s;
}

void TestDatabaseSettings::kind()
{
    QFETCH(QString, fileKind);
    QFETCH(QByteArray, environmentUrl);
    QFETCH(QByteArray, environmentPrefix);
    QFETCH(TServerKind, kind);
    QFETCH(QString, url);
    QFETCH(QString, prefix);

    QSettings file(QSettings::IniFormat, QSettings::UserScope, u"Examora"_s, u"Examora"_s);
    file.setValue(u"database/url"_s, u"https://file.example.org"_s);
    file.setValue(u"database/linkPrefix"_s, u"https://file.example.org/t/"_s);
    file.setValue(u"classroom/port"_s, 9123);
    if (!fileKind.isEmpty())
        file.setValue(u"server/kind"_s, fileKind);
    file.sync();
    if (!environmentUrl.isEmpty())
        qputenv("EXAMORA_DATABASE_URL", environmentUrl);
    if (!environmentPrefix.isEmpty())
        qputenv("EXAMORA_LINK_PREFIX", environmentPrefix);

    const TDatabaseSettings settings = TDatabaseSettings::Load();
    QCOMPARE(settings.Kind(), kind);
    QCOMPARE(settings.ActiveDatabaseUrl(), url);
    QCOMPARE(settings.ActiveLinkPrefix(), prefix);
    // The cloud's own values stay what they are, for the dialog and the cloud deployment kit.
    QCOMPARE(TDatabaseSettings::LoadFromFile().DatabaseUrl(), u"https://file.example.org"_s);

    // Written and read back, the kind is the file's own.
    TDatabaseSettings written = TDatabaseSettings::LoadFromFile();
    QVERIFY(TDatabaseSettings::SaveToFile(written));
    QCOMPARE(TDatabaseSettings::LoadFromFile().Kind(), written.Kind());
}

void TestDatabaseSettings::classroomServer()
{
    TDatabaseSettings written = TDatabaseSettings::Defaults();
    written.SetClassroomPort(9200);
    written.SetClassroomListen(u"127.0.0.1"_s);
    written.SetClassroomAddress(u"10.0.0.7"_s);
    QVERIFY(TDatabaseSettings::SaveToFile(written));
    const TDatabaseSettings read = TDatabaseSettings::Load();
    QCOMPARE(read.ClassroomPort(), quint16(9200));
    QCOMPARE(read.ClassroomListen(), u"127.0.0.1"_s);
    QCOMPARE(read.ClassroomAddress(), u"10.0.0.7"_s);
    QCOMPARE(read.ActiveDatabaseUrl(), u"http://127.0.0.1:9200"_s);

    // The chosen address while the computer has it, the first one found otherwise, 127.0.0.1
    // without any: the teacher can still try the link here.
    NetworkAddresses::SetCandidatesForTest(QStringList{u"192.168.1.20"_s, u"10.0.0.7"_s});
    QCOMPARE(read.ActiveLinkPrefix(), u"http://10.0.0.7:9200/t/"_s);
    QVERIFY(!read.ClassroomWithoutNetwork());
    NetworkAddresses::SetCandidatesForTest(QStringList{u"192.168.1.20"_s});
    QCOMPARE(read.ActiveLinkPrefix(), u"http://192.168.1.20:9200/t/"_s);
    NetworkAddresses::SetCandidatesForTest(QStringList());
    QCOMPARE(read.ActiveLinkPrefix(), u"http://127.0.0.1:9200/t/"_s);
    QVERIFY(read.ClassroomWithoutNetwork());

    // The secret is the one the server keeps in its data folder, read when asked for.
    QVERIFY(read.ActiveSecret().isEmpty());
    const QString secret = ClassroomPlace::EnsureSecret(TDatabaseSettings::ClassroomDataFolder());
    QVERIFY(!secret.isEmpty());
    QCOMPARE(read.ActiveSecret(), secret);
    QVERIFY(TDatabaseSettings::ClassroomDataFolder().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    QVERIFY(QFile::remove(ClassroomPlace::SecretFileName(TDatabaseSettings::ClassroomDataFolder())));
    // The variable's secret is the cloud's: the classroom server has its own.
    qputenv("EXAMORA_DATABASE_SECRET", "env");
    QVERIFY(TDatabaseSettings::Load().ActiveSecret().isEmpty());
}

void TestDatabaseSettings::addressOrder_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QStringList>("candidates");
    QTest::newRow("none") << QStringList() << QStringList();
    QTest::newRow("loopback only") << QStringList{u"127.0.0.1"_s, u"::1"_s} << QStringList();
    QTest::newRow("IPv6 left out") << QStringList{u"fe80::1"_s, u"2001:db8::5"_s, u"192.168.0.5"_s}
                                   << QStringList{u"192.168.0.5"_s};
    QTest::newRow("private first, in their order")
        << QStringList{u"203.0.113.9"_s, u"172.20.1.1"_s, u"10.1.2.3"_s, u"192.168.1.2"_s}
        << QStringList{u"172.20.1.1"_s, u"10.1.2.3"_s, u"192.168.1.2"_s, u"203.0.113.9"_s};
    QTest::newRow("172.16/12 edges") << QStringList{u"172.32.0.1"_s, u"172.15.0.1"_s, u"172.31.255.1"_s}
                                     << QStringList{u"172.31.255.1"_s, u"172.32.0.1"_s, u"172.15.0.1"_s};
    QTest::newRow("duplicates once") << QStringList{u"10.0.0.2"_s, u"10.0.0.2"_s}
                                     << QStringList{u"10.0.0.2"_s};
}

void TestDatabaseSettings::addressOrder()
{
    QFETCH(QStringList, addresses);
    QFETCH(QStringList, candidates);
    QList<QHostAddress> hosts;
    for (const QString &address : addresses)
        hosts << QHostAddress(address);
    QCOMPARE(NetworkAddresses::Order(hosts), candidates);
}

void TestDatabaseSettings::addressChoice_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("used");
    const QStringList two{u"192.168.1.2"_s, u"10.0.0.3"_s};
    QTest::newRow("automatic") << QString() << two << u"192.168.1.2"_s;
    QTest::newRow("chosen") << u"10.0.0.3"_s << two << u"10.0.0.3"_s;
    QTest::newRow("chosen gone") << u"10.9.9.9"_s << two << u"192.168.1.2"_s;
    QTest::newRow("no network") << u"10.0.0.3"_s << QStringList() << QString();
}

void TestDatabaseSettings::addressChoice()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, candidates);
    QFETCH(QString, used);
    QCOMPARE(NetworkAddresses::Choose(chosen, candidates), used);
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
