/*
 * Builds the --help text by walking the command table in order. Each command gets its usage line,
 * its description and its option help, followed by fixed entries for --help and --version and then
 * the closing notes. AppendCommand composes a command's first usage line and passes it to
 * AppendEntry. AppendEntry indents the entry by two spaces and its text by six.
 */
#include "Help.h"

#include "CommandTable.h"

using namespace Qt::StringLiterals;

namespace {

const QString Program = u"examora-cli"_s;
const QString EntryIndent(2, u' ');
const QString TextIndent(6, u' ');

const QString Notes = uR"(
Параметр со значением можно записать и одним словом: --seed=5.

Сервер для upload, download и qr: переменные окружения EXAMORA_DATABASE_URL,
EXAMORA_DATABASE_SECRET и EXAMORA_LINK_PREFIX, а без них - настройки сервера
редактора.

Коды завершения: 0 - успешно, 1 - ошибка во входных данных или при записи,
2 - неверный вызов, 3 - запрос к серверу не удался, 4 - на сервере ничего
не найдено.
)"_s;

void AppendLines(QString &AText, const QString &AIndent, const QStringList &ALines)
{
    for (const QString &line : ALines)
        AText += AIndent + line + u'\n';
}

// "  examora-cli " + AUsage's first line; its other lines and ADescription as they are given.
void AppendEntry(QString &AText, const QStringList &AUsage, const QStringList &ADescription)
{
    AText += EntryIndent + Program + u' ' + AUsage.value(0) + u'\n';
    // Continuation lines of the usage get no indent here, so they must carry their own leading
    // spaces, as the pdf command's second usage line does.
    AppendLines(AText, QString(), AUsage.mid(1));
    AppendLines(AText, TextIndent, ADescription);
}

void AppendCommand(QString &AText, const TCommand &ACommand)
{
    // The first line: the name, the file names, then the first line of Usage.
    const QString first = (QStringList{ACommand.Name} + ACommand.Files + ACommand.Usage.mid(0, 1)).join(u' ');
    AppendEntry(AText, QStringList{first} + ACommand.Usage.mid(1), ACommand.Description);
    for (const TOptionHelp &option : ACommand.OptionHelp) {
        // The term is padded to TermWidth so the first lines of a command's options line up; a
        // longer term is not cut, it pushes its text to the right. Later lines of the option are
        // indented by the six spaces plus TermWidth, to sit under the first.
        AText += TextIndent + option.Term.leftJustified(ACommand.TermWidth) + option.Lines.value(0) + u'\n';
        AppendLines(AText, TextIndent + QString(ACommand.TermWidth, u' '), option.Lines.mid(1));
    }
}

} // namespace

QString HelpText()
{
    QString text = u"Использование:\n"_s;
    for (const TCommand &command : Commands())
        AppendCommand(text, command);
    // These two entries come after every command, with no file names or options of their own.
    AppendEntry(text, {u"--help"_s}, {u"Эта справка."_s});
    AppendEntry(text, {u"--version"_s}, {u"Версия программы."_s});
    return text + Notes;
}
