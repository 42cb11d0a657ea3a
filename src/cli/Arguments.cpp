/*
 * Turns the words of a command line into a TArguments and checks them against a command's
 * descriptor. SplitArguments needs the value-option names of every command, so that "--name VALUE"
 * takes the next word as its value. FindCommandWord looks for the command word with the same rule
 * before any splitting is done. CheckArguments then checks the split result against the one
 * command that was chosen. Every problem is thrown through FailUsage, so the first problem found
 * ends the run.
 */
#include "Arguments.h"

#include "Command.h"
#include "Failure.h"

using namespace Qt::StringLiterals;

namespace {

bool IsOption(const QString &AArgument)
{
    // A lone "-" is not an option and is sorted like any other word. "-5" counts as an option.
    return AArgument.startsWith(u'-') && AArgument.size() > 1;
}

// AFlags: options without a value; AValues: options with a value.
void ExpectOptions(const TArguments &AArguments, const QStringList &AFlags, const QStringList &AValues)
{
    // Flags are checked first. A flag given as "--json=1" lands in Values because of its '=', and
    // the next loop reports it as a flag that takes no value.
    for (const QString &option : AArguments.Options)
        if (!AFlags.contains(option))
            FailUsage(u"неизвестный параметр «%1»"_s.arg(option));
    for (const QString &name : AArguments.Values.keys()) {
        if (AFlags.contains(name))
            FailUsage(u"параметр «%1» задаётся без значения"_s.arg(name));
        if (!AValues.contains(name))
            FailUsage(u"неизвестный параметр «%1»"_s.arg(name));
    }
    // Two flags, or the same flag given twice, fail here, because all of a command's flags exclude
    // each other.
    if (AArguments.Options.size() > 1)
        FailUsage(u"параметры %1 несовместимы"_s.arg(AArguments.Options.join(u", "_s)));
}

void ExpectFiles(const TArguments &AArguments, qsizetype ACount)
{
    if (AArguments.Files.size() < ACount)
        FailUsage(u"команде %1 не хватает имени файла"_s.arg(AArguments.Command));
    // The message names the first extra word, the one at index ACount.
    if (AArguments.Files.size() > ACount)
        FailUsage(u"лишний аргумент «%1»"_s.arg(AArguments.Files.at(ACount)));
}

} // namespace

TArguments SplitArguments(const QStringList &AArguments, const QStringList &AValueOptions)
{
    TArguments result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString &argument = AArguments[i];
        // Only the first "--" ends the options. A later "--" becomes the command or a file name.
        if (!optionsEnded && argument == u"--"_s) {
            optionsEnded = true;
        } else if (!optionsEnded && IsOption(argument)) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString name = equals < 0 ? argument : argument.left(equals);
            // A word with no '=' whose name is not a value option is kept whole as a flag.
            if (equals < 0 && !AValueOptions.contains(name)) {
                result.Options << argument;
                continue;
            }
            // A value option may appear only once, whether it is written with '=' or as two words.
            if (result.Values.contains(name))
                FailUsage(u"параметр «%1» указан дважды"_s.arg(name));
            if (equals >= 0) {
                result.Values.insert(name, argument.mid(equals + 1));
            } else if (i + 1 < AArguments.size() && !IsOption(AArguments[i + 1])) {
                result.Values.insert(name, AArguments[++i]);
            } else {
                FailUsage(
                    u"у параметра «%1» нет значения (значение, начинающееся с «-», пишется так: %1=ЗНАЧЕНИЕ)"_s
                        .arg(name));
            }
        } else if (result.Command.isEmpty()) {
            // The first word that is not an option is the command, even when it comes after "--".
            // Every word after it is a file name.
            result.Command = argument;
        } else {
            result.Files << argument;
        }
    }
    return result;
}

QString FindCommandWord(const QStringList &AArguments, const QStringList &AValueOptions)
{
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString &argument = AArguments[i];
        if (argument == u"--"_s)
            return AArguments.value(i + 1);
        if (!IsOption(argument))
            return argument;
        // Unlike SplitArguments, this skips the next word whatever that word is.
        if (!argument.contains(u'=') && AValueOptions.contains(argument))
            ++i; // its value
    }
    return {};
}

void CheckArguments(const TArguments &AArguments, const TCommand &ACommand)
{
    QStringList flags;
    QStringList values;
    for (const TOption &option : ACommand.Options)
        (option.TakesValue ? values : flags) << option.Name;
    ExpectOptions(AArguments, flags, values);
    // The number of file names is the number the descriptor lists in Files.
    ExpectFiles(AArguments, ACommand.Files.size());
}
