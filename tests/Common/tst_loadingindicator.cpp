// The loading indicator's states and grow-and-shrink cycle, and the list-item rectangles.

#include "Common/ListItemElements.h"
#include "Common/LoadingIndicator.h"

#include <QImage>
#include <QPainter>
#include <QPropertyAnimation>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

class TestLoadingIndicator : public QObject
{
    Q_OBJECT

private slots:
    void idleShowsQuarterArcFromTheTop();
    void startAndStop();
    void enabledStartsOnceAndWaitsForFirstShow();
    void growAndShrinkCycle();
    void defaultRectDrawsNothing();
    void filledRectCorners_data();
    void filledRectCorners();
};

namespace {

// The widget is rendered into a transparent image without being shown, so an alpha of 0 marks any
// pixel the indicator did not paint.
QImage Render(QWidget &AWidget)
{
    QImage image(AWidget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    AWidget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

void TestLoadingIndicator::idleShowsQuarterArcFromTheTop()
{
    TLoadingIndicator indicator;
    indicator.resize(40, 40);
    indicator.SetStrokeColor(QColor(0xFF3C4447));
    indicator.SetStrokeThickness(4);
    QVERIFY(!indicator.IsAnimating());
    QVERIFY(!indicator.IndicatorEnabled());
    QCOMPARE(indicator.StartAngle(), -90.0);
    QCOMPARE(indicator.EndAngle(), -90.0);

    // Radius 18 about (20, 20): the arc runs from the top through the upper left to the left.
    const QImage image = Render(indicator);
    // d = round(18 / sqrt 2) = round(12.73) = 13, so (7, 7) is the arc's point at the upper left,
    // while (33, 7) at the upper right and (7, 33) at the lower left must stay empty.
    const int d = int(std::lround(18 / std::sqrt(2.0)));
    QCOMPARE(image.pixel(18, 2), 0xFF3C4447u);
    QCOMPARE(image.pixel(20 - d, 20 - d), 0xFF3C4447u);
    QCOMPARE(qAlpha(image.pixel(20 + d, 20 - d)), 0);
    QCOMPARE(qAlpha(image.pixel(20 - d, 20 + d)), 0);
    // Only the stroke is drawn; the centre stays transparent.
    QCOMPARE(qAlpha(image.pixel(20, 20)), 0);
}

void TestLoadingIndicator::startAndStop()
{
    TLoadingIndicator indicator;
    indicator.Start();
    QVERIFY(indicator.IsAnimating());
    // The 60 ms wait lets the animations move the angles; the second wait checks that after Stop
    // they stay where they were.
    QTest::qWait(60);
    indicator.Stop();
    QVERIFY(!indicator.IsAnimating());
    const qreal start = indicator.StartAngle(), end = indicator.EndAngle(), turn = indicator.RotationAngle();
    QTest::qWait(60);
    QCOMPARE(indicator.StartAngle(), start);
    QCOMPARE(indicator.EndAngle(), end);
    QCOMPARE(indicator.RotationAngle(), turn);
}

void TestLoadingIndicator::enabledStartsOnceAndWaitsForFirstShow()
{
    TLoadingIndicator indicator;
    // Each switch of the sweep animation to Running is counted as one start.
    QSignalSpy states(indicator.LoadingAnimation(), &QAbstractAnimation::stateChanged);
    const auto starts = [&states] {
        return std::count_if(states.cbegin(), states.cend(), [](const QList<QVariant> &AArgs) {
            return AArgs.at(0).value<QAbstractAnimation::State>() == QAbstractAnimation::Running;
        });
    };

    // Enabled before the first show: stored, then started by the show.
    indicator.SetIndicatorEnabled(true);
    QVERIFY(indicator.IndicatorEnabled());
    QVERIFY(!indicator.IsAnimating());
    indicator.show();
    QVERIFY(indicator.IsAnimating());
    QCOMPARE(starts(), 1);

    indicator.SetIndicatorEnabled(true);
    // Enabling an indicator that is already running does not restart it.
    QCOMPARE(starts(), 1);
    indicator.SetIndicatorEnabled(false);
    QVERIFY(!indicator.IsAnimating());
    indicator.SetIndicatorEnabled(true);
    indicator.SetIndicatorEnabled(true);
    QVERIFY(indicator.IsAnimating());
    // After a disable, two enables in a row still add only one start, so the total is 2.
    QCOMPARE(starts(), 2);
    QVERIFY(indicator.isEnabled()); // the widget's own enabled state is untouched
}

void TestLoadingIndicator::growAndShrinkCycle()
{
    TLoadingIndicator indicator;
    QPropertyAnimation *sweep = indicator.LoadingAnimation();
    QCOMPARE(sweep->easingCurve().type(), QEasingCurve::InSine);
    QCOMPARE(indicator.RotationAnimation()->loopCount(), -1);
    QCOMPARE(indicator.RotationAnimation()->duration(), 1400);
    indicator.Start();
    QCOMPARE(indicator.EndAngle(), 0.0); // the grow phase begins from its start value

    // Half way the ease-in has covered 1 - cos(pi/4) of the sweep.
    sweep->setCurrentTime(700);
    // InSine maps progress t to 1 - cos(t * pi / 2); at t = 0.5 that is 0.2929, times 270 gives
    // about 79.1 degrees.
    QVERIFY(qAbs(indicator.EndAngle() - 270 * (1 - std::cos(M_PI / 4))) < 0.01);
    QCOMPARE(indicator.StartAngle(), -90.0);

    // End of the grow phase: 270 degrees from -90; the shrink phase begins.
    sweep->setCurrentTime(1400);
    QCOMPARE(indicator.StartAngle(), -90.0);
    QCOMPARE(indicator.EndAngle(), 270.0);
    // At the end of the grow phase the same animation is pointed at StartAngle for the shrink.
    QCOMPARE(sweep->propertyName(), QByteArray("StartAngle"));
    QVERIFY(indicator.IsAnimating());

    // During the shrink the head stays at 180.
    sweep->setCurrentTime(900);
    // The head is StartAngle + EndAngle, which is -90 + 270 = 180 at the end of the grow phase and
    // stays 180 while the tail catches up.
    QVERIFY(qAbs(indicator.StartAngle() + indicator.EndAngle() - 180) < 1e-9);

    // End of the shrink: length 0 at 180, where the next grow phase starts.
    sweep->setCurrentTime(1400);
    QCOMPARE(indicator.StartAngle(), 180.0);
    QCOMPARE(indicator.EndAngle(), 0.0);
    QCOMPARE(indicator.CycleStartAngle(), 180.0);
    // The next grow phase starts from 180, so each cycle begins a quarter turn on from the one
    // before.
    QCOMPARE(sweep->propertyName(), QByteArray("EndAngle"));
    QVERIFY(indicator.IsAnimating());
    indicator.Stop();
}

void TestLoadingIndicator::defaultRectDrawsNothing()
{
    QImage image(20, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        TListItemRect().Render(painter, QRectF(2, 2, 16, 16), 1.0);
        // The test shows that rectangles left at their defaults paint nothing at all.
        TListItemRoundedRect().Render(painter, QRectF(2, 2, 16, 16), 1.0);
    }
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(qAlpha(image.pixel(x, y)), 0);
}

void TestLoadingIndicator::filledRectCorners_data()
{
    QTest::addColumn<qreal>("rounded");
    QTest::addColumn<qreal>("opacity");
    QTest::addColumn<bool>("cornerFilled");
    QTest::newRow("square corners") << 0.0 << 1.0 << true;
    QTest::newRow("rounded 4") << 4.0 << 1.0 << false;
    QTest::newRow("rounded 4, half opacity") << 4.0 << 0.5 << false;
}

void TestLoadingIndicator::filledRectCorners()
{
    QFETCH(qreal, rounded);
    QFETCH(qreal, opacity);
    QFETCH(bool, cornerFilled);
    const QColor green(0xFF8BBF41);
    TListItemRoundedRect square;
    square.SetColor(green);
    square.SetBorderColor(green);
    square.SetRounded(rounded);
    // The format is not premultiplied, so pixelColor returns the true RGB even at half opacity and
    // isGreen can compare channels directly.
    QImage image(60, 60, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        square.Render(painter, QRectF(6, 6, 48, 48), opacity);
    }
    const auto isGreen = [&green](const QColor &AColor) {
        // A tolerance of 2 per channel allows for rounding when colours are blended.
        return qAbs(AColor.red() - green.red()) <= 2 && qAbs(AColor.green() - green.green()) <= 2 &&
               qAbs(AColor.blue() - green.blue()) <= 2 && AColor.alpha() > 0;
    };
    QVERIFY(isGreen(image.pixelColor(30, 30)));
    // At opacity 0.5 the alpha should be about 127.5, and the check allows 1 either way.
    QVERIFY(qAbs(image.pixelColor(30, 30).alpha() - 255 * opacity) <= 1);
    QVERIFY(isGreen(image.pixelColor(6, 30))); // the edge, away from the corners
    // (6, 6) is the rectangle's top-left pixel: a square corner fills it, while a radius of 4 cuts
    // it away.
    QCOMPARE(qAlpha(image.pixel(6, 6)) > 0, cornerFilled);
    // (2, 2) lies outside the rectangle, so nothing may be drawn there.
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
}

QTEST_MAIN(TestLoadingIndicator)
#include "tst_loadingindicator.moc"
