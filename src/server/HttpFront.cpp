#include "server/HttpFront.h"

#include "server/ClassroomApi.h"
#include "server/PageFiles.h"
#include "server/PeerAddress.h"
#include "server/RateLimit.h"

#include <QDateTime>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include <sys/resource.h>

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using TSteady = std::chrono::steady_clock;

constexpr int ListenBacklog = 512;
constexpr std::uint32_t HeaderLimit = 16 * 1024;
constexpr std::size_t ReadBufferBytes = 32 * 1024;
// After an answer that leaves a request's body unread, what still comes is read away for a
// moment, so that closing does not reset the connection before the client has read the answer.
constexpr auto DrainTime = std::chrono::seconds(1);
constexpr std::size_t DrainBytes = 1 << 20;
// Answers still being written when the server stops get this long.
constexpr auto StopWriteTime = std::chrono::seconds(2);
constexpr std::string_view Continue = "HTTP/1.1 100 Continue\r\n\r\n";

// A request body read straight into the QByteArray the API gets: held once, and reserved by
// its declared length only after the header was accepted.
struct TByteArrayBody
{
    using value_type = QByteArray;

    static std::uint64_t size(const value_type &ABody) { return std::uint64_t(ABody.size()); }

    class reader
    {
    public:
        template <bool isRequest, class Fields>
        reader(http::header<isRequest, Fields> &, value_type &ABody) : FBody(ABody)
        {
        }

        void init(const boost::optional<std::uint64_t> &ALength, beast::error_code &AError)
        {
            if (ALength)
                FBody.reserve(qsizetype(*ALength));
            AError = {};
        }

        template <class TBuffers>
        std::size_t put(const TBuffers &ABuffers, beast::error_code &AError)
        {
            std::size_t count = 0;
            for (auto part = net::buffer_sequence_begin(ABuffers); part != net::buffer_sequence_end(ABuffers);
                 ++part) {
                const net::const_buffer buffer = *part;
                FBody.append(static_cast<const char *>(buffer.data()), qsizetype(buffer.size()));
                count += buffer.size();
            }
            AError = {};
            return count;
        }

        void finish(beast::error_code &AError) { AError = {}; }

    private:
        value_type &FBody;
    };
};

// An answer body written from the one shared copy that every client of it reads.
struct TSharedBody
{
    using value_type = std::shared_ptr<const QByteArray>;

    static std::uint64_t size(const value_type &ABody) { return ABody ? std::uint64_t(ABody->size()) : 0; }

    class writer
    {
    public:
        using const_buffers_type = net::const_buffer;

        template <bool isRequest, class Fields>
        writer(const http::header<isRequest, Fields> &, const value_type &ABody) : FBody(ABody)
        {
        }

        void init(beast::error_code &AError) { AError = {}; }

        boost::optional<std::pair<const_buffers_type, bool>> get(beast::error_code &AError)
        {
            AError = {};
            if (FGiven || !FBody || FBody->isEmpty())
                return boost::none;
            FGiven = true;
            return std::make_pair(net::const_buffer(FBody->constData(), std::size_t(FBody->size())), false);
        }

    private:
        const value_type &FBody;
        bool FGiven = false;
    };
};

using TParser = http::request_parser<TByteArrayBody>;
using TResponse = http::response<TSharedBody>;

std::shared_ptr<const QByteArray> ErrorBody(const char *AMessage)
{
    return std::make_shared<const QByteArray>(QByteArray("{\"error\":\"") + AMessage + "\"}\n");
}

const QByteArray JsonType = "application/json; charset=utf-8";

