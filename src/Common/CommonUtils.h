#pragma once

// Screen scale, scale-aware icons from the program's resources, the shell, list scroll bars.

#include <QString>
#include <functional>

class QAbstractScrollArea;
class QIcon;
class QImage;
class QObject;
class QScrollBar;
class QToolButton;
class QWidget;

// Factor from logical units to device pixels on the window's screen (the primary screen when
// no window is given or it has none yet); 1 when there is no screen at all. Not rounded.
float CurrentScreenScale(const QWidget *AWindow = nullptr);

// The scale rounded to the half steps we carry icons for: 1, 1.5 ... 4 (NaN gives 1).
float ScreenScaleForRes(float AScale);
float ScreenScaleForRes(); // of CurrentScreenScale()

// The icon name suffix of a window: ScreenScaleForRes x 10, that is 10, 15 ... 40.
int ScaleSuffix(const QWidget *AWindow = nullptr);
// "<AFamily>_<ASuffix>" with two digits at least, e.g. "NEW_24_15".
QString ScaledResourceName(const QString &AFamily, int ASuffix);

// Loads the icon AName ("NEW_24_15") into *ABitmap. A missing name leaves *ABitmap as it was.
// The image's device pixel ratio is the scale of its suffix, so it paints at its nominal size.
void LoadBitmapFromResource(const QString &AName, QImage *ABitmap);
// The icon AFamily at the scale suffix ASuffix ("NEW_24" and 15: "NEW_24_15"); empty when missing.
QImage LoadScaledBitmap(const QString &AFamily, int ASuffix);
// An icon that paints AImage at its nominal size, since the image carries its scale. No icon
// for an empty image.
QIcon IconFromImage(const QImage &AImage);

// Opens a file or a link ("mailto:...", "https://...") with the program the desktop has for it.
// True when the desktop accepted the request. AFile must not be empty.
bool ShellExecuteFile(const QString &AFile);
// Opens the local file AFile the same way, in the background, and learns how the opener fared:
// AFailed runs on AContext's thread, while AContext lives, when the desktop could not open it
// (no program for the file's type, the opener failed). On Linux the opener is xdg-open.
void ShellOpenFile(const QString &AFile, QObject *AContext, const std::function<void()> &AFailed);
// Test seam: the program ShellOpenFile runs with the file as its one argument; empty: the default.
void SetShellOpener(const QString &AProgram);

// A file the program ships, such as the manual: beside the executable in AAppDir (a build or a
// portable copy), else in the installed share folder (AAppDir/../share/examora). Empty when
// neither holds it.
QString LocateProgramFile(const QString &AAppDir, const QString &AName);

// A flat 32 x 32 button with a 24 x 24 icon, as the editor's and the dialogs' side buttons are.
QToolButton *CreateSideButton(QWidget *AParent, const QString &AName, const QString &AHint);

// The list's vertical scroll bar when it is shown, else nullptr.
QScrollBar *FindScrollBar(QAbstractScrollArea *AListView);
