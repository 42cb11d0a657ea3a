/*
 * Shows one picture in an image viewer with zoom and drag. The slider, the two buttons, the wheel,
 * pinching, double-click and the +/- keys all end in ZoomPicture. ZoomPicture clamps the scale,
 * updates the label and slider through ShowZoom, and rescales the viewer so the point under the
 * anchor stays put. The anchor is the last left-press position, or the view's centre once a pinch
 * resets it. FLastScale remembers the zoom that a double-click returns to from full size.
 * SetBitmap must come after construction, because the fit zoom reads the viewer's size.
 */
#include "Image.h"

#include "Common/CommonUtils.h"
#include "Common/FormHelper.h"
#include "Common/ImageViewer.h"
#include "Common/Lines.h"
#include "Common/Palette.h"

#include <QGestureEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScroller>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The step is added, not multiplied: 1.0 becomes 1.2, and 0.5 becomes 0.7.
constexpr float ButtonStep = 0.2f; // absolute: 20 percentage points

// Rounded to whole percents: 1.234 shows as "123%".
QString ZoomText(float AScale)
{
    return QString::number(AScale * 100.0f, 'f', 0) + u'%';
}

} // namespace

TfmImage::TfmImage(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmImage"));
    setWindowTitle(QStringLiteral("Просмотр изображения"));
    CreateControls();
    LoadIcons();

    FitDialogToScreen(this, QSize(640, 480), TDialogSizing::Sizeable, nullptr);
    // The fit zoom needs the viewer's size before the first show.
    layout()->setGeometry(rect());
}

void TfmImage::CreateControls()
{
    ivImageViewer = new TImageViewer(this);
    ivImageViewer->setObjectName(QStringLiteral("ivImageViewer"));
    ivImageViewer->setFocusPolicy(Qt::NoFocus);
    ivImageViewer->OnMouseDown = [this](QMouseEvent *e) { ivImageViewerMouseDown(e); };
    ivImageViewer->OnDblClick = [this](QMouseEvent *e) { ivImageViewerDblClick(e); };
    ivImageViewer->OnMouseWheel = [this](QWheelEvent *e) { ivImageViewerMouseWheel(e); };
    ivImageViewer->OnGesture = [this](QGestureEvent *e) { ivImageViewerGesture(e); };

    QWidget *viewport = ivImageViewer->viewport();
    // Only pinches reach ivImageViewerGesture as zoom; the pan gesture is handled by the viewer
    // itself.
    viewport->grabGesture(Qt::PinchGesture);
    viewport->grabGesture(Qt::PanGesture);
    // Inertial dragging with elastic edges; the scroller's defaults average the velocity.
    QScroller::grabGesture(viewport, QScroller::LeftMouseButtonGesture);
    QScrollerProperties physics = QScroller::scroller(viewport)->scrollerProperties();
    // A press must reach the viewer at once: it sets the zoom anchor.
    physics.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
    QScroller::scroller(viewport)->setScrollerProperties(physics);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(ivImageViewer, 1);
    layout->addWidget(CreateBottomLayout());
}

QWidget *TfmImage::CreateBottomLayout()
{
    auto *loBottomLayout = new QWidget(this);
    loBottomLayout->setObjectName(QStringLiteral("loBottomLayout"));
    loBottomLayout->setFixedHeight(33);

    QWidget *lnDivider = CreateLine(loBottomLayout, QStringLiteral("lnDivider"), Palette::Line);
    lnDivider->setFixedHeight(1);

    lbZoomInfo = new QLabel(loBottomLayout);
    lbZoomInfo->setObjectName(QStringLiteral("lbZoomInfo"));
    lbZoomInfo->setFixedWidth(48);
    lbZoomInfo->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = lbZoomInfo->palette();
    labelPalette.setColor(QPalette::WindowText, Palette::Text);
    lbZoomInfo->setPalette(labelPalette);

    tbZoom = new QSlider(Qt::Horizontal, loBottomLayout);
    tbZoom->setObjectName(QStringLiteral("tbZoom"));
    tbZoom->setFocusPolicy(Qt::NoFocus);
    // With 100 steps per 1.0, the slider runs from 10 to 1000, and a value of 150 means a zoom of
    // 1.5.
    tbZoom->setRange(qRound(MinScale * TrackBarSteps), qRound(MaxScale * TrackBarSteps));
    tbZoom->setValue(tbZoom->minimum());
    // Only user moves reach this handler, because ShowZoom blocks the slider's signals while it
    // follows the zoom.
    connect(tbZoom, &QSlider::valueChanged, this, &TfmImage::tbZoomChange);

    const auto zoomButton = [loBottomLayout](const QString &AName) {
        auto *button = new QToolButton(loBottomLayout);
        button->setObjectName(AName);
        button->setFixedSize(24, 24);
        button->setIconSize(QSize(24, 24));
        button->setAutoRaise(true);
        button->setFocusPolicy(Qt::NoFocus);
        return button;
    };
    sbZoomOut = zoomButton(QStringLiteral("sbZoomOut"));
    sbZoomIn = zoomButton(QStringLiteral("sbZoomIn"));
    connect(sbZoomOut, &QToolButton::clicked, this, &TfmImage::sbZoomOutClick);
    connect(sbZoomIn, &QToolButton::clicked, this, &TfmImage::sbZoomInClick);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(4, 3, 4, 0);
    row->setSpacing(0);
    row->addWidget(lbZoomInfo);
    row->addSpacing(8);
    row->addWidget(tbZoom, 1);
    row->addSpacing(8);
    row->addWidget(sbZoomOut);
    row->addWidget(sbZoomIn);

    auto *band = new QVBoxLayout(loBottomLayout);
    band->setContentsMargins(0, 0, 0, 0);
    band->setSpacing(0);
    band->addWidget(lnDivider);
    band->addLayout(row, 1);
    return loBottomLayout;
}

