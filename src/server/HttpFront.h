#pragma once

// The classroom server's HTTP side: Boost.Beast over one Asio event loop, serving the takers'
// page and passing every ".json" path to TClassroomApi on a small pool of worker threads. It
// bounds what a student's device, or a hostile one, can cost the teacher's computer:
// - a waiting or slow connection costs a socket and a timer, never a worker thread;
// - a request (its header and body together) has one deadline, an idle kept connection a
//   shorter one for its next request's first byte, which is what Keep-Alive advertises;
// - connections are bounded per student address and in all; past a bound the connection is
//   closed unread;
// - a wrong secret and an oversized body are refused by the header, before any body is read
//   or memory reserved; a body is read once into the QByteArray the API gets;
// - big answers are written from their one shared copy; Range is ignored;
// - a request rate per student address.
// Each request is logged in one line on stderr, its query string (where the secret travels)
// never.

#include "Data/State/ClassroomPlace.h"

#include <QString>

#include <memory>
#include <string>

class TClassroomApi;
class TPageFiles;

struct THttpFrontOptions
{
    std::string Listen = "0.0.0.0";
    int Port = ClassroomPlace::DefaultPort;
    // Threads running the API (SQLite work): a result waits for its disk write, and readers must
    // not all queue behind such writes (a saturated class of 200 went from 148 to 467 requests/s
    // when 16 became 48). A waiting connection never takes one.
    int Workers = 48;
    int TimeoutSeconds = 10;      // a whole request, header and body; an answer that stops moving
    // How long a kept connection waits for its next request; never longer than TimeoutSeconds.
    int KeepAliveSeconds = 5;
    int ConnectionsPerAddress = 16; // open connections of one student address (a browser opens 6)
    int MaxConnections = 2048;      // open connections in all
    double StudentRate = 30;        // requests a second for one student address; 0: no limit
    double StudentBurst = 120;
};

class THttpFront
{
public:
    THttpFront(const TClassroomApi &AApi, const TPageFiles &APage, const THttpFrontOptions &AOptions);
    ~THttpFront();

    // Takes the address and port; false with the reason in Russian when they are taken.
    bool Bind(QString *AReason);
    // Serves until Stop; false when serving could not start.
    bool Run();
    // From any thread: no new connections, the running requests end, Run returns.
    void Stop();

private:
    class TServer;
    std::unique_ptr<TServer> FServer;
};

// 127.0.0.0/8, ::1 and IPv4-mapped 127.x: the teacher's own computer.
bool IsLoopbackAddress(const std::string &AAddress);
