#pragma once

// A small stand-in for the cloud database's REST interface on 127.0.0.1, with faults on
// demand. Values are kept by path ("tests/<key>"); GET of a folder assembles its children, GET
// below a stored value reads inside it, and shallow=true answers the keys only. It answers CORS
// as the real database does, so a browser page can talk to it, and it may serve that page
// itself as static hosting would: every path under /t/ is the site folder's index.html, a file
// of that folder is served at the root, and config.json, unless the folder has one, names the fake
// as the page's database, as the cloud kit's does.

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

enum class TFakeFault {
    None,
    NoAnswer, // reads the request, never answers
    Trickle,  // sends the head, then the body in small pieces, one per trickle interval
    Status500,
    EmptyBody,
    NullBody,
    NotJson,
    Oversized,         // a body of OversizeBytes with its Content-Length
    OversizedNoLength, // the same without a length, ended by closing the connection
    CutMidBody         // announces the whole body, sends half and closes
};

class TFakeDatabase : public QObject
{
    Q_OBJECT

public:
    explicit TFakeDatabase(const QString &ASecret, QObject *AParent = nullptr);

    bool Listen(); // any free port on 127.0.0.1
    QUrl RootUrl() const;

    void SetFault(TFakeFault AFault) { FFault = AFault; }
    // Requests without the secret are let through, as the database's rules let the takers' page.
    void SetOpenAccess(bool AOpen) { FOpenAccess = AOpen; }
    void SetSiteFolder(const QString &AFolder) { FSiteFolder = AFolder; }
    QUrl PageUrl(const QString &ATestID) const;
    void SetOversizeBytes(qint64 ABytes) { FOversizeBytes = ABytes; }
    void SetTrickle(int AChunkBytes, int AIntervalMs)
    {
        FTrickleChunk = AChunkBytes;
        FTrickleInterval = AIntervalMs;
    }

    int RequestCount() const { return FRequestCount; }
    QString LastMethod() const { return FLastMethod; }
    QString LastPath() const { return FLastPath; }
    QByteArray LastRawQuery() const { return FLastRawQuery; }
    QByteArray LastBody() const { return FLastBody; }

    QByteArray Value(const QString &APath) const { return FValues.value(APath); }
    void SetValue(const QString &APath, const QByteArray &AValue)
    {
        FValues.insert(APath, AValue);
        FParsed.remove(APath);
    }

private:
    struct TAnswer
    {
        int FStatus = 200;
        QByteArray FBody;
    };

    void Accept();
    void Read(QTcpSocket *ASocket);
    void Serve(QTcpSocket *ASocket, const QByteArray &AMethod, const QByteArray &ATarget,
               const QByteArray &ABody);
    TAnswer Answer(const QByteArray &AMethod, const QString &APath, const QByteArray &ABody);
    QByteArray Get(const QString &APath, bool AShallow) const;
    QJsonValue Parsed(const QString &APath) const;
    void ServeFile(QTcpSocket *ASocket, const QString &AName);
    void Write(QTcpSocket *ASocket, const TAnswer &AAnswer);
    void Trickle(QTcpSocket *ASocket, const QByteArray &AData);
    QString NewKey();

    QTcpServer FServer;
    QString FSecret;
    TFakeFault FFault = TFakeFault::None;
    bool FOpenAccess = false;
    QString FSiteFolder;
    qint64 FOversizeBytes = 2 * 1024 * 1024;
    int FTrickleChunk = 4;
    int FTrickleInterval = 200;
    int FRequestCount = 0;
    quint64 FKeyCounter = 0;
    QString FLastMethod;
    QString FLastPath;
    QByteArray FLastRawQuery;
    QByteArray FLastBody;
    QHash<QString, QByteArray> FValues;
    // Stored values read inside, parsed once: a big test is read question by question.
    mutable QHash<QString, QJsonDocument> FParsed;
    QHash<QTcpSocket *, QByteArray> FBuffers;
};
