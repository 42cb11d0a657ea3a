#include "Data/Cloud/DatabaseSettings.h"

#include "Data/Cloud/NetworkAddresses.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/State/ClassroomPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QSettings>
#include <QUrl>

#include <memory>

namespace {
const QLatin1String CDatabaseUrlKey("database/url");
const QLatin1String CSecretKey("database/secret");
const QLatin1String CLinkPrefixKey("database/linkPrefix");
const QLatin1String CKindKey("server/kind");
const QLatin1String CClassroomPortKey("classroom/port");
const QLatin1String CClassroomListenKey("classroom/listen");
const QLatin1String CClassroomAddressKey("classroom/address");
const QLatin1String CClassroomAttemptsKey("classroom/attempts");
const QLatin1String CClassroomKindName("classroom");
const QLatin1String CCloudKindName("cloud");
const char *const CDatabaseUrlVariable = "EXAMORA_DATABASE_URL";

std::unique_ptr<QSettings> OpenFile()
{
    // Every call opens the same user-scope INI file, named by organization and application
    // "Examora".
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Examora"),
                                       QStringLiteral("Examora"));
}

// An unset or empty variable leaves AValue alone.
void TakeEnvironment(const char *AName, QString &AValue)
{
    const QString value = qEnvironmentVariable(AName);
    if (!value.isEmpty())
        AValue = value;
}
} // namespace

QString TDatabaseSettings::DefaultDatabaseUrl()
{
    return QStringLiteral("https://examora-default-rtdb.firebaseio.com");
}

QString TDatabaseSettings::DefaultSecret()
{
    return QStringLiteral("Rk3mWq8TnLb2XvPe7HcYs5DgJu9AfZo1NiMtKw4Q");
}

QString TDatabaseSettings::DefaultLinkPrefix()
{
    return QStringLiteral("https://examora.app/t/");
}

TDatabaseSettings TDatabaseSettings::Defaults()
{
    // This constructor sets the Cloud kind, so the kind is switched afterwards.
    TDatabaseSettings settings(DefaultDatabaseUrl(), DefaultSecret(), DefaultLinkPrefix());
    settings.FKind = TServerKind::Classroom;
    return settings;
}

TDatabaseSettings TDatabaseSettings::Load()
{
    TDatabaseSettings settings = LoadFromFile();
    TakeEnvironment(CDatabaseUrlVariable, settings.FDatabaseUrl);
    TakeEnvironment("EXAMORA_DATABASE_SECRET", settings.FSecret);
    TakeEnvironment("EXAMORA_LINK_PREFIX", settings.FLinkPrefix);
    // A second copy of the variable lets ActiveLinkPrefix tell an environment prefix apart from
    // the file's, which never overrides the classroom link.
    TakeEnvironment("EXAMORA_LINK_PREFIX", settings.FEnvironmentLinkPrefix);
    // Scripts and tests name their database by the variable: it must not depend on the file.
    if (CloudForcedByEnvironment())
        settings.FKind = TServerKind::Cloud;
    return settings;
}

bool TDatabaseSettings::CloudForcedByEnvironment()
{
    return !qEnvironmentVariableIsEmpty(CDatabaseUrlVariable);
}

TDatabaseSettings TDatabaseSettings::LoadFromFile()
{
    TDatabaseSettings settings = Defaults();
    const auto file = OpenFile();
    // An empty or absent entry keeps the default, so a blank line in the file cannot clear a URL
    // or secret.
    const auto take = [&file](QLatin1String AKey, QString &AValue) {
        const QString value = file->value(AKey).toString();
        if (!value.isEmpty())
            AValue = value;
    };
    take(CDatabaseUrlKey, settings.FDatabaseUrl);
    take(CSecretKey, settings.FSecret);
    take(CLinkPrefixKey, settings.FLinkPrefix);
    // Any value other than "cloud", an absent one included, keeps the Classroom kind.
    if (file->value(CKindKey).toString() == CCloudKindName)
        settings.FKind = TServerKind::Cloud;
    bool valid = false;
    // A port of "0", "70000" or "abc" is ignored and the default port stays.
    const uint port = file->value(CClassroomPortKey).toUInt(&valid);
    if (valid && port > 0 && port <= 65535)
        settings.FClassroomPort = quint16(port);
    // Unlike the other values, an absent listen or address entry gives an empty string, which
    // means all addresses or the first one found.
    settings.FClassroomListen = file->value(CClassroomListenKey).toString().trimmed();
    settings.FClassroomAddress = file->value(CClassroomAddressKey).toString().trimmed();
    const int attempts = file->value(CClassroomAttemptsKey).toInt(&valid);
    // A stored -1 or 1001 is ignored and DefaultClassroomAttempts stays.
    if (valid && attempts >= 0 && attempts <= MaxClassroomAttempts)
        settings.FClassroomAttempts = attempts;
    return settings;
}

