#pragma once

// The classroom server's HTTP side: cpp-httplib serving the takers' page and passing every
// ".json" path to TClassroomApi. It bounds what a classroom can cost the teacher's computer:
// a fixed number of worker threads with a short queue (the kernel's backlog holds the rest),
// time-outs that drop slow or silent clients, a body refused by its declared length before it
// is read, big answers streamed from one shared copy, and a request rate per student address.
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
    int Workers = 48;
    int TimeoutSeconds = 10;      // a read or a write that waits longer drops the client
    // How long an idle connection keeps its worker: a worker waits for one connection at a time,
    // and a student reading a question for a minute must not hold one meanwhile.
    int KeepAliveMilliseconds = 50;
    int KeepAliveRequests = 5;    // then the connection is closed, so those waiting get their turn
    double StudentRate = 30;      // requests a second for one student address; 0: no limit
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
    const THttpFrontOptions FOptions;
};

// 127.0.0.0/8, ::1 and IPv4-mapped 127.x: the teacher's own computer.
bool IsLoopbackAddress(const std::string &AAddress);
