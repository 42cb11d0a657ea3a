#pragma once

// Lines and box outlines in one colour. The widget paints them itself, so no style sheet or
// palette of its own reaches the controls it holds.

#include <QString>

class QColor;
class QWidget;

enum class TLineShape {
    Fill,   // a divider: painted all over; the caller fixes its size
    Outline // a box: one device pixel along its edges, whole at every screen scale; its content
            // is laid out inside them
};

QWidget *CreateLine(QWidget *AParent, const QString &AName, const QColor &AColor,
                    TLineShape AShape = TLineShape::Fill);