// Control characters of a path would forge log lines.
std::string Masked(std::string_view AText)
{
    std::string text(AText.substr(0, 300));
    for (char &c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text.empty() ? "-" : text;
}

int HexDigit(char AChar)
{
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    return -1;
}

std::string PercentDecoded(std::string_view AText, bool APlusIsSpace)
{
    std::string text;
    text.reserve(AText.size());
    for (std::size_t i = 0; i < AText.size(); ++i) {
        const char c = AText[i];
        if (c == '%' && i + 2 < AText.size() && HexDigit(AText[i + 1]) >= 0 && HexDigit(AText[i + 2]) >= 0) {
            text += char(HexDigit(AText[i + 1]) * 16 + HexDigit(AText[i + 2]));
            i += 2;
        } else {
            text += APlusIsSpace && c == '+' ? ' ' : c;
        }
    }
    return text;
}

// The parts of a request target the server uses.
struct TTarget
{
    std::string Path;     // percent-decoded, without the query
    bool HasAuth = false; // auth= given, even empty
    std::string Auth;
    bool Shallow = false;
};

TTarget ParseTarget(std::string_view ATarget)
{
    TTarget target;
    const std::size_t question = ATarget.find('?');
    target.Path = PercentDecoded(ATarget.substr(0, question), false);
    if (question == std::string_view::npos)
        return target;
    std::string_view query = ATarget.substr(question + 1);
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        const std::size_t equals = pair.find('=');
        const std::string name = PercentDecoded(pair.substr(0, equals), true);
        const std::string value =
            equals == std::string_view::npos ? std::string() : PercentDecoded(pair.substr(equals + 1), true);
        if (name == "auth" && !target.HasAuth) {
            target.HasAuth = true;
            target.Auth = value;
        } else if (name == "shallow") {
            target.Shallow = value == "true";
        }
    }
    return target;
}

// The one the bounds do not count: the teacher's editor, examora-cli and the benchmarks.
bool IsExempt(const std::string &AAddress)
{
    return AAddress == "127.0.0.1" || AAddress == "::1";
}

// The peer's address as text, an IPv4-mapped IPv6 address as the IPv4 one.
std::string AddressText(const net::ip::address &AAddress)
{
    if (AAddress.is_v6() && AAddress.to_v6().is_v4_mapped())
        return net::ip::make_address_v4(net::ip::v4_mapped, AAddress.to_v6()).to_string();
    return AAddress.to_string();
}

// A malformed request, as opposed to a connection that failed or timed out.
bool IsMalformed(const beast::error_code &AError)
{
    return AError.category() == http::make_error_code(http::error::bad_method).category() &&
           AError != http::error::end_of_stream && AError != http::error::partial_message &&
           AError != http::error::need_more;
}

void WriteLog(const std::string &AText)
{
    const std::string line =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + ' ' + AText + '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

} // namespace

bool IsLoopbackAddress(const std::string &AAddress)
{
    return PeerAddress::IsLoopback(AAddress);
}

class THttpFront::TServer
{
public:
    TServer(const TClassroomApi &AApi, const TPageFiles &APage, const THttpFrontOptions &AOptions)
        : FApi(AApi), FPage(APage), FOptions(AOptions), FRate(AOptions.StudentRate, AOptions.StudentBurst),
          FTimeout(std::max(1, AOptions.TimeoutSeconds)),
          FKeepAlive(std::clamp(AOptions.KeepAliveSeconds, 1, std::max(1, AOptions.TimeoutSeconds))),
          FMaxConnections(std::size_t(std::max(1, AOptions.MaxConnections))), FAcceptor(FIo), FRetry(FIo)
    {
    }

    ~TServer()
    {
        if (FWorkers)
            FWorkers->join();
    }

    bool Bind(QString *AReason);
    bool Run();
    void Stop()
    {
        net::post(FIo, [this] { StopHere(); });
    }

private:
    class TSession;
    friend class TSession;

    void Accept();
    void OnAccept(const beast::error_code &AError, tcp::socket ASocket);
    void Refuse(const std::string &AAddress, const char *AReason);
    void StopHere();
    void Forget(TSession *ASession, const std::string &AKey, bool AExempt);

    const TClassroomApi &FApi;
    const TPageFiles &FPage;
    const THttpFrontOptions FOptions;
    TRateLimit FRate;
    const std::chrono::seconds FTimeout;
    const int FKeepAlive;
    std::size_t FMaxConnections;

    // Touched on the event loop's thread only.
    std::unordered_set<TSession *> FSessions;
    std::unordered_map<std::string, int> FPerAddress;
    bool FStopping = false;
    TSteady::time_point FRefusalLogged;
    int FRefusedUnlogged = 0;

    // Declared after what sessions touch when they end: handlers still queued are destroyed
    // with the loop, and with them their sessions.
    net::io_context FIo;
    tcp::acceptor FAcceptor;
    net::steady_timer FRetry;
    // Joined first: a running request posts its answer to the loop. Started by Run, so that its
    // threads take the signal mask main sets up after binding.
    std::optional<net::thread_pool> FWorkers;
};

