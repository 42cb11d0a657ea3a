/*
 * Keeps autosave copies of an editor's document in a recovery folder. Each running editor has its
 * own slot, named by a random UUID and guarded by a QLockFile that the object holds. Start takes
 * the slot; Write saves the document and then a small JSON note with its file name and title;
 * Remove deletes both files. TakeLeftovers locks the slots of editors that are no longer running
 * and returns them newest first, and Discard or SetAside then deletes their files and releases the
 * lock. Write, Remove, DocumentFile and NoteFile do nothing until Start succeeds.
 */
#include "Data/State/Recovery.h"

#include "Data/Files/DataError.h"
#include "Data/Files/JsonRead.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/Testing.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>

#include <algorithm>
#include <numeric>

using namespace Qt::StringLiterals;

namespace {

const QString LockSuffix = u".lock"_s;
const QString DocumentSuffix = u".qzt"_s;
const QString NoteSuffix = u".json"_s;

std::unique_ptr<QLockFile> NewLock(const QString &APath)
{
    auto lock = std::make_unique<QLockFile>(APath);
    // Only a dead owner makes a lock stale: an editor left open for hours keeps its slot.
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

TRecovery::TRecovery(const QString &AFolder) : FFolder(AFolder) {}

TRecovery::~TRecovery() = default;

QString TRecovery::DefaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"recovery"_s);
}

bool TRecovery::Start()
{
    // A repeated Start keeps the slot already taken.
    if (FLock)
        return true;
    if (!QDir().mkpath(FFolder))
        return false;
    const QString slot = u"editor-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto lock = NewLock(QDir(FFolder).filePath(slot + LockSuffix));
    // tryLock(0) gives up at once instead of waiting.
    if (!lock->tryLock(0))
        return false;
    // FSlot and FLock are set only on success, so a failed Start leaves the object unstarted.
    FSlot = slot;
    FLock = std::move(lock);
    return true;
}

QString TRecovery::SlotPath(const QString &ASuffix) const
{
    return QDir(FFolder).filePath(FSlot + ASuffix);
}

QString TRecovery::DocumentFile() const
{
    return FLock ? SlotPath(DocumentSuffix) : QString();
}

QString TRecovery::NoteFile() const
{
    return FLock ? SlotPath(NoteSuffix) : QString();
}

bool TRecovery::Write(const TTest &ATest, const QString &AFileName, QString *AReason) const
{
    if (!FLock) {
        if (AReason)
            *AReason = u"папка восстановления недоступна"_s;
        return false;
    }
    // The document first: a note always names a whole document.
    if (!ATest.SaveToFile(DocumentFile(), AReason))
        return false;
    const QJsonObject note{{u"file"_s, AFileName}, {u"title"_s, ATest.Title()}};
    // Both write failures report through AReason.
    return WriteUtf8File(NoteFile(), QJsonDocument(note).toJson(QJsonDocument::Compact), AReason);
}

void TRecovery::Remove() const
{
    if (!FLock)
        return;
    QFile::remove(DocumentFile());
    QFile::remove(NoteFile());
}

QList<TRecovery::TLeftover> TRecovery::TakeLeftovers() const
{
    QList<TLeftover> found;
    QList<QDateTime> times;
    const QDir folder(FFolder);
    for (const QFileInfo &document : folder.entryInfoList({u"*"_s + DocumentSuffix}, QDir::Files)) {
        // completeBaseName drops only the last suffix, so "editor-<uuid>.qzt" gives back the slot
        // name.
        const QString slot = document.completeBaseName();
        if (slot == FSlot)
            continue;
        // A shared_ptr lets the lock travel with copies of the leftover and stay held until the
        // caller discards it.
        std::shared_ptr<QLockFile> lock = NewLock(folder.filePath(slot + LockSuffix));
        if (!lock->tryLock(0))
            continue; // its editor is still running, or another one is taking it over
        TLeftover leftover{document.filePath(), QString(), QString(), lock};
        try {
            // A note may be at most 1 MB (1 << 20 bytes).
            const TJsonFileRules rules{u"заметка восстановления"_s, 1 << 20, false, QString(), QString()};
            if (const auto text = ReadJsonFile(folder.filePath(slot + NoteSuffix), rules)) {
                const QJsonObject note = JsonRead::ParseObject(text->Bytes);
                leftover.FileName = note.value(u"file"_s).toString();
                leftover.Title = note.value(u"title"_s).toString();
            }
        } catch (const EDataError &) {
            // A note that is missing or broken leaves the names empty; the document decides.
        }
        found << leftover;
        // The document's modification time decides the order.
        times << document.lastModified();
    }
    // Newest first.
    QList<int> order(found.size());
    std::iota(order.begin(), order.end(), 0);
    // Example: times t0 < t1 < t2 at indices 0, 1 and 2 give the order [2, 1, 0]; equal times keep
    // the folder-listing order.
    std::stable_sort(order.begin(), order.end(), [&times](int a, int b) { return times[a] > times[b]; });
    QList<TLeftover> sorted;
    for (const int i : order)
        sorted << found[i];
    return sorted;
}

void TRecovery::Discard(TLeftover &ALeftover)
{
    // Removing ".qzt" leaves the slot path, from which the note's path is rebuilt.
    const QString base = ALeftover.DocumentFile.chopped(DocumentSuffix.size());
    QFile::remove(ALeftover.DocumentFile);
    QFile::remove(base + NoteSuffix);
    if (ALeftover.Lock)
        ALeftover.Lock->unlock(); // removes the lock file
    // Only this leftover's hold is dropped; copies that share the lock still reference it.
    ALeftover.Lock.reset();
}

void TRecovery::SetAside(TLeftover &ALeftover)
{
    const QString bad = ALeftover.DocumentFile + u".bad"_s;
    QFile::remove(bad);
    // If the rename fails, the document is deleted instead, so the slot does not come back next
    // time.
    if (!QFile::rename(ALeftover.DocumentFile, bad))
        QFile::remove(ALeftover.DocumentFile);
    // Discard then removes the note and the lock; its own attempt to delete the document finds
    // nothing left.
    Discard(ALeftover);
}
