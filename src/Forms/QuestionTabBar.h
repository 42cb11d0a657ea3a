#pragma once

// The tab bar of the question tabs. Its last tab is the plus tab: pressing it never selects
// it but asks for a new question. Question tabs keep a fixed minimum width and carry a
// round close button.

#include <QAbstractButton>
#include <QImage>
#include <QTabBar>

class TQuestionTabBar : public QTabBar
{
    Q_OBJECT
public:
    static constexpr int QuestionTabWidth = 100;
    static constexpr int TabHeight = 26;

    explicit TQuestionTabBar(QWidget *AParent = nullptr);

    bool IsPlusTab(int AIndex) const { return AIndex >= 0 && AIndex == count() - 1; }
    // The side of a tab where the close button goes in this style.
    ButtonPosition CloseButtonSide() const;

    // Every tab added lays out all the tabs again, and placing their close buttons is the
    // costly part: between these two calls (nested as often as wished) the buttons are
    // placed once, at the end.
    void BeginBatch();
    void EndBatch();

signals:
    void PlusTabPressed();
    void QuestionTabMenuRequested(int AIndex, const QPoint &AGlobalPos);

protected:
    QSize tabSizeHint(int AIndex) const override;
    void initStyleOption(QStyleOptionTab *AOption, int AIndex) const override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseDoubleClickEvent(QMouseEvent *AEvent) override;
    void contextMenuEvent(QContextMenuEvent *AEvent) override;

private:
    bool FPlusJustPressed = false;
    int FBatches = 0;
};

// Close button of a question tab: a small cross that shows a light disc under the pointer.
class TTabCloseButton : public QAbstractButton
{
    Q_OBJECT
public:
    // ACross may be empty; a cross is drawn then.
    explicit TTabCloseButton(const QImage &ACross, QWidget *AParent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;

private:
    QImage FCross;
    bool FHot = false;
};
