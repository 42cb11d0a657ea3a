#pragma once

// Shared helpers of the question-bank tests: a test's questions in one comparable line each,
// and bank texts read through the library.

#include "Data/Banks/BankFile.h"
#include "Data/Model/Testing.h"

#include <QString>
#include <QStringList>

namespace BankCheck {

// "S|text|+right|-wrong" ("M|…" for several answers): type, text and answers of a question.
inline QString Line(const TQuestion &AQuestion)
{
    QStringList parts{AQuestion.AnswersType() == TAnswersType::Single ? QStringLiteral("S")
                                                                      : QStringLiteral("M"),
                      AQuestion.Question()};
    for (const auto &answer : AQuestion.Answers())
        parts << (answer->Right() ? QStringLiteral("+") : QStringLiteral("-")) + answer->Answer();
    return parts.join(QLatin1Char('|'));
}

inline QStringList Lines(const TTest &ATest)
{
    QStringList lines;
    for (const auto &question : ATest)
        lines << Line(*question);
    return lines;
}

// The report's items as "line: reason".
inline QStringList Items(const TImportReport &AReport)
{
    QStringList items;
    for (const TReportItem &item : AReport.Items())
        items << QStringLiteral("%1: %2").arg(item.Line ? item.Line : item.Question).arg(item.Reason);
    return items;
}

} // namespace BankCheck
