#pragma once

// Copies of unsaved documents that outlive a crash. Every running editor owns one slot in the
// recovery folder: a lock (held for the editor's life) and, while its document has unsaved
// changes, the document and a note of its file name. A slot whose lock no running process holds
// was left by an editor that did not end normally; the next editor offers to bring it back.

#include <QList>
#include <QString>

#include <memory>

class QLockFile;
class TTest;

class TRecovery
{
public:
    // A left slot, taken over by the editor that found it: its lock is held until Discard or
    // until the TLeftover goes away.
    struct TLeftover
    {
        QString DocumentFile; // the copy of the document
        QString FileName;     // the file the document came from; empty for an untitled one
        QString Title;        // the test's title as the note keeps it
        std::shared_ptr<QLockFile> Lock;
    };

    explicit TRecovery(const QString &AFolder = DefaultFolder());
    ~TRecovery();
    TRecovery(const TRecovery &) = delete;
    TRecovery &operator=(const TRecovery &) = delete;

    // <application data>/recovery
    static QString DefaultFolder();

    // Takes a slot of its own; false when the folder cannot be made or locked.
    bool Start();
    bool Started() const { return FLock != nullptr; }

    // Writes ATest and its file name (empty for an untitled document) into this editor's slot,
    // each file whole or not at all. Safe on another thread while the owner waits for nothing
    // but the result; false with the reason otherwise.
    bool Write(const TTest &ATest, const QString &AFileName, QString *AReason = nullptr) const;
    // The document is saved or given up: its copy goes.
    void Remove() const;

    // Slots of editors that are gone, each now locked by this call; newest first. Slots whose
    // note cannot be read still come back (with an empty title) so that they can be reported.
    QList<TLeftover> TakeLeftovers() const;
    // Deletes a left slot's files and lock.
    static void Discard(TLeftover &ALeftover);
    // Moves a left slot's document aside (".bad") so that it is never offered again.
    static void SetAside(TLeftover &ALeftover);

    QString DocumentFile() const;
    QString NoteFile() const;

private:
    QString SlotPath(const QString &ASuffix) const;

    QString FFolder;
    QString FSlot; // the slot's name: the part before ".lock"
    std::unique_ptr<QLockFile> FLock;
};
