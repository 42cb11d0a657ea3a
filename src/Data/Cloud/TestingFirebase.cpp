/*
 * Talks to the cloud database's REST interface. Each public operation checks its input and refuses
 * at once through Refuse, or builds the URL with BuildUrl and hands a body to Send, which starts
 * the single QNetworkReply kept in FReply. While the reply runs, its signals drive progress
 * reports and size guards, and Stop records a stop of this client's own and aborts it. When the
 * reply finishes, Evaluate turns status, error and answer into a result, and DropReply lets the
 * reply go. The outcome then reaches OnFinish through a queued call, and Busy() stays true until
 * that call begins.
 */
#include "Data/Cloud/TestingFirebase.h"

#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/UploadBody.h"
#include "Data/Document/Base64Lines.h"
#include "Data/Model/Testing.h"
#include "Data/Results/TestingResults.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTemporaryFile>
#if QT_CONFIG(ssl)
#include <QSslConfiguration>
#endif

namespace {

// The 1-based number of the first question whose picture text is longer than AMax, or 0.
// Measured from the PNG bytes, before the document is made.
int OversizedPictureQuestion(const TTest &ATest, qsizetype AMax)
{
    // Sizes come from EncodedSize on the PNG's byte count, so no picture is encoded just to be
    // measured.
    for (int i = 0; i < ATest.Count(); ++i)
        if (ATest[i]->HasImage() && Base64Lines::EncodedSize(ATest[i]->ImagePng().size()) > AMax)
            return i + 1;
    return 0;
}

// Why a request got no answer, in the teacher's words; the code is for the rare rest.
QString ConnectionFailure(QNetworkReply::NetworkError AError)
{
    // Common failures become phrases a teacher can read; any other code falls through to the
    // default and is shown by its number.
    switch (AError) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("сервер отклонил соединение");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("сервер разорвал соединение");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("сервер не найден; проверьте адрес и подключение к Интернету");
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the transfer time-out; our own stops are known
        return QStringLiteral("сервер не отвечает");
    case QNetworkReply::SslHandshakeFailedError:
        return QStringLiteral("сертификат сервера не прошёл проверку, защищённое соединение не установлено");
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return QStringLiteral("нет подключения к сети");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return QStringLiteral("прокси-сервер недоступен");
    default:
        return QStringLiteral("код ошибки сети %1").arg(int(AError));
    }
}

QString TooBigAnswerText(qint64 AMax)
{
    // Whole megabytes by integer division: the default 512 << 20 shows as 512, and a limit under 1
    // MB would show as 0.
    return QStringLiteral("Ответ сервера больше %1 МБ.").arg(AMax / (1024 * 1024));
}

// A small body (a result) as the device a request reads.
std::unique_ptr<QIODevice> BytesBody(const QByteArray &ABytes)
{
    // The buffer is opened read-only at position 0, so Send can take its size as the request
    // length and the reply reads it from the start.
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(ABytes);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}
} // namespace

// FHttpClient belongs to this object through unique_ptr, not as a Qt child; the URL and secret are
// stored as given and checked only when BuildUrl runs.
TFirebaseTest::TFirebaseTest(const QString &ADatabaseUrl, const QString &ASecret, QObject *AParent)
    : QObject(AParent), FHttpClient(std::make_unique<QNetworkAccessManager>()), FDatabaseUrl(ADatabaseUrl),
      FFirebaseAuthKey(ASecret)
{
}

TFirebaseTest::~TFirebaseTest()
{
    // Silences the reply before it goes, so no handler of a dying owner is called.
    DropReply();
}

bool TFirebaseTest::IsValidKey(const QString &AKey)
{
    // The limit counts UTF-8 bytes, not characters: a key of 400 Cyrillic letters takes 800 bytes
    // and is refused.
    if (AKey.isEmpty() || AKey.toUtf8().size() > CMaxKeyBytes)
        return false;
    // Every key becomes a path segment in BuildUrl, so a single forbidden, control or blank
    // character rejects the whole key.
    static const QString forbidden = QStringLiteral(".$#[]/?%");
    for (const QChar c : AKey)
        if (forbidden.contains(c) || c.category() == QChar::Other_Control || c.isSpace())
            return false;
    return true;
}

bool TFirebaseTest::Upload(const TTest &ATest)
{
    // A new test gets no key check: POST to tests lets the database choose the key, which Evaluate
    // reads from the answer.
    if (!CheckIdle() || !CheckPictures(ATest))
        return false;
    return SendTest(TOperation::Upload, QStringLiteral("tests"), ATest);
}

