// upload: a test sent to the database as the upload dialog sends it, its file then stamped.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestUpload.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Model/Testing.h"
#include "Failure.h"
#include "Output.h"
#include "ServerRequest.h"
#include "TestInput.h"

using namespace Qt::StringLiterals;

namespace {

void RunUpload(const TArguments &AArguments)
{
    const QString fileName = AArguments.Files[0];
    TTest test;
    LoadTest(test, fileName);
    if (!test.ID().isEmpty())
        CheckKey(test.ID());

    // The file's test as it is (every member, maxqsts too) is sent, read a second time so that
    // the file keeps its own update flag.
    TTest sent;
    LoadTest(sent, fileName);
    const TDatabaseSettings settings = ReachServer();
    const std::unique_ptr<TFirebaseTest> client = settings.CreateClient();
    const QString id =
        RunRequest(*client, u"Загрузка"_s, [&client, &sent] { return TestUpload::Start(*client, sent); },
                   {u"не удалось загрузить тест «%1» на сервер"_s.arg(fileName),
                    u"сервер не вернул запись теста «%1»"_s.arg(fileName)});

    TestUpload::Stamp(test, id);
    QString reason;
    if (!test.SaveToFile(fileName, &reason))
        FailInput(
            u"тест загружен на сервер с идентификатором «%1», но записать файл «%2» не удалось: %3"_s.arg(
                id, fileName, reason));
    Print(id + u'\n' + AccessQrCode::AccessLink(settings.ActiveLinkPrefix(), id) + u'\n');
}

} // namespace

TCommand UploadCommand()
{
    return {.Name = u"upload"_s,
            .Files = {u"ФАЙЛ.qzt"_s},
            .Description = {u"Загружает тест на сервер, как окно загрузки: тест без идентификатора -"_s,
                            u"новой записью, тест с идентификатором - на место своей записи. Затем"_s,
                            u"в файл записываются идентификатор и время загрузки, остальное в нём"_s,
                            u"не меняется; при ошибке файл остаётся прежним. Выводит идентификатор"_s,
                            u"в первой строке и ссылку доступа для учеников во второй. Ход загрузки"_s,
                            u"виден, только когда сообщения идут в терминал."_s},
            .Run = RunUpload};
}
