#pragma once

// The program's own colours, drawn beside the platform's palette.

#include <QColor>

namespace Palette {

inline const QColor Line(0xFFDBDBDB);          // outlines of boxes and tiles, dividers between groups
inline const QColor FieldLine(0xFFB9B9B9);     // the border of a text field or a list
inline const QColor Separator(0xFFD3D3D3);     // under the toolbar, between answer rows
inline const QColor Accent(0xFFEB5761);        // captions of the start page
inline const QColor ActiveFill(0xFFE0E0E0);    // a tile held down, a close button under the pointer
inline const QColor Text(0xFF212121);          // text the program draws or colours itself
inline const QColor SecondaryText(0xFF757575); // a file's path under its title
inline const QColor HoverFill(0xFFF2F2F2);     // a list row under the pointer
inline const QColor SelectedFill(0xFFE5E5E5);  // the selected list row
inline const QColor FocusFrame(0xFF3C4447);    // the keyboard's place on a tile or a list row
inline const QColor AboutFill(0xFF3C4447);     // the About window behind its picture
inline const QColor OnDarkText(0xFFFFFFFF);    // text and tile borders on the dark About window
inline const QColor OnDarkPressed = QColor::fromRgba(0x10FFFFFF); // a tile held down, on the About window

} // namespace Palette
