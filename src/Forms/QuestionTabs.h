#pragma once

// The question tabs: one tab per question, whose page is the question's editor frame, and the
// plus tab last, which holds no question and asks for one when pressed. The widget makes,
// finds, numbers and removes the question tabs; what a frame holds is its owner's business.
// A frame makes its controls when its tab is first shown or its tab comes next to the current
// one; the others are made a few at a time while the program is idle, so a big test opens at
// the speed of its first question.

#include <QImage>
#include <QString>
#include <QTabWidget>
#include <functional>

class QTimer;
class TQuestionTabBar;
class TfrEditorFrame;
struct TQuestionEdit;

// What the question tabs are drawn with.
struct TQuestionTabsLook
{
    // Every editor frame: the no-picture placeholder, its buttons, the answer rows' delete button.
    // Plus is the plus tab's icon as well.
    QImage NoImage, ImageAdd, ImageDelete, Plus, Clear, Upper, Lower, Delete;
    QImage Close; // the cross of a question tab's close button
    QString PlusHint, CloseHint;
};

class TQuestionTabWidget : public QTabWidget
{
    Q_OBJECT
public:
    // Starts with the first question tab, current, and the plus tab.
    explicit TQuestionTabWidget(const TQuestionTabsLook &ALook, QWidget *AParent = nullptr);

    int QuestionCount() const { return count() - 1; }
    // The frame of the question tab at APosition; nullptr for the plus tab and outside the tabs.
    TfrEditorFrame *Frame(int APosition) const;
    TfrEditorFrame *CurrentFrame() const { return Frame(currentIndex()); }

    // A new question tab just before the plus tab, with its number; not made current.
    TfrEditorFrame *AddQuestion();
    // A new question tab at APosition; all question tabs are numbered afresh.
    TfrEditorFrame *InsertQuestion(int APosition);
    // Removes the tab of AFrame and numbers the others afresh; the only question is emptied
    // instead. The current tab stays current; when it is the one removed, the tab before it
    // (the new first, when it was first) takes its place.
    void RemoveQuestion(TfrEditorFrame *AFrame);
    // Removes ACount question tabs from APosition on (never all of them), numbers the others
    // afresh and makes the one before them current.
    void RemoveQuestions(int APosition, int ACount);
    // Back to the first question tab, emptied and current, and the plus tab.
    void ClearToOneQuestion();
    // Moves the question tab at AFrom to ATo; all question tabs are numbered afresh.
    void MoveQuestion(int AFrom, int ATo);

    // Many tabs added together: while it lives, the tab bar places its buttons once, at the end.
    class TBatch
    {
    public:
        explicit TBatch(TQuestionTabWidget &ATabs);
        ~TBatch();
        TBatch(const TBatch &) = delete;
        TBatch &operator=(const TBatch &) = delete;

    private:
        TQuestionTabBar *FBar;
    };

    // Every edit a frame reports, with the frame's position.
    std::function<void(int APosition, const TQuestionEdit &AEdit)> EditCallback;

signals:
    void QuestionChanged(); // an edit in any frame
    void ImageClicked(const QImage &AImage);
    void CloseRequested(TfrEditorFrame *AFrame);
    void PlusTabPressed();
    void QuestionTabMenuRequested(int AIndex, const QPoint &AGlobalPos);
    void QuestionMoved(int AFrom, int ATo); // dragged by the user, already in place
    void TabsChanged();                     // a tab came or went

protected:
    void tabInserted(int AIndex) override;
    void tabRemoved(int AIndex) override;

private:
    TfrEditorFrame *CreateQuestionTab(int APosition, const QString &ACaption);
    void Renumber();
    void TabMoved(int AFrom, int ATo);
    void BuildNextFrame(int ACurrent);
    void BuildFramesLater(int ADelayMs);
    void BuildSomeFrames();

    TQuestionTabBar *FBar; // owned by the tab widget
    QWidget *FPlus;        // the plus tab's page, owned by the tab widget
    bool FMoving = false;  // a move of our own, not the user's drag
    QTimer *FBuildTimer;   // owned by the tab widget
    TQuestionTabsLook FLook;
};
