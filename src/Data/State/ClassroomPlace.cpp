#include "Data/State/ClassroomPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {
constexpr QFile::Permissions OwnerOnlyFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions OwnerOnlyFolder = OwnerOnlyFile | QFile::ExeOwner;
constexpr int SecretLength = 40;
// Shorter is no secret of ours: an empty or cut file left by a write that failed.
constexpr int MinSecretLength = 20;
constexpr qint64 SecretFileLimit = 4096;
const char SecretAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QString Native(const QString &AName)
{
    return QDir::toNativeSeparators(AName);
}

bool IsSecret(const QByteArray &AText)
{
    if (AText.size() < MinSecretLength)
        return false;
    for (const char c : AText)
        if (!std::char_traits<char>::find(SecretAlphabet, sizeof(SecretAlphabet) - 1, c))
            return false;
    return true;
}

// The secret in a temporary file made owner-only from its creation, synced, then renamed over
// the name: the name holds the whole secret or what it held before, also after a full disk or a
// power cut.
bool WriteSecretFile(const QString &AName, const QByteArray &ASecret)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(AName);
    const QByteArray temporary = name + ".new";
    ::unlink(temporary.constData());
    const int file = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return false;
    qsizetype written = 0;
    while (written < ASecret.size()) {
        const ssize_t step = ::write(file, ASecret.constData() + written, size_t(ASecret.size() - written));
        if (step < 0 && errno == EINTR)
            continue;
        if (step <= 0)
            break;
        written += step;
    }
    bool done = written == ASecret.size() && ::fsync(file) == 0;
    done = ::close(file) == 0 && done;
    done = done && ::rename(temporary.constData(), name.constData()) == 0;
    if (!done) {
        ::unlink(temporary.constData());
        return false;
    }
    // The rename itself survives a power cut once the folder is synced.
    const int folder = ::open(QFile::encodeName(QFileInfo(AName).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
#else
    QSaveFile file(AName);
    return file.open(QIODevice::WriteOnly) && file.setPermissions(OwnerOnlyFile) &&
           file.write(ASecret) == ASecret.size() && file.commit();
#endif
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
    const QByteArray secret = file.readAll().trimmed();
    return IsSecret(secret) ? QString::fromLatin1(secret) : QString();
}

QString EnsureSecret(const QString &AFolder, QString *AReason)
{
    if (!PrepareFolder(AFolder, AReason))
        return {};
    const QString kept = ReadSecret(AFolder);
    if (!kept.isEmpty())
        return kept;

    // An empty, cut or unreadable file left by an older version is replaced.
    QByteArray secret;
    for (int i = 0; i < SecretLength; ++i)
        secret += SecretAlphabet[QRandomGenerator::system()->bounded(int(sizeof(SecretAlphabet) - 1))];

    const QString name = SecretFileName(AFolder);
    if (!WriteSecretFile(name, secret)) {
        if (AReason)
            *AReason = QStringLiteral("не удалось записать файл «%1»").arg(Native(name));
        return {};
    }
    return QString::fromLatin1(secret);
}

} // namespace ClassroomPlace