void TfmImage::LoadIcons()
{
    const int suffix = ScaleSuffix(this);
    sbZoomOut->setIcon(IconFromImage(LoadScaledBitmap(QStringLiteral("ZOOM_OUT_24"), suffix)));
    sbZoomIn->setIcon(IconFromImage(LoadScaledBitmap(QStringLiteral("ZOOM_IN_24"), suffix)));
}

void TfmImage::SetBitmap(const QImage &ABitmap)
{
    // The viewer takes the picture even when it is null. The return then leaves the scale fields
    // as they were and avoids dividing by a zero height.
    ivImageViewer->SetImage(ABitmap);
    if (ABitmap.isNull())
        return;
    const QSize visible = ivImageViewer->VisibleSize();
    // The smaller ratio fits both sides. Example: a 600×400 view and a 1200×1600 picture give
    // min(0.25, 0.5), so the picture opens at 0.25, shown as "25%".
    const float fit = std::min(static_cast<float>(visible.height()) / static_cast<float>(ABitmap.height()),
                               static_cast<float>(visible.width()) / static_cast<float>(ABitmap.width()));
    // The fit zoom is taken as it is, also outside 0.1..10, so a picture always opens whole.
    FScalePicture = fit;
    ivImageViewer->SetContentScale(fit);
    // A double-click back from full size returns to this fit zoom.
    FLastScale = fit;
    ShowZoom(fit);
}

void TfmImage::ShowZoom(float AScale)
{
    lbZoomInfo->setText(ZoomText(AScale));
    // The track bar follows the zoom without zooming back: its steps are coarser.
    const QSignalBlocker blocker(tbZoom);
    // Example: a fit zoom of 0.05 gives 5, which the slider clamps to its minimum of 10. Without
    // the blocker, that change would fire tbZoomChange and zoom to 0.1.
    tbZoom->setValue(static_cast<int>(std::lround(AScale * TrackBarSteps)));
}

void TfmImage::ZoomPicture(float AScale)
{
    // The check runs before clamping. Asking for 12 while already at 10 goes on, but the ratio is
    // then 1.
    if (ivImageViewer->Image().isNull() || AScale == FScalePicture)
        return;
    const float oldScale = FScalePicture;
    // NaN and anything below 0.1 become 0.1; anything above 10 becomes 10.
    FScalePicture = std::isnan(AScale) || AScale < MinScale ? MinScale : std::min(AScale, MaxScale);
    ShowZoom(FScalePicture);
    // The old scale may be a fit below 0.1. Going from 0.05 to 0.25 gives a ratio of 5.
    const qreal ratio = FScalePicture / oldScale;

    // Stopped so that a drag still coasting does not overwrite the position set below.
    QScroller::scroller(ivImageViewer->viewport())->stop();
    // Paused so no frame is painted with the new scale but the old position.
    ivImageViewer->setUpdatesEnabled(false);
    const QPointF anchor =
        FMousePos.isNull() ? QRectF(QPointF(), ivImageViewer->VisibleSize()).center() : FMousePos;
    // Measured from the picture's corner, so that a centred picture keeps its point too; when
    // the picture fills the view this is the plain (position + anchor) x ratio - anchor.
    const QPointF point = ivImageViewer->ContentPointAt(anchor) - ivImageViewer->ImageRect().topLeft();
    ivImageViewer->SetContentScale(FScalePicture);
    // The picture's corner is read again after rescaling. Example: an anchor at (100,100) on a
    // point 300 px from the corner, at ratio 2, puts that point 600 px from the new corner. The
    // view then scrolls to 600 plus the corner minus 100.
    ivImageViewer->SetViewportPosition(point * ratio + ivImageViewer->ImageRect().topLeft() - anchor);
    ivImageViewer->setUpdatesEnabled(true);
    ivImageViewer->viewport()->update();
}

