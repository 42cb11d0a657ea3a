#pragma once

// The body of a test's upload, made as a save is: the document's bytes from the streaming writer
// go into a temporary file, which the request then reads in pieces. A test with photos reaches
// 200 MB; held as one text in memory, on its way to UTF-8, it would cost several times that.

#include <QString>
#include <memory>

class QTemporaryFile;
class TTest;

namespace UploadBody {

// An open temporary file in the system's temporary folder that holds ATest's document (the
// UTF-8 of TTest::ToString(), no byte-order mark), positioned at its start; the file is removed
// when the object goes. nullptr, with the reason in Russian in AReason, when it cannot be written
// (no such folder, no rights, a full disk) or the test cannot be written at all.
std::unique_ptr<QTemporaryFile> Write(const TTest &ATest, QString &AReason);

} // namespace UploadBody
