#pragma once

// A tile: a rounded box that works as a button. A click, Enter or Space (on release, as buttons
// do) activates it; it fills while held down. The start page's light tiles and the About window's
// dark one differ only in their look, which the owner gives (TTileLook).

#include <QAbstractButton>
#include <QColor>
#include <QImage>

struct TTileLook
{
    QColor Stroke;         // the border at rest
    QColor HoverStroke;    // the border under the pointer
    QColor PressedFill;    // the inside while held down
    qreal StrokeWidth = 1; // the border lies inside the tile, this wide
    qreal CornerRadius = 2;
    bool FocusFrame = true; // a dotted frame inside the border while the tile has the focus
};

class TTile : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TTile(const TTileLook &ALook, QWidget *AParent = nullptr);

    // A picture in the middle of the space above the text, which keeps to a strip at the bottom.
    void SetImage(const QImage &AImage);

    // The colours the tile is drawn with now.
    QColor Stroke() const;
    QColor Fill() const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void DrawContent(QPainter &APainter);

    TTileLook FLook;
    QImage FImage;
    bool FHovered = false;
};
