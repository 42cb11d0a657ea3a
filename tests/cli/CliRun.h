#pragma once

// Runs the real examora-cli binary (its path is the EXAMORA_CLI definition) and collects what it
// printed.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

struct TRun
{
    int ExitCode = -1; // -1 when the run did not end normally
    QByteArray Out;
    QString Err;
};

inline TRun RunCliIn(const QProcessEnvironment &AEnvironment, const QStringList &AArguments)
{
    QProcess process;
    process.setProcessEnvironment(AEnvironment);
    process.start(QStringLiteral(EXAMORA_CLI), AArguments);
    TRun run;
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.ExitCode = process.exitCode();
    run.Out = process.readAllStandardOutput();
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
