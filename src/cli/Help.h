#pragma once

// The text of examora-cli --help, made from the command table.

#include <QString>

QString HelpText();