// One connection: reads a request, answers it, and waits for the next while kept alive. Lives on
// the event loop's thread; only the API's work goes to the pool, and its answer comes back here.
class THttpFront::TServer::TSession final : public std::enable_shared_from_this<TSession>
{
public:
    TSession(TServer &AServer, tcp::socket ASocket, std::string AAddress, std::string AKey, bool AExempt)
        : FServer(AServer), FStream(std::move(ASocket)), FBuffer(ReadBufferBytes), FAddress(std::move(AAddress)),
          FKey(std::move(AKey)), FExempt(AExempt)
    {
    }

    ~TSession() { FServer.Forget(this, FKey, FExempt); }

    void Start()
    {
        // A new connection's first request has the whole time-out from its connect.
        FStream.expires_after(FServer.FTimeout);
        FStarted = TSteady::now();
        ReadHeader();
    }

    // The server stops: a connection waiting for bytes ends now; one whose request is running
    // gets its answer and then ends.
    void Interrupt()
    {
        if (!FRunning && !FWriting)
            FStream.cancel();
    }

private:
    // An idle kept connection waits for the first byte of its next request as long as it
    // advertised; the request then has the whole time-out.
    void WaitForNext()
    {
        if (FBuffer.size() > 0) {
            BeginRequest();
            return;
        }
        FStream.expires_after(std::chrono::seconds(FServer.FKeepAlive));
        FStream.async_read_some(FBuffer.prepare(ReadBufferBytes),
                                [self = shared_from_this()](const beast::error_code &AError, std::size_t ACount) {
                                    if (AError)
                                        return self->Close();
                                    self->FBuffer.commit(ACount);
                                    self->BeginRequest();
                                });
    }

    void BeginRequest()
    {
        if (FServer.FStopping)
            return Close();
        FStream.expires_after(FServer.FTimeout);
        FStarted = TSteady::now();
        ReadHeader();
    }

    void ReadHeader()
    {
        FParser.emplace();
        FParser->header_limit(HeaderLimit);
        // Checked by the header below, before anything is reserved.
        FParser->body_limit(std::numeric_limits<std::uint64_t>::max());
        http::async_read_header(FStream, FBuffer, *FParser,
                                [self = shared_from_this()](const beast::error_code &AError, std::size_t) {
                                    self->OnHeader(AError);
                                });
    }

    void OnHeader(const beast::error_code &AError)
    {
        if (AError == http::error::header_limit)
            return RefuseBad(431, "Request header too large");
        if (IsMalformed(AError))
            return RefuseBad(400, "Bad request");
        if (AError)
            return Close();
        Route();
    }

    const TParser::value_type &Request() const { return FParser->get(); }

    void Route()
    {
        const auto &request = Request();
        FMethod = std::string(request.method_string());
        FTarget = ParseTarget(std::string_view(request.target().data(), request.target().size()));
        FKeepAliveNow = request.keep_alive() && !FServer.FStopping;
        FVersion = request.version();
        const bool chunked = FParser->chunked();
        const bool hasBody = chunked || FParser->content_length().value_or(0) > 0 ||
                             request.count(http::field::transfer_encoding) > 0;
        // What the client sends after its header is not read unless the body is read below.
        FBodyUnread = hasBody;
        if (request.count(http::field::content_length) > 1 ||
            (request.count(http::field::transfer_encoding) > 0 && !chunked))
            return RefuseBad(400, "Bad request");

        const bool get = request.method() == http::verb::get || request.method() == http::verb::head;
        const bool send = request.method() == http::verb::put || request.method() == http::verb::post;
        // No config.json: the page then takes its own origin for the database.
        const bool api = FTarget.Path.ends_with(".json") && FTarget.Path != "/config.json";
        if (!FExempt && !FServer.FRate.Allow(FKey))
            return Answer(429, JsonType, ErrorBody("Too many requests"));
        if (!get && !(send && api)) {
            FAllow = api ? "GET, HEAD, PUT, POST" : "GET, HEAD";
            return Answer(405, JsonType, ErrorBody("Method not allowed"));
        }
        if (api && send)
            return CheckBody();
        if (api)
            return RunApi(QByteArray());
        if (const TPageFile *file = FServer.FPage.Find(FTarget.Path)) {
            FNoCache = true;
            return Answer(200, file->ContentType, file->Body);
        }
        Answer(404, JsonType, ErrorBody("Not found"));
    }

