#pragma once

// Aiken, the simplest text format of multiple-choice questions: the question on one line, the
// options "A)" or "A.", then "ANSWER: X". Read as teachers type it: the letters Latin or Russian
// ("А)", "Б.", "ANSWER: Б"), Cyrillic look-alikes of Latin letters taken for them ("С." for "C."),
// the space after the mark optional, "ОТВЕТ:" for "ANSWER:". An item with fewer than two options
// or no answer line naming one of them is left out and reported, never joined to the next.
// Only single-answer questions of up to 26 answers fit in it; writing reports the others and
// leaves them out.

#include "Data/Banks/ImportReport.h"

#include <QString>

class TTest;

namespace AikenFormat {

constexpr int MaxAnswers = 26;

// Appends the questions of AText to ATest.
void Read(const QString &AText, TTest &ATest, TImportReport &AReport);
QString Write(const TTest &ATest, TImportReport &AReport);

// Whether a line is an Aiken answer line ("ANSWER: B").
bool IsAnswerLine(QStringView ALine);
// Whether a line is an option ("B) text", "B. text", "Б)text").
bool IsOptionLine(QStringView ALine);

} // namespace AikenFormat
