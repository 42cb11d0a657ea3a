// Any bytes as a Moodle XML file: reading never crashes or hangs, and what was read is written
// as XML that reads back with the same number of questions.

#include "Data/Banks/BankFile.h"
#include "Data/Banks/MoodleXmlFormat.h"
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
    if (!BankFile::ReadBytes(bytes, TBankFormat::MoodleXml, test, report, &error))
        return 0;
    TImportReport written;
    const QByteArray xml = MoodleXmlFormat::Write(test, written);
    TTest back;
    TImportReport read;
    if (!MoodleXmlFormat::Read(xml, back, read, &error) || back.Count() != test.Count()) {
        std::fprintf(stderr, "written XML does not read back (%s):\n%s\n", qPrintable(error),
                     xml.constData());
        std::abort();
    }
    return 0;
}
