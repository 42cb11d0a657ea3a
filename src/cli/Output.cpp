/*
 * Output for the commands. Print and PrintError encode text as UTF-8 and go through Write, which
 * writes the bytes and flushes the stream at once. PrintResults picks the format of results from
 * the first option given.
 */
#include "Output.h"

#include "Arguments.h"
#include "Data/Results/ResultsExport.h"
#include "Data/Results/TestingResults.h"

using namespace Qt::StringLiterals;

void Write(std::FILE *AStream, const QByteArray &ABytes)
{
    std::fwrite(ABytes.constData(), 1, static_cast<size_t>(ABytes.size()), AStream);
    std::fflush(AStream);
}

void Print(const QString &AText)
{
    Write(stdout, AText.toUtf8());
}

void PrintError(const QString &AText)
{
    Write(stderr, (u"examora-cli: "_s + AText + u'\n').toUtf8());
}

QList<TOption> ResultsFormatOptions()
{
    return {{u"--json"_s}, {u"--csv"_s}};
}

void PrintResults(const TTestResults &AResults, const TArguments &AArguments)
{
    // Only the first option counts; with none, value(0) is empty and the table is printed.
    const QString format = AArguments.Options.value(0);
    if (format == u"--json"_s)
        Print(AResults.ToString());
    else if (format == u"--csv"_s)
        Write(stdout, ResultsExport::Csv(AResults));
    else
        Print(ResultsExport::Table(AResults));
}
