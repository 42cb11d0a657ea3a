#pragma once

// A second address for a hostile student, for the tests and benchmarks that attack the real
// examora-server: a network namespace made here, joined to the host by a veth pair with private
// addresses, whose threads' sockets come from 10.213.77.2 to the server on 10.213.77.1. Where
// the machine does not allow it (not root, no `ip`; or EXAMORA_NO_NETNS is set), the attacker is
// 127.0.0.2, which the server counts like any student. Plain POSIX sockets: a thread that joined
// the namespace keeps it, and a raw request can be as malformed as an attacker likes.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Attack {

using TClock = std::chrono::steady_clock;

// A TCP connection from ASource (empty: any) to ADestination:APort; -1 when it failed.
inline int Connect(const std::string &ASource, const std::string &ADestination, quint16 APort)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return -1;
    timeval wait{3, 0};
    setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof(wait));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    if (!ASource.empty()) {
        inet_pton(AF_INET, ASource.c_str(), &address.sin_addr);
        if (::bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            ::close(socket);
            return -1;
        }
    }
    address.sin_port = htons(APort);
    inet_pton(AF_INET, ADestination.c_str(), &address.sin_addr);
    if (::connect(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

inline bool Send(int ASocket, const QByteArray &AData)
{
    qsizetype sent = 0;
    while (sent < AData.size()) {
        const ssize_t count = ::send(ASocket, AData.constData() + sent, std::size_t(AData.size() - sent), MSG_NOSIGNAL);
        if (count <= 0)
            return false;
        sent += count;
    }
    return true;
}

// Reads until the server closes the connection or AMilliseconds pass; AClosed tells which.
inline QByteArray ReadAll(int ASocket, int AMilliseconds, bool *AClosed = nullptr)
{
    QByteArray data;
    const auto deadline = TClock::now() + std::chrono::milliseconds(AMilliseconds);
    bool closed = false;
    char buffer[65536];
    while (!closed) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            break;
        pollfd entry{ASocket, POLLIN, 0};
        if (::poll(&entry, 1, int(left)) <= 0)
            continue;
        const ssize_t count = ::recv(ASocket, buffer, sizeof(buffer), 0);
        if (count <= 0)
            closed = true;
        else
            data.append(buffer, qsizetype(count));
    }
    if (AClosed)
        *AClosed = closed;
    return data;
}

// Reads one answer: its header and the body its Content-Length gives (none for a HEAD).
inline QByteArray ReadAnswer(int ASocket, int AMilliseconds, bool AHead = false)
{
    QByteArray data;
    const auto deadline = TClock::now() + std::chrono::milliseconds(AMilliseconds);
    char buffer[65536];
    for (;;) {
        const qsizetype end = data.indexOf("\r\n\r\n");
        if (end >= 0) {
            qsizetype length = 0;
            const qsizetype field = data.left(end).toLower().indexOf("\r\ncontent-length:");
            if (field >= 0 && !AHead)
                length = data.mid(field + 17, data.indexOf("\r\n", field + 2) - field - 17).trimmed().toLongLong();
            if (data.size() >= end + 4 + length)
                return data;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TClock::now()).count();
        if (left <= 0)
            return data;
        pollfd entry{ASocket, POLLIN, 0};
        if (::poll(&entry, 1, int(left)) <= 0)
            continue;
        const ssize_t count = ::recv(ASocket, buffer, sizeof(buffer), 0);
        if (count <= 0)
            return data;
        data.append(buffer, qsizetype(count));
    }
}

// The status of an answer's first line, 0 when there is none.
inline int Status(const QByteArray &AAnswer)
{
    return AAnswer.startsWith("HTTP/1.") ? AAnswer.mid(9, 3).toInt() : 0;
}

// A header field's value in an answer (the first of that name), empty when absent.
inline QByteArray Field(const QByteArray &AAnswer, const QByteArray &AName)
{
    const QByteArray head = AAnswer.left(AAnswer.indexOf("\r\n\r\n") + 2);
    const qsizetype at = head.toLower().indexOf("\r\n" + AName.toLower() + ':');
    if (at < 0)
        return {};
    const qsizetype start = at + 2 + AName.size() + 1;
    return head.mid(start, head.indexOf("\r\n", start) - start).trimmed();
}

// One request on a new connection, the answer read whole.
inline QByteArray Exchange(const std::string &ASource, const std::string &ADestination, quint16 APort,
                           const QByteArray &ARequest, int AMilliseconds = 10000)
{
    const int socket = Connect(ASource, ADestination, APort);
    if (socket < 0)
        return {};
    QByteArray answer;
    if (Send(socket, ARequest))
        answer = ReadAnswer(socket, AMilliseconds, ARequest.startsWith("HEAD "));
    ::close(socket);
    return answer;
}

// A peak of the server's memory: VmHWM from /proc/APid/status in MiB, and its restart.
inline double PeakMiB(qint64 APid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(APid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    return 0;
}

inline void ResetPeak(qint64 APid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(APid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Where the attacker stands. Made by Open, taken down by the destructor (also after a failed
// test); a stale namespace of a crashed run of the same process id is removed first.
class TSite
{
public:
    TSite() = default;
    TSite(const TSite &) = delete;
    TSite &operator=(const TSite &) = delete;
    ~TSite() { Close(); }

    // The namespace when the machine allows it, else 127.0.0.2; false only for no second address.
    bool Open()
    {
        const QString pid = QString::number(QCoreApplication::applicationPid());
        FName = QStringLiteral("examora-") + pid;
        FHostLink = QStringLiteral("exh") + pid;
        Close();
        // EXAMORA_NO_NETNS: stand at 127.0.0.2 as where no namespace can be made.
        FNamespace = !qEnvironmentVariableIsSet("EXAMORA_NO_NETNS") && Ip({"netns", "add", FName}) &&
                     Ip({"link", "add", FHostLink, "type", "veth", "peer", "name", QStringLiteral("exa") + pid}) &&
                     Ip({"link", "set", QStringLiteral("exa") + pid, "netns", FName}) &&
                     Ip({"addr", "add", QString::fromStdString(HostAddress) + "/30", "dev", FHostLink}) &&
                     Ip({"link", "set", FHostLink, "up"}) &&
                     Ip({"-n", FName, "addr", "add", QString::fromStdString(AttackerAddress) + "/30", "dev",
                         QStringLiteral("exa") + pid}) &&
                     Ip({"-n", FName, "link", "set", QStringLiteral("exa") + pid, "up"}) &&
                     Ip({"-n", FName, "link", "set", "lo", "up"});
        if (FNamespace) {
            FMade = true;
            // The veth pair comes up a moment after the command returns.
            const auto deadline = TClock::now() + std::chrono::seconds(5);
            bool ready = false;
            while (!ready && TClock::now() < deadline) {
                std::thread probe([this, &ready] {
                    if (!Enter())
                        return;
                    const int socket = Attack::Connect({}, HostAddress, 9);
                    ready = socket >= 0 || errno == ECONNREFUSED;
                    if (socket >= 0)
                        ::close(socket);
                });
                probe.join();
                if (!ready)
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            FNamespace = ready;
        }
        if (!FNamespace)
            Close();
        return true;
    }

    bool InNamespace() const { return FNamespace; }
    // Where the server listens so that both the attacker and 127.0.0.1 reach it.
    QString Listen() const { return FNamespace ? QStringLiteral("0.0.0.0") : QStringLiteral("127.0.0.1"); }
    // The attacker's source address (empty: the namespace's own) and the server's address for it.
    std::string Source() const { return FNamespace ? std::string() : std::string("127.0.0.2"); }
    std::string Server() const { return FNamespace ? HostAddress : std::string("127.0.0.1"); }
    QString Description() const
    {
        return FNamespace ? QStringLiteral("attacker at %1 in network namespace %2")
                                .arg(QString::fromStdString(AttackerAddress), FName)
                          : QStringLiteral("no network namespace here (it needs root and `ip`): attacker at 127.0.0.2");
    }

    // Called first on a thread that then acts as the attacker: its sockets live in the namespace.
    bool Enter() const
    {
        if (!FNamespace)
            return true;
        const int handle = ::open(QStringLiteral("/var/run/netns/%1").arg(FName).toLocal8Bit().constData(),
                                  O_RDONLY | O_CLOEXEC);
        if (handle < 0)
            return false;
        const bool entered = setns(handle, CLONE_NEWNET) == 0;
        ::close(handle);
        return entered;
    }

    // One connection of the attacker; called on a thread that has entered.
    int Connect(quint16 APort) const { return Attack::Connect(Source(), Server(), APort); }

private:
    static bool Ip(const QStringList &AArguments)
    {
        QProcess ip;
        ip.start(QStringLiteral("ip"), AArguments);
        return ip.waitForFinished(10000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
    }

    void Close()
    {
        if (FName.isEmpty())
            return;
        // Deleting the namespace deletes its end of the pair, and with it the other end.
        Ip({"netns", "del", FName});
        Ip({"link", "del", FHostLink});
        FNamespace = false;
        FMade = false;
    }

    static inline const std::string HostAddress = "10.213.77.1";
    static inline const std::string AttackerAddress = "10.213.77.2";
    QString FName;
    QString FHostLink;
    bool FNamespace = false;
    bool FMade = false;
};

// Connections from the attacker that hold the server: each sends a header line every
// ALineMilliseconds (0: nothing at all), and those the server drops are opened again at once.
class TSlowClients
{
public:
    TSlowClients(const TSite &ASite, quint16 APort, int ACount, int ALineMilliseconds)
        : FThread([=, &ASite, this] { Hold(ASite, APort, ACount, ALineMilliseconds); })
    {
    }
    ~TSlowClients()
    {
        FStop = true;
        FThread.join();
    }

    int Opened() const { return FOpened; }

private:
    void Hold(const TSite &ASite, quint16 APort, int ACount, int ALineMilliseconds)
    {
        if (!ASite.Enter())
            return;
        std::vector<int> sockets(std::size_t(ACount), -1);
        auto lastLine = TClock::now();
        while (!FStop) {
            for (int &socket : sockets) {
                if (socket >= 0) {
                    char byte;
                    const ssize_t got = ::recv(socket, &byte, 1, MSG_DONTWAIT | MSG_PEEK);
                    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                        ::close(socket);
                        socket = -1;
                    }
                }
                if (socket < 0 && !FStop) {
                    socket = ASite.Connect(APort);
                    if (socket >= 0) {
                        ++FOpened;
                        if (ALineMilliseconds > 0)
                            Send(socket, "GET / HTTP/1.1\r\nHost: x\r\n");
                    }
                }
            }
            if (ALineMilliseconds > 0 && TClock::now() - lastLine > std::chrono::milliseconds(ALineMilliseconds)) {
                for (int socket : sockets)
                    if (socket >= 0)
                        Send(socket, "X-Slow: 1\r\n");
                lastLine = TClock::now();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        for (int socket : sockets)
            if (socket >= 0)
                ::close(socket);
    }

    std::atomic<bool> FStop = false;
    std::atomic<int> FOpened = 0;
    std::thread FThread;
};

// A request for a file with ACount ranges, each the whole file.
inline QByteArray MultiRangeRequest(const QByteArray &APath, int ACount)
{
    QByteArray ranges = "bytes=0-";
    for (int i = 1; i < ACount; ++i)
        ranges += ",0-";
    return "GET " + APath + " HTTP/1.1\r\nHost: x\r\nRange: " + ranges + "\r\nConnection: close\r\n\r\n";
}

} // namespace Attack