bool TFirebaseTest::Update(TTest &ATest)
{
    // Set before any check, so a busy client or a bad key still leaves the test marked as needing
    // an update.
    ATest.SetNeedUpdateAtFirebase(true);
    if (!CheckIdle())
        return false;
    if (!IsValidKey(ATest.ID()))
        return Refuse(QStringLiteral("Идентификатор теста на сервере неверен."));
    if (!CheckPictures(ATest))
        return false;
    // Kept so Evaluate can return this identifier as OnFinish's data, since an update's answer is
    // not searched for one.
    FID = ATest.ID();
    return SendTest(TOperation::Update, QStringLiteral("tests/") + FID, ATest);
}

bool TFirebaseTest::Upload(const TTestResult &ATestResult)
{
    if (!CheckIdle())
        return false;
    if (!IsValidKey(ATestResult.TestID()))
        return Refuse(QStringLiteral("Идентификатор теста на сервере неверен."));
    QUrl url;
    // Results go under their test's key; their body is built in memory, unlike a test's, which
    // goes through a temporary file.
    if (!BuildUrl(QStringLiteral("results/") + ATestResult.TestID(), url))
        return false;
    return Send(TOperation::Upload, url, BytesBody(ATestResult.ToString().toUtf8()));
}

bool TFirebaseTest::Update(const TTestResult &ATestResult)
{
    if (!CheckIdle())
        return false;
    // Both keys become path segments, results/<test>/<result>, so either one being invalid refuses
    // the request.
    if (!IsValidKey(ATestResult.TestID()) || !IsValidKey(ATestResult.ID()))
        return Refuse(QStringLiteral("Идентификатор результата на сервере неверен."));
    QUrl url;
    if (!BuildUrl(QStringLiteral("results/%1/%2").arg(ATestResult.TestID(), ATestResult.ID()), url))
        return false;
    FID = ATestResult.ID();
    return Send(TOperation::Update, url, BytesBody(ATestResult.ToString().toUtf8()));
}

bool TFirebaseTest::Download(TFirebaseDownloadContentType AContentType, const QString &ATestID)
{
    if (!CheckIdle())
        return false;
    if (!IsValidKey(ATestID))
        return Refuse(QStringLiteral("Идентификатор теста на сервере неверен."));
    const QString path = (AContentType == TFirebaseDownloadContentType::Test ? QStringLiteral("tests/")
                                                                             : QStringLiteral("results/")) +
                         ATestID;
    // A refusal must come before OnStart, which tells the owner that a request runs.
    QUrl url;
    if (!BuildUrl(path, url))
        return false;
    // The QPointer shows whether OnStart deleted this client; if so, nothing of it may be touched
    // and the call returns false.
    if (FOnStart) {
        const QPointer<TFirebaseTest> self(this);
        FOnStart(this);
        if (!self)
            return false;
    }
    // Cleared after OnStart, so a cancel left over from an earlier transfer, or one set inside
    // OnStart, does not stop this download.
    FCancel = false;
    return Send(TOperation::Download, url, nullptr);
}

void TFirebaseTest::Abort()
{
    // Without a reply (idle, or an outcome already queued) there is nothing to stop; otherwise the
    // abort ends the reply and Evaluate reports Cancel from FStopReason.
    if (FReply)
        Stop(TFirebaseTestResult::Cancel, QString());
}

QNetworkProxy TFirebaseTest::ProxySettings() const
{
    return FHttpClient->proxy();
}

void TFirebaseTest::SetProxySettings(const QNetworkProxy &AProxy)
{
    FHttpClient->setProxy(AProxy);
}

bool TFirebaseTest::Refuse(const QString &AText)
{
    // Returns false so callers can write return Refuse(...); the text stays until the next Send
    // clears it.
    FErrorText = AText;
    return false;
}

bool TFirebaseTest::CheckIdle()
{
    // Busy also covers a queued outcome, so no request starts between a reply's end and OnFinish;
    // inside OnFinish the flag is already clear and a new request may begin.
    if (Busy())
        return Refuse(QStringLiteral("Предыдущий запрос к серверу ещё не завершён."));
    return true;
}

