// examora-cli: batch work on test files and results for teachers and scripts.
// Data goes to stdout as UTF-8, messages to stderr. Exit codes: 0 success, 1 bad input
// or a failed write, 2 wrong usage, 3 a failed request to the database server, 4 nothing
// found on the server, 5 a conversion that left items out. The commands are in CommandTable.h.

#include "Arguments.h"
#include "CommandTable.h"
#include "Failure.h"
#include "Help.h"
#include "Output.h"

#include "Data/Pictures/LibraryMessages.h"
#include "Data/State/FileVersion.h"
#include "Data/State/QtTranslations.h"

#include <QCoreApplication>
#ifdef EXAMORA_PDF
#include "Common/HtmlView.h"
#include <QApplication>
#endif

#include <exception>
#include <memory>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#endif

using namespace Qt::StringLiterals;

namespace {

int Run(const QStringList &AArguments)
{
    const TArguments arguments = SplitArguments(AArguments, ValueOptionNames());
    if (arguments.Options.contains(u"--help"_s) || arguments.Options.contains(u"-h"_s)) {
        Print(HelpText());
        return ExitOk;
    }
    if (arguments.Options.contains(u"--version"_s)) {
        TFileVersion version;
        if (!ReadFileVersion(QCoreApplication::applicationFilePath(), version))
            FailInput(u"версия программы не записана в её файле"_s);
        Print(u"examora-cli "_s + FileVersionToStr(version) + u'\n');
        return ExitOk;
    }
    if (arguments.Command.isEmpty())
        FailUsage(u"не указана команда"_s);
    const TCommand *command = FindCommand(arguments.Command);
    if (!command)
        FailUsage(u"неизвестная команда «%1»"_s.arg(arguments.Command));
    CheckArguments(arguments, *command);
    command->Run(arguments);
    return ExitOk;
}

// The command is known before the application object exists: one that lays pages out needs
// the page engine, which must be prepared first and wants a GUI application.
std::unique_ptr<QCoreApplication> CreateApplication(int &argc, char *argv[])
{
#ifdef EXAMORA_PDF
    QStringList words;
    for (int i = 1; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
    const TCommand *command = FindCommand(FindCommandWord(words, ValueOptionNames()));
    if (command && command->NeedsPageEngine) {
        // Nothing is shown: the page is laid out off screen, with or without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        PrepareHtmlEngine();
        return std::make_unique<QApplication>(argc, argv);
    }
#endif
    return std::make_unique<QCoreApplication>(argc, argv);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // CSV lines end in CR LF of their own; the console shows UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    QuietLibraryMessages();
    const std::unique_ptr<QCoreApplication> application = CreateApplication(argc, argv);
    LoadQtTranslations();
    try {
        return Run(application->arguments().mid(1));
    } catch (const TFailure &failure) {
        if (!failure.Message.isEmpty())
            PrintError(failure.Message);
        if (failure.Code == ExitUsage)
            Write(stderr, u"Справка: examora-cli --help\n"_s.toUtf8());
        return failure.Code;
    } catch (const std::exception &error) {
        PrintError(u"непредвиденная ошибка: %1"_s.arg(QString::fromLocal8Bit(error.what())));
        return ExitBadInput;
    }
}
