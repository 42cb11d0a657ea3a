#include "Application.h"

#include "Common/Dialogs.h"
#include "Data/Files/DataError.h"
#include "Resources/IconResources.h"

#include <exception>

TExamoraApplication::TExamoraApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    IconResources::Init();
}

bool TExamoraApplication::notify(QObject *AReceiver, QEvent *AEvent)
{
    try {
        return QApplication::notify(AReceiver, AEvent);
    } catch (const EDataError &e) {
        ReportError(e.Message());
    } catch (const std::exception &e) {
        ReportError(QString::fromUtf8(e.what()));
    } catch (...) {
        ReportError(QStringLiteral("Неизвестная ошибка."));
    }
    return false;
}

void TExamoraApplication::ReportError(const QString &AMessage)
{
    // The box runs its own event loop. A handler that keeps failing (a paint event) would
    // open box after box; while one is open further errors are dropped.
    if (FReporting)
        return;
    FReporting = true;
    Dialogs::ShowError(activeWindow(), AMessage);
    FReporting = false;
}
