#pragma once

// A test sent to the database the one way the upload dialog and examora-cli upload both send
// it: as a new record when it has no identifier yet, over its own record otherwise; once the
// database has answered OK, the test carries that record's identifier and the upload time.
// Callers that must keep their own test as it is (its update flag) send a copy and stamp
// their own.

#include <QString>

class TFirebaseTest;
class TTest;

namespace TestUpload {

// Starts the request on AClient: Upload without an identifier, Update with one (which marks
// ATest for update first, also when refused). false, with AClient.ErrorText() saying why, when
// the client refuses before any request; otherwise AClient's OnFinish follows, with the
// record's identifier as its data.
bool Start(TFirebaseTest &AClient, TTest &ATest);

// After OK: AID becomes ATest's identifier and now its upload time.
void Stamp(TTest &ATest, const QString &AID);

} // namespace TestUpload
