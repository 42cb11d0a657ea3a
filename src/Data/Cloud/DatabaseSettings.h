#pragma once

// Where the cloud database lives and how to reach it: environment variables win over the
// user's configuration file, which wins over the built-in defaults.

#include <QString>

#include <memory>

class QUrl;
class TFirebaseTest;

class TDatabaseSettings
{
public:
    TDatabaseSettings() = default;
    TDatabaseSettings(const QString &ADatabaseUrl, const QString &ASecret, const QString &ALinkPrefix)
        : FDatabaseUrl(ADatabaseUrl), FSecret(ASecret), FLinkPrefix(ALinkPrefix)
    {
    }

    static QString DefaultDatabaseUrl();
    static QString DefaultSecret();
    static QString DefaultLinkPrefix();
    static TDatabaseSettings Defaults();

    // EXAMORA_DATABASE_URL, EXAMORA_DATABASE_SECRET, EXAMORA_LINK_PREFIX, each value alone.
    static TDatabaseSettings Load();
    // The configuration file's values over the defaults, without the environment.
    static TDatabaseSettings LoadFromFile();
    // false when the file could not be written, with the reason in Russian in *AReason when given.
    static bool SaveToFile(const TDatabaseSettings &ASettings, QString *AReason = nullptr);
    // Where the configuration file is, for messages.
    static QString FileName();

    // A database root is an https URL with a host, or http to this computer only (localhost,
    // 127.0.0.1, ::1: a local test server); it has no query of its own, the secret goes there.
    static bool IsValidDatabaseUrl(const QString &AUrl);
    // A link prefix is an http(s) URL with a host that ends in "/".
    static bool IsValidLinkPrefix(const QString &APrefix);
    // The URL without its query and user info: the secret travels in the query.
    static QString UrlForMessage(const QUrl &AUrl);

    // A client of the database these settings name, with its secret: every window and command
    // that talks to the database makes its client here.
    std::unique_ptr<TFirebaseTest> CreateClient() const;

    QString DatabaseUrl() const { return FDatabaseUrl; }
    QString Secret() const { return FSecret; }
    QString LinkPrefix() const { return FLinkPrefix; }

private:
    QString FDatabaseUrl;
    QString FSecret;
    QString FLinkPrefix;
};
