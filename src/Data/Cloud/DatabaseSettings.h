#pragma once

// Which server the editor talks to and how to reach it. Two kinds: the classroom server on this
// computer (the default: examora-server, reached at 127.0.0.1 with the secret it keeps in its data
// folder, its takers' page linked through the computer's network address) and the cloud database.
// Environment variables win over the user's configuration file, which wins over the built-in
// defaults; EXAMORA_DATABASE_URL makes it the cloud database at that address whatever the file says.

#include "Data/State/ClassroomPlace.h"

#include <QString>

#include <memory>

class QUrl;
class TFirebaseTest;

enum class TServerKind { Classroom, Cloud };

// How many attempts the classroom server lets one device start at one test; 0: no bound.
constexpr int DefaultClassroomAttempts = 3;
constexpr int MaxClassroomAttempts = 1000;

class TDatabaseSettings
{
public:
    TDatabaseSettings() = default;
    // Cloud settings with these values.
    TDatabaseSettings(const QString &ADatabaseUrl, const QString &ASecret, const QString &ALinkPrefix)
        : FKind(TServerKind::Cloud), FDatabaseUrl(ADatabaseUrl), FSecret(ASecret), FLinkPrefix(ALinkPrefix)
    {
    }

    static QString DefaultDatabaseUrl();
    static QString DefaultSecret();
    static QString DefaultLinkPrefix();
    // The classroom kind with the cloud fields at their defaults.
    static TDatabaseSettings Defaults();

    // The file's values with EXAMORA_DATABASE_URL, EXAMORA_DATABASE_SECRET, EXAMORA_LINK_PREFIX
    // over them, each value alone; a set EXAMORA_DATABASE_URL makes the kind Cloud.
    static TDatabaseSettings Load();
    // The configuration file's values over the defaults, without the environment.
    static TDatabaseSettings LoadFromFile();
    // false when the file could not be written, with the reason in Russian in *AReason when given.
    static bool SaveToFile(const TDatabaseSettings &ASettings, QString *AReason = nullptr);
    // Where the configuration file is, for messages.
    static QString FileName();
    // EXAMORA_DATABASE_URL is set: the cloud database it names is used, the file's kind aside.
    static bool CloudForcedByEnvironment();

    // A database root is an https URL with a host, or http to this computer only (localhost,
    // 127.0.0.1, ::1: a local test server); it has no query of its own, the secret goes there.
    static bool IsValidDatabaseUrl(const QString &AUrl);
    // A link prefix is an http(s) URL with a host that ends in "/".
    static bool IsValidLinkPrefix(const QString &APrefix);
    // The URL without its query and user info: the secret travels in the query.
    static QString UrlForMessage(const QUrl &AUrl);

    // A client of the server in use, with its secret: every window and command that talks to the
    // server makes its client here. The classroom secret is read now: the server writes it at its
    // first start, so make the client after ClassroomLauncher::Ensure.
    std::unique_ptr<TFirebaseTest> CreateClient() const;

    TServerKind Kind() const { return FKind; }
    bool IsClassroom() const { return FKind == TServerKind::Classroom; }
    void SetKind(TServerKind AKind) { FKind = AKind; }

    // The server in use: the classroom server on 127.0.0.1 or the cloud database.
    QString ActiveDatabaseUrl() const;
    QString ActiveSecret() const;
    // The takers' link without the test's identifier. The classroom link goes to this computer's
    // network address (127.0.0.1 when it has none); EXAMORA_LINK_PREFIX wins over it.
    QString ActiveLinkPrefix() const;
    // The classroom link goes to 127.0.0.1: no student's device can open it.
    bool ClassroomWithoutNetwork() const;

    // The cloud database's values, whatever the kind.
    QString DatabaseUrl() const { return FDatabaseUrl; }
    QString Secret() const { return FSecret; }
    QString LinkPrefix() const { return FLinkPrefix; }
    void SetCloud(const QString &ADatabaseUrl, const QString &ASecret, const QString &ALinkPrefix);

    // The classroom server: its port, the address it listens on (empty: all of them) and the
    // network address the teacher chose for the link (empty: the first one found).
    quint16 ClassroomPort() const { return FClassroomPort; }
    QString ClassroomListen() const { return FClassroomListen; }
    QString ClassroomAddress() const { return FClassroomAddress; }
    void SetClassroomPort(quint16 APort) { FClassroomPort = APort; }
    void SetClassroomListen(const QString &AAddress) { FClassroomListen = AAddress; }
    void SetClassroomAddress(const QString &AAddress) { FClassroomAddress = AAddress; }
    // The bound on attempts from one device at one test, 0..MaxClassroomAttempts, 0: none.
    int ClassroomAttempts() const { return FClassroomAttempts; }
    void SetClassroomAttempts(int AValue) { FClassroomAttempts = AValue; }
    // Where the classroom server keeps its data and its secret.
    static QString ClassroomDataFolder();

private:
    TServerKind FKind = TServerKind::Classroom;
    QString FDatabaseUrl;
    QString FSecret;
    QString FLinkPrefix;
    // Set from EXAMORA_LINK_PREFIX: wins over the classroom link too.
    QString FEnvironmentLinkPrefix;
    quint16 FClassroomPort = ClassroomPlace::DefaultPort;
    QString FClassroomListen;
    QString FClassroomAddress;
    int FClassroomAttempts = DefaultClassroomAttempts;
};
