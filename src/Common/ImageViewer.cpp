#include "ImageViewer.h"

#include <QGestureEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

TImageViewer::TImageViewer(QWidget *AParent) : QAbstractScrollArea(AParent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
}

void TImageViewer::SetImage(const QImage &AImage)
{
    FImage = AImage;
    FLevels.clear();
    // Zoom 1 is one picture pixel per logical unit, whatever ratio the picture came with.
    if (FImage.devicePixelRatio() != 1.0)
        FImage.setDevicePixelRatio(1.0);
    UpdateContentBounds();
    viewport()->update();
}

void TImageViewer::SetContentScale(float AScale)
{
    FScale = AScale;
    UpdateContentBounds();
}

QPointF TImageViewer::ViewportPosition() const
{
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void TImageViewer::SetViewportPosition(const QPointF &APosition)
{
    horizontalScrollBar()->setValue(static_cast<int>(std::lround(APosition.x())));
    verticalScrollBar()->setValue(static_cast<int>(std::lround(APosition.y())));
}

void TImageViewer::UpdateContentBounds()
{
    const QSizeF image = FImage.isNull() ? QSizeF() : QSizeF(FImage.size()) * FScale;
    const QSizeF visible = VisibleSize();
    const qreal left = visible.width() > image.width() ? (visible.width() - image.width()) / 2 : 0;
    const qreal top = visible.height() > image.height() ? (visible.height() - image.height()) / 2 : 0;
    FImageRect = QRectF(QPointF(left, top), image);

    const auto extent = [](qreal AContent, qreal AVisible) {
        return static_cast<int>(std::max(0.0, std::ceil(AContent - AVisible)));
    };
    horizontalScrollBar()->setRange(0, extent(image.width(), visible.width()));
    verticalScrollBar()->setRange(0, extent(image.height(), visible.height()));
    horizontalScrollBar()->setPageStep(static_cast<int>(visible.width()));
    verticalScrollBar()->setPageStep(static_cast<int>(visible.height()));
}

bool TImageViewer::viewportEvent(QEvent *AEvent)
{
    if (AEvent->type() == QEvent::Gesture && OnGesture)
        OnGesture(static_cast<QGestureEvent *>(AEvent));
    return QAbstractScrollArea::viewportEvent(AEvent);
}

void TImageViewer::paintEvent(QPaintEvent *)
{
    if (FImage.isNull())
        return;
    QPainter painter(viewport());
    // Smooth when reducing; an enlarged picture shows its pixels.
    const qreal deviceScale = FScale * viewport()->devicePixelRatioF();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, deviceScale < 1.0);
    painter.drawImage(FImageRect.translated(-ViewportPosition()), LevelFor(deviceScale));
}

const QImage &TImageViewer::LevelFor(qreal ADeviceScale)
{
    // Filtering reads about two source pixels a target pixel: a reduction below one half drawn
    // from the original skips most pixels and looks jagged. It is drawn from the halved copy
    // that is at most twice its size, each copy averaging every pixel of the one above.
    const QImage *level = &FImage;
    qreal levelScale = 1.0;
    for (size_t k = 0; ADeviceScale * 2 <= levelScale && level->width() > 1 && level->height() > 1; ++k) {
        if (k == FLevels.size())
            FLevels.push_back(level->scaled(level->width() / 2, level->height() / 2, Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation));
        level = &FLevels[k];
        levelScale /= 2;
    }
    return *level;
}

void TImageViewer::resizeEvent(QResizeEvent *AEvent)
{
    QAbstractScrollArea::resizeEvent(AEvent);
    UpdateContentBounds();
}

void TImageViewer::mousePressEvent(QMouseEvent *AEvent)
{
    if (OnMouseDown)
        OnMouseDown(AEvent);
    QAbstractScrollArea::mousePressEvent(AEvent);
}

void TImageViewer::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    if (OnDblClick)
        OnDblClick(AEvent);
    AEvent->accept();
}

void TImageViewer::wheelEvent(QWheelEvent *AEvent)
{
    if (OnMouseWheel)
        OnMouseWheel(AEvent);
    AEvent->accept();
}

void TImageViewer::keyPressEvent(QKeyEvent *AEvent)
{
    // Keys belong to the window that holds the viewer.
    AEvent->ignore();
}
