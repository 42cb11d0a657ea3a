// Any bytes as a GIFT file: reading never crashes or hangs, and what was read is written as
// GIFT that reads back with the same questions.

#include "Data/Banks/BankFile.h"
#include "Data/Banks/GiftFormat.h"
#include "Data/Model/Testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    TTest test;
    TImportReport report;
    QString error;
    if (!BankFile::ReadBytes(bytes, TBankFormat::Gift, test, report, &error))
        return 0;
    TImportReport written;
    TTest back;
    TImportReport read;
    const QString gift = GiftFormat::Write(test, written);
    GiftFormat::Read(gift, back, read);
    if (back.Count() != written.Done()) {
        std::fprintf(stderr, "written GIFT reads back as %d questions, not %d:\n%s\n", int(back.Count()),
                     written.Done(), qPrintable(gift));
        std::abort();
    }
    return 0;
}
