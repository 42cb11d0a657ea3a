#pragma once

// The grades Moodle offers for an answer, and how a multiple-answer question is weighted with
// them: the right answers share 100 %, the wrong ones take it away again, so that checking
// every answer scores nothing.

#include <QList>
#include <QString>

namespace Grades {

// Weights of ARightCount right answers, in percent, from Moodle's list; they sum to 100 where
// the list allows it (up to 20 answers).
QList<double> RightWeights(int ARightCount);
// The (negative) weight of each of AWrongCount wrong answers: the list's grade nearest to
// 100 / AWrongCount, negated.
double WrongWeight(int AWrongCount);
// A weight as the formats write it: "50", "33.33333", "-12.5".
QString Format(double APercent);
// A weight as written, "%" signs already removed; nothing for no number.
bool Parse(const QString &AText, double &APercent);

} // namespace Grades
