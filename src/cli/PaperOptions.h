#pragma once

// What export and pdf have in common: the order of the questions, the seed of a random order
// and the page's header, as the print and export dialogs start with them.

#include "Command.h"

#include <QList>
#include <QString>

#include <optional>

class TTest;
struct TArguments;

// The options both commands accept: --order-as-is, --shuffle, --seed, --table, --header,
// --variants.
QList<TOption> PaperOptions();

// The value of --seed, which is what the generator takes: 0..4294967295 in decimal digits.
std::optional<quint32> SeedValue(const TArguments &AArguments);

// Shuffled exactly when the test's flag is set, unless an option says otherwise.
void ArrangeQuestions(TTest &ATest, const TArguments &AArguments, std::optional<quint32> ASeed);

// --header, or the test's title.
QString HeaderValue(const TTest &ATest, const TArguments &AArguments);
