// export: a test as the HTML files the export dialog writes.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Model/Testing.h"
#include "Data/Printing/TestHtml.h"
#include "Failure.h"
#include "PaperOptions.h"
#include "TestInput.h"

#include <map>

using namespace Qt::StringLiterals;

namespace {

// --table defaults to "file" when it is not given. The match is exact and case-sensitive, so
// "File" fails with ExitUsage.
TestHtml::TAnswersTable TableValue(const TArguments &AArguments)
{
    static const std::map<QString, TestHtml::TAnswersTable> tables{
        {u"file"_s, TestHtml::TAnswersTable::File},
        {u"inline"_s, TestHtml::TAnswersTable::Inline},
        {u"none"_s, TestHtml::TAnswersTable::None}};
    const QString value = AArguments.Values.value(u"--table"_s, u"file"_s);
    const auto table = tables.find(value);
    if (table == tables.end())
        FailUsage(u"значение --table «%1» должно быть inline, file или none"_s.arg(value));
    return table->second;
}

// The export dialog's defaults: the test's own order or a shuffled one as its flag says, the
// table in a file of its own, the title as the header.
void RunExport(const TArguments &AArguments)
{
    // Both option values are checked before the test is loaded, so a bad value for either one
    // fails before any file is read.
    const std::optional<quint32> seed = SeedValue(AArguments);
    const TestHtml::TAnswersTable table = TableValue(AArguments);

    TTest test;
    LoadTest(test, AArguments.Files[0]);
    // The question order depends on the flag given, or on the test's own shuffle setting when no
    // flag is given. The order must be settled before the HTML is written.
    ArrangeQuestions(test, AArguments, seed);
    // The header is read from the test that has already been loaded, since the default header is
    // the test's title.
    const QString header = HeaderValue(test, AArguments);

    QString failedFile;
    QString reason;
    // The export can write more than one file, such as the answer table "Тест (ответы).html".
    // failedFile names the file that failed, so the message points to that file rather than always
    // to ВЫХОД.
    if (!TestHtml::ExportTestHtml(test, header, table, AArguments.Files[1], &failedFile, &reason))
        FailWrite(failedFile, reason);
}

} // namespace

TCommand ExportCommand()
{
    // The option list is shared through PaperOptions. TermWidth 15 is one more than the longest
    // term, "--table inline" or "--header ТЕКСТ" at 14 characters, so every help line keeps at
    // least one space after its term.
    return {.Name = u"export"_s,
            .Files = {u"ВХОД.qzt"_s, u"ВЫХОД.html"_s},
            .Usage = {u"[--order-as-is | --shuffle] [--seed N]"_s,
                      u"                    [--table inline|file|none] [--header ТЕКСТ]"_s},
            .Description = {u"Тест в HTML для печати, как его сохраняет окно экспорта: UTF-8 с меткой"_s,
                            u"порядка байтов. Файлы записываются, только если тест прочитан."_s},
            // pdf's --variants is taken too, and has no effect here.
            .Options = PaperOptions(),
            .OptionHelp =
                {{u"--order-as-is"_s, {u"вопросы и ответы в порядке теста;"_s}},
                 {u"--shuffle"_s,
                  {u"вопросы и ответы в случайном порядке;"_s,
                   u"без этих параметров порядок случайный, если в тесте"_s, u"включено перемешивание."_s}},
                 {u"--seed N"_s,
                  {u"число от 0 до 4294967295: с тем же N случайный порядок"_s, u"получается тем же."_s}},
                 {u"--table file"_s,
                  {u"таблица верных ответов отдельным файлом рядом с ВЫХОД:"_s,
                   u"«Тест.html» → «Тест (ответы).html» (по умолчанию);"_s}},
                 {u"--table inline"_s, {u"таблица в том же файле, на отдельной странице;"_s}},
                 {u"--table none"_s, {u"без таблицы."_s}},
                 {u"--header ТЕКСТ"_s,
                  {u"заголовок страницы, по умолчанию - название теста;"_s,
                   u"пустой ТЕКСТ - без заголовка. Текст вставляется как"_s,
                   u"есть, разметка HTML в нём действует. Текст, который"_s,
                   u"начинается с «-», задаётся так: --header=ТЕКСТ."_s}}},
            .TermWidth = 15,
            .Run = RunExport};
}
