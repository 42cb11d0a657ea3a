/*
 * Tests the picture viewer form through its zoom methods and through the controls a user touches.
 * Each test builds a TfmImage and finds the viewer, zoom label, track bar and zoom buttons by
 * object name. It loads a single-colour picture with SetBitmap, then drives the zoom by direct
 * calls, clicks, keys, wheel turns and gesture events. It checks ScalePicture, the label, the
 * track bar and the viewer's geometry and scroll position. Most expected numbers come from the 640
 * x 447 area the viewer gets in the 640 x 480 window, and tests that need real mouse or focus
 * handling show the form and wait until it is exposed.
 */
#include "Common/ImageViewer.h"
#include "Forms/Image.h"

#include <QGestureEvent>
#include <QLabel>
#include <QScrollBar>
#include <QScroller>
#include <QSlider>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>

namespace {

// Only the size of this picture matters to the tests, because the size alone decides the fitted
// zoom and the scroll ranges; the colour is the same everywhere.
QImage Picture(int AWidth, int AHeight)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return image;
}

// The viewer's helpers, reached the way a user reaches the controls.
struct TViewerParts
{
    // Each pointer is null when the form has no child of that name and type; windowLayout checks
    // all five, so a renamed control fails there first.
    explicit TViewerParts(TfmImage &AForm)
        : Viewer(AForm.findChild<TImageViewer *>(QStringLiteral("ivImageViewer"))),
          ZoomInfo(AForm.findChild<QLabel *>(QStringLiteral("lbZoomInfo"))),
          TrackBar(AForm.findChild<QSlider *>(QStringLiteral("tbZoom"))),
          ZoomIn(AForm.findChild<QToolButton *>(QStringLiteral("sbZoomIn"))),
          ZoomOut(AForm.findChild<QToolButton *>(QStringLiteral("sbZoomOut")))
    {
    }
    // The picture pixel shown at the viewport point APoint at the current zoom.
    QPointF PicturePointAt(const QPointF &APoint, float AScale) const
    {
        // ContentPointAt gives the point in scrolled content coordinates. Subtracting ImageRect's
        // top-left removes the margin a centred picture has, and dividing by AScale turns zoomed
        // pixels into picture pixels. For example, at zoom 2 with the picture at the content
        // origin, content point (400, 300) is picture pixel (200, 150). Callers pass the zoom they
        // set instead of reading it back.
        return (Viewer->ContentPointAt(APoint) - Viewer->ImageRect().topLeft()) / AScale;
    }
    TImageViewer *Viewer;
    QLabel *ZoomInfo;
    QSlider *TrackBar;
    QToolButton *ZoomIn;
    QToolButton *ZoomOut;
};

// Sends a vertical wheel turn of ADelta (120 per notch) with no pixel delta straight to the
// viewport at (10, 10). sendEvent delivers it synchronously, so the new zoom can be checked on the
// next line.
void Wheel(QWidget *AViewport, int ADelta, Qt::KeyboardModifiers AModifiers = Qt::NoModifier)
{
    const QPointF pos(10, 10);
    QWheelEvent event(pos, AViewport->mapToGlobal(pos), QPoint(), QPoint(0, ADelta), Qt::NoButton,
                      AModifiers, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(AViewport, &event);
}

} // namespace

// Each slot builds its own form, so no zoom, anchor or full-size state carries from one test to
// the next; each _data slot feeds rows to the slot of the same name.
class tst_Image : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowLayout();
    void opensFitted_data();
    void opensFitted();
    void zoomIsClamped_data();
    void zoomIsClamped();
    void buttonsStepByTwentyPoints();
    void zoomOutFromTwentyPercent();
    void trackBarZooms();
    void wheelZoomsRelative();
    void doubleClickTogglesFullSize();
    void fullSizeThenZoomIn();
    void zoomKeepsFullSize();
    void zoomKeys_data();
    void zoomKeys();
    void smallZoomAveragesThePicture();
    void otherKeysDoNothing_data();
    void otherKeysDoNothing();
    void leftPressSetsAnchor();
    void dragStartsKineticScrolling();
    void anchorKeepsPicturePoint_data();
    void anchorKeepsPicturePoint();
    void centreIsAnchorBeforeAnyClick();
    void smallPictureIsCentred();
    void largePictureStartsTopLeft();
    void pinchZoomsAroundCentre();
    void panGestureMovesPicture();
    void noPictureNoZoom();
    void minimumSize();
};

