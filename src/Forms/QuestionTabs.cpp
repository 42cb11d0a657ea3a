/*
 * Runs the question tabs. Every question tab's page is an editor frame, and the plus tab after
 * them has an empty page. CreateQuestionTab makes every frame and connects it to this widget's
 * signals and callbacks. Adding, inserting, moving and removing questions end with Renumber, so
 * the captions count 1 to QuestionCount() in tab order. Frames are built lazily: the tab after the
 * current one is built at once, and the single-shot build timer builds the rest in short slices
 * and is pushed back after each switch or edit. FMoving marks moves the widget makes itself, so
 * TabMoved reacts only to a user's drag.
 */
#include "Forms/QuestionTabs.h"

#include "Common/CommonUtils.h"
#include "Common/UiGuards.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionTabBar.h"
#include "Frames/Editor.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>

namespace {

// Icon size for the whole tab bar; in this code only the plus tab is given an icon.
constexpr int PlusIconSide = 24;
// Idle building of the frames not yet shown: short slices, so the user never waits for one,
// and a pause after a switch or an edit, so the user's own work comes first.
constexpr int BuildSliceMs = 8;
constexpr int UserPauseMs = 300;

// ANumber is 1-based: the tab at position 2 reads number 3.
QString QuestionCaption(int ANumber)
{
    return MainTexts::QuestionCaptionPattern.arg(ANumber);
}

} // namespace

TQuestionTabWidget::TQuestionTabWidget(const TQuestionTabsLook &ALook, QWidget *AParent)
    : QTabWidget(AParent), FBar(new TQuestionTabBar(this)), FBuildTimer(new QTimer(this)), FLook(ALook)
{
    // Because the timer is single-shot, each start() replaces a pending timeout. A run of edits
    // therefore pushes the idle pass back to UserPauseMs after the last one.
    FBuildTimer->setSingleShot(true);
    connect(FBuildTimer, &QTimer::timeout, this, &TQuestionTabWidget::BuildSomeFrames);
    // The new current tab is built by being shown. Building its neighbour now and postponing the
    // idle pass keeps the switch itself quick.
    connect(this, &QTabWidget::currentChanged, this, [this](int AIndex) {
        BuildNextFrame(AIndex);
        BuildFramesLater(UserPauseMs);
    });
    connect(this, &TQuestionTabWidget::QuestionChanged, this, [this] { BuildFramesLater(UserPauseMs); });

    // The bar is replaced before any tab is added, as QTabWidget requires.
    setTabBar(FBar);
    FBar->setIconSize(QSize(PlusIconSide, PlusIconSide));
    connect(FBar, &TQuestionTabBar::PlusTabPressed, this, &TQuestionTabWidget::PlusTabPressed);
    connect(FBar, &TQuestionTabBar::QuestionTabMenuRequested, this,
            &TQuestionTabWidget::QuestionTabMenuRequested);

    // Question tabs are dragged into another order; the plus tab stays last.
    FBar->setMovable(true);
    // The bar also emits tabMoved for moves that MoveQuestion and TabMoved make themselves;
    // FMoving tells those apart from a drag.
    connect(FBar, &QTabBar::tabMoved, this, &TQuestionTabWidget::TabMoved);

    FPlus = new QWidget(this);
    FPlus->setObjectName(QStringLiteral("tiPlus"));
    // The plus tab is added first, so it stays last while question tabs are inserted before it.
    const int index = addTab(FPlus, IconFromImage(FLook.Plus), QString());
    setTabToolTip(index, FLook.PlusHint);

    // The first question goes in at 0, ahead of the plus tab. The plus tab became current when it
    // was the only tab, so setCurrentIndex(0) moves the current tab to the question.
    CreateQuestionTab(0, MainTexts::QuestionCaptionFirst);
    setCurrentIndex(0);
}

// Pairs BeginBatch and EndBatch by scope. The bar counts the nesting, so batches may be nested
// inside one another.
TQuestionTabWidget::TBatch::TBatch(TQuestionTabWidget &ATabs) : FBar(ATabs.FBar)
{
    FBar->BeginBatch();
}

TQuestionTabWidget::TBatch::~TBatch()
{
    FBar->EndBatch();
}

