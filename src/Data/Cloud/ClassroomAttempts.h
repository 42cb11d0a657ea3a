#pragma once

// What the classroom server counts of one test's attempts: started, finished (a result stored) and
// refused past the bound on attempts from one device. One GET of attempts/{ID}.json with the
// teacher's secret; the outcome arrives as one OnFinish call on the owner's thread, and nothing
// after the object is gone. Only the classroom server keeps these counts.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

struct TAttemptsCount
{
    int Started = 0;
    int Finished = 0;
    int Refused = 0;
};

class TClassroomAttempts : public QObject
{
    Q_OBJECT

public:
    // nullopt when the server did not answer with the counts.
    using TFinish = std::function<void(const std::optional<TAttemptsCount> &ACount)>;

    // ADatabaseUrl: the classroom server's root on loopback; ASecret: the teacher's.
    TClassroomAttempts(const QString &ADatabaseUrl, const QString &ASecret, QObject *AParent = nullptr);
    ~TClassroomAttempts() override;

    // A request running drops the earlier one, whose OnFinish then never comes.
    void Fetch(const QString &ATestID);
    void SetOnFinish(TFinish AHandler) { FOnFinish = std::move(AHandler); }

    // The counts from the server's answer; nullopt for anything else.
    static std::optional<TAttemptsCount> Parse(const QByteArray &AJson);

private:
    void ReplyFinished();
    void Drop();

    QString FDatabaseUrl;
    QString FSecret;
    std::unique_ptr<QNetworkAccessManager> FNetwork;
    QNetworkReply *FReply = nullptr; // owned by FNetwork
    TFinish FOnFinish;
};
