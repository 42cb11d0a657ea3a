#include "Data/Cloud/DatabaseSettings.h"

#include "Data/Cloud/TestingFirebase.h"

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

std::unique_ptr<QSettings> OpenFile()
{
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
    return TDatabaseSettings(DefaultDatabaseUrl(), DefaultSecret(), DefaultLinkPrefix());
}

TDatabaseSettings TDatabaseSettings::Load()
{
    TDatabaseSettings settings = LoadFromFile();
    TakeEnvironment("EXAMORA_DATABASE_URL", settings.FDatabaseUrl);
    TakeEnvironment("EXAMORA_DATABASE_SECRET", settings.FSecret);
    TakeEnvironment("EXAMORA_LINK_PREFIX", settings.FLinkPrefix);
    return settings;
}

TDatabaseSettings TDatabaseSettings::LoadFromFile()
{
    TDatabaseSettings settings = Defaults();
    const auto file = OpenFile();
    const auto take = [&file](QLatin1String AKey, QString &AValue) {
        const QString value = file->value(AKey).toString();
        if (!value.isEmpty())
            AValue = value;
    };
    take(CDatabaseUrlKey, settings.FDatabaseUrl);
    take(CSecretKey, settings.FSecret);
    take(CLinkPrefixKey, settings.FLinkPrefix);
    return settings;
}

bool TDatabaseSettings::SaveToFile(const TDatabaseSettings &ASettings, QString *AReason)
{
    const auto file = OpenFile();
    // The file holds the secret: only its owner may read it. The atomic rewrite keeps the
    // permissions of the file it replaces, so the file exists with them before the secret does.
    constexpr QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    const QString name = file->fileName();
    if (!QFileInfo::exists(name)) {
        QDir().mkpath(QFileInfo(name).absolutePath());
        QFile(name).open(QIODevice::WriteOnly, ownerOnly);
    }
    QFile::setPermissions(name, ownerOnly);
    file->setValue(CDatabaseUrlKey, ASettings.FDatabaseUrl);
    file->setValue(CSecretKey, ASettings.FSecret);
    file->setValue(CLinkPrefixKey, ASettings.FLinkPrefix);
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
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
           !url.host().isEmpty() && APrefix.endsWith(QLatin1Char('/'));
}

QString TDatabaseSettings::UrlForMessage(const QUrl &AUrl)
{
    return AUrl.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo | QUrl::RemoveFragment);
}

std::unique_ptr<TFirebaseTest> TDatabaseSettings::CreateClient() const
{
    return std::make_unique<TFirebaseTest>(FDatabaseUrl, FSecret);
}
