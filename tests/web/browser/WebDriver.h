/*
 * Each request to chromedriver goes through Call, which sends JSON to FBase plus a path, blocks in
 * a nested event loop and returns the reply's "value", or undefined on failure with the reply body
 * kept in FLastError. The constructor picks a port, starts the process, polls /status until it is
 * ready, and then creates the session whose id every later path is built under through
 * SessionPath. Click and Type first turn a CSS selector into an element id through Find. The
 * destructor ends the session before it stops the process.
 */
#pragma once

// A browser for tests: headless Chromium driven over the WebDriver protocol by chromedriver,
// both started here and ended with this object. Every call waits in a local event loop, so a
// fake server living on the test's thread goes on answering the browser meanwhile.

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class TWebDriver
{
public:
    // Starts chromedriver and a browser session with a screen of AWidth x AHeight and a default
    // text size of AFontSize pixels (32 is 200 %); IsReady tells whether both came up.
    explicit TWebDriver(int AWidth = 360, int AHeight = 640, int AFontSize = 16)
    {
        // listen with no port asks the system for any free one. The server is closed again so that
        // chromedriver can bind that port.
        QTcpServer probe; // a free port for chromedriver
        if (!probe.listen(QHostAddress::LocalHost))
            return;
        const quint16 port = probe.serverPort();
        probe.close();
        FBase = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
        FDriver.start(QStringLiteral(EXAMORA_CHROMEDRIVER),
                      {QStringLiteral("--port=%1").arg(port), QStringLiteral("--allowed-ips=127.0.0.1")});
        if (!FDriver.waitForStarted())
            return;
        // Until chromedriver answers, Call returns undefined, so toObject is empty and "ready"
        // reads false. Polling stops after 30 s.
        if (!QTest::qWaitFor(
                [this] { return Call("GET", QStringLiteral("/status")).toObject().value(u"ready").toBool(); },
                30000))
            return;

        QJsonArray arguments;
        for (const char *argument :
             {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--disable-extensions", "--disable-default-apps", "--lang=ru"})
            arguments.append(QString::fromLatin1(argument));
        // FProfile gives each browser a fresh profile directory, removed with this object.
        arguments.append(QStringLiteral("--user-data-dir=") + FProfile.path());
        // With a pixel ratio of 1, CSS pixels and device pixels coincide at AWidth × AHeight.
        const QJsonObject metrics{{QStringLiteral("width"), AWidth},
                                  {QStringLiteral("height"), AHeight},
                                  {QStringLiteral("pixelRatio"), 1}};
        const QJsonObject chrome{
            {QStringLiteral("binary"), QStringLiteral(EXAMORA_CHROMIUM)},
            {QStringLiteral("args"), arguments},
            {QStringLiteral("mobileEmulation"), QJsonObject{{QStringLiteral("deviceMetrics"), metrics}}},
            {QStringLiteral("prefs"),
             QJsonObject{{QStringLiteral("webkit.webprefs.default_font_size"), AFontSize}}}};
        const QJsonObject capabilities{{QStringLiteral("alwaysMatch"),
                                        QJsonObject{{QStringLiteral("browserName"), QStringLiteral("chrome")},
                                                    {QStringLiteral("goog:chromeOptions"), chrome}}}};
        // If the session cannot be made, sessionId is missing, FSession stays empty and IsReady
        // reports false.
        FSession = Call("POST", QStringLiteral("/session"), {{QStringLiteral("capabilities"), capabilities}})
                       .toObject()
                       .value(u"sessionId")
                       .toString();
    }

    ~TWebDriver()
    {
        // An empty rest makes the path /session/<id>, and DELETE on it ends the browser session.
        if (!FSession.isEmpty())
            Call("DELETE", SessionPath(QString()));
        // The process gets 5 s to end after terminate before kill. The last wait lets it be
        // reaped.
        FDriver.terminate();
        if (!FDriver.waitForFinished(5000))
            FDriver.kill();
        FDriver.waitForFinished();
    }

    TWebDriver(const TWebDriver &) = delete;
    TWebDriver &operator=(const TWebDriver &) = delete;

    bool IsReady() const { return !FSession.isEmpty(); }
    QString LastError() const { return FLastError; }

    void Open(const QUrl &AUrl)
    {
        Call("POST", SessionPath(QStringLiteral("/url")), {{QStringLiteral("url"), AUrl.toString()}});
    }
    void Reload() { Call("POST", SessionPath(QStringLiteral("/refresh")), QJsonObject()); }

    // The value a script returns; the script gets its arguments as `arguments`.
    QJsonValue Run(const QString &AScript, const QJsonArray &AArguments = {})
    {
        return Call("POST", SessionPath(QStringLiteral("/execute/sync")),
                    {{QStringLiteral("script"), AScript}, {QStringLiteral("args"), AArguments}});
    }

    // The text of the first element matching a CSS selector, empty when there is none.
    QString Text(const QString &ASelector)
    {
        return Run(QStringLiteral(
                       "const e = document.querySelector(arguments[0]); return e ? e.textContent : '';"),
                   {ASelector})
            .toString();
    }

    bool WaitForText(const QString &ASelector, const QString &AText)
    {
        // Each poll is a full script round trip; the wait gives up after 20 s.
        return QTest::qWaitFor([&] { return Text(ASelector) == AText; }, 20000);
    }

    // A real click and real typing, as the user gives them.
    bool Click(const QString &ASelector)
    {
        const QString element = Find(ASelector);
        // This fails when nothing matches or the request fails. A successful reply with no value
        // counts as success, because Call turns it into Null, not undefined.
        return !element.isEmpty() &&
               !Call("POST", SessionPath(QStringLiteral("/element/") + element + QStringLiteral("/click")),
                     QJsonObject())
                    .isUndefined();
    }
    bool Type(const QString &ASelector, const QString &AText)
    {
        const QString element = Find(ASelector);
        return !element.isEmpty() &&
               !Call("POST", SessionPath(QStringLiteral("/element/") + element + QStringLiteral("/value")),
                     {{QStringLiteral("text"), AText}})
                    .isUndefined();
    }

    QByteArray Screenshot()
    {
        // The screenshot comes back as base64 text. On failure, undefined turns into an empty
        // string, so the result is an empty byte array.
        return QByteArray::fromBase64(
            Call("GET", SessionPath(QStringLiteral("/screenshot"))).toString().toLatin1());
    }

private:
    QString SessionPath(const QString &ARest) const { return QStringLiteral("/session/") + FSession + ARest; }

    QString Find(const QString &ASelector)
    {
        const QJsonValue found = Call("POST", SessionPath(QStringLiteral("/element")),
                                      {{QStringLiteral("using"), QStringLiteral("css selector")},
                                       {QStringLiteral("value"), ASelector}});
        const QJsonObject element = found.toObject();
        // The element reference is an object with one entry whose value is the id, so taking the
        // first entry needs no key name. On failure the object is empty and the id is empty.
        return element.isEmpty() ? QString() : element.begin().value().toString();
    }

    // The reply's "value"; undefined on any failure, with the reason kept for the message.
    QJsonValue Call(const QByteArray &AMethod, const QString &APath, const QJsonObject &ABody = {})
    {
        QUrl url = FBase;
        url.setPath(APath);
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setTransferTimeout(60000);
        // Only POST carries a body; GET and DELETE send none.
        const QByteArray body =
            AMethod == "POST" ? QJsonDocument(ABody).toJson(QJsonDocument::Compact) : QByteArray();
        QNetworkReply *reply = FNetwork.sendCustomRequest(request, AMethod, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // The nested loop keeps serving this thread's events, so servers on the test's thread go
        // on answering while the reply is awaited.
        loop.exec();
        const QByteArray answer = reply->readAll();
        const bool failed = reply->error() != QNetworkReply::NoError;
        reply->deleteLater();
        const QJsonValue value = QJsonDocument::fromJson(answer).object().value(u"value");
        if (failed) {
            // Only the first 500 bytes of the error reply are kept.
            FLastError = QString::fromUtf8(answer.left(500));
            return QJsonValue(QJsonValue::Undefined);
        }
        // Mapping a missing value to Null keeps undefined meaning failure only, and Click and Type
        // test for exactly that.
        return value.isUndefined() ? QJsonValue(QJsonValue::Null) : value;
    }

    QProcess FDriver;
    QTemporaryDir FProfile;
    QNetworkAccessManager FNetwork;
    QUrl FBase;
    QString FSession;
    QString FLastError;
};
