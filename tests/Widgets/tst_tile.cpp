/*
 * Drives a TTile with key and mouse event sequences and checks how many clicked signals it emits,
 * whether it is left held down, and that it keeps the focus. Each row of activation_data is one
 * event list, replayed on a fresh tile inside an active window.
 */
#include "Widgets/Tile.h"

#include <QSignalSpy>
#include <QtTest>

class tst_Tile : public QObject
{
    Q_OBJECT
private slots:
    void activation_data();
    void activation();
};

void tst_Tile::activation_data()
{
    QTest::addColumn<QTestEventList>("events");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<bool>("down"); // held down after the events

    // A point well inside the 230x104 tile that activation creates.
    const QPoint inside(115, 52);
    const auto keys = [](std::initializer_list<Qt::Key> AKeys) {
        QTestEventList list;
        for (Qt::Key key : AKeys)
            list.addKeyClick(key);
        return list;
    };
    QTestEventList spaceHeld;
    spaceHeld.addKeyPress(Qt::Key_Space);
    // Escape while Space is held: the row expects no click from the later Space release and the
    // tile not left down.
    QTestEventList spaceLetGo = spaceHeld;
    spaceLetGo.addKeyClick(Qt::Key_Escape);
    spaceLetGo.addKeyRelease(Qt::Key_Space);
    QTestEventList click;
    click.addMouseClick(Qt::LeftButton, {}, inside);
    QTestEventList rightClick;
    rightClick.addMouseClick(Qt::RightButton, {}, inside);
    QTestEventList pressed;
    pressed.addMousePress(Qt::LeftButton, {}, inside);
    QTestEventList releasedOutside = pressed;
    // The release lands outside the tile, so the row expects the press to end without a click.
    releasedOutside.addMouseRelease(Qt::LeftButton, {}, QPoint(-5, -5));

    QTest::newRow("Return") << keys({Qt::Key_Return}) << 1 << false;
    QTest::newRow("keypad Enter") << keys({Qt::Key_Enter}) << 1 << false;
    QTest::newRow("Space") << keys({Qt::Key_Space}) << 1 << false;
    QTest::newRow("Space held") << spaceHeld << 0 << true;
    QTest::newRow("Space let go with Escape") << spaceLetGo << 0 << false;
    QTest::newRow("other keys") << keys({Qt::Key_A, Qt::Key_Escape, Qt::Key_Down, Qt::Key_Right}) << 0
                                << false;
    QTest::newRow("click") << click << 1 << false;
    QTest::newRow("right click") << rightClick << 0 << false;
    QTest::newRow("button held") << pressed << 0 << true;
    QTest::newRow("released outside") << releasedOutside << 0 << false;
}

void tst_Tile::activation()
{
    QFETCH(QTestEventList, events);
    QFETCH(int, clicks);
    QFETCH(bool, down);
    QWidget window;
    auto *tile = new TTile(TTileLook(), &window);
    tile->setFixedSize(230, 104);
    window.show();
    window.activateWindow();
    // Key events reach only the focus widget, so the window must be active before the tile takes
    // the focus and the events are replayed.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    tile->setFocus();
    QSignalSpy clicked(tile, &QAbstractButton::clicked);
    events.simulate(tile);
    QCOMPARE(clicked.count(), clicks);
    QCOMPARE(tile->isDown(), down);
    // The arrows stay with the window, where a button would move the focus on.
    QCOMPARE(QApplication::focusWidget(), tile);
}

QTEST_MAIN(tst_Tile)
#include "tst_tile.moc"