void tst_Image::initTestCase()
{
    // Switches the standard locations to test folders, so anything the form stores there stays out
    // of the user's own.
    QStandardPaths::setTestModeEnabled(true);
}

void tst_Image::windowLayout()
{
    TfmImage form;
    TViewerParts parts(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("Просмотр изображения"));
    QCOMPARE(form.size(), QSize(640, 480));
    QVERIFY(parts.Viewer && parts.ZoomInfo && parts.TrackBar && parts.ZoomIn && parts.ZoomOut);
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("loBottomLayout")));
    QVERIFY(form.findChild<QWidget *>(QStringLiteral("lnDivider")));
    // The viewer gets 447 of the window's 480 rows and the full width, and the fitted zooms and
    // centring offsets in later tests are computed from 640 x 447; with both scroll bars off, none
    // of that area is lost to them.
    QCOMPARE(parts.Viewer->VisibleSize(), QSize(640, 447));
    QCOMPARE(parts.Viewer->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(parts.Viewer->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(!parts.ZoomIn->icon().isNull());
    QVERIFY(!parts.ZoomOut->icon().isNull());
    QVERIFY(!form.FullSize());
}

void tst_Image::opensFitted_data()
{
    // The fit zoom is the smaller of 640 / width and 447 / height. 2000 x 1000 gives min(0.32,
    // 0.447) = 0.32, and 1000 x 4470 gives min(0.64, 0.1) = 0.1. 100 x 50 gives min(6.4, 8.94) =
    // 6.4, so a small picture is enlarged up to the fit.
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QString>("label");
    QTest::newRow("wide: width decides") << QSize(2000, 1000) << 0.32f << QStringLiteral("32%");
    QTest::newRow("tall: height decides") << QSize(1000, 4470) << 0.1f << QStringLiteral("10%");
    QTest::newRow("small: enlarged") << QSize(100, 50) << 6.4f << QStringLiteral("640%");
}

void tst_Image::opensFitted()
{
    QFETCH(QSize, picture);
    QFETCH(float, zoom);
    QFETCH(QString, label);
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(picture.width(), picture.height()));
    // After opening, the current zoom and LastScale are both the fit zoom, the label shows it as a
    // rounded percentage, and the track bar holds zoom x 100.
    QCOMPARE(form.ScalePicture(), zoom);
    QCOMPARE(form.LastScale(), zoom);
    QCOMPARE(parts.ZoomInfo->text(), label);
    QCOMPARE(parts.TrackBar->value(), qRound(zoom * 100));
    QCOMPARE(parts.Viewer->ContentScale(), zoom);
}

void tst_Image::zoomIsClamped_data()
{
    // ZoomPicture keeps the zoom within 0.1 to 10; values above the range stop at 10, while NaN
    // and negatives end at the lower limit.
    QTest::addColumn<float>("requested");
    QTest::addColumn<float>("zoom");
    QTest::addColumn<QString>("label");
    QTest::newRow("above 10") << 25.0f << 10.0f << QStringLiteral("1000%");
    QTest::newRow("10") << 10.0f << 10.0f << QStringLiteral("1000%");
    QTest::newRow("below 0.1") << 0.01f << 0.1f << QStringLiteral("10%");
    QTest::newRow("negative") << -3.0f << 0.1f << QStringLiteral("10%");
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 0.1f << QStringLiteral("10%");
    QTest::newRow("inside") << 2.5f << 2.5f << QStringLiteral("250%");
}

