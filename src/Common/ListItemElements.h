#pragma once

// Drawing elements of list items: a filled and outlined rectangle, plain or with rounded
// corners. Small values: a delegate makes them for the item it paints, so a change needs no
// redraw request of its own.

#include <QColor>
#include <QtGlobal>

class QPainter;
class QRectF;

class TListItemRect
{
public:
    QColor Color() const { return FColor; }
    void SetColor(const QColor &AValue) { FColor = AValue; }
    QColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(const QColor &AValue) { FBorderColor = AValue; }
    qreal LineWidth() const { return FLineWidth; }
    void SetLineWidth(qreal AValue) { FLineWidth = AValue; }

    // Fills ARect, then outlines it (the stroke centred on its edges), both at AOpacity.
    void Render(QPainter &APainter, const QRectF &ARect, qreal AOpacity) const;

protected:
    void RenderShape(QPainter &APainter, const QRectF &ARect, qreal AOpacity, qreal ARadius) const;

private:
    QColor FColor = QColor::fromRgba(0x00000000);
    QColor FBorderColor = QColor::fromRgba(0x00000000);
    qreal FLineWidth = 1.0;
};

class TListItemRoundedRect : public TListItemRect
{
public:
    qreal Rounded() const { return FRounded; }
    void SetRounded(qreal AValue) { FRounded = AValue; }

    // As TListItemRect's, with every corner rounded by Rounded both ways.
    void Render(QPainter &APainter, const QRectF &ARect, qreal AOpacity) const;

private:
    qreal FRounded = 0;
};