bool TFirebaseTest::CheckPictures(const TTest &ATest)
{
    if (const int question = OversizedPictureQuestion(ATest, CMaxPictureTextSize))
        return Refuse(QStringLiteral("Картинка вопроса %1 слишком велика для сервера "
                                     "(больше 10 МБ в виде текста). Уменьшите её.")
                          .arg(question));
    return true;
}

bool TFirebaseTest::BuildUrl(const QString &APath, QUrl &AUrl)
{
    // Parsed before the check so that a refusal can quote the address through UrlForMessage.
    AUrl = QUrl(FDatabaseUrl, QUrl::StrictMode);
    if (!TDatabaseSettings::IsValidDatabaseUrl(FDatabaseUrl))
        return Refuse(QStringLiteral("Адрес базы данных «%1» не подходит: нужен https "
                                     "(http — только для этого компьютера).")
                          .arg(TDatabaseSettings::UrlForMessage(AUrl)));
    // Trailing slashes are cut so the parts join with exactly one: a root path /db// with tests
    // gives /db/tests.json.
    QString root = AUrl.path(QUrl::FullyDecoded);
    while (root.endsWith(QLatin1Char('/')))
        root.chop(1);
    AUrl.setPath(root + QLatin1Char('/') + APath + QStringLiteral(".json"), QUrl::DecodedMode);
    // The secret is percent-encoded into the query, so the full URL holds it; messages show only
    // UrlForMessage.
    AUrl.setQuery(QStringLiteral("auth=") + QString::fromLatin1(QUrl::toPercentEncoding(FFirebaseAuthKey)));
    return true;
}

bool TFirebaseTest::SendTest(TOperation AOperation, const QString &APath, const TTest &ATest)
{
    QUrl url;
    if (!BuildUrl(APath, url))
        return false;
    QString reason;
    std::unique_ptr<QTemporaryFile> body = UploadBody::Write(ATest, reason);
    // The writer's Russian reason becomes ErrorText; no request has started.
    if (!body)
        return Refuse(reason);
    return Send(AOperation, url, std::move(body));
}

