#include "server/HttpFront.h"

#include "server/ClassroomApi.h"
#include "server/PageFiles.h"
#include "server/PeerAddress.h"
#include "server/RateLimit.h"

#include <httplib.h>

#include <QDateTime>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using TSteady = std::chrono::steady_clock;

constexpr int ListenBacklog = 512;
constexpr std::size_t ChunkBytes = 256 * 1024;
constexpr std::size_t RecvBufferBytes = 16 * 1024;

// What the request being served on this worker thread knows beyond httplib's Request.
struct TRequestState
{
    TSteady::time_point Started;
    bool CloseConnection = false; // its body was left unread, so the connection cannot go on
};
thread_local TRequestState GRequest;

// The connection's socket with httplib's stream interface: a read buffer so that header lines
// are not read a byte a call, and every wait bounded by the time-outs.
class TSocketStream final : public httplib::Stream
{
public:
    TSocketStream(int ASocket, time_t AReadSeconds, time_t AWriteSeconds)
        : FSocket(ASocket), FReadMs(int(AReadSeconds * 1000)), FWriteMs(int(AWriteSeconds * 1000))
    {
    }

    bool Buffered() const { return FBegin < FEnd; }

    bool is_readable() const override { return Buffered() || Wait(POLLIN, FReadMs); }
    bool is_writable() const override { return Wait(POLLOUT, FWriteMs); }

    ssize_t read(char *AData, size_t ASize) override
    {
        if (!Buffered()) {
            if (!Wait(POLLIN, FReadMs))
                return -1;
            // A big read (a body) goes straight to the caller's memory.
            if (ASize >= FBuffer.size())
                return Receive(AData, ASize);
            const ssize_t got = Receive(FBuffer.data(), FBuffer.size());
            if (got <= 0)
                return got;
            FBegin = 0;
            FEnd = std::size_t(got);
        }
        const std::size_t count = std::min(ASize, FEnd - FBegin);
        std::memcpy(AData, FBuffer.data() + FBegin, count);
        FBegin += count;
        return ssize_t(count);
    }

    ssize_t write(const char *AData, size_t ASize) override
    {
        if (!Wait(POLLOUT, FWriteMs))
            return -1;
        ssize_t sent;
        do
            sent = ::send(FSocket, AData, ASize, MSG_NOSIGNAL);
        while (sent < 0 && errno == EINTR);
        return sent;
    }

    void get_remote_ip_and_port(std::string &AIp, int &APort) const override
    {
        Address(getpeername, AIp, APort);
    }
    void get_local_ip_and_port(std::string &AIp, int &APort) const override
    {
        Address(getsockname, AIp, APort);
    }
    socket_t socket() const override { return FSocket; }

    // Waits up to AMilliseconds for the socket to have data (or to be closed by the peer).
    bool Wait(short AEvents, int AMilliseconds) const
    {
        pollfd entry{FSocket, AEvents, 0};
        int ready;
        do
            ready = ::poll(&entry, 1, AMilliseconds);
        while (ready < 0 && errno == EINTR);
        return ready > 0;
    }

private:
    ssize_t Receive(char *AData, std::size_t ASize)
    {
        ssize_t got;
        do
            got = ::recv(FSocket, AData, ASize, 0);
        while (got < 0 && errno == EINTR);
        return got;
    }

    template <typename TName>
    void Address(TName AName, std::string &AIp, int &APort) const
    {
        sockaddr_storage address{};
        socklen_t length = sizeof(address);
        char host[NI_MAXHOST] = {};
        char port[NI_MAXSERV] = {};
        if (AName(FSocket, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
            getnameinfo(reinterpret_cast<sockaddr *>(&address), length, host, sizeof(host), port, sizeof(port),
                        NI_NUMERICHOST | NI_NUMERICSERV) != 0)
            return;
        AIp = host;
        APort = std::atoi(port);
    }

    const int FSocket;
    const int FReadMs;
    const int FWriteMs;
    std::vector<char> FBuffer = std::vector<char>(RecvBufferBytes);
    std::size_t FBegin = 0;
    std::size_t FEnd = 0;
};

// A fixed set of workers and a short queue. When the queue is full, enqueue waits, so the
// accept loop stops taking connections and the kernel's backlog holds them.
class TBoundedQueue final : public httplib::TaskQueue
{
public:
    TBoundedQueue(std::size_t AWorkers, std::size_t ACapacity) : FCapacity(ACapacity)
    {
        for (std::size_t i = 0; i < AWorkers; ++i)
            FWorkers.emplace_back([this] { Work(); });
    }

