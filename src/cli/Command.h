#pragma once

// One command of examora-cli described once: what --help says about it, which options and how
// many file names it takes, and the function that does its work. The table (CommandTable.h)
// lists the descriptors; the help, the usage checks and the option parsing all read them.

#include <QList>
#include <QString>
#include <QStringList>

struct TArguments;

// An option a command accepts: a flag ("--json") or an option with a value ("--seed N"). The
// flags of one command exclude each other.
struct TOption
{
    QString Name;
    bool TakesValue = false;
};

// One entry of a command's option list in --help: Term ("--table file") and what it does, one
// string per printed line.
struct TOptionHelp
{
    QString Term;
    QStringList Lines;
};

// Every member has a default, so a descriptor names only what it has.
struct TCommand
{
    QString Name{};
    // The file names it takes, as --help names them ("ВХОД.qzt"); their count is checked.
    QStringList Files{};
    // The rest of the usage line after the file names, then any further lines as printed.
    QStringList Usage{};
    // What it does, one string per printed line.
    QStringList Description{};
    QList<TOption> Options{};
    QList<TOptionHelp> OptionHelp{};
    // How wide the option terms of OptionHelp are set, so that their texts line up.
    int TermWidth = 0;
    // Runs with arguments already checked against the descriptor; a failure is thrown. Null in
    // a build without what the command needs: it is still in the help, but not a command.
    void (*Run)(const TArguments &AArguments) = nullptr;
    // Lays pages out: needs the page engine prepared and a GUI application.
    bool NeedsPageEngine = false;
};
