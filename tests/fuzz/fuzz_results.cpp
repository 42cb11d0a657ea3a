// Any text either reads as a results list or fails with EDataError; a list that was read
// writes a text that reads back, and one more round changes nothing.

#include "Data/Files/DataError.h"
#include "Data/Results/TestingResults.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QString ReadAndWrite(const QString &AText)
{
    TTestResults results;
    results.ParseFromData(AText);
    return results.ToString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    QString written;
    try {
        written = ReadAndWrite(text);
    } catch (const EDataError &) {
        return 0;
    }
    // The first round may still carry text that UTF-8 cannot hold (lone surrogates from
    // \u escapes); from the second round on the text must stay the same.
    const QString second = ReadAndWrite(written);
    if (ReadAndWrite(second) != second)
        std::abort();
    return 0;
}
