/*
 * Serves HTTP on a local port, keeping values in memory by path. Accept wires up each new socket,
 * and Read splits that socket's byte stream into whole requests. Serve answers CORS preflights and
 * site files first, then counts and records the request and either applies the chosen fault or
 * lets Answer read through Get or store through SetValue. FValues holds raw JSON per path, with no
 * leading slash and no ".json". FParsed caches the parsed form of those values, and SetValue drops
 * the cached entry so a read never sees a stale parse.
 */
#include "FakeDatabase.h"

#include "server/JsonTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

namespace {
// Any status not listed, 500 among them, gets "Internal Server Error".
QByteArray ReasonPhrase(int AStatus)
{
    switch (AStatus) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 204:
        return "No Content";
    case 404:
        return "Not Found";
    default:
        return "Internal Server Error";
    }
}

// A negative length leaves out Content-Length and adds "Connection: close", so the client can only
// find the body's end when the socket closes; OversizedNoLength relies on this. The head always
// ends with the blank line.
QByteArray Head(int AStatus, qint64 ALength, const QByteArray &AType = "application/json; charset=utf-8")
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(AStatus) + ' ' + ReasonPhrase(AStatus) +
                      "\r\nContent-Type: " + AType + "\r\nAccess-Control-Allow-Origin: *\r\n";
    if (ALength >= 0)
        head += "Content-Length: " + QByteArray::number(ALength) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// The suffix match is case-sensitive, so "INDEX.HTML" is sent as octet-stream.
QByteArray FileType(const QString &AName)
{
    const QString suffix = QFileInfo(AName).suffix();
    if (suffix == QLatin1String("html"))
        return "text/html; charset=utf-8";
    if (suffix == QLatin1String("js"))
        return "text/javascript; charset=utf-8";
    if (suffix == QLatin1String("css"))
        return "text/css; charset=utf-8";
    if (suffix == QLatin1String("json"))
        return "application/json; charset=utf-8";
    return "application/octet-stream";
}
} // namespace

QUrl TFakeDatabase::PageUrl(const QString &ATestID) const
{
    QUrl url = RootUrl();
    url.setPath(QStringLiteral("/t/") + ATestID);
    return url;
}

// Connections are only accepted once Listen has succeeded.
TFakeDatabase::TFakeDatabase(const QString &ASecret, QObject *AParent) : QObject(AParent), FSecret(ASecret)
{
    connect(&FServer, &QTcpServer::newConnection, this, &TFakeDatabase::Accept);
}

bool TFakeDatabase::Listen()
{
    return FServer.listen(QHostAddress::LocalHost);
}

// serverPort() is 0 until Listen succeeds, so a URL taken before then has port 0.
QUrl TFakeDatabase::RootUrl() const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(FServer.serverPort());
    return url;
}

// Drains every pending connection, since one signal may stand for several. Parenting each socket
// to this deletes it with the object. The disconnect handler drops the socket's partial buffer so
// FBuffers does not keep dead sockets.
void TFakeDatabase::Accept()
{
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FBuffers.remove(socket);
            socket->deleteLater();
        });
    }
}

// Takes every complete request out of the connection's buffer; keep-alive is the default.
void TFakeDatabase::Read(QTcpSocket *ASocket)
{
    // The buffer is kept per socket between readyRead signals, so a request split across TCP
    // packets is put back together.
    QByteArray &buffer = FBuffers[ASocket];
    buffer += ASocket->readAll();
    for (;;) {
        const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        // Head lines are split on '\n' and trimmed, which removes the '\r' as well; a header
        // without Content-Length means an empty body, and if the header appears twice the last one
        // wins.
        const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qint64 length = 0;
        for (const QByteArray &line : lines) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // Example: with the head ending at 40 and Content-Length 2, 46 bytes must be buffered
        // before the request is served; with fewer, the method waits for more data.
        if (buffer.size() < headEnd + 4 + length)
            return;
        const QByteArray body = buffer.mid(headEnd + 4, length);
        // Only the served request is removed, so a pipelined request that follows is handled by
        // the next pass of the loop.
        buffer.remove(0, headEnd + 4 + length);
        Serve(ASocket, requestLine.value(0), requestLine.value(1), body);
    }
}