TfrEditorFrame *TQuestionTabWidget::Frame(int APosition) const
{
    // qobject_cast yields nullptr both for the plus page and for an out-of-range position, where
    // widget() is already nullptr.
    return qobject_cast<TfrEditorFrame *>(widget(APosition)); // the plus tab holds none
}

// Inserts a new frame at APosition with a close button. It builds the frame at once only when the
// frame lands right after the current tab; otherwise the idle pass builds it later.
TfrEditorFrame *TQuestionTabWidget::CreateQuestionTab(int APosition, const QString &ACaption)
{
    auto *frame = new TfrEditorFrame(this);
    frame->setObjectName(QStringLiteral("efrQuestion"));
    frame->SetIcons(FLook.NoImage, FLook.ImageAdd, FLook.ImageDelete, FLook.Plus, FLook.Clear, FLook.Upper,
                    FLook.Lower);
    frame->SetDeleteImage(&FLook.Delete);
    // QuestionChanged also restarts the build timer, through the connection made in the
    // constructor.
    frame->ChangeCallback = [this] { emit QuestionChanged(); };
    // indexOf is looked up on each edit rather than captured, because moves and removals change
    // the frame's position.
    frame->EditCallback = [this, frame](const TQuestionEdit &AEdit) {
        if (EditCallback)
            EditCallback(indexOf(frame), AEdit);
    };
    frame->ImageClickCallback = [this](const QImage &AImage) { emit ImageClicked(AImage); };
    // Not shown here: showing builds it, and the tab widget shows the current page only.
    const int index = insertTab(APosition, frame, ACaption);

    auto *close = new TTabCloseButton(FLook.Close, FBar);
    close->setToolTip(FLook.CloseHint);
    // The QPointer makes a click that arrives after the frame is deleted emit nothing.
    connect(close, &QAbstractButton::clicked, this, [this, page = QPointer<TfrEditorFrame>(frame)] {
        if (page)
            emit CloseRequested(page);
    });
    FBar->setTabButton(index, FBar->CloseButtonSide(), close);
    // This is the same neighbour rule BuildNextFrame applies on each switch. For example, with tab
    // 0 current, a tab inserted at 1 is built now. Inserting at or before the current tab shifts
    // currentIndex(), so such a tab is left for later.
    if (index == currentIndex() + 1)
        frame->Build();
    // An idle pass is started at once only when none is pending, so a running UserPauseMs delay is
    // never cut short.
    if (!FBuildTimer->isActive())
        BuildFramesLater(0);
    return frame;
}

void TQuestionTabWidget::BuildNextFrame(int ACurrent)
{
    // The next question is the likeliest to be looked at next: ready before it is asked for.
    if (TfrEditorFrame *next = Frame(ACurrent + 1))
        next->Build();
}

void TQuestionTabWidget::BuildFramesLater(int ADelayMs)
{
    FBuildTimer->start(ADelayMs);
}

// Builds unbuilt frames in tab order until BuildSliceMs has passed. It then re-arms the timer with
// zero delay, so the event loop runs between slices. The chain ends when a pass finds nothing left
// to build.
void TQuestionTabWidget::BuildSomeFrames()
{
    QElapsedTimer slice;
    slice.start();
    // Looked up afresh each time: tabs come and go between slices.
    for (int p = 0; p < QuestionCount(); ++p) {
        TfrEditorFrame *frame = Frame(p);
        if (!frame || frame->Built())
            continue;
        frame->Build();
        // The time is checked after each build, so a slice builds at least one frame even when
        // that frame alone takes longer than the slice.
        if (slice.elapsed() >= BuildSliceMs) {
            BuildFramesLater(0);
            return;
        }
    }
}

// The number shown is position + 1: with 3 questions, the new tab goes in at 3 and reads 4.
TfrEditorFrame *TQuestionTabWidget::AddQuestion()
{
    const int position = QuestionCount(); // just before the plus tab
    return CreateQuestionTab(position, QuestionCaption(position + 1));
}

TfrEditorFrame *TQuestionTabWidget::InsertQuestion(int APosition)
{
    // The tab starts with an empty caption; Renumber then gives it and every tab after it their
    // numbers.
    TfrEditorFrame *frame = CreateQuestionTab(APosition, QString());
    Renumber();
    return frame;
}

void TQuestionTabWidget::Renumber()
{
    for (int p = 0; p < QuestionCount(); ++p)
        setTabText(p, QuestionCaption(p + 1));
}

