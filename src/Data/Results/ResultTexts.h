#pragma once

// The texts of a taker's result, as the results list shows them and as a spreadsheet or the
// console table keeps them: one place, so that the two never disagree on what a result says.

#include <QString>

class TTestResult;

namespace ResultTexts {

enum class TForm {
    List,  // the results window's cards
    Sheet, // CSV and the console table
};

// How long the attempt took; empty when Started is not earlier than Ended. List: hh:mm:ss as a
// time of day, so whole days are dropped. Sheet: h:mm:ss with every hour kept, and empty too
// when either time is missing.
QString Duration(const TTestResult &AResult, TForm AForm);

// List: "Прервано" for an aborted attempt; for a switched one the mark, a line break and
// "прерв."; "--" for no mark. Sheet: "прервано" for an aborted attempt, empty for no mark.
QString Mark(const TTestResult &AResult, TForm AForm);

// The list's device line, "Устройство: … ID: …"; a sheet keeps the two in columns of their own.
QString Device(const TTestResult &AResult);

} // namespace ResultTexts
