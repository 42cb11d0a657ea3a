/*
 * Checks that TQrImage scales a bitmap to fill its square area while keeping its proportions, by
 * comparing ShownRect with an expected rectangle and sampling pixels of the grabbed widget.
 */
#include "Widgets/QrCodePanel.h"

#include <QtTest>

class tst_QrCodePanel : public QObject
{
    Q_OBJECT
private slots:
    void codeFitsItsArea_data();
    void codeFitsItsArea();
};

void tst_QrCodePanel::codeFitsItsArea_data()
{
    QTest::addColumn<QSize>("bitmap");
    QTest::addColumn<QRectF>("shown");
    QTest::newRow("version 2, larger") << QSize(330, 330) << QRectF(0, 0, 310, 310);
    QTest::newRow("version 1, smaller") << QSize(250, 250) << QRectF(0, 0, 310, 310);
    // 400x200 halves in height to 310x155 and is centred, so its top is (310 - 155) / 2 = 77.5.
    QTest::newRow("wide keeps proportions") << QSize(400, 200) << QRectF(0, 77.5, 310, 155);
    QTest::newRow("none") << QSize() << QRectF();
}

void tst_QrCodePanel::codeFitsItsArea()
{
    QFETCH(QSize, bitmap);
    QFETCH(QRectF, shown);
    QImage image;
    if (bitmap.isValid()) {
        image = QImage(bitmap, QImage::Format_RGB32);
        image.fill(Qt::black);
    }
    TQrImage view;
    view.SetBitmap(image);
    QCOMPARE(view.ShownRect(), shown);
    QCOMPARE(view.Bitmap(), image);

    // Scaled to the widget's size so that the sampled coordinates stay logical pixels when the
    // grab has a higher device pixel ratio.
    const QImage painted = view.grab().toImage().scaled(view.size());
    const auto black = [&painted](int AX, int AY) { return painted.pixel(AX, AY) == qRgb(0, 0, 0); };
    QCOMPARE(black(155, 155), !image.isNull());
    // Only rows whose shown rect starts at or above y = 3 paint black there.
    QCOMPARE(black(155, 3), !image.isNull() && shown.top() <= 3);
    QCOMPARE(black(3, 155), !image.isNull());
}

QTEST_MAIN(tst_QrCodePanel)
#include "tst_qrcodepanel.moc"
