#pragma once

// What examora-cli prints: data to stdout as UTF-8, messages to stderr. Every write is flushed
// at once, so the two streams interleave as they were written.

#include "Command.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdio>

class TTestResults;
struct TArguments;

void Write(std::FILE *AStream, const QByteArray &ABytes);
void Print(const QString &AText);
// "examora-cli: AText" on a line of its own.
void PrintError(const QString &AText);

// The flags that choose the format of results: --json and --csv.
QList<TOption> ResultsFormatOptions();
// AResults in the format the one flag of AArguments asks for: --json, --csv or a table.
void PrintResults(const TTestResults &AResults, const TArguments &AArguments);
