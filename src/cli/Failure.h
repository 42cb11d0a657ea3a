#pragma once

// How a run of examora-cli ends when it cannot do its work: an exit code and one message. A
// command throws the failure; the entry point prints it, so every message has one form.

#include <QString>

// ExitSkipped: the work was done, but some items could not be carried over (a failure without
// a message: what was left out has been said already).
enum TExitCode {
    ExitOk = 0,
    ExitBadInput = 1,
    ExitUsage = 2,
    ExitRequest = 3,
    ExitNotFound = 4,
    ExitSkipped = 5
};

struct TFailure
{
    TExitCode Code;
    QString Message;
};

[[noreturn]] inline void FailUsage(const QString &AMessage)
{
    throw TFailure{ExitUsage, AMessage};
}

[[noreturn]] inline void FailInput(const QString &AMessage)
{
    throw TFailure{ExitBadInput, AMessage};
}

// A file that could not be written: bad input, with the writer's reason.
[[noreturn]] inline void FailWrite(const QString &AFileName, const QString &AReason)
{
    FailInput(QStringLiteral("не удалось записать файл «%1»: %2").arg(AFileName, AReason));
}

[[noreturn]] inline void FailRequest(const QString &AMessage)
{
    throw TFailure{ExitRequest, AMessage};
}

[[noreturn]] inline void FailNotFound(const QString &AMessage)
{
    throw TFailure{ExitNotFound, AMessage};
}
