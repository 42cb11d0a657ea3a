// Scope guards of long user-interface steps.

#include "Common/UiGuards.h"

#include <QTest>

class TestUiGuards : public QObject
{
    Q_OBJECT

private slots:
    void busyCursorStacks();
    void nestedBlockersRestoreUpdates();
    void blockerLeavesDisabledWidgetAlone();
};

void TestUiGuards::busyCursorStacks()
{
    QVERIFY(!QApplication::overrideCursor());
    {
        TBusyCursor outer;
        {
            TBusyCursor inner;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestUiGuards::nestedBlockersRestoreUpdates()
{
    QWidget window;
    auto *child = new QWidget(&window);
    {
        TUpdatesBlocker outer(&window);
        {
            TUpdatesBlocker inner(child); // already off through the window
            QVERIFY(!child->updatesEnabled());
        }
        QVERIFY(!window.updatesEnabled());
    }
    QVERIFY(window.updatesEnabled());
    QVERIFY(child->updatesEnabled());
}

void TestUiGuards::blockerLeavesDisabledWidgetAlone()
{
    QWidget widget;
    widget.setUpdatesEnabled(false);
    {
        TUpdatesBlocker blocker(&widget);
    }
    QVERIFY(!widget.updatesEnabled());

    // A widget destroyed inside the guard's scope is not touched afterwards.
    auto doomed = std::make_unique<QWidget>();
    TUpdatesBlocker blocker(doomed.get());
    doomed.reset();
}

QTEST_MAIN(TestUiGuards)
#include "tst_uiguards.moc"
