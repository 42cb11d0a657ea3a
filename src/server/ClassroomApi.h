#pragma once

// The classroom server's REST interface, apart from sockets: one parsed request in, one answer
// out. It speaks the cloud database's subset that the editor's client and the takers' page use,
// and tells the teacher (the server's secret, from this computer only) from the students.
// Thread-safe: the HTTP front calls Handle from its worker threads at once.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <string>

class TClassroomStore;

struct TApiRequest
{
    QByteArray Method;        // "GET", "PUT", "POST", anything else the client sent
    QString Path;             // percent-decoded, e.g. "/tests/-Nx1/test/3.json"
    bool HasAuth = false;     // an auth= parameter was given (even empty)
    QString Auth;             // its value
    bool Shallow = false;     // shallow=true
    QByteArray Body;          // the request body as received
    bool FromLoopback = false; // the peer is this computer (127.0.0.0/8, ::1)
    std::string Peer;          // the peer's counting key (PeerAddress::Key)
};

struct TApiResponse
{
    int Status = 200;
    QByteArray ContentType = "application/json; charset=utf-8";
    // Shared so that a big answer is sent to many students without a copy for each.
    std::shared_ptr<const QByteArray> Body;
};

class TClassroomApi
{
public:
    static constexpr qint64 MaxResultBytes = 64 * 1024;
    static constexpr qint64 MaxTestBytes = 512LL * 1024 * 1024;
    static constexpr qint64 MaxAttemptBytes = 4 * 1024;
    static constexpr int DefaultAttempts = 3;
    static constexpr int MaxAttempts = 1000;

    // AAttempts: attempts per student address and test, 0 for no bound.
    TClassroomApi(TClassroomStore &AStore, const QString &ASecret, int AAttempts = DefaultAttempts);

    // Who sends a request, known from its header alone: the front refuses a wrong secret before
    // it reads or reserves any body. RemoteAuth: an auth= from another computer.
    enum class TCaller { Student, Teacher, WrongSecret, RemoteAuth };
    TCaller Caller(bool AHasAuth, const QString &AAuth, bool AFromLoopback) const;

    // The most body bytes a request of this method and path may bring, known before the body is
    // read: the front answers 413 without reading more. ATeacher: auth given and from loopback.
    static qint64 BodyLimit(const QByteArray &AMethod, const QString &APath, bool ATeacher);

    TApiResponse Handle(const TApiRequest &ARequest) const;

private:
    TClassroomStore &FStore;
    const QString FSecret;
    // The teacher changes it while the server runs.
    mutable std::atomic<int> FAttempts;
};