    void enqueue(std::function<void()> AJob) override
    {
        std::unique_lock lock(FLock);
        FNotFull.wait(lock, [this] { return FJobs.size() < FCapacity || FShutdown; });
        FJobs.push_back(std::move(AJob));
        FNotEmpty.notify_one();
    }

    void shutdown() override
    {
        {
            const std::lock_guard lock(FLock);
            FShutdown = true;
        }
        FNotEmpty.notify_all();
        FNotFull.notify_all();
        for (std::thread &worker : FWorkers)
            worker.join();
    }

private:
    void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(FLock);
                FNotEmpty.wait(lock, [this] { return !FJobs.empty() || FShutdown; });
                if (FJobs.empty())
                    return;
                job = std::move(FJobs.front());
                FJobs.pop_front();
            }
            FNotFull.notify_one();
            job();
        }
    }

    const std::size_t FCapacity;
    std::mutex FLock;
    std::condition_variable FNotEmpty;
    std::condition_variable FNotFull;
    std::deque<std::function<void()>> FJobs;
    std::vector<std::thread> FWorkers;
    bool FShutdown = false;
};

// The answer is the connection's last: its body, if any, is left unread.
void CloseAfter(httplib::Response &AResponse)
{
    GRequest.CloseConnection = true;
    AResponse.set_header("Connection", "close");
}

bool ExpectsBody(const httplib::Request &ARequest)
{
    return ARequest.get_header_value<uint64_t>("Content-Length") > 0 ||
           ARequest.has_header("Transfer-Encoding");
}

void SetJson(httplib::Response &AResponse, int AStatus, const char *AMessage)
{
    AResponse.status = AStatus;
    AResponse.set_content("{\"error\":\"" + std::string(AMessage) + "\"}\n", "application/json; charset=utf-8");
}

void SetShared(httplib::Response &AResponse, const std::shared_ptr<const QByteArray> &ABody,
               const std::string &AContentType)
{
    if (!ABody || ABody->isEmpty()) {
        AResponse.set_content(std::string(), AContentType);
        return;
    }
    if (std::size_t(ABody->size()) <= ChunkBytes) {
        AResponse.set_content(ABody->constData(), std::size_t(ABody->size()), AContentType);
        return;
    }
    // Every client streams from the one shared copy, a chunk at a time.
    AResponse.set_content_provider(std::size_t(ABody->size()), AContentType,
                                   [ABody](size_t AOffset, size_t ALength, httplib::DataSink &ASink) {
                                       return ASink.write(ABody->constData() + AOffset,
                                                          std::min(ALength, ChunkBytes));
                                   });
}

// Control characters of a path would forge log lines.
std::string LoggedPath(const std::string &APath)
{
    std::string path = APath.substr(0, 300);
    for (char &c : path)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return path.empty() ? "-" : path;
}

} // namespace

bool IsLoopbackAddress(const std::string &AAddress)
{
    return PeerAddress::IsLoopback(AAddress);
}

