#pragma once

// Client of the cloud database's REST interface: uploads and updates tests and results,
// downloads a test or a test's results. One request at a time; its outcome arrives as one
// OnFinish call on the thread that owns the client.

#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;
class TTest;
class TTestResult;

enum class TFirebaseTestResult { None = 0, Cancel = 1, Error = 2, NotFound = 3, NoConnection = 4, OK = 5 };
enum class TFirebaseDownloadContentType { Test = 0, Results = 1 };

class TFirebaseTest;

using TFirebaseTestStart = std::function<void(TFirebaseTest *ASender)>;
// Runs on the owner's thread. Percentage = (AStartPosition + AReadCount) / AContentLength, and
// AContentLength is -1 when unknown. Uploads and updates report the body being sent as the first
// half (start 0, length twice the body), then the answer (start = body size, length = body +
// answer), so the percentage only grows; downloads report the answer with start -1.
using TFirebaseTestProgress =
    std::function<void(TFirebaseTest *ASender, qint64 AStartPosition, qint64 AEndPosition,
                       qint64 AContentLength, qint64 AReadCount, qint64 ATime, bool &AAbort)>;
// AData is empty for every result but OK.
using TFirebaseTestFinish =
    std::function<void(TFirebaseTest *ASender, TFirebaseTestResult AResult, const QString &AData)>;

class TFirebaseTest : public QObject
{
    Q_OBJECT

public:
    static constexpr int CDefaultTransferTimeout = 5000;         // ms without any progress
    static constexpr qint64 CDefaultMaxAnswerSize = 512LL << 20; // bytes
    static constexpr qsizetype CMaxPictureTextSize = 10LL << 20; // characters in one string
    static constexpr qsizetype CMaxKeyBytes = 768;

    // ADatabaseUrl is the database root, https (any host) or http (loopback hosts only).
    TFirebaseTest(const QString &ADatabaseUrl, const QString &ASecret, QObject *AParent = nullptr);
    ~TFirebaseTest() override;

    // Each operation returns false, with ErrorText() set, when it is refused before any
    // request: a busy client, a bad database URL, a bad key, an oversized picture, or a test whose
    // body the temporary folder cannot take (see UploadBody).
    // Otherwise exactly one OnFinish follows, never inside the call.
    bool Upload(const TTest &ATest);
    // Sets ATest's NeedUpdateAtFirebase to true first, also when the request is refused.
    bool Update(TTest &ATest);
    bool Upload(const TTestResult &ATestResult);
    bool Update(const TTestResult &ATestResult);
    // OnStart runs inside the call, before the request starts.
    bool Download(TFirebaseDownloadContentType AContentType, const QString &ATestID);

    // Stops the running request at once; its outcome is Cancel.
    void Abort();

    // Database key rules: 1..768 UTF-8 bytes, none of . $ # [ ] / ? %, no control characters
    // and no blanks.
    static bool IsValidKey(const QString &AKey);

    bool Busy() const { return FReply != nullptr || FDelivering; }
    // Russian, without the secret: why the last refusal or failure happened; empty after OK.
    QString ErrorText() const { return FErrorText; }

    // Read by the next progress report, which then aborts the transfer with Cancel.
    bool Cancel() const { return FCancel; }
    void SetCancel(bool AValue) { FCancel = AValue; }
    QNetworkProxy ProxySettings() const;
    void SetProxySettings(const QNetworkProxy &AProxy);
    int TransferTimeout() const { return FTransferTimeout; }
    void SetTransferTimeout(int AMilliseconds) { FTransferTimeout = AMilliseconds; }
    qint64 MaxAnswerSize() const { return FMaxAnswerSize; }
    void SetMaxAnswerSize(qint64 ABytes) { FMaxAnswerSize = ABytes; }

    void SetOnStart(TFirebaseTestStart AHandler) { FOnStart = std::move(AHandler); }
    void SetOnProgress(TFirebaseTestProgress AHandler) { FOnProgress = std::move(AHandler); }
    void SetOnFinish(TFirebaseTestFinish AHandler) { FOnFinish = std::move(AHandler); }

private:
    enum class TOperation { Download, Upload, Update };

    bool Refuse(const QString &AText);
    bool CheckIdle();
    // Refuses a test with a picture the database cannot hold in one string.
    bool CheckPictures(const TTest &ATest);
    bool BuildUrl(const QString &APath, QUrl &AUrl);
    // The test's document is written to a temporary file first, which the request then reads.
    bool SendTest(TOperation AOperation, const QString &APath, const TTest &ATest);
    // ABody: nothing for a download; the reply takes it.
    bool Send(TOperation AOperation, const QUrl &AUrl, std::unique_ptr<QIODevice> ABody);
    void ReplyUploadProgress(qint64 ABytesSent, qint64 ABytesTotal);
    void ReplyDownloadProgress(qint64 ABytesReceived, qint64 ABytesTotal);
    void ReplyMetaDataChanged();
    void ReplyReadyRead();
    void ReplyFinished();
    void ReportProgress(qint64 AStartPosition, qint64 AContentLength, qint64 AReadCount);
    void Stop(TFirebaseTestResult AReason, const QString &AText);
    TFirebaseTestResult Evaluate(QString &AData);
    void DropReply();

    TFirebaseTestProgress FOnProgress;
    std::unique_ptr<QNetworkAccessManager> FHttpClient;
    bool FCancel = false;
    qint64 FStartPosition = -1;
    const qint64 FEndPosition = -1;
    QElapsedTimer FStopWatch;
    QNetworkReply *FReply = nullptr; // owned by FHttpClient, dropped when its outcome is known
    qint64 FRequestSize = 0;
    // An update's answer, read away as it comes: its first bytes and its size.
    static constexpr qsizetype CAnswerHeadSize = 16;
    QByteArray FAnswerHead;
    qint64 FAnswerSize = 0;
    TFirebaseTestFinish FOnFinish;
    TFirebaseTestStart FOnStart;
    QString FDatabaseUrl;
    QString FFirebaseAuthKey;
    QString FID;
    TOperation FOperation = TOperation::Download;
    // Set when this client ends the transfer itself; the reply's own error then does not count.
    TFirebaseTestResult FStopReason = TFirebaseTestResult::None;
    QString FStopText;
    bool FDelivering = false; // the outcome is queued for OnFinish
    QString FErrorText;
    int FTransferTimeout = CDefaultTransferTimeout;
    qint64 FMaxAnswerSize = CDefaultMaxAnswerSize;
};
