/*
 * Sizes and places top-level windows so that they fit their screen's free area. SetFormMinSize
 * divides the requested device-pixel size by CurrentScreenScale to get logical units, then caps it
 * at ScreenRoom. FixFormMinSize first shrinks the window to that room, then turns its current size
 * into the minimum size. PlaceFormOnScreen and FitDialogToScreen centre windows, and ScreenOf
 * supplies the screen to use.
 */
#include "FormHelper.h"

#include "CommonUtils.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

// Falls back to the primary screen while the widget has none; callers still check for a null
// result.
QScreen *ScreenOf(const QWidget *AForm)
{
    QScreen *screen = AForm->screen();
    return screen ? screen : QGuiApplication::primaryScreen();
}

// The size the window's client area may take: the screen's free area less the frame the
// window manager adds (known once the window is shown).
QSize ScreenRoom(const QWidget *AForm)
{
    const QScreen *screen = ScreenOf(AForm);
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QSize frame = AForm->frameGeometry().size() - AForm->size();
    // Keeping at least 1x1 stops the room, and so any minimum size, from reaching zero or going
    // negative.
    return (screen->availableGeometry().size() - frame).expandedTo(QSize(1, 1));
}

} // namespace

void SetFormMinSize(QWidget *AForm, int AWidth, int AHeight)
{
    if (!AForm)
        return;
    const float scale = CurrentScreenScale(AForm);
    // Example: a scale of 1.5 and AWidth 600 give a minimum width of 400 logical units.
    const QSize wanted(static_cast<int>(std::lround(AWidth / scale)), static_cast<int>(std::lround(AHeight / scale)));
    AForm->setMinimumSize(wanted.boundedTo(ScreenRoom(AForm)));
}

void FixFormMinSize(QWidget *AForm)
{
    if (!AForm)
        return;
    AForm->resize(AForm->size().boundedTo(ScreenRoom(AForm)));
    const float scale = CurrentScreenScale(AForm);
    // Multiplying by the scale undoes the division inside SetFormMinSize: width 400 at scale 1.5
    // becomes 600 and then 400 again, give or take rounding.
    SetFormMinSize(AForm, static_cast<int>(std::lround(AForm->width() * scale)),
                   static_cast<int>(std::lround(AForm->height() * scale)));
}

void PlaceFormOnScreen(QWidget *AForm)
{
    if (!AForm)
        return;
    const QScreen *screen = ScreenOf(AForm);
    if (!screen)
        return;
    AForm->resize(AForm->size().boundedTo(ScreenRoom(AForm)));
    const QRect free = screen->availableGeometry();
    const QSize frame = AForm->frameGeometry().size();
    const QPoint centred = free.center() - QPoint(frame.width() / 2, frame.height() / 2);
    // If the frame is still larger than the free area, centring would put the corner off screen,
    // so it is held at the free area's left and top edges.
    AForm->move(std::max(centred.x(), free.left()), std::max(centred.y(), free.top()));
}

void FitDialogToScreen(QWidget *ADialog, QSize ADesigned, TDialogSizing ASizing, const QWidget *AScreenOwner)
{
    if (ASizing == TDialogSizing::Fixed) {
        // Without a layout the size is invalid and expandedTo leaves ADesigned as it is; with one,
        // the dialog grows to whatever its texts need.
        const QSize needed = ADialog->layout() ? ADialog->layout()->minimumSize() : QSize();
        ADialog->setFixedSize(ADesigned.expandedTo(needed));
    } else {
        ADialog->resize(ADesigned);
        FixFormMinSize(ADialog);
    }
    // By the client area: the frame is not known before the first show.
    if (const QScreen *screen = AScreenOwner ? AScreenOwner->screen() : ADialog->screen())
        ADialog->move(screen->availableGeometry().center() - ADialog->rect().center());
}