void TfmImage::SwitchFullSize()
{
    // Example: at 0.4, a double-click remembers 0.4 and shows 1.0; the next one goes back to 0.4.
    if (FFullSize) {
        ZoomPicture(FLastScale);
    } else {
        FLastScale = FScalePicture;
        ZoomPicture(1.0f);
    }
    FFullSize = !FFullSize;
}

float TfmImage::WindowDiagonal() const
{
    // A 640×480 window gives 800.
    return static_cast<float>(std::hypot(width(), height()));
}

void TfmImage::ivImageViewerMouseDown(QMouseEvent *AEvent)
{
    // The anchor stays after the button is released, so later wheel and key zooms keep this point
    // in place.
    if (AEvent->button() == Qt::LeftButton)
        FMousePos = AEvent->position();
}

void TfmImage::ivImageViewerDblClick(QMouseEvent *AEvent)
{
    if (AEvent->button() == Qt::LeftButton)
        SwitchFullSize();
}

void TfmImage::ivImageViewerMouseWheel(QWheelEvent *AEvent)
{
    const float delta = static_cast<float>(AEvent->angleDelta().y());
    // The step is relative to the current zoom and to the window size. A notch reporting 120, at
    // zoom 1.0 in an 800-px diagonal, gives 1.0 + 120·1.0/800 = 1.15.
    ZoomPicture(FScalePicture + delta * FScalePicture / WindowDiagonal());
}

void TfmImage::ivImageViewerGesture(QGestureEvent *AEvent)
{
    // Two-finger panning is the viewer's own; pinching zooms around the centre.
    auto *pinch = static_cast<QPinchGesture *>(AEvent->gesture(Qt::PinchGesture));
    if (!pinch)
        return;
    // The inertial dragging must not move the picture while it is zoomed.
    QScroller::scroller(ivImageViewer->viewport())->stop();
    // Only updating events zoom. Each scaleFactor is the change since the previous event, so
    // multiplying the factors accumulates the whole pinch.
    const bool step = pinch->state() != Qt::GestureStarted && pinch->state() != Qt::GestureFinished &&
                      pinch->state() != Qt::GestureCanceled;
    if (step && (pinch->changeFlags() & QPinchGesture::ScaleFactorChanged)) {
        // Once cleared, the anchor stays at the centre for later wheel and key zooms until the
        // next left press.
        FMousePos = QPointF();
        ZoomPicture(FScalePicture * static_cast<float>(pinch->scaleFactor()));
    }
    // The pinch is marked as handled here.
    AEvent->accept(pinch);
}

void TfmImage::tbZoomChange(int AValue)
{
    // A slider value of 250 zooms to 2.5.
    ZoomPicture(static_cast<float>(AValue) / TrackBarSteps);
}

void TfmImage::sbZoomInClick()
{
    // Leaving full size this way steps from 1.0 rather than from the current zoom. With the flag
    // cleared, the next double-click remembers the new zoom instead of returning to the old one.
    if (FFullSize) {
        FFullSize = false;
        ZoomPicture(1.0f + ButtonStep);
    } else {
        ZoomPicture(FScalePicture + ButtonStep);
    }
}

void TfmImage::sbZoomOutClick()
{
    if (FFullSize) {
        FFullSize = false;
        ZoomPicture(1.0f - ButtonStep);
    } else {
        ZoomPicture(FScalePicture - ButtonStep);
    }
}

void TfmImage::keyPressEvent(QKeyEvent *AEvent)
{
    switch (AEvent->key()) {
    // The volume keys zoom too, on devices that report them.
    case Qt::Key_VolumeUp:
    case Qt::Key_Plus:
    case Qt::Key_Equal: // "+" without Shift on most layouts
        sbZoomInClick();
        AEvent->accept();
        break;
    case Qt::Key_VolumeDown:
    case Qt::Key_Minus:
        sbZoomOutClick();
        AEvent->accept();
        break;
    default:
        // All other keys keep the dialog's own behaviour.
        QDialog::keyPressEvent(AEvent);
    }
}
