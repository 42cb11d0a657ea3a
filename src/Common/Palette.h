#pragma once

// The program's own colours, drawn beside the platform's palette.

#include <QColor>

namespace Palette {

inline const QColor Line(0xFFDBDBDB);          // outlines of boxes and tiles, dividers between groups
inline const QColor Separator(0xFFD3D3D3);     // under the toolbar, between answer rows
inline const QColor Accent(0xFFEB5761);        // captions of the start page
inline const QColor ActiveFill(0xFFE0E0E0);    // a tile held down, a close button under the pointer
inline const QColor Text(0xFF212121);          // text the program draws or colours itself
inline const QColor SecondaryText(0xFF757575); // a file's path under its title
inline const QColor HoverFill(0xFFF2F2F2);     // a list row under the pointer
inline const QColor SelectedFill(0xFFE5E5E5);  // the selected list row

} // namespace Palette
