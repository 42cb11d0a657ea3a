#pragma once

// Window minimum sizes: a window cannot be resized below the size it was created with, and no
// window is made larger than its screen's free area (a large screen scale on a small screen).

#include <QSize>

class QWidget;

// Minimum size in device pixels; stored as logical units of the form's screen, and never more
// than the screen's free area.
void SetFormMinSize(QWidget *AForm, int AWidth, int AHeight);

// What every window does right after setting its size at creation: the size is cut to the
// screen's free area, then becomes the minimum size.
void FixFormMinSize(QWidget *AForm);

// Cuts the window to its screen's free area and centres it there, its top-left corner (and so
// its title bar and menu) always on the screen.
void PlaceFormOnScreen(QWidget *AForm);

// How a dialog takes its designed client size.
enum class TDialogSizing {
    Fixed,    // never resized; widened where this platform's font needs more room for its texts
    Sizeable, // cut to the screen's free area like any window (FixFormMinSize)
};

// The ending of a dialog's creation: its designed client size, then its client area centred on
// the free area of AScreenOwner's screen (the dialog's own without one).
void FitDialogToScreen(QWidget *ADialog, QSize ADesigned, TDialogSizing ASizing, const QWidget *AScreenOwner);
