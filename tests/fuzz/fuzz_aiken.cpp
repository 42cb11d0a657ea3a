// Any bytes as an Aiken file: reading never crashes or hangs; what is written reads back whole.

#include "Data/Banks/AikenFormat.h"
#include "Data/Banks/BankFile.h"
#include "Data/Model/Testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Only input that the reader accepts goes on to the round trip; anything it rejects ends the run
// without a failure.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    TTest test;
    TImportReport report;
    QString error;
    if (!BankFile::ReadBytes(bytes, TBankFormat::Aiken, test, report, &error))
        return 0;
    TImportReport written;
    const QString aiken = AikenFormat::Write(test, written);
    TTest back;
    TImportReport read;
    AikenFormat::Read(aiken, back, read);
    // The writer's count of questions done must equal what reading its own output gives. On a
    // mismatch the text is printed and the process aborts, so the fuzzer keeps the input.
    if (back.Count() != written.Done()) {
        std::fprintf(stderr, "written Aiken reads back as %d questions, not %d:\n%s\n", int(back.Count()),
                     written.Done(), qPrintable(aiken));
        std::abort();
    }
    return 0;
}
