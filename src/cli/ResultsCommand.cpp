// results: a results file as a table, JSON or CSV.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Files/DataError.h"
#include "Data/Results/TestingResults.h"
#include "Failure.h"
#include "Output.h"
#include "TestInput.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

void RunResults(const TArguments &AArguments)
{
    const QString fileName = AArguments.Files[0];
    // A missing file is reported on its own before reading begins.
    if (!QFileInfo::exists(fileName))
        FailInput(u"файл «%1» не найден"_s.arg(fileName));

    TTestResults results;
    // Reader errors arrive as EDataError; InputMessage prefixes the file name unless the message
    // already has it. Other exceptions reach main's handler.
    try {
        results.LoadFromFile(fileName);
    } catch (const EDataError &error) {
        FailInput(InputMessage(fileName, error.Message()));
    }
    // The format is chosen from the first option, a table when there is none.
    PrintResults(results, AArguments);
}

} // namespace

TCommand ResultsCommand()
{
    // The only options are the two format flags; TermWidth 8 lines up the text after "--json" and
    // "--csv".
    return {
        .Name = u"results"_s,
        .Files = {u"ФАЙЛ.json"_s},
        .Usage = {u"[--json | --csv]"_s},
        .Description = {u"Результаты тестирования, сначала самые новые. Файл: документ результатов"_s,
                        u"{\"results\":[...]} или ответ базы данных, в UTF-8 или UTF-16 с меткой"_s,
                        u"порядка байтов либо в UTF-8 без неё."_s, u"Без параметра: таблица для чтения."_s},
        .Options = ResultsFormatOptions(),
        .OptionHelp = {{u"--json"_s, {u"документ результатов одной строкой, без перевода строки в конце."_s}},
                       {u"--csv"_s,
                        {u"таблица для Excel и LibreOffice Calc: UTF-8 с меткой порядка"_s,
                         u"байтов, разделитель «;», строки оканчиваются CR LF."_s}}},
        .TermWidth = 8,
        .Run = RunResults};
}
