#pragma once

// The command line split into the command, its file names and its options, and checked
// against the command's descriptor. Options start with '-'; after "--" everything is a file
// name. An option with a value is given as "--name VALUE" or "--name=VALUE"; a value that
// begins with '-' would read as an option, so it is given after '='.

#include <QMap>
#include <QString>
#include <QStringList>

struct TCommand;

struct TArguments
{
    QString Command;
    QStringList Files;
    QStringList Options;           // options without a value, as given
    QMap<QString, QString> Values; // options with a value, by name
};

// AValueOptions: the names of every option that takes a value, whichever command it is for.
TArguments SplitArguments(const QStringList &AArguments, const QStringList &AValueOptions);

// The command word alone, found before the arguments are judged: the first word that is no
// option (a value option's value skipped), or the word after "--". Empty when there is none.
QString FindCommandWord(const QStringList &AArguments, const QStringList &AValueOptions);

// The options ACommand knows, given in their form, and at most one of its flags; then exactly
// as many file names as it takes.
void CheckArguments(const TArguments &AArguments, const TCommand &ACommand);
