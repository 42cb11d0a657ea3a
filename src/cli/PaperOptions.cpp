/*
 * Options shared by the commands that lay a test out on paper: the option list, the parsing of
 * --seed, the choice to shuffle and the page header. The seed goes into the shared generator
 * inside ArrangeQuestions, just before the shuffle. ArrangeQuestions must therefore run after the
 * test is constructed and loaded.
 */
#include "PaperOptions.h"

#include "Arguments.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Model/Testing.h"
#include "Failure.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QList<TOption> PaperOptions()
{
    return {{u"--order-as-is"_s}, {u"--shuffle"_s},      {u"--seed"_s, true},
            {u"--table"_s, true}, {u"--header"_s, true}, {u"--variants"_s, true}};
}

std::optional<quint32> SeedValue(const TArguments &AArguments)
{
    const auto value = AArguments.Values.constFind(u"--seed"_s);
    if (value == AArguments.Values.constEnd())
        return std::nullopt;
    // Only decimal digits, at most ten of them: "4294967295" passes, "+5", "-1" and " 5" fail. Ten
    // digits can still exceed 32 bits, e.g. 9999999999, which the check below catches.
    const bool digits =
        !value->isEmpty() && value->size() <= 10 &&
        std::all_of(value->begin(), value->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qulonglong seed = value->toULongLong();
    if (!digits || seed > 0xFFFFFFFFu)
        FailUsage(u"значение --seed «%1» должно быть целым числом от 0 до 4294967295"_s.arg(*value));
    return static_cast<quint32>(seed);
}

void ArrangeQuestions(TTest &ATest, const TArguments &AArguments, std::optional<quint32> ASeed)
{
    // --shuffle wins over everything; otherwise the test's own flag decides unless --order-as-is
    // clears it.
    const bool shuffle = AArguments.Options.contains(u"--shuffle"_s) ||
                         (ATest.Shuffle() && !AArguments.Options.contains(u"--order-as-is"_s));
    // Constructing a test reseeds the generator from the clock, so the seed comes after it.
    if (ASeed)
        SharedRandom().seed(*ASeed);
    if (shuffle)
        ATest.ShuffleQuestions(true);
}

QString HeaderValue(const TTest &ATest, const TArguments &AArguments)
{
    return AArguments.Values.value(u"--header"_s, ATest.Title());
}