void tst_Image::zoomIsClamped()
{
    QFETCH(float, requested);
    QFETCH(float, zoom);
    QFETCH(QString, label);
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(requested);
    QCOMPARE(form.ScalePicture(), zoom);
    QCOMPARE(parts.ZoomInfo->text(), label);
    QCOMPARE(parts.TrackBar->value(), qRound(zoom * 100));
}

void tst_Image::buttonsStepByTwentyPoints()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    // The buttons add or subtract 0.2: 0.32 becomes 0.52, then 0.72, then back to 0.52.
    QTest::mouseClick(parts.ZoomIn, Qt::LeftButton);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("52%"));
    QTest::mouseClick(parts.ZoomIn, Qt::LeftButton);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("72%"));
    QTest::mouseClick(parts.ZoomOut, Qt::LeftButton);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("52%"));
    form.ZoomPicture(9.9f);
    // 9.9 + 0.2 = 10.1 is cut back to the upper limit of 10.
    QTest::mouseClick(parts.ZoomIn, Qt::LeftButton);
    QCOMPARE(form.ScalePicture(), 10.0f);
}

void tst_Image::zoomOutFromTwentyPercent()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(0.2f);
    // 0.2 − 0.2 = 0 falls under the limit and becomes 0.1; the second click stays at 0.1.
    QTest::mouseClick(parts.ZoomOut, Qt::LeftButton);
    QCOMPARE(form.ScalePicture(), 0.1f);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("10%"));
    QTest::mouseClick(parts.ZoomOut, Qt::LeftButton);
    QCOMPARE(form.ScalePicture(), 0.1f);
}

void tst_Image::trackBarZooms()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    // The track bar counts in percent, so 250 sets a zoom of 250 / 100 = 2.5.
    parts.TrackBar->setValue(250);
    QCOMPARE(form.ScalePicture(), 2.5f);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("250%"));
    // Following the zoom does not move the zoom to the track bar's coarser steps.
    form.ZoomPicture(1.234f);
    // 1.234 x 100 = 123.4 rounds to 123 on the bar while the zoom keeps 1.234, so moving the bar
    // to follow the zoom must not feed back into ZoomPicture.
    QCOMPARE(parts.TrackBar->value(), 123);
    QCOMPARE(form.ScalePicture(), 1.234f);
}

void tst_Image::wheelZoomsRelative()
{
    TfmImage form;
    form.SetBitmap(Picture(2000, 1000));
    TViewerParts parts(form);
    // One notch on a 640 x 480 window (diagonal 800): 120 / 800 of the current zoom.
    Wheel(parts.Viewer->viewport(), 120);
    // 800 is the diagonal of the 640 x 480 window, so one notch adds 0.32 x 120 / 800 = 0.048,
    // giving 0.368, shown as 37 %.
    QCOMPARE(form.ScalePicture(), 0.32f + 120 * 0.32f / 800);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("37%"));
    Wheel(parts.Viewer->viewport(), -120, Qt::ControlModifier); // Ctrl+wheel zooms alike
    // The downward notch takes 120 / 800 of the new zoom: 0.368 − 0.0552 = 0.3128.
    QCOMPARE(form.ScalePicture(), 0.368f - 120 * 0.368f / 800);
    QCOMPARE(parts.Viewer->ViewportPosition(), QPointF(0, 0)); // no scrolling of its own
}

void tst_Image::doubleClickTogglesFullSize()
{
    TfmImage form;
    TViewerParts parts(form);
    form.show(); // with the inertial scroller watching the mouse
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetBitmap(Picture(2000, 1000));
    // From the fit of 0.32, a double-click goes to 100 % and switches full size on; the second
    // double-click switches it off and returns to the zoom in force before, 0.32.
    QTest::mouseDClick(parts.Viewer->viewport(), Qt::LeftButton, {}, QPoint(320, 200));
    QVERIFY(form.FullSize());
    QCOMPARE(form.ScalePicture(), 1.0f);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("100%"));
    QTest::mouseDClick(parts.Viewer->viewport(), Qt::LeftButton, {}, QPoint(320, 200));
    QVERIFY(!form.FullSize());
    QCOMPARE(form.ScalePicture(), 0.32f);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("32%"));
}