bool TDatabaseSettings::SaveToFile(const TDatabaseSettings &ASettings, QString *AReason)
{
    const auto file = OpenFile();
    // The file holds the secret: only its owner may read it. The atomic rewrite keeps the
    // permissions of the file it replaces, so the file exists with them before the secret does.
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QString name = file->fileName();
    // The first save creates an empty file with owner-only permissions before QSettings writes the
    // secret into it.
    if (!QFileInfo::exists(name)) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile(name).open(QIODevice::WriteOnly, ownerOnly);
    }
    // A file that already exists is narrowed to its owner too.
    QFile::setPermissions(name, ownerOnly);
    file->setValue(CDatabaseUrlKey, ASettings.FDatabaseUrl);
    file->setValue(CSecretKey, ASettings.FSecret);
    file->setValue(CLinkPrefixKey, ASettings.FLinkPrefix);
    file->setValue(CKindKey, ASettings.IsClassroom() ? CClassroomKindName : CCloudKindName);
    file->setValue(CClassroomPortKey, ASettings.FClassroomPort);
    file->setValue(CClassroomListenKey, ASettings.FClassroomListen);
    file->setValue(CClassroomAddressKey, ASettings.FClassroomAddress);
    file->setValue(CClassroomAttemptsKey, ASettings.FClassroomAttempts);
    // status is meaningful only after sync has written to disk.
    file->sync();
    if (file->status() == QSettings::NoError)
        return true;
    if (AReason)
        *AReason = file->status() == QSettings::AccessError
                       ? QStringLiteral("нет доступа к файлу «%1»").arg(QDir::toNativeSeparators(name))
                       : QStringLiteral("файл «%1» повреждён").arg(QDir::toNativeSeparators(name));
    return false;
}

QString TDatabaseSettings::FileName()
{
    return OpenFile()->fileName();
}

bool TDatabaseSettings::IsValidDatabaseUrl(const QString &AUrl)
{
    const QUrl url(AUrl, QUrl::StrictMode);
    // A query is refused because the secret is appended as the query.
    if (!url.isValid() || url.host().isEmpty() || url.hasQuery())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

bool TDatabaseSettings::IsValidLinkPrefix(const QString &APrefix)
{
    const QUrl url(APrefix, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // The trailing '/' makes the appended identifier its own path segment.
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty() && APrefix.endsWith(QLatin1Char('/'));
}

QString TDatabaseSettings::UrlForMessage(const QUrl &AUrl)
{
    return AUrl.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

std::unique_ptr<TFirebaseTest> TDatabaseSettings::CreateClient() const
{
    return std::make_unique<TFirebaseTest>(ActiveDatabaseUrl(), ActiveSecret());
}

QString TDatabaseSettings::ActiveDatabaseUrl() const
{
    // The teacher's requests never leave this computer: the secret goes with them.
    return IsClassroom() ? QStringLiteral("http://127.0.0.1:%1").arg(FClassroomPort) : FDatabaseUrl;
}

QString TDatabaseSettings::ActiveSecret() const
{
    // The secret is read from disk on each call. It is empty until the server has written it at
    // its first start.
    return IsClassroom() ? ClassroomPlace::ReadSecret(ClassroomDataFolder()) : FSecret;
}

QString TDatabaseSettings::ActiveLinkPrefix() const
{
    if (!IsClassroom())
        return FLinkPrefix;
    if (!FEnvironmentLinkPrefix.isEmpty())
        return FEnvironmentLinkPrefix;
    QString address = NetworkAddresses::Choose(FClassroomAddress, NetworkAddresses::Candidates());
    if (address.isEmpty())
        address = QStringLiteral("127.0.0.1");
    return QStringLiteral("http://%1:%2/t/").arg(address).arg(FClassroomPort);
}

bool TDatabaseSettings::ClassroomWithoutNetwork() const
{
    // This is exactly the case in which ActiveLinkPrefix falls back to 127.0.0.1.
    return IsClassroom() && FEnvironmentLinkPrefix.isEmpty() && NetworkAddresses::Candidates().isEmpty();
}

void TDatabaseSettings::SetCloud(const QString &ADatabaseUrl, const QString &ASecret,
                                 const QString &ALinkPrefix)
{
    // The kind is left unchanged, so cloud values can be edited while the classroom server is in
    // use.
    FDatabaseUrl = ADatabaseUrl;
    FSecret = ASecret;
    FLinkPrefix = ALinkPrefix;
}

QString TDatabaseSettings::ClassroomDataFolder()
{
    return ClassroomPlace::DefaultDataFolder();
}
