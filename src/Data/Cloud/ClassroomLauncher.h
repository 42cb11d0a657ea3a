#pragma once

// Makes sure the classroom server answers before the editor or examora-cli sends it a request: a
// short probe of its port on 127.0.0.1 and, when nothing answers, examora-server started detached
// (it keeps serving the students after the editor closes), then a wait of a few seconds until the
// port answers and the server's secret can be read. The server takes the teacher's bound on
// attempts from one device: as --attempts when started here, else by a request to the running one.
//
// The program is EXAMORA_SERVER_PROGRAM when set (the tests' built server), else examora-server
// beside the running executable or in the build tree's server folder, else on PATH.

#include <QString>

class TDatabaseSettings;

namespace ClassroomLauncher {

constexpr int StartWaitMs = 5000;

struct TLaunch
{
    bool Ok = false;
    // Why the server cannot be reached, a whole sentence in Russian.
    QString Reason;
    // The process started now; 0 when the server was already there.
    qint64 StartedPid = 0;
};

// The server of the classroom settings ASettings answers with its secret kept; started if needed.
TLaunch Ensure(const TDatabaseSettings &ASettings);

// The process the last Ensure of this program started; 0 when none did. For a test to stop it.
qint64 LastStartedPid();

// Sets the running server's bound on attempts (PUT settings/attempts.json with the teacher's
// secret); false when it did not answer 200 within ATimeoutMs. A short blocking exchange on
// loopback, like the probe of the port.
bool PutAttempts(quint16 APort, const QString &ASecret, int AAttempts, int ATimeoutMs = 1000);

// Something accepts connections on 127.0.0.1:APort.
bool Answers(quint16 APort, int ATimeoutMs = 300);
// The examora-server to start; empty when there is none.
QString FindProgram();

} // namespace ClassroomLauncher
