#pragma once

// Lines and box outlines in one colour. The widget paints them itself, so no style sheet or
// palette of its own reaches the controls it holds.

#include <QString>

class QColor;
class QFrame;
class QWidget;

enum class TLineShape {
    Fill,   // a divider: painted all over; the caller fixes its size
    Outline // a box: one device pixel along its edges, whole at every screen scale; its content
            // is laid out inside them
};

QWidget *CreateLine(QWidget *AParent, const QString &AName, const QColor &AColor,
                    TLineShape AShape = TLineShape::Fill);

// AField (a text box or a list) framed by an outline in the colour of a field's border instead of
// the style's frame, which loses edges at a screen scale of 1.5. The outline, named AName, is
// what the caller lays out; AField fills it.
QWidget *CreateFieldOutline(QWidget *AParent, const QString &AName, QFrame *AField);