void TFakeDatabase::Serve(QTcpSocket *ASocket, const QByteArray &AMethod, const QByteArray &ATarget,
                          const QByteArray &ABody)
{
    const QUrl target = QUrl::fromEncoded(ATarget);
    // The preflight and the page's own files are not database requests: no faults, no count.
    if (AMethod == "OPTIONS") {
        // The preflight always gets the same 204, whatever fault is set.
        ASocket->write("HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\n"
                       "Access-Control-Allow-Methods: GET, PUT, POST, PATCH, DELETE\r\n"
                       "Access-Control-Allow-Headers: Content-Type\r\nAccess-Control-Max-Age: 3600\r\n"
                       "Content-Length: 0\r\n\r\n");
        return;
    }
    if (!FSiteFolder.isEmpty()) {
        const QString path = target.path(QUrl::FullyDecoded);
        const QString name = path.mid(1);
        // Any path under /t/ gets index.html, so a page URL for any test ID loads the page.
        if (path.startsWith(QLatin1String("/t/"))) {
            ServeFile(ASocket, QStringLiteral("index.html"));
            return;
        }
        // The hosted kit names its database beside the page; here the fake is that database.
        if (path == QLatin1String("/config.json") && !QFileInfo::exists(QDir(FSiteFolder).filePath(name))) {
            const QByteArray config = "{\"database\":\"" + RootUrl().toString().toUtf8() + "\"}";
            ASocket->write(Head(200, config.size()) + config);
            return;
        }
        // Only top-level names are served. "/" gives an empty name, which is not a file, so it
        // falls through to the database handling.
        if (!name.contains(QLatin1Char('/')) && QFileInfo(QDir(FSiteFolder).filePath(name)).isFile()) {
            ServeFile(ASocket, name);
            return;
        }
    }
    // Everything from here on counts as a database request, even when a fault then drops it.
    ++FRequestCount;
    FLastMethod = QString::fromLatin1(AMethod);
    FLastPath = target.path(QUrl::FullyDecoded);
    FLastRawQuery = target.query(QUrl::FullyEncoded).toLatin1();
    FLastBody = ABody;

    TAnswer answer;
    switch (FFault) {
    // NoAnswer returns without writing, leaving the connection open so the client must time out.
    case TFakeFault::NoAnswer:
        return;
    case TFakeFault::Status500:
        answer = {500, QByteArrayLiteral("{\"error\":\"internal\"}")};
        break;
    case TFakeFault::EmptyBody:
        answer = {200, QByteArray()};
        break;
    case TFakeFault::NullBody:
        answer = {200, QByteArrayLiteral("null")};
        break;
    case TFakeFault::NotJson:
        answer = {200, QByteArrayLiteral("<html>not json</html>")};
        break;
    case TFakeFault::Oversized:
    case TFakeFault::OversizedNoLength:
        answer = {200, QByteArray(FOversizeBytes, 'x')};
        break;
    default: {
        const QUrlQuery query(target);
        QString path = FLastPath;
        if (path.startsWith(QLatin1Char('/')))
            path.remove(0, 1);
        // Paths without ".json" are refused before the secret is checked, so a 400 can arrive even
        // without auth.
        if (!path.endsWith(QLatin1String(".json")))
            answer = {400, QByteArrayLiteral("{\"error\":\"no .json\"}")};
        else if (!FOpenAccess && query.queryItemValue(QStringLiteral("auth"), QUrl::FullyDecoded) != FSecret)
            answer = {401, QByteArrayLiteral("{\"error\":\"Permission denied\"}")};
        else
            answer = Answer(AMethod, path.chopped(5), ABody);
        break;
    }
    }

    // The faults handled above have already set the body; Status500, EmptyBody, NullBody, NotJson
    // and Oversized reach the default case and are sent with a correct length.
    switch (FFault) {
    case TFakeFault::Trickle:
        ASocket->write(Head(answer.FStatus, answer.FBody.size()));
        Trickle(ASocket, answer.FBody);
        break;
    case TFakeFault::OversizedNoLength:
        ASocket->write(Head(answer.FStatus, -1) + answer.FBody);
        ASocket->disconnectFromHost();
        break;
    case TFakeFault::CutMidBody:
        // The head announces the whole length but only half is sent, e.g. 5 of 10 bytes, and then
        // the socket closes.
        ASocket->write(Head(answer.FStatus, answer.FBody.size()) +
                       answer.FBody.left(answer.FBody.size() / 2));
        ASocket->disconnectFromHost();
        break;
    default:
        Write(ASocket, answer);
        break;
    }
}

TFakeDatabase::TAnswer TFakeDatabase::Answer(const QByteArray &AMethod, const QString &APath,
                                             const QByteArray &ABody)
{
    if (AMethod == "GET")
        return {200, Get(APath, FLastRawQuery.split('&').contains(QByteArrayLiteral("shallow=true")))};
    // The JSON check runs before the method check, so a PATCH or DELETE without a body gets
    // "Invalid data" rather than "method".
    if (QJsonDocument::fromJson(ABody).isNull())
        return {400, QByteArrayLiteral("{\"error\":\"Invalid data\"}")};
    if (AMethod == "PUT") {
        // PUT replaces the value at the path with the raw body and echoes it back.
        SetValue(APath, ABody);
        return {200, ABody};
    }
    if (AMethod == "POST") {
        // POST stores under a fresh key beneath the path and answers {"name":key}, so the caller
        // learns where the value went.
        const QString key = NewKey();
        SetValue(APath + QLatin1Char('/') + key, ABody);
        return {200,
                QJsonDocument(QJsonObject{{QStringLiteral("name"), key}}).toJson(QJsonDocument::Compact)};
    }
    return {400, QByteArrayLiteral("{\"error\":\"method\"}")};
}

