/*
 * Asks the classroom server for one test's attempt counts. At most one request runs at a time, and
 * it is held in FReply. Fetch first drops any earlier request, then checks that the URL is plain
 * http to loopback and that the ID is valid, and only then sends the secret. ReplyFinished accepts
 * only a 200 answer of bounded size and passes it through Parse. Every outcome, failures included,
 * reaches FOnFinish exactly once per Fetch that is not dropped.
 */
#include "Data/Cloud/ClassroomAttempts.h"

#include "Data/Cloud/TestingFirebase.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr int TimeoutMs = 5000;
// The counts are a few numbers: anything longer is no answer of ours.
constexpr qint64 MaxAnswerSize = 4096;

} // namespace

TClassroomAttempts::TClassroomAttempts(const QString &ADatabaseUrl, const QString &ASecret, QObject *AParent)
    : QObject(AParent), FDatabaseUrl(ADatabaseUrl), FSecret(ASecret),
      FNetwork(std::make_unique<QNetworkAccessManager>())
{
}

TClassroomAttempts::~TClassroomAttempts()
{
    // Dropping here disconnects the running reply, so it can never call ReplyFinished on a
    // destroyed object.
    Drop();
}

void TClassroomAttempts::Drop()
{
    if (!FReply)
        return;
    // FReply is cleared first, so a later Fetch or ReplyFinished never sees a reply that is
    // already being dropped.
    QNetworkReply *reply = std::exchange(FReply, nullptr);
    // abort() emits finished; without the disconnect, a dropped request would still reach
    // ReplyFinished and FOnFinish.
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
}

void TClassroomAttempts::Fetch(const QString &ATestID)
{
    Drop();
    QUrl url(FDatabaseUrl, QUrl::StrictMode);
    // The secret goes with the request: it must stay on this computer.
    const bool loopback =
        url.isValid() && url.scheme() == QLatin1String("http") &&
        (url.host() == QLatin1String("127.0.0.1") || url.host() == QLatin1String("localhost"));
    if (!loopback || !TFirebaseTest::IsValidKey(ATestID)) {
        // Told as a failure, never inside the call.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (FOnFinish)
                    FOnFinish(std::nullopt);
            },
            Qt::QueuedConnection);
        return;
    }
    // For ID "abc" the path is /attempts/abc.json.
    url.setPath(QStringLiteral("/attempts/%1.json").arg(ATestID), QUrl::DecodedMode);
    // Percent-encoding keeps characters such as '&' or '=' in the secret from splitting the query.
    url.setQuery(QStringLiteral("auth=") + QString::fromLatin1(QUrl::toPercentEncoding(FSecret)));
    QNetworkRequest request(url);
    request.setTransferTimeout(TimeoutMs);
    // A redirect is not followed, so the query carrying the secret goes nowhere else. A 3xx status
    // then fails the 200 check in ReplyFinished.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    FReply = FNetwork->get(request);
    connect(FReply, &QNetworkReply::finished, this, &TClassroomAttempts::ReplyFinished);
}

void TClassroomAttempts::ReplyFinished()
{
    QNetworkReply *reply = std::exchange(FReply, nullptr);
    reply->deleteLater();
    std::optional<TAttemptsCount> count;
    if (reply->error() == QNetworkReply::NoError &&
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
        reply->bytesAvailable() <= MaxAnswerSize)
        count = Parse(reply->readAll());
    if (FOnFinish)
        FOnFinish(count);
}

std::optional<TAttemptsCount> TClassroomAttempts::Parse(const QByteArray &AJson)
{
    const QJsonDocument document = QJsonDocument::fromJson(AJson);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    TAttemptsCount count;
    const std::pair<const char *, int *> members[] = {
        {"started", &count.Started}, {"finished", &count.Finished}, {"refused", &count.Refused}};
    for (const auto &[name, target] : members) {
        const QJsonValue value = object.value(QLatin1String(name));
        // A count is a whole number the JSON double holds exactly.
        if (!value.isDouble() || value.toDouble() < 0 || value.toDouble() > 1e9 ||
            value.toDouble() != double(value.toInt()))
            return std::nullopt;
        *target = value.toInt();
    }
    return count;
}