    // Who sends it and how much, from the header alone: nothing is read or reserved for a body
    // that would be refused.
    void CheckBody()
    {
        const bool loopback = PeerAddress::IsLoopback(FAddress);
        const auto caller =
            FServer.FApi.Caller(FTarget.HasAuth, QString::fromStdString(FTarget.Auth), loopback);
        using TCaller = TClassroomApi::TCaller;
        if (FBodyUnread && caller == TCaller::WrongSecret)
            return Answer(401, JsonType, ErrorBody("Permission denied"));
        if (FBodyUnread && caller == TCaller::RemoteAuth)
            return Answer(403, JsonType, ErrorBody("The teacher's access works only on the server's computer"));
        const qint64 limit = TClassroomApi::BodyLimit(QByteArray::fromStdString(FMethod),
                                                      QString::fromStdString(FTarget.Path), caller == TCaller::Teacher);
        if (FParser->content_length().value_or(0) > std::uint64_t(std::max<qint64>(0, limit)))
            return Answer(413, JsonType, ErrorBody("Request body too large"));
        if (!FBodyUnread)
            return RunApi(QByteArray());
        // A chunked body is cut where it passes the limit.
        FParser->body_limit(std::uint64_t(std::max<qint64>(0, limit)));
        // The teacher's test of hundreds of MB may take longer than the time-out on a busy
        // computer: for this one caller, known by the secret, the time-out bounds each step.
        FStepDeadline = caller == TCaller::Teacher;
        if (!beast::iequals(Request()[http::field::expect], "100-continue"))
            return ReadBody();
        FWriting = true;
        net::async_write(FStream, net::buffer(Continue.data(), Continue.size()),
                         [self = shared_from_this()](const beast::error_code &AError, std::size_t) {
                             self->FWriting = false;
                             if (AError)
                                 return self->Close();
                             self->ReadBody();
                         });
    }

    void ReadBody()
    {
        if (FStepDeadline)
            FStream.expires_after(FServer.FTimeout);
        http::async_read_some(FStream, FBuffer, *FParser,
                              [self = shared_from_this()](const beast::error_code &AError, std::size_t) {
                                  if (AError == http::error::body_limit)
                                      return self->Answer(413, JsonType, ErrorBody("Request body too large"));
                                  if (IsMalformed(AError))
                                      return self->RefuseBad(400, "Bad request");
                                  if (AError)
                                      return self->Close();
                                  if (!self->FParser->is_done())
                                      return self->ReadBody();
                                  self->FBodyUnread = false;
                                  self->FStepDeadline = false;
                                  self->RunApi(std::move(self->FParser->get().body()));
                              });
    }

    // The API's work (SQLite) runs on the pool; the answer is written from here.
    void RunApi(QByteArray ABody)
    {
        TApiRequest request;
        // HEAD is a GET whose body is not sent.
        request.Method = FMethod == "HEAD" ? QByteArray("GET") : QByteArray::fromStdString(FMethod);
        request.Path = QString::fromStdString(FTarget.Path);
        request.HasAuth = FTarget.HasAuth;
        request.Auth = QString::fromStdString(FTarget.Auth);
        request.Shallow = FTarget.Shallow;
        request.Body = std::move(ABody);
        request.FromLoopback = PeerAddress::IsLoopback(FAddress);
        request.Peer = FKey;
        FParser.reset();
        FRunning = true;
        net::post(*FServer.FWorkers, [self = shared_from_this(), request = std::move(request)]() mutable {
            TApiResponse response = self->FServer.FApi.Handle(request);
            request = TApiRequest();
            auto executor = self->FStream.get_executor();
            // The session goes back whole, so that it ends on the loop's thread.
            net::post(executor, [self = std::move(self), response = std::move(response)]() mutable {
                self->FRunning = false;
                self->Answer(response.Status, response.ContentType, std::move(response.Body));
            });
        });
    }

    void RefuseBad(int AStatus, const char *AMessage)
    {
        if (FMethod.empty() && FParser && FParser->is_header_done())
            FMethod = std::string(Request().method_string());
        FBodyUnread = true;
        Answer(AStatus, JsonType, ErrorBody(AMessage));
    }