void tst_Image::fullSizeThenZoomIn()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.SwitchFullSize();
    // A zoom button leaves full-size mode: from 1.0 the click gives 1.2 and FullSize turns false.
    QTest::mouseClick(parts.ZoomIn, Qt::LeftButton);
    QVERIFY(!form.FullSize());
    QCOMPARE(form.ScalePicture(), 1.2f);
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("120%"));

    form.SwitchFullSize();
    // From full size at 1.0 the zoom-out click gives 0.8 and again leaves the mode.
    QTest::mouseClick(parts.ZoomOut, Qt::LeftButton);
    QVERIFY(!form.FullSize());
    QCOMPARE(form.ScalePicture(), 0.8f);
    // Full size was entered from 120 %, so switching it on and off returns there.
    form.SwitchFullSize();
    // LastScale holds the zoom in force when full size was last switched on, which here is the 0.8
    // the zoom-out click left.
    QCOMPARE(form.LastScale(), 0.8f);
}

void tst_Image::zoomKeepsFullSize()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.SwitchFullSize();
    // Unlike the buttons, the wheel and the track bar zoom without leaving full size. Switching it
    // off still returns to the 0.32 remembered when it was entered, not to the 3.0 set since.
    Wheel(parts.Viewer->viewport(), 240);
    parts.TrackBar->setValue(300);
    QVERIFY(form.FullSize());
    QCOMPARE(form.ScalePicture(), 3.0f);
    form.SwitchFullSize();
    QCOMPARE(form.ScalePicture(), 0.32f);
}

void tst_Image::zoomKeys_data()
{
    QTest::addColumn<int>("zoomIn");
    QTest::addColumn<int>("zoomOut");
    // Each row pairs a zoom-in key with a zoom-out key; Key_Equal zooms in as Key_Plus does.
    QTest::newRow("volume keys") << int(Qt::Key_VolumeUp) << int(Qt::Key_VolumeDown);
    QTest::newRow("plus and minus") << int(Qt::Key_Plus) << int(Qt::Key_Minus);
    QTest::newRow("= for plus") << int(Qt::Key_Equal) << int(Qt::Key_Minus);
}

void tst_Image::zoomKeys()
{
    QFETCH(int, zoomIn);
    QFETCH(int, zoomOut);
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    // The keys work whether sent to the form or to the viewport, and step by 0.2 like the buttons.
    QTest::keyClick(&form, Qt::Key(zoomIn));
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("52%"));
    QTest::keyClick(parts.Viewer->viewport(), Qt::Key(zoomOut));
    QCOMPARE(parts.ZoomInfo->text(), QStringLiteral("32%"));
    form.SwitchFullSize();
    // A zoom key leaves full size as the buttons do: 1.0 + 0.2 = 1.2.
    QTest::keyClick(&form, Qt::Key(zoomIn));
    QVERIFY(!form.FullSize());
    QCOMPARE(form.ScalePicture(), 1.2f);
}

void tst_Image::smallZoomAveragesThePicture()
{
    // One-pixel stripes, one white in three, at 10 %: every shown pixel is their average grey.
    QImage stripes(2000, 1000, QImage::Format_RGB32);
    // (x + y) % 3 == 0 makes diagonal stripes with one white pixel in three along every row and
    // column, so the mean grey is 255 / 3 = 85.
    for (int y = 0; y < stripes.height(); ++y)
        for (int x = 0; x < stripes.width(); ++x)
            stripes.setPixel(x, y, (x + y) % 3 == 0 ? 0xFFFFFFFF : 0xFF000000);
    // A bare viewer at 400 x 300 with its zoom set directly, so no fitting from the form takes
    // part.
    TImageViewer viewer;
    viewer.resize(400, 300);
    viewer.SetImage(stripes);
    viewer.SetContentScale(0.1f);
    const QImage shown = viewer.viewport()->grab().toImage();
    // Two pixels are trimmed from each side so that edge pixels, mixed with the background, are
    // not sampled.
    const QRect picture = viewer.ImageRect().toAlignedRect().adjusted(2, 2, -2, -2);
    // Every seventh pixel each way is checked against 85 within 24. Stripes drawn without
    // averaging would show pure white (255) or black (0) and fail by far.
    for (int y = picture.top(); y < picture.bottom(); y += 7)
        for (int x = picture.left(); x < picture.right(); x += 7)
            QVERIFY2(qAbs(qGray(shown.pixel(x, y)) - 85) < 24,
                     qPrintable(QStringLiteral("%1 at %2, %3").arg(qGray(shown.pixel(x, y))).arg(x).arg(y)));
}

