/*
 * Builds the undo steps for an open test as QUndoCommand subclasses and hands them out through the
 * factory functions at the end. Question steps reach their questions through the tab widget by
 * position, and each time they put one back they give the frame a fresh copy from CopyQuestion, so
 * the stored shared copy never changes. Typing steps in the same field merge while the pauses
 * between them stay short, timed by Now. Steps that record a change already on screen skip the
 * redo that QUndoStack::push runs at once.
 */
#include "Forms/EditCommands.h"

#include "Forms/QuestionTabs.h"

#include <QElapsedTimer>

namespace EditCommands {

namespace {

enum TCommandId { TypingId = 1 };

// A function-local static, so SetClock and Now share one clock; it is empty until a test sets it.
TClock &Clock()
{
    static TClock clock;
    return clock;
}

// Without a replaced clock, the result counts milliseconds from the first call, which is enough
// because only differences between two results are compared.
qint64 Now()
{
    if (Clock())
        return Clock()();
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// Only these two kinds return TypingId, so only they ever merge.
bool IsTyping(TQuestionEditKind AKind)
{
    return AKind == TQuestionEditKind::QuestionText || AKind == TQuestionEditKind::AnswerText;
}

// Brings the question at APosition into view.
TfrEditorFrame *ShowQuestion(TQuestionTabWidget *ATabs, int APosition)
{
    ATabs->setCurrentIndex(APosition);
    return ATabs->Frame(APosition);
}

// The same, its text focused: a whole question came, went or moved.
void FocusQuestion(TQuestionTabWidget *ATabs, int APosition)
{
    if (TfrEditorFrame *frame = ShowQuestion(ATabs, APosition))
        frame->FocusEdit(TQuestionEditKind::QuestionText, -1);
}

class TQuestionEditCommand : public QUndoCommand
{
public:
    TQuestionEditCommand(TQuestionTabWidget *ATabs, int APosition, const TQuestionEdit &AEdit)
        : QUndoCommand(EditName(AEdit.Kind)), FTabs(ATabs), FPosition(APosition), FEdit(AEdit), FTime(Now())
    {
    }

    // QUndoStack offers a merge only when both ids are equal and not -1. Both typing kinds share
    // one id, so mergeWith has to check the kind itself.
    int id() const override { return IsTyping(FEdit.Kind) ? TypingId : -1; }

    bool mergeWith(const QUndoCommand *AOther) override
    {
        // Only this class returns TypingId, so the other command is always one of these.
        const auto *other = static_cast<const TQuestionEditCommand *>(AOther);
        // FTime is moved to each merged keystroke, so the pause is measured from the last key, not
        // the first. With keys at 0, 900 and 1800 ms, all three become one step. A key at 3000 ms
        // is 1200 ms after the last one, so it starts a new step.
        if (other->FPosition != FPosition || other->FEdit.Kind != FEdit.Kind ||
            other->FEdit.Answer != FEdit.Answer || other->FTime - FTime > TypingPauseMs)
            return false;
        // Before stays the state prior to the first merged keystroke; only After advances.
        FEdit.After = other->FEdit.After;
        FTime = other->FTime;
        // Typed and erased again: no step is left, and a saved document is clean again.
        setObsolete(TfrEditorFrame::SameContent(*FEdit.Before, *FEdit.After));
        return true;
    }

    void undo() override { Put(FEdit.Before); }

    // FMade starts true because push calls redo right away, and the frame already shows the edit.
    // Every later redo restores After.
    void redo() override
    {
        if (FMade) {
            FMade = false;
            return;
        }
        Put(FEdit.After);
    }

private:
    // Switches to the tab first, so the user sees what changed. If the frame cannot be found,
    // nothing happens. The cursor returns to the edited field or answer.
    void Put(const TQuestionPtr &AQuestion)
    {
        TfrEditorFrame *frame = ShowQuestion(FTabs, FPosition);
        if (!frame)
            return;
        frame->RestoreQuestion(CopyQuestion(*AQuestion));
        frame->FocusEdit(FEdit.Kind, FEdit.Answer);
    }

    TQuestionTabWidget *FTabs;
    int FPosition;
    TQuestionEdit FEdit;
    qint64 FTime;
    bool FMade = true;
};

class TInsertQuestionsCommand : public QUndoCommand
{
public:
    TInsertQuestionsCommand(TQuestionTabWidget *ATabs, int APosition, std::vector<TQuestionPtr> AQuestions,
                            const QString &AName)
        : QUndoCommand(AName), FTabs(ATabs), FPosition(APosition), FQuestions(std::move(AQuestions))
    {
    }

    void redo() override
    {
        {
            // The batch exists only inside this block, so it has ended before the focus moves.
            const TQuestionTabWidget::TBatch batch(*FTabs);
            for (size_t i = 0; i < FQuestions.size(); ++i) {
                // At the end the other tabs keep their captions.
                const int position = FPosition + int(i);
                // Example: with FPosition 2 and three questions, the tabs go in at 2, 3 and 4, and
                // tab 4 gets the focus. A position equal to the count appends instead of
                // inserting.
                TfrEditorFrame *frame = position == FTabs->QuestionCount() ? FTabs->AddQuestion()
                                                                           : FTabs->InsertQuestion(position);
                frame->LoadQuestion(CopyQuestion(*FQuestions[i]));
            }
        }
        FocusQuestion(FTabs, FPosition + int(FQuestions.size()) - 1);
    }

    // Removes exactly as many tabs as redo added, starting at the same position.
    void undo() override { FTabs->RemoveQuestions(FPosition, int(FQuestions.size())); }

private:
    TQuestionTabWidget *FTabs;
    int FPosition;
    std::vector<TQuestionPtr> FQuestions;
};

class TRemoveQuestionCommand : public QUndoCommand
{
public:
    // The "only question" flag and the question's contents are captured here, before the first
    // redo. The frame at APosition must therefore exist when the command is made.
    TRemoveQuestionCommand(TQuestionTabWidget *ATabs, int APosition, const QString &AName)
        : QUndoCommand(AName), FTabs(ATabs), FPosition(APosition), FOnly(ATabs->QuestionCount() == 1),
          FQuestion(ATabs->Frame(APosition)->ReadQuestion())
    {
    }

    void redo() override
    {
        // The last tab is never removed. Its question is replaced by an empty one, and undo loads
        // the saved copy back into frame 0.
        if (FOnly)
            FTabs->Frame(0)->RestoreQuestion(std::make_unique<TQuestion>());
        else
            FTabs->RemoveQuestion(FTabs->Frame(FPosition));
    }

    void undo() override
    {
        if (FOnly)
            FTabs->Frame(0)->RestoreQuestion(CopyQuestion(*FQuestion));
        else
            FTabs->InsertQuestion(FPosition)->LoadQuestion(CopyQuestion(*FQuestion));
        FocusQuestion(FTabs, FPosition);
    }

private:
    TQuestionTabWidget *FTabs;
    int FPosition;
    bool FOnly;
    TQuestionPtr FQuestion;
};

class TMoveQuestionCommand : public QUndoCommand
{
public:
    TMoveQuestionCommand(TQuestionTabWidget *ATabs, int AFrom, int ATo, bool AMade)
        : QUndoCommand(QStringLiteral("перемещение вопроса")), FTabs(ATabs), FFrom(AFrom), FTo(ATo),
          FMade(AMade)
    {
    }

    void redo() override
    {
        // A dragged tab is already at FTo, so the first redo only moves the focus there.
        if (FMade)
            FMade = false;
        else
            FTabs->MoveQuestion(FFrom, FTo);
        FocusQuestion(FTabs, FTo);
    }

    void undo() override
    {
        FTabs->MoveQuestion(FTo, FFrom);
        FocusQuestion(FTabs, FFrom);
    }

private:
    TQuestionTabWidget *FTabs;
    int FFrom, FTo;
    bool FMade;
};

// Sets all four fields together, so one step always restores title, shuffle, ID and upload time as
// a set.
void PutFields(TTest &ATest, const TTestFields &AFields)
{
    ATest.SetTitle(AFields.Title);
    ATest.SetShuffle(AFields.Shuffle);
    ATest.SetID(AFields.ID);
    ATest.SetUploaded(AFields.Uploaded);
}

class TTestFieldsCommand : public QUndoCommand
{
public:
    // FBefore is read from the test at construction, so the command must be made before the test's
    // fields change.
    TTestFieldsCommand(TTest *ATest, const TTestFields &AFields, const QString &AName,
                       std::function<void()> AChanged)
        : QUndoCommand(AName), FTest(ATest), FBefore(FieldsOf(*ATest)), FAfter(AFields),
          FChanged(std::move(AChanged))
    {
    }

    void redo() override { Put(FAfter); }
    void undo() override { Put(FBefore); }

private:
    void Put(const TTestFields &AFields)
    {
        PutFields(*FTest, AFields);
        // An empty callback is skipped.
        if (FChanged)
            FChanged();
    }

    TTest *FTest;
    TTestFields FBefore, FAfter;
    std::function<void()> FChanged;
};

} // namespace

// An empty function brings back the elapsed timer, because Now checks the clock before using it.
void SetClock(TClock AClock)
{
    Clock() = std::move(AClock);
}

// Both typing kinds share one name, matching their shared merge id. A value outside the switch
// gives an empty name.
QString EditName(TQuestionEditKind AKind)
{
    switch (AKind) {
    case TQuestionEditKind::QuestionText:
    case TQuestionEditKind::AnswerText:
        return QStringLiteral("ввод текста");
    case TQuestionEditKind::AddAnswer:
        return QStringLiteral("добавление ответа");
    case TQuestionEditKind::DeleteAnswer:
        return QStringLiteral("удаление ответа");
    case TQuestionEditKind::MoveAnswer:
        return QStringLiteral("перемещение ответа");
    case TQuestionEditKind::ClearAnswers:
        return QStringLiteral("удаление всех ответов");
    case TQuestionEditKind::RightAnswer:
        return QStringLiteral("выбор правильного ответа");
    case TQuestionEditKind::AnswersType:
        return QStringLiteral("смена типа вопроса");
    case TQuestionEditKind::SetPicture:
        return QStringLiteral("добавление изображения");
    case TQuestionEditKind::DeletePicture:
        return QStringLiteral("удаление изображения");
    }
    return {};
}

std::unique_ptr<TQuestion> CopyQuestion(const TQuestion &AQuestion)
{
    auto copy = std::make_unique<TQuestion>();
    copy->Assign(AQuestion);
    return copy;
}

// Each factory returns a new command. The caller hands it to a QUndoStack, which takes ownership
// on push.
QUndoCommand *QuestionEdit(TQuestionTabWidget *ATabs, int APosition, const TQuestionEdit &AEdit)
{
    return new TQuestionEditCommand(ATabs, APosition, AEdit);
}

QUndoCommand *InsertQuestions(TQuestionTabWidget *ATabs, int APosition, std::vector<TQuestionPtr> AQuestions,
                              const QString &AName)
{
    return new TInsertQuestionsCommand(ATabs, APosition, std::move(AQuestions), AName);
}

QUndoCommand *RemoveQuestion(TQuestionTabWidget *ATabs, int APosition, const QString &AName)
{
    return new TRemoveQuestionCommand(ATabs, APosition, AName);
}

QUndoCommand *MoveQuestion(TQuestionTabWidget *ATabs, int AFrom, int ATo, bool AMade)
{
    return new TMoveQuestionCommand(ATabs, AFrom, ATo, AMade);
}

TTestFields FieldsOf(const TTest &ATest)
{
    return {ATest.Title(), ATest.Shuffle(), ATest.ID(), ATest.Uploaded()};
}

QUndoCommand *SetTestFields(TTest *ATest, const TTestFields &AFields, const QString &AName,
                            std::function<void()> AChanged)
{
    return new TTestFieldsCommand(ATest, AFields, AName, std::move(AChanged));
}

} // namespace EditCommands