class THttpFront::TServer final : public httplib::Server
{
public:
    TServer(const TClassroomApi &AApi, const TPageFiles &APage, const THttpFrontOptions &AOptions)
        : FApi(AApi), FPage(APage), FRate(AOptions.StudentRate, AOptions.StudentBurst),
          FKeepAlive(std::max(1, AOptions.KeepAliveMilliseconds))
    {
        const auto workers = std::size_t(std::max(1, AOptions.Workers));
        new_task_queue = [workers] { return new TBoundedQueue(workers, workers); };
        set_read_timeout(AOptions.TimeoutSeconds);
        set_write_timeout(AOptions.TimeoutSeconds);
        set_keep_alive_max_count(std::size_t(std::max(1, AOptions.KeepAliveRequests)));
        set_payload_max_length(std::size_t(TClassroomApi::MaxTestBytes));
        set_tcp_nodelay(true);
        // Only SO_REUSEADDR: httplib's default SO_REUSEPORT would let a second server share the port.
        set_socket_options([this](socket_t ASocket) {
            int yes = 1;
            setsockopt(ASocket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
            FListenSocket = ASocket;
        });
        set_pre_routing_handler([this](const httplib::Request &ARequest, httplib::Response &AResponse) {
            return Route(ARequest, AResponse);
        });
        set_expect_100_continue_handler([this](const httplib::Request &ARequest, httplib::Response &AResponse) {
            if (!DeclaredTooBig(ARequest))
                return 100;
            CloseAfter(AResponse);
            SetJson(AResponse, 413, "Request body too large");
            return 413;
        });
        const HandlerWithContentReader readBody = [this](const httplib::Request &ARequest,
                                                         httplib::Response &AResponse,
                                                         const httplib::ContentReader &AReader) {
            ReadAndHandle(ARequest, AResponse, AReader);
        };
        const Handler withoutBody = [this](const httplib::Request &ARequest, httplib::Response &AResponse) {
            Answer(ARequest, AResponse, QByteArray());
        };
        Put(".*", readBody);
        Post(".*", readBody);
        Put(".*", withoutBody);
        Post(".*", withoutBody);
        set_logger([](const httplib::Request &ARequest, const httplib::Response &AResponse) {
            Log(ARequest, AResponse);
        });
    }

    // httplib's listen() keeps its backlog of 5; the class arrives at once.
    void WidenBacklog() { ::listen(FListenSocket, ListenBacklog); }

private:
    bool process_and_close_socket(socket_t ASocket) override
    {
        TSocketStream stream(ASocket, read_timeout_sec_, write_timeout_sec_);
        bool ok = false;
        for (std::size_t left = keep_alive_max_count_; left > 0 && WaitForRequest(stream, left == keep_alive_max_count_);
             --left) {
            GRequest = TRequestState{TSteady::now(), false};
            bool closed = false;
            ok = process_request(stream, left == 1, closed, nullptr);
            if (!ok || closed || GRequest.CloseConnection)
                break;
        }
        // Only a connection whose last request was not read to its end may still bring bytes.
        if (!ok || GRequest.CloseConnection)
            CloseGently(ASocket);
        else
            ::close(ASocket);
        return ok;
    }

    // A new connection waits for its first request as long as for any read; an idle one keeps
    // its worker for the keep-alive time at most. Less when stopping.
    bool WaitForRequest(TSocketStream &AStream, bool AFirst) const
    {
        if (AStream.Buffered())
            return true;
        const auto deadline =
            TSteady::now() + (AFirst ? std::chrono::milliseconds(read_timeout_sec_ * 1000) : FKeepAlive);
        while (svr_sock_ != INVALID_SOCKET) {
            if (AStream.Wait(POLLIN, int(std::min<qint64>(100, FKeepAlive.count()))))
                return true;
            if (TSteady::now() >= deadline)
                return false;
        }
        return false;
    }

    // A body left unread would make close() reset the connection before the client has read
    // the answer: the write side closes first, and what still arrives is read away briefly.
    static void CloseGently(int ASocket)
    {
        ::shutdown(ASocket, SHUT_WR);
        const auto deadline = TSteady::now() + std::chrono::seconds(1);
        char sink[16384];
        std::size_t drained = 0;
        while (drained < (1u << 20) && TSteady::now() < deadline) {
            pollfd entry{ASocket, POLLIN, 0};
            if (::poll(&entry, 1, 100) <= 0)
                continue;
            const ssize_t got = ::recv(ASocket, sink, sizeof(sink), 0);
            if (got <= 0)
                break;
            drained += std::size_t(got);
        }
        ::close(ASocket);
    }

    HandlerResponse Route(const httplib::Request &ARequest, httplib::Response &AResponse)
    {
        const bool loopback = IsLoopbackAddress(ARequest.remote_addr);
        const bool get = ARequest.method == "GET" || ARequest.method == "HEAD";
        const bool send = ARequest.method == "PUT" || ARequest.method == "POST";
        // No config.json: the page then takes its own origin for the database.
        const bool api = ARequest.path.ends_with(".json") && ARequest.path != "/config.json";
        if (!loopback && !FRate.Allow(PeerAddress::Key(ARequest.remote_addr))) {
            SetJson(AResponse, 429, "Too many requests");
        } else if (!get && !(send && api)) {
            SetJson(AResponse, 405, "Method not allowed");
            AResponse.set_header("Allow", api ? "GET, HEAD, PUT, POST" : "GET, HEAD");
        } else if (api && send) {
            if (!DeclaredTooBig(ARequest))
                return HandlerResponse::Unhandled; // the body handlers read it
            SetJson(AResponse, 413, "Request body too large");
        } else if (api) {
            Answer(ARequest, AResponse, QByteArray());
        } else if (const TPageFile *file = get ? FPage.Find(ARequest.path) : nullptr) {
            SetShared(AResponse, file->Body, file->ContentType.toStdString());
            AResponse.set_header("Cache-Control", "no-cache");
            AResponse.status = 200;
        } else {
            SetJson(AResponse, 404, "Not found");
        }
        if (ExpectsBody(ARequest))
            CloseAfter(AResponse);
        return HandlerResponse::Handled;
    }

    static bool Teacher(const httplib::Request &ARequest)
    {
        return ARequest.has_param("auth") && IsLoopbackAddress(ARequest.remote_addr);
    }

    static qint64 Limit(const httplib::Request &ARequest)
    {
        return TClassroomApi::BodyLimit(QByteArray::fromStdString(ARequest.method),
                                        QString::fromStdString(ARequest.path), Teacher(ARequest));
    }

    static bool DeclaredTooBig(const httplib::Request &ARequest)
    {
        if (!ARequest.has_header("Content-Length"))
            return false;
        const std::string text = ARequest.get_header_value("Content-Length");
        char *end = nullptr;
        errno = 0;
        const unsigned long long length = std::strtoull(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || errno == ERANGE)
            return true;
        return length > static_cast<unsigned long long>(std::max<qint64>(0, Limit(ARequest)));
    }

    // A chunked body has no length to check first: it is cut where it passes the limit.
    void ReadAndHandle(const httplib::Request &ARequest, httplib::Response &AResponse,
                       const httplib::ContentReader &AReader)
    {
        const qint64 limit = Limit(ARequest);
        QByteArray body;
        // A test with photos is a few hundred MB: grown as it comes, its buffer would be copied on
        // the way, and the old and new copies would be in memory together. The declared length is
        // within the limit here.
        const uint64_t declared = ARequest.get_header_value<uint64_t>("Content-Length");
        if (declared > 0 && declared <= uint64_t(std::max<qint64>(0, limit)))
            body.reserve(qsizetype(declared));
        bool tooBig = false;
        const bool read = AReader([&](const char *AData, size_t ALength) {
            if (body.size() + qint64(ALength) > limit) {
                tooBig = true;
                return false;
            }
            body.append(AData, qsizetype(ALength));
            return true;
        });
        if (tooBig || !read) {
            CloseAfter(AResponse);
            if (tooBig)
                SetJson(AResponse, 413, "Request body too large");
            else
                SetJson(AResponse, 400, "Request body incomplete");
            return;
        }
        Answer(ARequest, AResponse, body);
    }

    void Answer(const httplib::Request &ARequest, httplib::Response &AResponse, const QByteArray &ABody) const
    {
        TApiRequest request;
        request.Method = QByteArray::fromStdString(ARequest.method);
        request.Path = QString::fromStdString(ARequest.path);
        request.HasAuth = ARequest.has_param("auth");
        request.Auth = QString::fromStdString(ARequest.get_param_value("auth"));
        request.Shallow = ARequest.get_param_value("shallow") == "true";
        request.Body = ABody;
        request.FromLoopback = IsLoopbackAddress(ARequest.remote_addr);
        request.Peer = PeerAddress::Key(ARequest.remote_addr);
        const TApiResponse response = FApi.Handle(request);
        SetShared(AResponse, response.Body, response.ContentType.toStdString());
        AResponse.status = response.Status;
    }

    // time, peer, method, path without the query, status, bytes, milliseconds
    static void Log(const httplib::Request &ARequest, const httplib::Response &AResponse)
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - GRequest.Started);
        const std::string line =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + ' ' +
            (ARequest.remote_addr.empty() ? std::string("-") : ARequest.remote_addr) + ' ' +
            (ARequest.method.empty() ? std::string("-") : LoggedPath(ARequest.method)) + ' ' +
            LoggedPath(ARequest.path) + ' ' + std::to_string(AResponse.status) + ' ' +
            std::to_string(AResponse.get_header_value<uint64_t>("Content-Length")) + ' ' +
            std::to_string(spent.count()) + "ms\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
    }

    const TClassroomApi &FApi;
    const TPageFiles &FPage;
    TRateLimit FRate;
    int FListenSocket = -1;
    const std::chrono::milliseconds FKeepAlive;
};

THttpFront::THttpFront(const TClassroomApi &AApi, const TPageFiles &APage, const THttpFrontOptions &AOptions)
    : FServer(std::make_unique<TServer>(AApi, APage, AOptions)), FOptions(AOptions)
{
}

THttpFront::~THttpFront() = default;

bool THttpFront::Bind(QString *AReason)
{
    if (!FServer->bind_to_port(FOptions.Listen, FOptions.Port)) {
        if (AReason)
            *AReason = QStringLiteral("не удалось занять порт %1 на адресе %2: порт занят другой программой "
                                      "(возможно, сервер уже запущен) или адреса нет у этого компьютера")
                           .arg(FOptions.Port)
                           .arg(QString::fromStdString(FOptions.Listen));
        return false;
    }
    FServer->WidenBacklog();
    return true;
}

bool THttpFront::Run()
{
    return FServer->listen_after_bind();
}

void THttpFront::Stop()
{
    FServer->stop();
}
