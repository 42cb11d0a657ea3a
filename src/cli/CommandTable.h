#pragma once

// The commands of examora-cli, in the order --help lists them. A new command is a file that
// defines its descriptor and one line in the table.

#include "Command.h"

#include <QStringList>

#include <vector>

const std::vector<TCommand> &Commands();
// Null for a name that is no command of this build.
const TCommand *FindCommand(const QString &AName);
// Every option that takes a value, of any command: what the command line is split by.
QStringList ValueOptionNames();

// The descriptors, each defined in its own file.
TCommand InfoCommand();
TCommand ConvertCommand();
TCommand ResultsCommand();
TCommand ExportCommand();
TCommand PdfCommand();
TCommand QrCommand();
TCommand UploadCommand();
TCommand DownloadCommand();
TCommand WebCommand();
