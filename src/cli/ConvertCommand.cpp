// convert: a test read and written again in the program's own form.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Model/Testing.h"
#include "Failure.h"
#include "TestInput.h"

using namespace Qt::StringLiterals;

namespace {

void RunConvert(const TArguments &AArguments)
{
    // The output is written only after the whole input has been read.
    TTest test;
    LoadTest(test, AArguments.Files[0]);
    QString reason;
    if (!test.SaveToFile(AArguments.Files[1], &reason))
        FailWrite(AArguments.Files[1], reason);
}

} // namespace

TCommand ConvertCommand()
{
    return {.Name = u"convert"_s,
            .Files = {u"ВХОД.qzt"_s, u"ВЫХОД.qzt"_s},
            .Description = {u"Читает тест и записывает его заново в формате программы. Если тест"_s,
                            u"не прочитан, файл ВЫХОД не создаётся и не меняется."_s},
            .Run = RunConvert};
}