void tst_Image::otherKeysDoNothing_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("up") << int(Qt::Key_Up);
    QTest::newRow("right") << int(Qt::Key_Right);
    QTest::newRow("page down") << int(Qt::Key_PageDown);
    QTest::newRow("end") << int(Qt::Key_End);
    QTest::newRow("space") << int(Qt::Key_Space);
    QTest::newRow("return") << int(Qt::Key_Return);
    QTest::newRow("volume mute") << int(Qt::Key_VolumeMute);
}

void tst_Image::otherKeysDoNothing()
{
    QFETCH(int, key);
    TfmImage form;
    TViewerParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetBitmap(Picture(2000, 1000));
    // With the picture at 100 % and scrolled to (100, 50), any change of zoom, track bar or scroll
    // position shows up in the checks below.
    form.ZoomPicture(1.0f);
    parts.Viewer->SetViewportPosition(QPointF(100, 50));
    // The window, the viewer, and whatever has the focus (the controls take none).
    QList<QWidget *> targets{&form, parts.Viewer->viewport()};
    // The focus widget may be null or one of the two already listed; a duplicate only sends the
    // key twice, which these checks tolerate.
    if (QApplication::focusWidget())
        targets.append(QApplication::focusWidget());
    for (QWidget *target : targets)
        QTest::keyClick(target, Qt::Key(key));
    QCOMPARE(form.ScalePicture(), 1.0f);
    QCOMPARE(parts.TrackBar->value(), 100);
    QCOMPARE(parts.Viewer->ViewportPosition(), QPointF(100, 50));
    QVERIFY(form.isVisible());
}

void tst_Image::leftPressSetsAnchor()
{
    TfmImage form;
    TViewerParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetBitmap(Picture(2000, 1000));
    // MousePos starts as a null point, records a left press in viewport coordinates, and ignores
    // the right button.
    QCOMPARE(form.MousePos(), QPointF());
    QTest::mousePress(parts.Viewer->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
    QTest::mouseRelease(parts.Viewer->viewport(), Qt::LeftButton, {}, QPoint(200, 150));
    QCOMPARE(form.MousePos(), QPointF(200, 150));
    QTest::mouseClick(parts.Viewer->viewport(), Qt::RightButton, {}, QPoint(20, 30));
    QCOMPARE(form.MousePos(), QPointF(200, 150));
}

// Dragging with the left button hands the picture to the inertial scroller (it moves the
// content on its own animation ticks) and still leaves the press as the zoom anchor.
void tst_Image::dragStartsKineticScrolling()
{
    TfmImage form;
    TViewerParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(1.0f);
    QWidget *viewport = parts.Viewer->viewport();
    // The viewer keeps a scroller on its viewport; without one the drag below could not reach the
    // Dragging state.
    QVERIFY(QScroller::hasScroller(viewport));
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(400, 300));
    // Five moves of (−20, −10) take the pointer from (400, 300) to (300, 250), far enough for the
    // scroller to start dragging.
    for (int step = 1; step <= 5; ++step) {
        // A move with the button held; QTest::mouseMove would only move the cursor.
        const QPointF pos(400 - step * 20, 300 - step * 10);
        QMouseEvent move(QEvent::MouseMove, pos, viewport->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(viewport, &move);
    }
    QCOMPARE(QScroller::scroller(viewport)->state(), QScroller::Dragging);
    // The anchor stays where the button went down, not where the drag has moved to.
    QCOMPARE(form.MousePos(), QPointF(400, 300));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(300, 250));
    // A zoom stops the inertia, so that it does not carry the picture away from the anchor.
    form.ZoomPicture(2.0f);
    QCOMPARE(QScroller::scroller(viewport)->state(), QScroller::Inactive);
}