    void Answer(int AStatus, const QByteArray &AContentType, std::shared_ptr<const QByteArray> ABody)
    {
        if (FBodyUnread || FServer.FStopping)
            FKeepAliveNow = false;
        const std::uint64_t length = ABody ? std::uint64_t(ABody->size()) : 0;
        FResponse = TResponse();
        FResponse.result(unsigned(AStatus));
        FResponse.version(FVersion == 10 ? 10 : 11);
        FResponse.set(http::field::content_type,
                      beast::string_view(AContentType.constData(), std::size_t(AContentType.size())));
        FResponse.set(http::field::accept_ranges, "none");
        if (FNoCache)
            FResponse.set(http::field::cache_control, "no-cache");
        if (!FAllow.empty())
            FResponse.set(http::field::allow, FAllow);
        FResponse.keep_alive(FKeepAliveNow);
        if (FKeepAliveNow)
            FResponse.set(http::field::keep_alive, "timeout=" + std::to_string(FServer.FKeepAlive));
        FResponse.content_length(length);
        if (FMethod != "HEAD")
            FResponse.body() = std::move(ABody);
        Log(AStatus, length);
        FSerializer.emplace(FResponse);
        FWriting = true;
        WriteSome();
    }

    // Each step of a big answer has the time-out: a slow phone may take long in all, a client
    // that stops reading is dropped.
    void WriteSome()
    {
        FStream.expires_after(FServer.FStopping ? std::chrono::duration_cast<std::chrono::seconds>(StopWriteTime)
                                                : FServer.FTimeout);
        http::async_write_some(FStream, *FSerializer,
                               [self = shared_from_this()](const beast::error_code &AError, std::size_t) {
                                   self->OnWritten(AError);
                               });
    }

    void OnWritten(const beast::error_code &AError)
    {
        if (AError)
            return Close();
        if (!FSerializer->is_done())
            return WriteSome();
        FWriting = false;
        FSerializer.reset();
        FResponse = TResponse();
        // Stopped while this answer was written: the connection ends with it.
        const bool keep = FKeepAliveNow && !FServer.FStopping;
        FMethod.clear();
        FAllow.clear();
        FNoCache = false;
        if (keep)
            return WaitForNext();
        CloseGently();
    }

    // The write side closes first; what still arrives is read away briefly, so the client reads
    // the answer before the connection is reset.
    void CloseGently()
    {
        beast::error_code ignored;
        FStream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        FStream.expires_after(DrainTime);
        Drain();
    }

    void Drain()
    {
        FBuffer.consume(FBuffer.size());
        FStream.async_read_some(FBuffer.prepare(ReadBufferBytes),
                                [self = shared_from_this()](const beast::error_code &AError, std::size_t ACount) {
                                    self->FDrained += ACount;
                                    if (AError || self->FDrained > DrainBytes)
                                        return self->Close();
                                    self->Drain();
                                });
    }

    void Close()
    {
        beast::error_code ignored;
        FStream.socket().close(ignored);
    }

    // time, address, method, path without the query, status, bytes, milliseconds
    void Log(int AStatus, std::uint64_t ABytes) const
    {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(TSteady::now() - FStarted);
        WriteLog(FAddress + ' ' + (FMethod.empty() ? std::string("-") : Masked(FMethod)) + ' ' +
                 Masked(FTarget.Path) + ' ' + std::to_string(AStatus) + ' ' + std::to_string(ABytes) + ' ' +
                 std::to_string(spent.count()) + "ms");
    }

    TServer &FServer;
    beast::tcp_stream FStream;
    beast::flat_buffer FBuffer;
    const std::string FAddress;
    const std::string FKey;
    const bool FExempt;

    std::optional<TParser> FParser;
    TResponse FResponse;
    std::optional<http::response_serializer<TSharedBody>> FSerializer;
    TSteady::time_point FStarted;
    std::string FMethod;
    TTarget FTarget;
    unsigned FVersion = 11;
    std::string FAllow;
    bool FNoCache = false;
    bool FKeepAliveNow = false;
    bool FBodyUnread = false;
    bool FStepDeadline = false; // the body's time-out bounds each read, not the whole
    bool FRunning = false; // the request is on the pool
    bool FWriting = false;
    std::size_t FDrained = 0;
};

