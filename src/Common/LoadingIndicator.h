#pragma once

// A busy indicator: a stroked arc that grows and shrinks while the whole drawing spins.
//
// Angles are in degrees, 0 pointing right and growing clockwise (-90 points up); EndAngle is
// the sweep from StartAngle. Until started it shows a quarter arc from the top, drawn
// counter-clockwise.
//
// Enabled: Qt builds its widgets in code, so there is no form being read. The nearest moment is
// the widget's first show: while the indicator has never been shown, SetIndicatorEnabled only
// stores the value and the first show starts it when the value is true. Once shown, writing a
// new value starts or stops it at once. QWidget's own enabled state is left alone.

#include <QColor>
#include <QWidget>

#include <memory>

class QPropertyAnimation;

class TLoadingIndicator : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(qreal StartAngle READ StartAngle WRITE SetStartAngle)
    Q_PROPERTY(qreal EndAngle READ EndAngle WRITE SetEndAngle)
    Q_PROPERTY(qreal RotationAngle READ RotationAngle WRITE SetRotationAngle)

public:
    static constexpr int CycleDuration = 1400; // ms of one grow, one shrink and one turn
    static constexpr qreal CycleSweep = 270;

    explicit TLoadingIndicator(QWidget *AParent = nullptr);
    ~TLoadingIndicator() override;

    void Start();
    void Stop();
    bool IsAnimating() const;

    bool IndicatorEnabled() const { return FEnabled; }
    void SetIndicatorEnabled(bool AValue);

    qreal StartAngle() const { return FStartAngle; }
    void SetStartAngle(qreal AValue);
    qreal EndAngle() const { return FEndAngle; }
    void SetEndAngle(qreal AValue);
    qreal RotationAngle() const { return FRotationAngle; }
    void SetRotationAngle(qreal AValue);

    QColor StrokeColor() const { return FStrokeColor; }
    void SetStrokeColor(const QColor &AValue);
    qreal StrokeThickness() const { return FStrokeThickness; }
    void SetStrokeThickness(qreal AValue);

    // Where the current grow-and-shrink cycle began; moves on by CycleSweep every cycle.
    qreal CycleStartAngle() const { return FmyStartAngle; }

    // For tests, which drive the phases by setting the current time.
    QPropertyAnimation *LoadingAnimation() const { return FLoadingAnimation.get(); }
    QPropertyAnimation *RotationAnimation() const { return FRotation.get(); }

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;

private:
    void LoadingProcess();
    void LoadingFinish();
    void Loaded();

    qreal FmyStartAngle = -90;
    bool FEnabled = false;
    bool FLoaded = false; // shown at least once
    qreal FStartAngle = -90;
    qreal FEndAngle = -90;
    qreal FRotationAngle = 0;
    QColor FStrokeColor = QColor(0xFF000000);
    qreal FStrokeThickness = 1;
    // Declared last: they go first, while the properties they write still exist.
    std::unique_ptr<QPropertyAnimation> FLoadingAnimation;
    std::unique_ptr<QPropertyAnimation> FRotation;
};