bool TFirebaseTest::Send(TOperation AOperation, const QUrl &AUrl, std::unique_ptr<QIODevice> ABody)
{
    QNetworkRequest request(AUrl);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json, text/plain, */*");
    request.setRawHeader("Accept-Charset", "utf-8");
    // The time-out counts from the last byte that moved, not from the start.
    request.setTransferTimeout(FTransferTimeout);
    // A redirect could carry the secret elsewhere; the database never needs one.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
#if QT_CONFIG(ssl)
    // Peer verification is set explicitly, so a certificate that fails ends in
    // SslHandshakeFailedError, which ConnectionFailure words for the teacher.
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyPeer);
    request.setSslConfiguration(ssl);
#endif

    // Every per-request field is reset before the reply exists, because the new reply's signal
    // handlers read them; FStartPosition -1 marks a download's progress.
    FOperation = AOperation;
    FStartPosition = AOperation == TOperation::Download ? -1 : 0;
    // The body length, 0 for a download, splits upload progress into a body half and an answer
    // half.
    FRequestSize = ABody ? ABody->size() : 0;
    FAnswerHead.clear();
    FAnswerSize = 0;
    FStopReason = TFirebaseTestResult::None;
    FStopText.clear();
    // Clearing here keeps ErrorText empty while a request runs and after OK.
    FErrorText.clear();
    // Its elapsed time is the ATime each progress report passes to OnProgress.
    FStopWatch.start();
    switch (AOperation) {
    case TOperation::Download:
        FReply = FHttpClient->get(request);
        break;
    case TOperation::Upload:
        FReply = FHttpClient->post(request, ABody.get());
        break;
    case TOperation::Update:
        FReply = FHttpClient->put(request, ABody.get());
        break;
    }
    // The reply reads the body in pieces until it finishes; it owns it, so a temporary file goes
    // with the reply, whatever its outcome.
    if (ABody)
        ABody.release()->setParent(FReply);
    // The connections use this as their context, so no handler runs once the client is destroyed;
    // DropReply also cuts them before aborting.
    connect(FReply, &QNetworkReply::uploadProgress, this, &TFirebaseTest::ReplyUploadProgress);
    connect(FReply, &QNetworkReply::downloadProgress, this, &TFirebaseTest::ReplyDownloadProgress);
    connect(FReply, &QNetworkReply::metaDataChanged, this, &TFirebaseTest::ReplyMetaDataChanged);
    connect(FReply, &QNetworkReply::readyRead, this, &TFirebaseTest::ReplyReadyRead);
    connect(FReply, &QNetworkReply::finished, this, &TFirebaseTest::ReplyFinished);
    return true;
}

void TFirebaseTest::ReplyUploadProgress(qint64 ABytesSent, qint64 ABytesTotal)
{
    // Example: a 1000-byte body with 500 bytes sent reports start 0, length 2000, read 500, that
    // is 25%; the whole body reaches 50%.
    Q_UNUSED(ABytesTotal);
    // The body's bytes fill the first half; the answer continues from there (see below).
    if (FOperation != TOperation::Download && FRequestSize > 0 && ABytesSent > 0)
        ReportProgress(0, 2 * FRequestSize, ABytesSent);
}

void TFirebaseTest::ReplyDownloadProgress(qint64 ABytesReceived, qint64 ABytesTotal)
{
    // Checked before the status, so even an error page is cut off at FMaxAnswerSize.
    if (ABytesReceived > FMaxAnswerSize) {
        Stop(TFirebaseTestResult::Error, TooBigAnswerText(FMaxAnswerSize));
        return;
    }
    // Before the headers the attribute is invalid and reads as 0, so progress still shows; an
    // answer of 300 or above is an error page and shows none.
    const int status = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (ABytesReceived <= 0 || status >= 300)
        return;
    // Upload example: a 1000-byte body and a 200-byte answer with 100 received give (1000 + 100) /
    // 1200, about 92%; an unknown total stays -1.
    if (FOperation == TOperation::Download)
        ReportProgress(FStartPosition, ABytesTotal, ABytesReceived);
    else
        ReportProgress(FRequestSize, ABytesTotal < 0 ? -1 : FRequestSize + ABytesTotal, ABytesReceived);
}

void TFirebaseTest::ReplyMetaDataChanged()
{
    // The declared length stops an oversized answer before its bytes arrive; without the header,
    // the count in ReplyDownloadProgress does it.
    const QVariant length = FReply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() > FMaxAnswerSize)
        Stop(TFirebaseTestResult::Error, TooBigAnswerText(FMaxAnswerSize));
}

void TFirebaseTest::ReplyReadyRead()
{
    // An update's answer echoes what was sent, a whole test with its photos; only whether it is
    // empty or "null" counts, so it is read away as it comes instead of piling up in the reply.
    if (FOperation != TOperation::Update)
        return;
    // Reads at most 1 MiB at a time, keeping the first CAnswerHeadSize bytes and the total, enough
    // for Evaluate to recognise a 4-byte null.
    while (FReply->bytesAvailable() > 0) {
        const QByteArray piece = FReply->read(qMin<qint64>(FReply->bytesAvailable(), 1 << 20));
        if (piece.isEmpty())
            break;
        if (FAnswerHead.size() < CAnswerHeadSize)
            FAnswerHead.append(piece.left(CAnswerHeadSize - FAnswerHead.size()));
        FAnswerSize += piece.size();
    }
}

void TFirebaseTest::ReportProgress(qint64 AStartPosition, qint64 AContentLength, qint64 AReadCount)
{
    // Aborting makes the reply report once more; the owner already asked to stop.
    if (FStopReason != TFirebaseTestResult::None)
        return;
    // A cancel set through SetCancel counts even without a handler; the handler may also set
    // AAbort. FEndPosition is always -1.
    bool abort = FCancel;
    if (FOnProgress) {
        // The handler may delete this client; the guard keeps the Stop below from touching it
        // then.
        const QPointer<TFirebaseTest> self(this);
        FOnProgress(this, AStartPosition, FEndPosition, AContentLength, AReadCount, FStopWatch.elapsed(),
                    abort);
        if (!self)
            return;
    }
    if (abort)
        Stop(TFirebaseTestResult::Cancel, QString());
}

void TFirebaseTest::Stop(TFirebaseTestResult AReason, const QString &AText)
{
    // Only the first reason is kept: a size stop followed by a cancel still reports the size
    // error.
    if (!FReply || FStopReason != TFirebaseTestResult::None)
        return;
    FStopReason = AReason;
    FStopText = AText;
    // abort() makes the reply emit finished, so ReplyFinished runs and Evaluate returns the
    // recorded reason, not the reply's own error.
    FReply->abort();
}

TFirebaseTestResult TFirebaseTest::Evaluate(QString &AData)
{
    // A stop of this client's own wins over anything the reply reports.
    if (FStopReason != TFirebaseTestResult::None) {
        FErrorText = FStopText;
        return FStopReason;
    }
    const QString where = TDatabaseSettings::UrlForMessage(FReply->url());
    const QVariant statusValue = FReply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.toInt();
    // No HTTP status together with an error means no answer at all: the connection was refused,
    // the host was not found, the transfer timed out and so on.
    if (!statusValue.isValid() && FReply->error() != QNetworkReply::NoError) {
        // errorString() would name the full URL, secret included.
        FErrorText =
            QStringLiteral("Нет связи с сервером %1: %2.").arg(where, ConnectionFailure(FReply->error()));
        return TFirebaseTestResult::Error;
    }
    if (status == 401 || status == 403) {
        FErrorText = QStringLiteral("Сервер %1 отказал в доступе (код %2): проверьте секрет "
                                    "базы данных.")
                         .arg(where)
                         .arg(status);
        return TFirebaseTestResult::Error;
    }
    // Any status but 200 is an error here, including the other 2xx codes.
    if (status != 200) {
        FErrorText = QStringLiteral("Сервер %1 ответил с ошибкой (код %2).").arg(where).arg(status);
        return TFirebaseTestResult::Error;
    }
    // A 200 with an error means the answer broke off partway.
    if (FReply->error() != QNetworkReply::NoError) {
        FErrorText = QStringLiteral("Ответ сервера %1 не получен целиком: %2.")
                         .arg(where, ConnectionFailure(FReply->error()));
        return TFirebaseTestResult::Error;
    }
    // Drains what arrived after the last readyRead. For an update this completes FAnswerHead and
    // FAnswerSize; for other operations it returns at once and readAll takes everything.
    ReplyReadyRead();
    QByteArray body = FReply->readAll();
    qint64 bodySize = body.size();
    if (FOperation == TOperation::Update) {
        // An update's bytes were read away as they came, so only its first 16 bytes and its
        // counted size remain.
        body = FAnswerHead;
        bodySize = FAnswerSize;
    }
    if (bodySize > FMaxAnswerSize) {
        FErrorText = TooBigAnswerText(FMaxAnswerSize);
        return TFirebaseTestResult::Error;
    }
    if (bodySize == 0) {
        FErrorText = QStringLiteral("Сервер %1 прислал пустой ответ.").arg(where);
        return TFirebaseTestResult::Error;
    }
    // Using bodySize rather than body.size() means an update counts as NotFound only when its
    // whole answer is null, the database's answer for a path with no data.
    if (bodySize == 4 && body == "null")
        return TFirebaseTestResult::NotFound;
    switch (FOperation) {
    case TOperation::Download:
        AData = QString::fromUtf8(body);
        break;
    case TOperation::Update:
        AData = FID;
        break;
    case TOperation::Upload: {
        // A POST answer is an object whose name field holds the new key; a missing field or
        // invalid JSON yields an empty string, which IsValidKey refuses.
        const QString key = QJsonDocument::fromJson(body).object().value(QLatin1String("name")).toString();
        // Without a usable key the upload cannot be found again, so it is no success.
        if (!IsValidKey(key)) {
            FErrorText = QStringLiteral("Сервер %1 не прислал идентификатор записи.").arg(where);
            return TFirebaseTestResult::Error;
        }
        AData = key;
        break;
    }
    }
    return TFirebaseTestResult::OK;
}

void TFirebaseTest::ReplyFinished()
{
    // A reply already dropped has nothing left to report.
    if (!FReply)
        return;
    QString data;
    // Evaluate reads FReply, so it must run before DropReply; FDelivering then keeps Busy() true
    // until the queued call runs.
    const TFirebaseTestResult result = Evaluate(data);
    DropReply();
    FDelivering = true;
    // Queued so that no handler runs inside Abort() or a progress report; dropped with this.
    QMetaObject::invokeMethod(
        this,
        [this, result, data] {
            // Cleared before OnFinish so that its handler can start the next request.
            FDelivering = false;
            FStopWatch.invalidate();
            if (FOnFinish)
                FOnFinish(this, result, data);
        },
        Qt::QueuedConnection);
}

void TFirebaseTest::DropReply()
{
    if (!FReply)
        return;
    // FReply is cleared and the signals are cut before abort(), so its finished cannot re-enter
    // ReplyFinished; deleteLater is used because this may run inside one of the reply's own
    // signals.
    QNetworkReply *reply = FReply;
    FReply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}
