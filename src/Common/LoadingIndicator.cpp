/*
 * Drives a busy indicator with two property animations on the widget itself. One loops
 * RotationAngle through a full turn per cycle. The other alternately grows EndAngle and moves
 * StartAngle, switching its target property each time it finishes. Every angle setter repaints,
 * and paintEvent draws the arc from the current angles inside the rotated painter. Nothing starts
 * until the first show; after that, SetIndicatorEnabled starts or stops both animations together.
 */
#include "LoadingIndicator.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPropertyAnimation>

namespace {

const QByteArray StartAngleName = QByteArrayLiteral("StartAngle");
const QByteArray EndAngleName = QByteArrayLiteral("EndAngle");

// Qt counts angles counter-clockwise in sixteenths of a degree; ours go clockwise.
int ToQtAngle(qreal ADegrees)
{
    // For example, 90 degrees clockwise becomes -1440.
    return qRound(-ADegrees * 16);
}

} // namespace

TLoadingIndicator::TLoadingIndicator(QWidget *AParent)
    : QWidget(AParent), FLoadingAnimation(std::make_unique<QPropertyAnimation>(this, EndAngleName)),
      FRotation(std::make_unique<QPropertyAnimation>(this, QByteArrayLiteral("RotationAngle")))
{
    // InSine is 1 - cos(pi/2 t): the sinusoidal ease-in of the sweep.
    FLoadingAnimation->setDuration(CycleDuration);
    FLoadingAnimation->setEasingCurve(QEasingCurve::InSine);
    FLoadingAnimation->setStartValue(qreal(0));
    FLoadingAnimation->setEndValue(CycleSweep);
    // valueChanged feeds LoadingProcess on every frame; finished switches the phase in
    // LoadingFinish.
    connect(FLoadingAnimation.get(), &QVariantAnimation::valueChanged, this, &TLoadingIndicator::LoadingProcess);
    connect(FLoadingAnimation.get(), &QAbstractAnimation::finished, this, &TLoadingIndicator::LoadingFinish);

    FRotation->setDuration(CycleDuration);
    // A loop count of -1 repeats the turn until Stop.
    FRotation->setLoopCount(-1);
    FRotation->setStartValue(qreal(0));
    FRotation->setEndValue(qreal(360));
}

TLoadingIndicator::~TLoadingIndicator()
{
    // The animations must not write into a half-destroyed widget.
    FLoadingAnimation->stop();
    FRotation->stop();
}

void TLoadingIndicator::Start()
{
    FLoadingAnimation->start();
    FRotation->start();
}

void TLoadingIndicator::Stop()
{
    // Stopping before the end emits no finished(), so no phase begins again.
    FLoadingAnimation->stop();
    FRotation->stop();
}

bool TLoadingIndicator::IsAnimating() const
{
    // True only while both run; a stopped or paused one makes it false.
    return FLoadingAnimation->state() == QAbstractAnimation::Running &&
           FRotation->state() == QAbstractAnimation::Running;
}

void TLoadingIndicator::SetIndicatorEnabled(bool AValue)
{
    // Writing the stored value again does nothing, so a repeated true never restarts a running
    // cycle.
    if (AValue == FEnabled)
        return;
    FEnabled = AValue;
    if (!FLoaded)
        return;
    if (FEnabled)
        Start();
    else
        Stop();
}

void TLoadingIndicator::Loaded()
{
    FLoaded = true;
    if (FEnabled)
        Start();
}

void TLoadingIndicator::SetStartAngle(qreal AValue)
{
    FStartAngle = AValue;
    update();
}

void TLoadingIndicator::SetEndAngle(qreal AValue)
{
    FEndAngle = AValue;
    update();
}

void TLoadingIndicator::SetRotationAngle(qreal AValue)
{
    FRotationAngle = AValue;
    update();
}

void TLoadingIndicator::SetStrokeColor(const QColor &AValue)
{
    FStrokeColor = AValue;
    update();
}

void TLoadingIndicator::SetStrokeThickness(qreal AValue)
{
    FStrokeThickness = AValue;
    update();
}

// While the tail moves, the head stays where the grow phase left it.
void TLoadingIndicator::LoadingProcess()
{
    // This acts only in the shrink phase. The head sits at CycleStartAngle + 270, so the sweep is
    // that head minus the moving tail: from -90, as StartAngle goes from -90 to 180, the sweep
    // goes from 270 to 0.
    if (FLoadingAnimation->propertyName() == StartAngleName)
        SetEndAngle(FmyStartAngle + CycleSweep - FStartAngle);
}

void TLoadingIndicator::LoadingFinish()
{
    if (FLoadingAnimation->propertyName() == EndAngleName) {
        // Grow has ended: the tail now runs from the cycle's start to 270 beyond it.
        FLoadingAnimation->setPropertyName(StartAngleName);
        FLoadingAnimation->setStartValue(FmyStartAngle);
        FLoadingAnimation->setEndValue(FmyStartAngle + CycleSweep);
    } else {
        // Shrink has ended with the tail at the old start + 270; the next cycle begins there and
        // grows the sweep from 0 again.
        FmyStartAngle += CycleSweep;
        FLoadingAnimation->setPropertyName(EndAngleName);
        FLoadingAnimation->setStartValue(qreal(0));
        FLoadingAnimation->setEndValue(CycleSweep);
    }
    FLoadingAnimation->start();
}

void TLoadingIndicator::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // Rotating about the centre rather than the origin keeps the spinning arc in place.
    painter.translate(centre);
    painter.rotate(FRotationAngle); // clockwise on screen, like our angles
    painter.translate(-centre);
    // The stroke stays inside the control: the ellipse is inset by half its thickness.
    const qreal half = FStrokeThickness / 2;
    const QRectF ellipse = QRectF(rect()).adjusted(half, half, -half, -half);
    QPen pen(FStrokeColor, FStrokeThickness);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(ellipse, ToQtAngle(FStartAngle), ToQtAngle(FEndAngle));
}

void TLoadingIndicator::showEvent(QShowEvent *AEvent)
{
    QWidget::showEvent(AEvent);
    if (!FLoaded)
        Loaded();
}
