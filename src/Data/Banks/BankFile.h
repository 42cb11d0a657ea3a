#pragma once

// Question banks as files: read whole under a size cap, the format found from the content
// (or given), and written atomically as UTF-8.

#include "Data/Banks/BankFormat.h"
#include "Data/Banks/ImportReport.h"

#include <QString>

class TTest;

namespace BankFile {

// A bank of text questions is small; Moodle XML carries its pictures in Base64.
constexpr qint64 MaxTextSize = qint64(64) << 20;
constexpr qint64 MaxXmlSize = qint64(512) << 20;

// Reads a GIFT, Aiken or Moodle XML file into ATest (questions appended). AFormat Unknown: the
// content decides. False with the reason in *AError (Russian) when the file cannot be read at
// all, is of no bank format or holds no question; AReport says what was left out.
bool Read(const QString &AFileName, TBankFormat AFormat, TTest &ATest, TImportReport &AReport,
          QString *AError);
// The format of a file from its content, its extension helping; Unknown when it cannot be
// read or told.
TBankFormat DetectFile(const QString &AFileName);

// Writes ATest as GIFT, Aiken or Moodle XML through a temporary file. False with the reason in
// *AError when writing failed.
bool Write(const QString &AFileName, TBankFormat AFormat, const TTest &ATest, TImportReport &AReport,
           QString *AError);

// Reads the bytes of a bank (no file) the same way; for the tests and the fuzzers.
bool ReadBytes(const QByteArray &ABytes, TBankFormat AFormat, TTest &ATest, TImportReport &AReport,
               QString *AError);

} // namespace BankFile
