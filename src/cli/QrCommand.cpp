// qr: the access QR code of an uploaded test.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Model/Testing.h"
#include "Failure.h"
#include "ServerRequest.h"
#include "TestInput.h"

#include <QImage>

using namespace Qt::StringLiterals;

namespace {

// The code the upload dialog shows for the test, saved as the dialog saves it.
void RunQr(const TArguments &AArguments)
{
    TTest test;
    LoadTest(test, AArguments.Files[0]);
    // A test never uploaded fails here with exit code 1, before the server settings are read.
    ExpectServerID(test, AArguments.Files[0]);
    // RunQr calls neither ReachServer nor RunRequest, so the link is built from the loaded
    // settings and the test's ID alone.
    const QString link = AccessQrCode::AccessLink(TDatabaseSettings::Load().ActiveLinkPrefix(), test.ID());
    const QImage image = AccessQrCode::QrImage(link);
    // A null image means the link did not fit a QR code; that is treated as bad input, exit code
    // 1.
    if (image.isNull())
        FailInput(u"ссылка «%1» не помещается в QR-код"_s.arg(link));
    QString reason;
    // SavePng reports its failure through reason, which FailWrite passes on with the output path.
    if (!AccessQrCode::SavePng(image, AArguments.Files[1], &reason))
        FailWrite(AArguments.Files[1], reason);
}

} // namespace

TCommand QrCommand()
{
    return {.Name = u"qr"_s,
            .Files = {u"ВХОД.qzt"_s, u"ВЫХОД.png"_s},
            .Description = {u"QR-код доступа к загруженному тесту: ссылка для учеников (префикс"_s,
                            u"ссылки из настроек сервера или, с сервером класса, адрес этого"_s,
                            u"компьютера в сети, и идентификатор теста), PNG. Тест без"_s,
                            u"идентификатора (не загружавшийся на сервер) - ошибка."_s},
            .Run = RunQr};
}
