#include "Data/Cloud/UploadBody.h"

#include "Data/Files/DataError.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/Testing.h"

#include <QDir>
#include <QTemporaryFile>

#include <cerrno>
#include <new>

namespace UploadBody {
namespace {

QString FailureText(const QString &AFolder, const QString &AReason)
{
    return QStringLiteral("Не удалось подготовить тест к отправке во временной папке «%1»: %2.")
        .arg(QDir::toNativeSeparators(AFolder), AReason);
}

} // namespace

std::unique_ptr<QTemporaryFile> Write(const TTest &ATest, QString &AReason)
{
    // Qt names no folder when TMPDIR names one that is not there.
    const QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        AReason = FailureText(qEnvironmentVariable("TMPDIR"), QStringLiteral("такой папки нет"));
        return nullptr;
    }
    auto file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/examora-upload-XXXXXX.json"));
    // errno is read right after each call that can fail, before anything else can change it.
    int error = 0;
    const auto fail = [&]() -> std::unique_ptr<QTemporaryFile> {
        const QString name = file->fileName().isEmpty() ? file->fileTemplate() : file->fileName();
        AReason = FailureText(folder, WriteFailureReason(name, error, file->errorString()));
        return nullptr;
    };
    errno = 0;
    if (!file->open()) {
        error = errno;
        return fail();
    }
    bool written = true;
    try {
        // The writer calls this from a thread of its own, one piece at a time.
        ATest.WriteUtf8([&](QByteArrayView ABytes) {
            if (!written)
                return;
            errno = 0;
            written = file->write(ABytes.data(), ABytes.size()) == ABytes.size();
            if (!written)
                error = errno;
        });
    } catch (const EDataError &failure) {
        AReason = failure.Message();
        return nullptr;
    } catch (const std::bad_alloc &) {
        AReason = QStringLiteral("Не удалось подготовить тест к отправке: не хватает памяти.");
        return nullptr;
    }
    if (written) {
        errno = 0;
        written = file->flush();
        if (!written)
            error = errno;
    }
    if (!written || !file->seek(0))
        return fail();
    return file;
}

} // namespace UploadBody
