/*
 * Paints a list item's box: each class's Render hands RenderShape a radius, zero for the plain
 * rectangle. RenderShape then fills and strokes the same shape inside a saved painter state.
 */
#include "ListItemElements.h"

#include <QPainter>

void TListItemRect::Render(QPainter &APainter, const QRectF &ARect, qreal AOpacity) const
{
    RenderShape(APainter, ARect, AOpacity, 0);
}

void TListItemRect::RenderShape(QPainter &APainter, const QRectF &ARect, qreal AOpacity, qreal ARadius) const
{
    APainter.save();
    APainter.setRenderHint(QPainter::Antialiasing);
    // Multiplies rather than replaces, so an opacity the caller already set still applies.
    APainter.setOpacity(APainter.opacity() * AOpacity);
    const auto draw = [&] {
        if (ARadius > 0)
            APainter.drawRoundedRect(ARect, ARadius, ARadius);
        else
            APainter.drawRect(ARect);
    };
    APainter.setPen(Qt::NoPen);
    APainter.setBrush(FColor);
    draw();
    // A zero or negative width draws no border.
    if (FLineWidth > 0) {
        QPen pen(FBorderColor, FLineWidth);
        pen.setJoinStyle(Qt::MiterJoin);
        APainter.setPen(pen);
        APainter.setBrush(Qt::NoBrush);
        draw();
    }
    APainter.restore();
}

void TListItemRoundedRect::Render(QPainter &APainter, const QRectF &ARect, qreal AOpacity) const
{
    RenderShape(APainter, ARect, AOpacity, FRounded);
}
