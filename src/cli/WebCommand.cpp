// web: the folder that `firebase deploy` publishes as is, so students can take uploaded tests
// in a browser: the takers' page with the database it talks to, its hosting and the rules.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Files/TextFile.h"
#include "Failure.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// The hosting's root: the page answers every link under /t/ and finds its files here.
const QString PageFolder = u"public"_s;

void WriteBytes(const QString &AFileName, const QByteArray &ABytes)
{
    QString reason;
    if (!WriteFileAtomically(
            AFileName, [&ABytes](const TByteSink &ASink) { ASink(ABytes); }, &reason))
        FailWrite(AFileName, reason);
}

QByteArray Resource(const QString &AName)
{
    QFile file(u":/web/"_s + AName);
    if (!file.open(QIODevice::ReadOnly))
        FailInput(u"в программе нет файла страницы «%1»"_s.arg(AName)); // a broken build
    return file.readAll();
}

void RunWeb(const TArguments &AArguments)
{
    const QDir out(AArguments.Files[0]);
    if (!out.mkpath(PageFolder))
        FailWrite(out.filePath(PageFolder), u"не удалось создать папку"_s);
    for (const QString &name : {u"index.html"_s, u"app.js"_s, u"scoring.js"_s, u"style.css"_s})
        WriteBytes(out.filePath(PageFolder + u'/' + name), Resource(name));

    QString database = TDatabaseSettings::Load().DatabaseUrl();
    while (database.endsWith(u'/'))
        database.chop(1);
    const QJsonObject config{{u"database"_s, database}};
    WriteBytes(out.filePath(PageFolder + u"/config.json"_s), QJsonDocument(config).toJson());
    WriteBytes(out.filePath(u"firebase.json"_s), Resource(u"firebase/firebase.json"_s));
    WriteBytes(out.filePath(u"database.rules.json"_s), Resource(u"firebase/database.rules.json"_s));
}

} // namespace

TCommand WebCommand()
{
    return {.Name = u"web"_s,
            .Files = {u"ПАПКА"_s},
            .Description = {u"Папка для публикации страницы учеников в облаке (firebase deploy):"_s,
                            u"public/ со страницей и её config.json (адрес базы данных из"_s,
                            u"настроек сервера), firebase.json и правила database.rules.json."_s},
            .Run = RunWeb};
}
