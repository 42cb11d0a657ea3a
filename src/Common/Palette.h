#pragma once

// The program's own colours, drawn beside the platform's palette.

#include <QColor>

namespace Palette {

inline const QColor Line(0xFFDBDBDB);       // outlines of boxes and tiles, dividers between groups
inline const QColor Separator(0xFFD3D3D3);  // under the toolbar, between answer rows
inline const QColor Accent(0xFFEB5761);     // captions of the start page
inline const QColor ActiveFill(0xFFE0E0E0); // a tile held down, a close button under the pointer
inline const QColor Text(0xFF212121);       // text the program draws or colours itself

} // namespace Palette
