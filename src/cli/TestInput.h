#pragma once

// Reading the files a command is given, with the reader's message made fit for the user.

#include <QString>

class TTest;

// The reader's message, prefixed with the file's name unless it names the file already.
QString InputMessage(const QString &AFileName, const QString &AMessage);

// Reads a test file; a missing or unreadable file, a folder or a pipe in its place ends the run
// with exit code 1 and says why.
void LoadTest(TTest &ATest, const QString &AFileName);
