#pragma once

// Scope guards for long steps of the user interface.

#include <QApplication>
#include <QCursor>
#include <QPointer>
#include <QWidget>

// Shows the busy cursor for as long as it lives; nested guards stack.
class TBusyCursor
{
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor &) = delete;
    TBusyCursor &operator=(const TBusyCursor &) = delete;
};

// Stops a widget from repainting while many of its children change. A widget whose updates
// are already off (itself or through a parent's guard) is left alone: turning it back on
// is the business of whoever turned it off.
class TUpdatesBlocker
{
public:
    explicit TUpdatesBlocker(QWidget *AWidget) : FWidget(AWidget->updatesEnabled() ? AWidget : nullptr)
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(false);
    }
    ~TUpdatesBlocker()
    {
        if (FWidget)
            FWidget->setUpdatesEnabled(true);
    }
    TUpdatesBlocker(const TUpdatesBlocker &) = delete;
    TUpdatesBlocker &operator=(const TUpdatesBlocker &) = delete;

private:
    QPointer<QWidget> FWidget;
};