void TQuestionTabWidget::MoveQuestion(int AFrom, int ATo)
{
    // Frame(ATo) is null for the plus tab and for out-of-range positions, so no question is moved
    // onto or past the plus tab.
    if (AFrom == ATo || !Frame(AFrom) || !Frame(ATo))
        return;
    {
        // The rollback keeps FMoving true only for this block. TabMoved therefore ignores the
        // tabMoved that moveTab emits, and no QuestionMoved goes out for a move the caller asked
        // for.
        const QScopedValueRollback<bool> moving(FMoving, true);
        FBar->moveTab(AFrom, ATo); // the pages follow the bar
    }
    Renumber();
}

void TQuestionTabWidget::TabMoved(int AFrom, int ATo)
{
    if (FMoving)
        return;
    // The page is kept rather than ATo, because putting the plus tab back can shift the page. For
    // example, with [q0, q1, plus], dragging q0 to 2 gives [q1, plus, q0]. The plus tab then moves
    // to 2, q0 ends at 1, and QuestionMoved(0, 1) is emitted.
    QWidget *page = widget(ATo);
    {
        // A question dropped on the plus tab's place goes just before it.
        const QScopedValueRollback<bool> moving(FMoving, true);
        if (indexOf(FPlus) != count() - 1)
            FBar->moveTab(indexOf(FPlus), count() - 1);
    }
    Renumber();
    const int to = indexOf(page);
    // Nothing is emitted when the plus tab itself was dragged, or when the question ends where it
    // started once the plus tab is back in place.
    if (page != FPlus && to != AFrom)
        emit QuestionMoved(AFrom, to);
}

void TQuestionTabWidget::RemoveQuestion(TfrEditorFrame *AFrame)
{
    const int position = indexOf(AFrame);
    // A frame that is not a page of this widget is ignored.
    if (position < 0)
        return;
    if (QuestionCount() == 1) {
        // The only question is emptied, never removed.
        AFrame->ClearAll();
        return;
    }
    // The current index is read before removeTab, which shifts every later index down by one.
    const int active = currentIndex();
    {
        TUpdatesBlocker blocker(this);
        removeTab(position);
        // removeTab only takes the page out of the widget, so the frame is deleted here.
        delete AFrame;
        // For example, with tabs 0 to 3 and 2 current: removing 2 makes 1 current, removing 0
        // keeps the same tab current at its new index 1, and removing 3 keeps 2.
        if (position == active)
            setCurrentIndex(position > 0 ? position - 1 : 0);
        else
            setCurrentIndex(active < position ? active : active - 1);
    }
    Renumber();
}

void TQuestionTabWidget::RemoveQuestions(int APosition, int ACount)
{
    {
        TUpdatesBlocker blocker(this);
        // Each removal shifts the next question into APosition, so the same index is removed each
        // time. The loop stops before the last question, and at the plus tab, where Frame is null.
        for (int i = 0; i < ACount && QuestionCount() > 1; ++i) {
            QWidget *page = Frame(APosition);
            if (!page)
                break;
            removeTab(APosition);
            delete page;
        }
        // For example, removing from 3 on makes 2 current, and removing from 0 on makes the new
        // first tab current.
        setCurrentIndex(std::max(0, APosition - 1));
    }
    Renumber();
}

void TQuestionTabWidget::ClearToOneQuestion()
{
    TUpdatesBlocker blocker(this);
    // Removing from the end means the indexes still to be removed never shift. The first frame is
    // then emptied in place rather than replaced.
    while (QuestionCount() > 1) {
        QWidget *last = widget(QuestionCount() - 1);
        removeTab(QuestionCount() - 1);
        delete last;
    }
    setCurrentIndex(0);
    if (TfrEditorFrame *first = Frame(0))
        first->ClearAll();
}

// TabsChanged is emitted once for every single insert or removal, including the plus tab's in the
// constructor and each tab that a batch adds.
void TQuestionTabWidget::tabInserted(int AIndex)
{
    QTabWidget::tabInserted(AIndex);
    emit TabsChanged();
}

void TQuestionTabWidget::tabRemoved(int AIndex)
{
    QTabWidget::tabRemoved(AIndex);
    emit TabsChanged();
}
