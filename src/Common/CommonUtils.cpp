/*
 * Maps the screen's device pixel ratio to the half-step scale that icon resources are named by,
 * and loads those icons with a matching device pixel ratio so they paint at their nominal size.
 * ScaleSuffix feeds ScaledResourceName, whose suffix LoadBitmapFromResource parses back into a
 * ratio; LoadScaledBitmap chains the two. Files and links are opened through the desktop.
 * ShellOpenFile learns of a failure after the fact, from an external opener's exit code, whenever
 * an opener is set or is the Linux default.
 */
#include "CommonUtils.h"

#include "Resources/IconResources.h"

#include <QAbstractScrollArea>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>
#include <QUrl>
#include <QWidget>

#include <cmath>

float CurrentScreenScale(const QWidget *AWindow)
{
    const QScreen *screen = AWindow ? AWindow->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<float>(screen->devicePixelRatio()) : 1.0f;
}

float ScreenScaleForRes(float AScale)
{
    // Worked values: 1.2 gives 1, 1.6 gives floor(0.7)*0.5+1.5 = 1.5, 1.75 gives 2, 2.3 gives
    // floor(2.1)*0.5+1.5 = 2.5, 3.74 gives 3.5, and from 3.75 up the result is 4.
    if (std::isnan(AScale) || AScale < 1.25f)
        return 1.0f;
    if (AScale >= 3.75f)
        return 4.0f;
    // Each half step owns [s - 0.25, s + 0.25); the bounds are exact in binary.
    return std::floor((AScale - 1.25f) / 0.5f) * 0.5f + 1.5f;
}

float ScreenScaleForRes()
{
    return ScreenScaleForRes(CurrentScreenScale());
}

int ScaleSuffix(const QWidget *AWindow)
{
    return static_cast<int>(std::lround(ScreenScaleForRes(CurrentScreenScale(AWindow)) * 10.0f));
}

QString ScaledResourceName(const QString &AFamily, int ASuffix)
{
    // Width 2 with '0' fill pads a one-digit suffix, so 5 would give "NEW_24_05".
    return QStringLiteral("%1_%2").arg(AFamily).arg(ASuffix, 2, 10, QLatin1Char('0'));
}

void LoadBitmapFromResource(const QString &AName, QImage *ABitmap)
{
    IconResources::Init();
    QImage image(QStringLiteral(":/icons/") + AName);
    if (image.isNull() || !ABitmap)
        return;
    // The suffix is the text after the last underscore: "NEW_24_15" gives 15 and a ratio of 1.5. A
    // non-number or a value under 10 leaves the image's own ratio.
    const int underscore = AName.lastIndexOf(u'_');
    bool isNumber = false;
    const int suffix = underscore >= 0 ? AName.mid(underscore + 1).toInt(&isNumber) : 0;
    if (isNumber && suffix >= 10)
        image.setDevicePixelRatio(suffix / 10.0);
    *ABitmap = image;
}

QImage LoadScaledBitmap(const QString &AFamily, int ASuffix)
{
    QImage image;
    LoadBitmapFromResource(ScaledResourceName(AFamily, ASuffix), &image);
    return image;
}

QIcon IconFromImage(const QImage &AImage)
{
    return AImage.isNull() ? QIcon() : QIcon(QPixmap::fromImage(AImage));
}

static QUrl ShellUrl(const QString &AFile)
{
    // A scheme of one letter is a Windows drive, not a link.
    const QUrl url(AFile);
    if (url.scheme().size() > 1 && !QFileInfo(AFile).isAbsolute())
        return url;
    return QUrl::fromLocalFile(AFile);
}

bool ShellExecuteFile(const QString &AFile)
{
    Q_ASSERT_X(!AFile.isEmpty(), "ShellExecuteFile", "empty file name");
    return QDesktopServices::openUrl(ShellUrl(AFile));
}

namespace {

QString &ShellOpener()
{
    static QString opener;
    return opener;
}

} // namespace

void SetShellOpener(const QString &AProgram)
{
    ShellOpener() = AProgram;
}

void ShellOpenFile(const QString &AFile, QObject *AContext, const std::function<void()> &AFailed)
{
    Q_ASSERT_X(!AFile.isEmpty(), "ShellOpenFile", "empty file name");
    // A program set by SetShellOpener wins. With none set, non-macOS Unix uses xdg-open, and
    // everywhere else the empty opener selects the direct desktop call.
    QString opener = ShellOpener();
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    if (opener.isEmpty())
        opener = QStringLiteral("xdg-open");
#endif
    // Elsewhere the desktop's own call answers at once.
    if (opener.isEmpty()) {
        if (!ShellExecuteFile(AFile))
            AFailed();
        return;
    }
    // The desktop's request returns before the opener knows whether any program takes the
    // file: only the opener's exit code tells.
    auto *process = new QProcess(AContext);
    process->setProgram(opener);
    process->setArguments({AFile});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::finished, AContext,
                     [process, AFailed](int AExitCode, QProcess::ExitStatus AStatus) {
                         process->deleteLater();
                         if (AStatus != QProcess::NormalExit || AExitCode != 0)
                             AFailed();
                     });
    QObject::connect(process, &QProcess::errorOccurred, AContext,
                     [process, AFailed](QProcess::ProcessError AError) {
                         // FailedToStart is the one error after which finished() is not emitted,
                         // so only this branch frees the process and reports the failure.
                         if (AError != QProcess::FailedToStart)
                             return; // a crash ends in finished() as well
                         process->deleteLater();
                         AFailed();
                     });
    process->start();
}

QScrollBar *FindScrollBar(QAbstractScrollArea *AListView)
{
    if (!AListView)
        return nullptr;
    QScrollBar *bar = AListView->verticalScrollBar();
    return bar && bar->isVisibleTo(AListView) ? bar : nullptr;
}

QString LocateProgramFile(const QString &AAppDir, const QString &AName)
{
    const QDir appDir(AAppDir);
    // A copy beside the executable wins over the installed one. cleanPath folds the ".." out of
    // the second candidate.
    for (const QString &candidate :
         {appDir.filePath(AName), appDir.filePath(QStringLiteral("../share/examora/") + AName)}) {
        if (QFileInfo(candidate).isFile())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

QToolButton *CreateSideButton(QWidget *AParent, const QString &AName, const QString &AHint)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(AName);
    button->setToolTip(AHint);
    button->setAutoRaise(true);
    button->setFixedSize(32, 32);
    button->setIconSize(QSize(24, 24));
    return button;
}
