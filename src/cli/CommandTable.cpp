/*
 * Keeps the single table of command descriptors, built on the first call and kept for the whole
 * run. The lookup and the list of value options both read this table. A descriptor with no Run
 * function stays in the table, so the help can still list it, but FindCommand returns null for it.
 */
#include "CommandTable.h"

const std::vector<TCommand> &Commands()
{
    // One line a command.
    // clang-format off
    static const std::vector<TCommand> commands{
        InfoCommand(),
        ConvertCommand(),
        ResultsCommand(),
        ExportCommand(),
        PdfCommand(),
        QrCommand(),
        UploadCommand(),
        DownloadCommand(),
        WebCommand(),
    };
    // clang-format on
    return commands;
}

const TCommand *FindCommand(const QString &AName)
{
    for (const TCommand &command : Commands())
        if (command.Name == AName)
            return command.Run ? &command : nullptr;
    return nullptr;
}

QStringList ValueOptionNames()
{
    QStringList names;
    for (const TCommand &command : Commands())
        for (const TOption &option : command.Options)
            if (option.TakesValue && !names.contains(option.Name))
                names << option.Name;
    return names;
}
