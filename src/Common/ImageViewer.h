#pragma once

// A scroll box that shows one picture at a zoom. The picture sits at the top-left corner of
// its content and is centred in each direction in which it is smaller than the visible area.
// The box does no zooming or wheel scrolling of its own: its owner gets the mouse, wheel and
// gesture events through the callbacks and sets the zoom and the viewport position.

#include <QAbstractScrollArea>
#include <QImage>
#include <functional>
#include <vector>

class QGestureEvent;

class TImageViewer : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit TImageViewer(QWidget *AParent = nullptr);

    void SetImage(const QImage &AImage);
    const QImage &Image() const { return FImage; }

    // Content scale (zoom); recomputes the content bounds.
    void SetContentScale(float AScale);
    float ContentScale() const { return FScale; }
    // Top-left corner of the visible area in content coordinates.
    QPointF ViewportPosition() const;
    void SetViewportPosition(const QPointF &APosition); // kept within the content
    // Size of the visible area; known as soon as the viewer has its geometry, before it is shown.
    QSize VisibleSize() const { return maximumViewportSize(); }
    // Where the picture is drawn, in content coordinates.
    QRectF ImageRect() const { return FImageRect; }
    // Content point shown at the viewport point APoint.
    QPointF ContentPointAt(const QPointF &APoint) const { return ViewportPosition() + APoint; }

    std::function<void(QMouseEvent *)> OnMouseDown;
    std::function<void(QMouseEvent *)> OnDblClick;
    std::function<void(QWheelEvent *)> OnMouseWheel;
    std::function<void(QGestureEvent *)> OnGesture;

protected:
    bool viewportEvent(QEvent *AEvent) override;
    void paintEvent(QPaintEvent *AEvent) override;
    void resizeEvent(QResizeEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void wheelEvent(QWheelEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void UpdateContentBounds();
    const QImage &LevelFor(qreal ADeviceScale);

    QImage FImage;
    std::vector<QImage> FLevels; // FImage halved once, twice, ...: made when a reduction needs them
    float FScale = 1.0f;
    QRectF FImageRect;
};
