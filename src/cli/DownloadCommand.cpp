// download: a test's results from the database, printed as results prints a file.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Files/DataError.h"
#include "Data/Model/Testing.h"
#include "Data/Results/TestingResults.h"
#include "Failure.h"
#include "Output.h"
#include "ServerRequest.h"
#include "TestInput.h"

using namespace Qt::StringLiterals;

namespace {

// The results window's download.
void RunDownload(const TArguments &AArguments)
{
    TTest test;
    LoadTest(test, AArguments.Files[0]);
    ExpectServerID(test, AArguments.Files[0]);

    // The lambda holds the client and the test by reference, so it is only valid while this
    // function runs.
    const std::unique_ptr<TFirebaseTest> client = ReachServer().CreateClient();
    const QString data = RunRequest(
        *client, u"Получение результатов"_s,
        [&client, &test] { return client->Download(TFirebaseDownloadContentType::Results, test.ID()); },
        {u"не удалось получить результаты теста с сервера"_s, u"Результаты выполнения теста не найдены"_s});

    TTestResults results;
    // Data the server sent that cannot be parsed as results fails with ExitRequest (3), not as bad
    // input. The parser's message is appended to the failure text.
    try {
        results.ParseFromData(data);
    } catch (const EDataError &error) {
        FailRequest(u"ответ сервера - не результаты теста: %1"_s.arg(error.Message()));
    }
    // The same arguments are passed on, so --json and --csv choose the output form here just as
    // they do for results.
    PrintResults(results, AArguments);
}

} // namespace

TCommand DownloadCommand()
{
    return {.Name = u"download"_s,
            .Files = {u"ФАЙЛ.qzt"_s},
            .Usage = {u"[--json | --csv]"_s},
            .Description = {u"Результаты тестирования с сервера по идентификатору теста, в том же"_s,
                            u"виде, что у results."_s},
            .Options = ResultsFormatOptions(),
            .Run = RunDownload};
}
