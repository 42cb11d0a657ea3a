#include "Lines.h"

#include <QPainter>
#include <QWidget>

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
        painter.setPen(QPen(FColor, 1));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

private:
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
