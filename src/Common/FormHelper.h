#pragma once

// Window minimum sizes: a window cannot be resized below the size it was created with.

class QWidget;

// Minimum size in device pixels; stored as logical units of the form's screen.
void SetFormMinSize(QWidget *AForm, int AWidth, int AHeight);

// What every window does right after setting its size at creation: its current size becomes
// its minimum size.
void FixFormMinSize(QWidget *AForm);
