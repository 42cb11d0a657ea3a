#pragma once

// GIFT, Moodle's text format of questions. Multiple-choice questions with one right answer
// ("=") or several (weights "~%50%") and true/false questions are read; a missing-word question
// ("Grant is {~buried =entombed} in Grant's tomb.") is one with "_____" in the braces' place, as
// Moodle takes it. Other kinds (essay, matching, numeric, short answer, description) are
// reported and left out, and so are answers with no text. Feedback is not kept. Writing gives
// multiple-choice questions that Moodle and this reader take back.

#include "Data/Banks/ImportReport.h"

#include <QString>

class TTest;

namespace GiftFormat {

// Appends the questions of AText to ATest.
void Read(const QString &AText, TTest &ATest, TImportReport &AReport);
// The questions of ATest; what GIFT cannot hold (pictures) is reported.
QString Write(const TTest &ATest, TImportReport &AReport);

} // namespace GiftFormat
