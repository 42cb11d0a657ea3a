#include "Data/State/ClassroomPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

namespace {
constexpr QFile::Permissions OwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions OwnerOnlyFolder = OwnerOnlyFile | QFile::ExeOwner;
constexpr int SecretLength = 40;
constexpr qint64 SecretFileLimit = 4096;

QString Native(const QString &AName)
{
    return QDir::toNativeSeparators(AName);
}
} // namespace

namespace ClassroomPlace {

QString DefaultDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/examora/server");
}

QString SecretFileName(const QString &AFolder)
{
    return AFolder + QStringLiteral("/secret");
}

QString DatabaseFileName(const QString &AFolder)
{
    return AFolder + QStringLiteral("/examora.sqlite");
}

bool PrepareFolder(const QString &AFolder, QString *AReason)
{
    if (!QDir().mkpath(AFolder) || !QFileInfo(AFolder).isDir()) {
        if (AReason)
            *AReason = QStringLiteral("не удалось создать папку «%1»").arg(Native(AFolder));
        return false;
    }
    // The secret and the students' results are the teacher's alone.
    QFile::setPermissions(AFolder, OwnerOnlyFolder);
    return true;
}

QString ReadSecret(const QString &AFolder)
{
    QFile file(SecretFileName(AFolder));
    if (!file.open(QIODevice::ReadOnly) || file.size() > SecretFileLimit)
        return {};
    return QString::fromLatin1(file.readAll()).trimmed();
}

QString EnsureSecret(const QString &AFolder, QString *AReason)
{
    if (!PrepareFolder(AFolder, AReason))
        return {};
    const QString kept = ReadSecret(AFolder);
    if (!kept.isEmpty())
        return kept;

    static const char Alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    QString secret;
    for (int i = 0; i < SecretLength; ++i)
        secret += QLatin1Char(Alphabet[QRandomGenerator::system()->bounded(int(sizeof(Alphabet) - 1))]);

    const QString name = SecretFileName(AFolder);
    QSaveFile file(name);
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(OwnerOnlyFile) ||
        file.write(secret.toLatin1()) != secret.size() || !file.commit()) {
        if (AReason)
            *AReason = QStringLiteral("не удалось записать файл «%1»").arg(Native(name));
        return {};
    }
    QFile::setPermissions(name, OwnerOnlyFile);
    return secret;
}

} // namespace ClassroomPlace
