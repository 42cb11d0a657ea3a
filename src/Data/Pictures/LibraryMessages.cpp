/*
 * Installs a Qt message handler that drops debug, info and warning messages and passes critical
 * and fatal ones on, and mutes the process's stderr descriptor while muting scopes live. Muting is
 * counted under MuteMutex: the first scope keeps a duplicate of descriptor 2 in SavedStderr and
 * points descriptor 2 at the null device, and the last scope restores it. While muted, the handler
 * writes serious messages to SavedStderr, so they still reach the real stderr. Each scope reads
 * Quiet when it is built, so scopes begun before QuietLibraryMessages() mute nothing.
 */
#include "Data/Pictures/LibraryMessages.h"

#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <atomic>
#include <cstdio>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

constexpr int StderrFd = 2;

std::atomic<bool> Quiet{false};
QtMessageHandler PreviousHandler = nullptr;

// The real stderr while it is muted; the count of the scopes that mute it.
QMutex MuteMutex;
int MuteCount = 0;
int SavedStderr = -1;

int DuplicateStderr()
{
#ifdef Q_OS_WIN
    return _dup(StderrFd);
#else
    return fcntl(StderrFd, F_DUPFD_CLOEXEC, 0); // not inherited by programs we start
#endif
}

void RedirectStderr(int AFd)
{
#ifdef Q_OS_WIN
    _dup2(AFd, StderrFd);
#else
    dup2(AFd, StderrFd);
#endif
}

int OpenNowhere()
{
#ifdef Q_OS_WIN
    return _open("NUL", _O_WRONLY);
#else
    return open("/dev/null", O_WRONLY | O_CLOEXEC);
#endif
}

void CloseFd(int AFd)
{
#ifdef Q_OS_WIN
    _close(AFd);
#else
    close(AFd);
#endif
}

// True when the text went to the real stderr because it is muted now.
bool WriteToSavedStderr(const QByteArray &AText)
{
    const QMutexLocker lock(&MuteMutex);
    // SavedStderr is -1 when duplicating failed; descriptor 2 was then never redirected, so the
    // ordinary path still reaches the terminal.
    if (MuteCount == 0 || SavedStderr < 0)
        return false;
#ifdef Q_OS_WIN
    return _write(SavedStderr, AText.constData(), unsigned(AText.size())) >= 0;
#else
    return write(SavedStderr, AText.constData(), size_t(AText.size())) >= 0;
#endif
}

void PassSeriousOnly(QtMsgType AType, const QMessageLogContext &AContext, const QString &AMessage)
{
    if (AType == QtDebugMsg || AType == QtInfoMsg || AType == QtWarningMsg)
        return;
    const QByteArray line = (qFormatLogMessage(AType, AContext, AMessage) + QLatin1Char('\n')).toLocal8Bit();
    if (WriteToSavedStderr(line))
        return;
    if (PreviousHandler) {
        PreviousHandler(AType, AContext, AMessage);
    } else {
        std::fputs(line.constData(), stderr);
        std::fflush(stderr);
    }
}

} // namespace

void QuietLibraryMessages()
{
    if (qEnvironmentVariable("EXAMORA_LIBRARY_MESSAGES") == QLatin1String("1"))
        return;
    PreviousHandler = qInstallMessageHandler(PassSeriousOnly);
    Quiet = true;
}

TLibraryOutputMuted::TLibraryOutputMuted() : FMuted(Quiet)
{
    if (!FMuted)
        return;
    const QMutexLocker lock(&MuteMutex);
    // Only the scope that raises the count from 0 to 1 redirects; nested or overlapping ones just
    // count.
    if (MuteCount++ > 0)
        return;
    // Text already buffered is written to the real stderr before the redirect.
    std::fflush(stderr);
    SavedStderr = DuplicateStderr();
    const int nowhere = OpenNowhere();
    // Without a saved copy the real stderr could not be restored, so it stays unredirected.
    if (SavedStderr >= 0 && nowhere >= 0)
        RedirectStderr(nowhere);
    if (nowhere >= 0)
        CloseFd(nowhere);
}

TLibraryOutputMuted::~TLibraryOutputMuted()
{
    if (!FMuted)
        return;
    const QMutexLocker lock(&MuteMutex);
    if (--MuteCount > 0)
        return;
    // Text buffered while muted goes to the null device rather than appearing after the restore.
    std::fflush(stderr);
    if (SavedStderr >= 0) {
        RedirectStderr(SavedStderr);
        CloseFd(SavedStderr);
        SavedStderr = -1;
    }
}