void tst_Image::anchorKeepsPicturePoint_data()
{
    QTest::addColumn<float>("from");
    QTest::addColumn<float>("to");
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("click");
    // Row one expects (300 + 200, 100 + 150) x 2 − (200, 150) = (800, 350), and row two expects
    // (1500 + 600, 600 + 40) x 0.5 − (600, 40) = (450, 280). Row three starts from the fitted
    // 0.32, where only the picture point is checked.
    QTest::newRow("in, filled both ways") << 1.0f << 2.0f << QPointF(300, 100) << QPoint(200, 150);
    QTest::newRow("out, filled both ways") << 2.0f << 1.0f << QPointF(1500, 600) << QPoint(600, 40);
    QTest::newRow("in from fitted") << 0.32f << 1.0f << QPointF(0, 0) << QPoint(500, 300);
}

void tst_Image::anchorKeepsPicturePoint()
{
    QFETCH(float, from);
    QFETCH(float, to);
    QFETCH(QPointF, position);
    QFETCH(QPoint, click);
    TfmImage form;
    TViewerParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(from);
    parts.Viewer->SetViewportPosition(position);
    // The click sets the anchor first; the picture point is then read at the position the click
    // left.
    QTest::mouseClick(parts.Viewer->viewport(), Qt::LeftButton, {}, click);
    const QPointF before = parts.PicturePointAt(click, from);
    const QPointF start = parts.Viewer->ViewportPosition();

    form.ZoomPicture(to);
    const QPointF after = parts.PicturePointAt(click, to);
    // The viewport position is whole pixels: half a pixel of rounding at most.
    QVERIFY2(
        std::abs(after.x() - before.x()) * to <= 0.501 && std::abs(after.y() - before.y()) * to <= 0.501,
        qPrintable(
            QStringLiteral("%1,%2 -> %3,%4").arg(before.x()).arg(before.y()).arg(after.x()).arg(after.y())));
    // At 0.32 the picture is 640 x 320, shorter than the 447-row view and centred, so the margin
    // breaks the formula and it is checked only from 1.0 up.
    if (from >= 1.0f) {
        // The picture fills the view both times: new position = (position + anchor) x ratio - anchor.
        const QPointF expected = (start + QPointF(click)) * (to / from) - QPointF(click);
        QCOMPARE(parts.Viewer->ViewportPosition(),
                 QPointF(std::round(expected.x()), std::round(expected.y())));
    }
}

void tst_Image::centreIsAnchorBeforeAnyClick()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(1.0f);
    // Without any click the anchor is the centre of the 640 x 447 viewport.
    const QPointF centre(320, 223.5);
    const QPointF before = parts.PicturePointAt(centre, 1.0f);
    form.ZoomPicture(3.0f);
    const QPointF after = parts.PicturePointAt(centre, 3.0f);
    QVERIFY(std::abs(after.x() - before.x()) * 3 <= 0.501 && std::abs(after.y() - before.y()) * 3 <= 0.501);
    // Keeping the centre point fixed while tripling the zoom needs the view to scroll away from
    // the origin.
    QVERIFY(parts.Viewer->ViewportPosition() != QPointF(0, 0));
}

