// The editor waits for a display that is still starting and explains one that never answers,
// where Qt would abort.

#include "Common/DisplayWait.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

namespace {

// Sets environment variables for one test and puts the old values back.
class TEnvironment
{
public:
    void Set(const char *AName, const QByteArray &AValue)
    {
        if (!FSaved.contains(AName))
            FSaved.insert(AName,
                          qEnvironmentVariableIsSet(AName) ? std::optional(qgetenv(AName)) : std::nullopt);
        if (AValue.isNull())
            qunsetenv(AName);
        else
            qputenv(AName, AValue);
    }
    ~TEnvironment()
    {
        for (auto it = FSaved.cbegin(); it != FSaved.cend(); ++it) {
            if (it.value())
                qputenv(it.key().constData(), *it.value());
            else
                qunsetenv(it.key().constData());
        }
    }

private:
    QMap<QByteArray, std::optional<QByteArray>> FSaved;
};

// A display number nothing listens on.
const QByteArray SilentDisplay = ":93";

} // namespace

class TestDisplayWait : public QObject
{
    Q_OBJECT
private slots:
    void decides_data();
    void decides();
    void waitsForADisplayThatStarts();
};

void TestDisplayWait::decides_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("display");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QString>("reason");

    QTest::newRow("offscreen") << QByteArray("offscreen") << SilentDisplay << true << QString();
    QTest::newRow("silent display") << QByteArray("xcb") << SilentDisplay << false
                                    << QStringLiteral("«:93» не отвечает");
    QTest::newRow("default platform, silent display")
        << QByteArray() << SilentDisplay << false << QStringLiteral("«:93» не отвечает");
    QTest::newRow("no display") << QByteArray("xcb") << QByteArray() << false
                                << QStringLiteral("DISPLAY не задана");
}

void TestDisplayWait::decides()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(bool, usable);
    QFETCH(QString, reason);

    TEnvironment environment;
    environment.Set("QT_QPA_PLATFORM", platform);
    environment.Set("DISPLAY", display);
    environment.Set("WAYLAND_DISPLAY", QByteArray());
    QString error;
    QCOMPARE(WaitForDisplay(200, &error), usable);
    if (!usable)
        QVERIFY2(error.contains(reason), qPrintable(error));
}

void TestDisplayWait::waitsForADisplayThatStarts()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty())
        QSKIP("Xvfb is not installed");
    TEnvironment environment;
    environment.Set("QT_QPA_PLATFORM", "xcb");
    environment.Set("DISPLAY", ":94");
    environment.Set("WAYLAND_DISPLAY", QByteArray());

    // The server starts a while after the wait begins, as under a script that starts both.
    QProcess server;
    QTimer::singleShot(300, &server, [&server, xvfb] {
        server.start(xvfb, {QStringLiteral(":94"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    });
    // The wait blocks the loop, so the server is started first; it answers only a moment later.
    QTest::qWait(350);
    QString error;
    const bool usable = WaitForDisplay(10000, &error);
    server.terminate();
    server.waitForFinished();
    QVERIFY2(usable, qPrintable(error));
}

QTEST_GUILESS_MAIN(TestDisplayWait)
#include "tst_displaywait.moc"
