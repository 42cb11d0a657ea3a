#pragma once

// Takers' results as a teacher reads them outside the program: a spreadsheet (CSV for Excel
// and LibreOffice Calc) and a plain-text table for the console.

#include <QByteArray>
#include <QString>

class TTestResults;

namespace ResultsExport {

// UTF-8 with a byte-order mark, ";" between fields, CR LF after every line, a header line
// first. Cells typed by takers never start a formula.
QByteArray Csv(const TTestResults &AResults);

// One line a result under a header line, columns padded with blanks; "Результатов нет" when
// there is none.
QString Table(const TTestResults &AResults);

} // namespace ResultsExport