bool THttpFront::TServer::Bind(QString *AReason)
{
    beast::error_code error;
    const net::ip::address address = net::ip::make_address(FOptions.Listen, error);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(FOptions.Port));
    if (!error)
        FAcceptor.open(endpoint.protocol(), error);
    // Only SO_REUSEADDR: a second server must not share the port.
    if (!error)
        FAcceptor.set_option(net::socket_base::reuse_address(true), error);
    if (!error)
        FAcceptor.bind(endpoint, error);
    if (!error)
        FAcceptor.listen(ListenBacklog, error);
    if (error) {
        beast::error_code ignored;
        FAcceptor.close(ignored);
        if (AReason)
            *AReason = QStringLiteral("не удалось занять порт %1 на адресе %2: порт занят другой программой "
                                      "(возможно, сервер уже запущен) или адреса нет у этого компьютера")
                           .arg(FOptions.Port)
                           .arg(QString::fromStdString(FOptions.Listen));
        return false;
    }
    // Each connection is a descriptor: the bound in all must fit the process's limit.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        const rlim_t wanted = rlim_t(FMaxConnections) + 64;
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur < wanted) {
            files.rlim_cur = files.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, files.rlim_max);
            setrlimit(RLIMIT_NOFILE, &files);
            getrlimit(RLIMIT_NOFILE, &files);
        }
        if (files.rlim_cur != RLIM_INFINITY && files.rlim_cur > 128)
            FMaxConnections = std::min(FMaxConnections, std::size_t(files.rlim_cur - 64));
    }
    return true;
}

bool THttpFront::TServer::Run()
{
    if (!FAcceptor.is_open())
        return false;
    FWorkers.emplace(std::size_t(std::max(1, FOptions.Workers)));
    Accept();
    FIo.run();
    // Stopped: the requests still on the pool end, and their answers are written.
    FWorkers->join();
    FIo.restart();
    FIo.run();
    return true;
}

void THttpFront::TServer::Accept()
{
    FAcceptor.async_accept([this](const beast::error_code &AError, tcp::socket ASocket) {
        OnAccept(AError, std::move(ASocket));
    });
}

void THttpFront::TServer::OnAccept(const beast::error_code &AError, tcp::socket ASocket)
{
    if (FStopping || !FAcceptor.is_open())
        return;
    if (AError) {
        // Out of descriptors: the backlog holds the rest a moment, instead of a busy loop.
        FRetry.expires_after(std::chrono::milliseconds(100));
        FRetry.async_wait([this](const beast::error_code &AWaitError) {
            if (!AWaitError && !FStopping)
                Accept();
        });
        return;
    }
    beast::error_code error;
    const tcp::endpoint peer = ASocket.remote_endpoint(error);
    if (error)
        return Accept();
    std::string address = AddressText(peer.address());
    const bool exempt = IsExempt(address);
    std::string key = PeerAddress::Key(address);
    if (FSessions.size() >= FMaxConnections) {
        Refuse(address, "all connections busy");
    } else if (!exempt && FPerAddress[key] >= FOptions.ConnectionsPerAddress) {
        Refuse(address, "too many connections from this address");
    } else {
        ASocket.set_option(tcp::no_delay(true), error);
        if (!exempt)
            ++FPerAddress[key];
        auto session = std::make_shared<TSession>(*this, std::move(ASocket), std::move(address), std::move(key), exempt);
        FSessions.insert(session.get());
        session->Start();
    }
    Accept();
}

// Under attack a bound is full for every connection: one line a second says so.
void THttpFront::TServer::Refuse(const std::string &AAddress, const char *AReason)
{
    const auto now = TSteady::now();
    if (now - FRefusalLogged < std::chrono::seconds(1)) {
        ++FRefusedUnlogged;
        return;
    }
    std::string line = AAddress + " connection refused: " + AReason;
    if (FRefusedUnlogged > 0)
        line += " (" + std::to_string(FRefusedUnlogged) + " more refused since the last line)";
    WriteLog(line);
    FRefusalLogged = now;
    FRefusedUnlogged = 0;
}

void THttpFront::TServer::StopHere()
{
    if (FStopping)
        return;
    FStopping = true;
    beast::error_code ignored;
    FAcceptor.close(ignored);
    FRetry.cancel();
    for (TSession *session : FSessions)
        session->Interrupt();
}

void THttpFront::TServer::Forget(TSession *ASession, const std::string &AKey, bool AExempt)
{
    FSessions.erase(ASession);
    if (AExempt)
        return;
    if (const auto count = FPerAddress.find(AKey); count != FPerAddress.end() && --count->second <= 0)
        FPerAddress.erase(count);
}

THttpFront::THttpFront(const TClassroomApi &AApi, const TPageFiles &APage, const THttpFrontOptions &AOptions)
    : FServer(std::make_unique<TServer>(AApi, APage, AOptions))
{
}

THttpFront::~THttpFront() = default;

bool THttpFront::Bind(QString *AReason)
{
    return FServer->Bind(AReason);
}

bool THttpFront::Run()
{
    return FServer->Run();
}

void THttpFront::Stop()
{
    FServer->Stop();
}
