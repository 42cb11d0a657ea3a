#pragma once

// The database from the command line: the checks a test's identifier must pass, and one
// request run to its end with its outcome made an exit code.

#include <QString>

#include <functional>

class TDatabaseSettings;
class TFirebaseTest;
class TTest;

// The server settings in force, with the classroom server started when it is the one in use and
// does not answer yet; a server that cannot be started ends the run with exit code 3.
TDatabaseSettings ReachServer();

// An identifier the database cannot hold as a key is bad input.
void CheckKey(const QString &AID);
// The identifier the test got from its last upload; a test never uploaded is bad input.
void ExpectServerID(const TTest &ATest, const QString &AFileName);

// What a failed request says: AFailed, followed by the client's reason when it gives one, or
// ANotFound when the server has nothing there.
struct TRequestTexts
{
    QString Failed;
    QString NotFound;
};

// Starts one request through AStart and runs the events until its outcome arrives, showing
// AProgressTitle with the percentage on a terminal. Returns the answer of a request that
// succeeded. A request the client refuses to send (bad server address, oversized picture) ends
// the run as bad input, nothing found with exit code 4, any other failure with exit code 3.
QString RunRequest(TFirebaseTest &AClient, const QString &AProgressTitle, const std::function<bool()> &AStart,
                   const TRequestTexts &ATexts);
