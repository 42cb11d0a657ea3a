/*
 * Makes sure the classroom server is running. Ensure probes the port once. If a server answers and
 * its secret is readable, Ensure sends it the teacher's bound on attempts and returns. Otherwise
 * it starts examora-server detached, unless something already answers, and then polls every PollMs
 * until StartWaitMs runs out. LastStarted keeps the pid of the last start for the whole program.
 * PutAttempts writes its HTTP/1.1 request by hand over a plain socket and reads only the status
 * line.
 */
#include "Data/Cloud/ClassroomLauncher.h"

#include "Data/Cloud/DatabaseSettings.h"
#include "Data/State/ClassroomPlace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace {

constexpr int PollMs = 50;

#ifdef Q_OS_WIN
const QString ProgramName = QStringLiteral("examora-server.exe");
#else
const QString ProgramName = QStringLiteral("examora-server");
#endif

namespace Texts {
const QString NotFound =
    QStringLiteral("Не удалось запустить сервер класса: программа examora-server не найдена.");
// %1 the program.
const QString NotStarted =
    QStringLiteral("Не удалось запустить сервер класса: программа «%1» не запускается.");
// %1 the port, %2 the seconds.
const QString NoAnswer =
    QStringLiteral("Не удалось запустить сервер класса: он не ответил на порту %1 за %2 с.");
// %1 the port, %2 the folder.
const QString NoSecret = QStringLiteral("Сервер класса на порту %1 не отвечает как сервер Examora: "
                                        "его секретный ключ не найден в папке «%2». "
                                        "Возможно, этот порт занят другой программой.");
} // namespace Texts

bool Ready(quint16 APort, const QString &AFolder, int ATimeoutMs)
{
    // The server counts as ready only when the port accepts connections and the secret file yields
    // a non-empty secret.
    return ClassroomLauncher::Answers(APort, ATimeoutMs) && !ClassroomPlace::ReadSecret(AFolder).isEmpty();
}

qint64 &LastStarted()
{
    // This function-local static keeps the pid for the whole run of the program.
    static qint64 pid = 0;
    return pid;
}

bool IsProgram(const QString &AName)
{
    const QFileInfo info(AName);
    return info.isFile() && info.isExecutable();
}

} // namespace

namespace ClassroomLauncher {

qint64 LastStartedPid()
{
    return LastStarted();
}

bool Answers(quint16 APort, int ATimeoutMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), APort);
    const bool connected = socket.waitForConnected(ATimeoutMs);
    // Only whether the connection was accepted matters, so the socket is dropped at once.
    socket.abort();
    return connected;
}

bool PutAttempts(quint16 APort, const QString &ASecret, int AAttempts, int ATimeoutMs)
{
    // Without a secret the server would refuse the request, so none is sent.
    if (ASecret.isEmpty())
        return false;
    const QByteArray body = QByteArray::number(AAttempts);
    // For port 8080 and 3 attempts, the body is "3" with Content-Length: 1. Connection: close lets
    // the server end the exchange.
    const QByteArray request =
        "PUT /settings/attempts.json?auth=" + QUrl::toPercentEncoding(ASecret) +
        " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(APort) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\nConnection: close\r\n\r\n" + body;
    // One deadline covers both connecting and reading, so ATimeoutMs bounds the whole exchange.
    const QDeadlineTimer deadline(ATimeoutMs);
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), APort);
    if (!socket.waitForConnected(int(deadline.remainingTime())))
        return false;
    socket.write(request);
    // Only the status line matters.
    QByteArray answer;
    while (!answer.contains('\n') && !deadline.hasExpired() &&
           socket.waitForReadyRead(int(deadline.remainingTime())))
        answer += socket.readAll();
    socket.abort();
    // "HTTP/1.1 200 OK\r" splits into "HTTP/1.1", "200" and "OK\r", and only the second item is
    // compared. If no newline arrived, the whole answer is parsed.
    const QList<QByteArray> status = answer.left(answer.indexOf('\n')).split(' ');
    return status.size() >= 2 && status.at(0).startsWith("HTTP/1.") && status.at(1) == "200";
}

QString FindProgram()
{
    const QString forced = qEnvironmentVariable("EXAMORA_SERVER_PROGRAM");
    // A set variable that names no executable yields empty, with no fallback to the other places.
    if (!forced.isEmpty())
        return IsProgram(forced) ? forced : QString();
    // Installed beside the editor; in the build tree the editor and examora-cli sit in sibling
    // folders of the server's.
    const QDir here(QCoreApplication::applicationDirPath());
    for (const QString &name :
         {here.filePath(ProgramName), here.filePath(QStringLiteral("../server/") + ProgramName)})
        if (IsProgram(name))
            return QDir::cleanPath(name);
    return QStandardPaths::findExecutable(ProgramName);
}

TLaunch Ensure(const TDatabaseSettings &ASettings)
{
    const quint16 port = ASettings.ClassroomPort();
    const QString folder = TDatabaseSettings::ClassroomDataFolder();
    TLaunch launch;
    // This single probe decides both whether a process is started and whether the bound must be
    // sent later.
    const bool answers = Answers(port);
    // A server already running may have another bound: the teacher's holds. Not fatal: a server
    // that refuses it still serves the upload or the results.
    const auto putAttempts = [&] {
        PutAttempts(port, ClassroomPlace::ReadSecret(folder), ASettings.ClassroomAttempts());
    };
    if (answers && !ClassroomPlace::ReadSecret(folder).isEmpty()) {
        putAttempts();
        launch.Ok = true;
        return launch;
    }

    // A server that answers without its secret yet may be starting: give it the same time.
    if (!answers) {
        const QString program = FindProgram();
        if (program.isEmpty()) {
            launch.Reason = Texts::NotFound;
            return launch;
        }
        QStringList arguments{QStringLiteral("--port"), QString::number(port), QStringLiteral("--data"),
                              folder};
        if (!ASettings.ClassroomListen().isEmpty())
            arguments << QStringLiteral("--listen") << ASettings.ClassroomListen();
        // A server started here takes the bound from its arguments, so no PUT follows.
        arguments << QStringLiteral("--attempts") << QString::number(ASettings.ClassroomAttempts());
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        // Its log must not mix into examora-cli's output.
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setWorkingDirectory(QDir::tempPath());
        // startDetached lets the server outlive this process, and it fills StartedPid for the
        // caller and for LastStartedPid.
        if (!process.startDetached(&launch.StartedPid)) {
            launch.Reason = Texts::NotStarted.arg(QDir::toNativeSeparators(program));
            return launch;
        }
        LastStarted() = launch.StartedPid;
    }

    const QDeadlineTimer deadline(StartWaitMs);
    while (!deadline.hasExpired()) {
        // Each round costs up to PollMs for the probe plus PollMs of sleep, so the loop runs at
        // most about StartWaitMs / 100 = 50 rounds.
        if (Ready(port, folder, PollMs)) {
            // One that was starting without us took its bound from elsewhere.
            if (answers)
                putAttempts();
            launch.Ok = true;
            return launch;
        }
        QThread::msleep(PollMs);
    }
    // A port that answers without a secret points to another program on it. A silent port gets the
    // timeout message, with StartWaitMs / 1000 = 5 seconds.
    launch.Reason = Answers(port) ? Texts::NoSecret.arg(port).arg(QDir::toNativeSeparators(folder))
                                  : Texts::NoAnswer.arg(port).arg(StartWaitMs / 1000);
    return launch;
}

} // namespace ClassroomLauncher
