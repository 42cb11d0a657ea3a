// Any bytes as a test document: reading must fail cleanly or succeed, and what was read
// must write a document that reads back and writes the very same text.

#include "Data/Model/Testing.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// Broken pictures make the image plugins complain on every run; the noise slows fuzzing.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    TTest test;
    if (!test.LoadFromString(text))
        return 0;
    const QString written = test.ToString();
    TTest again;
    if (!again.LoadFromString(written)) {
        std::fprintf(stderr, "written document does not read back:\n%s\n", qPrintable(written));
        std::abort();
    }
    if (again.ToString() != written) {
        std::fprintf(stderr, "document changed on the second round:\n%s\n%s\n", qPrintable(written),
                     qPrintable(again.ToString()));
        std::abort();
    }
    return 0;
}
