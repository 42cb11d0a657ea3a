/*
 * Picks per-answer grades from Moodle's fixed list so that right answers sum to about 100 and
 * wrong ones to about -100, and writes and reads such grades as text.
 */
#include "Data/Banks/Grades.h"

#include <QLocale>
#include <cmath>

namespace {

// Moodle's grade choices, largest first.
const double Choices[] = {100,      90, 83.33333, 80, 75,       70,       66.66667, 60,       50, 40,
                          33.33333, 30, 25,       20, 16.66667, 14.28571, 12.5,     11.11111, 10, 5};

// On a tie the earlier, larger choice stays, since only a strictly smaller distance replaces it.
double Nearest(double APercent)
{
    double best = Choices[0];
    for (double choice : Choices)
        if (std::abs(choice - APercent) < std::abs(best - APercent))
            best = choice;
    return best;
}

} // namespace

QList<double> Grades::RightWeights(int ARightCount)
{
    QList<double> weights;
    if (ARightCount <= 0)
        return weights;
    // E.g. 3 answers get 33.33333 each, 99.99999 in all; 25 answers get 5 each, 4 being nearest 5.
    if (ARightCount <= 10 || ARightCount > 20) {
        const double each = Nearest(100.0 / ARightCount);
        for (int i = 0; i < ARightCount; ++i)
            weights << each;
        return weights;
    }
    // 11 to 20 answers: tens and fives that make 100.
    const int fives = 2 * ARightCount - 20;
    for (int i = 0; i < ARightCount; ++i)
        weights << (i < ARightCount - fives ? 10.0 : 5.0);
    return weights;
}

double Grades::WrongWeight(int AWrongCount)
{
    return AWrongCount <= 0 ? 0 : -Nearest(100.0 / AWrongCount);
}

QString Grades::Format(double APercent)
{
    QString text = QString::number(APercent, 'f', 5);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    // A tiny negative weight prints as "-0.00000", trims to "-0", and is written "0".
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

bool Grades::Parse(const QString &AText, double &APercent)
{
    QString text = AText.trimmed();
    // A decimal comma is taken; on failure APercent is left unchanged.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double value = text.toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < -100.0001 || value > 100.0001)
        return false;
    APercent = value;
    return true;
}
