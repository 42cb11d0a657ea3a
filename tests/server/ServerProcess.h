#pragma once

// The real examora-server for tests and benchmarks: started as a process on 127.0.0.1 and a free
// port over a data folder, ready once it says it listens; its stderr (the request log) kept.

#include "Data/State/ClassroomPlace.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <httplib.h>
#include <sqlite3.h>

#include <memory>

class TServerProcess
{
public:
    TServerProcess(const QString &AProgram, const QString &ADataFolder) : FProgram(AProgram), FDataFolder(ADataFolder) {}
    ~TServerProcess() { Kill(); }

    // Starts on a new free port (or the last one again); false when it did not say it listens.
    bool Start(const QStringList &AExtra = {}, bool ASamePort = false)
    {
        if (!ASamePort || FPort == 0)
            FPort = FreePort();
        FProcess = std::make_unique<QProcess>();
        // A file, not a pipe: nobody reads a pipe while a test's threads wait on the server, and
        // a full pipe would stop its log and with it the server.
        FLogFile = FDataFolder + QStringLiteral(".%1.log").arg(++FStarts);
        FProcess->setStandardErrorFile(FLogFile);
        FProcess->start(FProgram, QStringList{QStringLiteral("--listen"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"), QString::number(FPort),
                                             QStringLiteral("--data"), FDataFolder} + AExtra);
        if (!FProcess->waitForStarted(10000))
            return false;
        const QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            if (Log().contains("слушает"))
                return true;
            if (FProcess->waitForFinished(50))
                return false;
        }
        return false;
    }

    // SIGTERM; the exit code, or -1 when it did not end normally.
    int Terminate()
    {
        FProcess->terminate();
        if (!FProcess->waitForFinished(20000) || FProcess->exitStatus() != QProcess::NormalExit)
            return -1;
        return FProcess->exitCode();
    }

    // SIGKILL, as a power cut would end it.
    void Kill()
    {
        if (!FProcess || FProcess->state() == QProcess::NotRunning)
            return;
        FProcess->kill();
        FProcess->waitForFinished(10000);
    }

    // Everything the last start wrote to stderr.
    QByteArray Log() const
    {
        QFile file(FLogFile);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    qint64 Pid() const { return FProcess ? FProcess->processId() : 0; }
    quint16 Port() const { return FPort; }
    QString Secret() const { return ClassroomPlace::ReadSecret(FDataFolder); }
    std::string AuthQuery() const { return "auth=" + Secret().toStdString(); }

    std::unique_ptr<httplib::Client> Client() const
    {
        auto client = std::make_unique<httplib::Client>("127.0.0.1", FPort);
        client->set_read_timeout(60);
        client->set_write_timeout(60);
        return client;
    }

    // What SQLite's integrity check says of the database file: "ok" when it is whole.
    static QString IntegrityCheck(const QString &AFileName)
    {
        sqlite3 *database = nullptr;
        QString verdict = QStringLiteral("не открылась");
        if (sqlite3_open_v2(AFileName.toUtf8().constData(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *statement = nullptr;
            if (sqlite3_prepare_v2(database, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
                sqlite3_step(statement) == SQLITE_ROW)
                verdict = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
            sqlite3_finalize(statement);
        }
        sqlite3_close(database);
        return verdict;
    }

    static quint16 FreePort()
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return probe.serverPort();
    }

private:
    const QString FProgram;
    const QString FDataFolder;
    quint16 FPort = 0;
    std::unique_ptr<QProcess> FProcess;
    QString FLogFile;
    int FStarts = 0;
};
