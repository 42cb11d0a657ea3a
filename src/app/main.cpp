// The editor: the application object, the main window, the message loop.

#include "Common/Application.h"
#include "Common/DisplayWait.h"
#include "Common/HtmlView.h"
#include "Data/Pictures/LibraryMessages.h"
#include "Data/State/Consts.h"
#include "Data/State/FileVersion.h"
#include "Data/State/QtTranslations.h"
#include "Forms/Main.h"

#include <QStyle>
#include <QStyleFactory>
#include <cstdio>

namespace {

// How long a virtual display that is still starting may take to answer.
constexpr int DisplayWaitMs = 3000;

// Qt's bare "Windows" style is what remains when the platform brings no style of its own.
void UseFusionWhereNoNativeStyle()
{
    const QString current = QApplication::style() ? QApplication::style()->name() : QString();
    if (current.isEmpty() || current.compare(QLatin1String("windows"), Qt::CaseInsensitive) == 0)
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

// "examora a.b.c.d", the version stamped into the program's own file.
int PrintVersion(int &argc, char **argv)
{
    const QCoreApplication core(argc, argv);
    TFileVersion version;
    if (!ReadFileVersion(QCoreApplication::applicationFilePath(), version)) {
        std::fprintf(stderr, "examora: версия программы не записана в её файле\n");
        return 1;
    }
    std::printf("examora %s\n", FileVersionToStr(version).toUtf8().constData());
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    PrepareHtmlEngine(); // before the application object, as Chromium requires
    QuietLibraryMessages();
    if (argc == 2 && qstrcmp(argv[1], "--version") == 0)
        return PrintVersion(argc, argv); // needs no display
    if (QString error; !WaitForDisplay(DisplayWaitMs, &error)) {
        std::fprintf(stderr, "examora: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    TExamoraApplication app(argc, argv);
    LoadQtTranslations();
    UseRussianLocale();
    QCoreApplication::setApplicationName(Consts::AppName);
    QCoreApplication::setOrganizationName(Consts::AppName);
    UseFusionWhereNoNativeStyle();

    TfmMain fmMain(QCoreApplication::arguments().mid(1));
    fmMain.showMaximized();
    return app.exec();
}
