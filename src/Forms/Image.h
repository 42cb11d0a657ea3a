#pragma once

// Modal window that shows a question's picture with zoom and pan; it never changes it.

#include <QDialog>
#include <QImage>
#include <QPointF>

class QGestureEvent;
class QLabel;
class QMouseEvent;
class QSlider;
class QToolButton;
class QWheelEvent;
class TImageViewer;

class TfmImage : public QDialog
{
    Q_OBJECT
public:
    explicit TfmImage(QWidget *AOwner = nullptr);
    void SetBitmap(const QImage &ABitmap); // shows a copy, fitted to the window

    // The single place where the zoom changes: kept within 0.1..10, the picture point under
    // the anchor stays in place.
    void ZoomPicture(float AScale);
    float ScalePicture() const { return FScalePicture; }
    float LastScale() const { return FLastScale; }
    bool FullSize() const { return FFullSize; }
    QPointF MousePos() const { return FMousePos; } // zero point: the centre is the anchor
    void SwitchFullSize();

    static constexpr float MinScale = 0.1f;
    static constexpr float MaxScale = 10.0f;
    static constexpr int TrackBarSteps = 100; // track bar units per zoom 1.0

protected:
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    void CreateControls();
    QWidget *CreateBottomLayout();
    void LoadIcons();
    void ShowZoom(float AScale);
    float WindowDiagonal() const;

    void ivImageViewerMouseDown(QMouseEvent *AEvent);
    void ivImageViewerDblClick(QMouseEvent *AEvent);
    void ivImageViewerMouseWheel(QWheelEvent *AEvent);
    void ivImageViewerGesture(QGestureEvent *AEvent);
    void tbZoomChange(int AValue);
    void sbZoomInClick();
    void sbZoomOutClick();

    float FScalePicture = 1.0f;
    float FLastScale = 1.0f;
    bool FFullSize = false;
    QPointF FMousePos;

    TImageViewer *ivImageViewer = nullptr;
    QLabel *lbZoomInfo = nullptr;
    QSlider *tbZoom = nullptr;
    QToolButton *sbZoomOut = nullptr;
    QToolButton *sbZoomIn = nullptr;
};