// The cache is mutable so that the const Get can fill it. A stored value that is neither array nor
// object comes back as an empty object.
QJsonValue TFakeDatabase::Parsed(const QString &APath) const
{
    auto parsed = FParsed.find(APath);
    if (parsed == FParsed.end())
        parsed = FParsed.insert(APath, QJsonDocument::fromJson(FValues.value(APath)));
    const QJsonDocument &document = parsed.value();
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QByteArray TFakeDatabase::Get(const QString &APath, bool AShallow) const
{
    // Exact match: the stored bytes are returned as sent, or only their keys when shallow.
    if (FValues.contains(APath))
        return AShallow ? JsonTree::Shallow(Parsed(APath)) : FValues.value(APath);
    // Below a stored value: walk into it.
    const QStringList parts = APath.split(QLatin1Char('/'));
    // Tries the longest stored prefix first. For "tests/abc/test/0" it checks "tests/abc/test" and
    // then "tests/abc", and walks [test, 0] inside the first one it finds. A one-part prefix is
    // never checked.
    for (qsizetype stored = parts.size() - 1; stored > 0; --stored) {
        const QString storedPath = parts.first(stored).join(QLatin1Char('/'));
        if (!FValues.contains(storedPath))
            continue;
        const QJsonValue value = JsonTree::Walk(Parsed(storedPath), parts.mid(stored));
        return AShallow ? JsonTree::Shallow(value) : JsonTree::Compact(value);
    }
    QJsonObject children;
    const QString prefix = APath + QLatin1Char('/');
    // Folder read: "tests" collects "tests/abc" but not "tests/abc/x". Each child is parsed as an
    // object.
    for (auto it = FValues.cbegin(); it != FValues.cend(); ++it) {
        const QString rest = it.key().mid(prefix.size());
        if (it.key().startsWith(prefix) && !rest.contains(QLatin1Char('/')))
            children.insert(rest, QJsonDocument::fromJson(it.value()).object());
    }
    // With nothing at or below the path, the literal null is returned with status 200.
    if (children.isEmpty())
        return QByteArrayLiteral("null");
    return AShallow ? JsonTree::Shallow(children) : JsonTree::Compact(children);
}

void TFakeDatabase::ServeFile(QTcpSocket *ASocket, const QString &AName)
{
    // A file that cannot be opened gets a JSON 404 rather than a closed connection.
    QFile file(QDir(FSiteFolder).filePath(AName));
    if (!file.open(QIODevice::ReadOnly)) {
        Write(ASocket, {404, QByteArrayLiteral("{\"error\":\"no file\"}")});
        return;
    }
    const QByteArray body = file.readAll();
    ASocket->write(Head(200, body.size(), FileType(AName)) + body);
}

void TFakeDatabase::Write(QTcpSocket *ASocket, const TAnswer &AAnswer)
{
    ASocket->write(Head(AAnswer.FStatus, AAnswer.FBody.size()) + AAnswer.FBody);
}

// The QPointer clears itself when the socket is destroyed, which ends the timer. With 10 bytes and
// chunks of 4, the ticks send 4, 4 and 2; the fourth tick finds nothing left and deletes the
// timer.
void TFakeDatabase::Trickle(QTcpSocket *ASocket, const QByteArray &AData)
{
    const QPointer<QTcpSocket> socket(ASocket);
    auto *timer = new QTimer(this);
    timer->setInterval(FTrickleInterval);
    connect(timer, &QTimer::timeout, this, [this, socket, timer, rest = AData]() mutable {
        if (!socket || rest.isEmpty()) {
            timer->deleteLater();
            return;
        }
        socket->write(rest.left(FTrickleChunk));
        rest.remove(0, FTrickleChunk);
    });
    timer->start();
}

// 20 characters from the push-key alphabet, rising with time as the database's keys do.
QString TFakeDatabase::NewKey()
{
    // The alphabet is in ASCII order, so a larger counter value gives a key that sorts later.
    static const char alphabet[] = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
    // The counter is per instance, so the first key comes from 1: nineteen '-' and then '0'. For
    // 64 the last two characters are "0-".
    quint64 value = ++FKeyCounter;
    QString key(20, QLatin1Char('-'));
    for (int i = 19; i >= 0 && value > 0; --i, value /= 64)
        key[i] = QLatin1Char(alphabet[value % 64]);
    return key;
}
