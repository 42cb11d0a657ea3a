#include "Lines.h"

#include "Palette.h"

#include <QFrame>
#include <QPainter>
#include <QTransform>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>

namespace {

class TLine : public QWidget
{
public:
    TLine(const QColor &AColor, TLineShape AShape, QWidget *AParent)
        : QWidget(AParent), FColor(AColor), FShape(AShape)
    {
        if (FShape == TLineShape::Outline)
            setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (FShape == TLineShape::Fill) {
            painter.fillRect(rect(), FColor);
            return;
        }
        // One device pixel along each edge, on the outermost pixels that lie wholly inside the
        // box: at a screen scale such as 1.5 an edge falls between pixels, and a logical line
        // there can be clipped away.
        const QTransform toDevice = painter.deviceTransform();
        if (toDevice.type() > QTransform::TxScale) {
            painter.setPen(QPen(FColor, 1));
            painter.drawRect(rect().adjusted(0, 0, -1, -1));
            return;
        }
        const QRectF device = toDevice.mapRect(QRectF(rect()));
        const QPointF first(std::ceil(device.left() - Tolerance), std::ceil(device.top() - Tolerance));
        const QPointF last(std::floor(device.right() + Tolerance) - 1,
                           std::floor(device.bottom() + Tolerance) - 1);
        // A one-pixel pen through the centres of those pixels covers exactly them.
        const QRectF centres(first + QPointF(0.5, 0.5), last + QPointF(0.5, 0.5));
        painter.setPen(QPen(FColor, 0)); // cosmetic: one device pixel wide
        painter.drawRect(toDevice.inverted().mapRect(centres));
    }

private:
    static constexpr qreal Tolerance = 1e-6; // scaled edges that should be whole numbers

    QColor FColor;
    TLineShape FShape;
};

} // namespace

QWidget *CreateLine(QWidget *AParent, const QString &AName, const QColor &AColor, TLineShape AShape)
{
    auto *line = new TLine(AColor, AShape, AParent);
    line->setObjectName(AName);
    return line;
}

QWidget *CreateFieldOutline(QWidget *AParent, const QString &AName, QFrame *AField)
{
    QWidget *outline = CreateLine(AParent, AName, Palette::FieldLine, TLineShape::Outline);
    AField->setParent(outline);
    AField->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(outline);
    layout->setContentsMargins(0, 0, 0, 0); // the outline's own margins leave its edges free
    layout->addWidget(AField);
    return outline;
}