void tst_Image::smallPictureIsCentred()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(100, 50));
    form.ZoomPicture(1.0f);
    // A smaller picture sits in the middle, at (640 − 100) / 2 = 270 and (447 − 50) / 2 = 198.5,
    // with nothing to scroll either way.
    QCOMPARE(parts.Viewer->ImageRect(), QRectF(270, 198.5, 100, 50));
    QCOMPARE(parts.Viewer->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(parts.Viewer->verticalScrollBar()->maximum(), 0);
    // Wider than the view but lower: left edge at 0, centred vertically.
    form.ZoomPicture(8.0f);
    // At zoom 8 the picture is 800 x 400: it starts at x = 0 with 800 − 640 = 160 to scroll, and
    // is centred at y = (447 − 400) / 2 = 23.5.
    QCOMPARE(parts.Viewer->ImageRect(), QRectF(0, 23.5, 800, 400));
    QCOMPARE(parts.Viewer->horizontalScrollBar()->maximum(), 160);
    QCOMPARE(parts.Viewer->verticalScrollBar()->maximum(), 0);
}

void tst_Image::largePictureStartsTopLeft()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(1.0f);
    // A picture larger than the view both ways starts at the origin, and each scroll maximum is
    // picture size minus view size: 1360 and 553.
    QCOMPARE(parts.Viewer->ImageRect(), QRectF(0, 0, 2000, 1000));
    QCOMPARE(parts.Viewer->horizontalScrollBar()->maximum(), 2000 - 640);
    QCOMPARE(parts.Viewer->verticalScrollBar()->maximum(), 1000 - 447);
}

void tst_Image::pinchZoomsAroundCentre()
{
    TfmImage form;
    TViewerParts parts(form);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.SetBitmap(Picture(2000, 1000));
    QTest::mouseClick(parts.Viewer->viewport(), Qt::LeftButton, {}, QPoint(50, 60));
    // This check confirms the click set an anchor, so the pinch is seen to clear it.
    QCOMPARE(form.MousePos(), QPointF(50, 60));

    QPinchGesture pinch;
    pinch.setScaleFactor(2.0);
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    QGestureEvent event({&pinch});
    QCoreApplication::sendEvent(parts.Viewer->viewport(), &event);
    // A pinch factor of 2 doubles the fitted 0.32 to 0.64, and afterwards MousePos is null again,
    // so later zooms anchor on the centre.
    QCOMPARE(form.ScalePicture(), 0.64f);
    QCOMPARE(form.MousePos(), QPointF());
}

void tst_Image::panGestureMovesPicture()
{
    TfmImage form;
    TViewerParts parts(form);
    form.SetBitmap(Picture(2000, 1000));
    form.ZoomPicture(1.0f);
    parts.Viewer->SetViewportPosition(QPointF(300, 200));
    QPanGesture pan;
    pan.setLastOffset(QPointF(0, 0));
    pan.setOffset(QPointF(-100, 40)); // a move of 100 left and 40 down
    QGestureEvent event({&pan});
    QCoreApplication::sendEvent(parts.Viewer->viewport(), &event);
    // The view moves opposite to the pan offset, (300, 200) − (−100, 40) = (400, 160), so the
    // picture follows the finger while the zoom stays.
    QCOMPARE(parts.Viewer->ViewportPosition(), QPointF(400, 160));
    QCOMPARE(form.ScalePicture(), 1.0f);
}

void tst_Image::noPictureNoZoom()
{
    TfmImage form;
    TViewerParts parts(form);
    // The label text of a form with no picture is taken as the reference, whatever it is.
    const QString label = parts.ZoomInfo->text();
    form.ZoomPicture(2.0f);
    QTest::mouseClick(parts.ZoomIn, Qt::LeftButton);
    QCOMPARE(form.ScalePicture(), 1.0f);
    QCOMPARE(parts.ZoomInfo->text(), label);
    // An empty QImage counts as no picture, so zooming is still refused.
    form.SetBitmap(QImage());
    form.ZoomPicture(2.0f);
    QCOMPARE(form.ScalePicture(), 1.0f);
}

void tst_Image::minimumSize()
{
    TfmImage form;
    // Resizing below the minimum is held at 640 x 480, while a larger size is kept as given.
    QCOMPARE(form.minimumSize(), QSize(640, 480));
    form.resize(300, 200);
    QCOMPARE(form.size(), QSize(640, 480));
    form.resize(900, 700);
    QCOMPARE(form.size(), QSize(900, 700));
}

QTEST_MAIN(tst_Image)
#include "tst_image.moc"
