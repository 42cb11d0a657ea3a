// The main window's question commands: the frames in and out of the test, add, duplicate,
// delete, the clipboard, appending another test and the picture viewer.

#include "Forms/Main.h"

#include "Common/Dialogs.h"
#include "Common/UiGuards.h"
#include "Data/Files/DataError.h"
#include "Data/Pictures/StoredPicture.h"
#include "Data/State/Consts.h"
#include "Forms/EditCommands.h"
#include "Forms/Image.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionClipboard.h"
#include "Forms/QuestionTabs.h"
#include "Frames/Editor.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QThreadPool>
#include <QUndoStack>

#include <optional>

namespace {

const QString AddStep = QStringLiteral("добавление вопроса");
const QString DuplicateStep = QStringLiteral("дублирование вопроса");
const QString DeleteStep = QStringLiteral("удаление вопроса");
const QString CutStep = QStringLiteral("вырезание вопроса");
const QString PasteStep = QStringLiteral("вставка вопроса");
const QString AppendStep = QStringLiteral("присоединение теста");

// The frame gets a copy of its own: the test's questions are rebuilt from the frames on save.
// A copy shares the picture, still encoded when the data keeps it so.
void PutQuestionIntoFrame(TfrEditorFrame &AFrame, const TQuestion &AQuestion)
{
    auto copy = std::make_unique<TQuestion>();
    copy->Assign(AQuestion);
    AFrame.LoadQuestion(std::move(copy));
}

// A frame not built yet gives back its question as loaded, without making any control.
std::unique_ptr<TQuestion> QuestionFromFrame(const TfrEditorFrame &AFrame)
{
    return AFrame.ReadQuestion();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The frames and the test

void TfmMain::UpdateTestFromFrames()
{
    FTest->Clear();
    for (int p = 0; p < tcTabs->QuestionCount(); ++p)
        FTest->Add(QuestionFromFrame(*tcTabs->Frame(p)));
}

void TfmMain::UpdateFramesFromTest()
{
    // The first question's picture, the one shown, is decoded on another core while the other
    // tabs are made.
    if (FTest->Count() > 0)
        if (std::shared_ptr<const TStoredPicture> picture = FTest->Items(0)->StoredPicture())
            QThreadPool::globalInstance()->start([picture] { picture->Image(); });
    AddQuestionTabs(*FTest, 1);
    // The first question goes into the tab that is there already.
    if (FTest->Count() > 0)
        PutQuestionIntoFrame(*tcTabs->Frame(0), *FTest->Items(0));
}

TfrEditorFrame *TfmMain::AddQuestionTabs(const TTest &ATest, int AFirst)
{
    TUpdatesBlocker blocker(tcTabs);
    const TQuestionTabWidget::TBatch batch(*tcTabs);
    TfrEditorFrame *last = nullptr;
    for (int i = AFirst; i < ATest.Count(); ++i) {
        last = tcTabs->AddQuestion();
        PutQuestionIntoFrame(*last, *ATest.Items(i));
    }
    return last;
}

// ---------------------------------------------------------------------------------------------
// Add, duplicate, delete

void TfmMain::actAddQuestionExecute()
{
    FHistory->push(EditCommands::InsertQuestions(tcTabs, tcTabs->QuestionCount(),
                                                 {std::make_shared<const TQuestion>()}, AddStep));
}

void TfmMain::actDublicateQuestionExecute()
{
    const TfrEditorFrame *source = tcTabs->CurrentFrame();
    if (!source)
        return;
    FHistory->push(EditCommands::InsertQuestions(tcTabs, tcTabs->currentIndex() + 1,
                                                 {QuestionFromFrame(*source)}, DuplicateStep));
}

void TfmMain::actDeleteQuestionExecute()
{
    if (TfrEditorFrame *frame = tcTabs->CurrentFrame())
        DeleteQuestionWithRequest(frame);
}

void TfmMain::DeleteQuestionWithRequest(TfrEditorFrame *AFrame)
{
    if (!Dialogs::Confirm(this, MainTexts::AskDeleteQuestion))
        return;
    // Later: the close button that asked lives on this tab and is still in its click.
    QMetaObject::invokeMethod(
        this,
        [this, frame = QPointer<TfrEditorFrame>(AFrame)] {
            if (frame)
                RemoveQuestion(frame, DeleteStep);
        },
        Qt::QueuedConnection);
}

void TfmMain::RemoveQuestion(TfrEditorFrame *AFrame, const QString &AName)
{
    const int position = tcTabs->indexOf(AFrame);
    if (position >= 0)
        FHistory->push(EditCommands::RemoveQuestion(tcTabs, position, AName));
}

void TfmMain::actUndoExecute()
{
    FHistory->undo();
}

void TfmMain::actRedoExecute()
{
    FHistory->redo();
}

void TfmMain::actMoveLeftExecute()
{
    MoveCurrentQuestion(-1);
}

void TfmMain::actMoveRightExecute()
{
    MoveCurrentQuestion(1);
}

void TfmMain::MoveCurrentQuestion(int AStep)
{
    const int from = tcTabs->currentIndex();
    const int to = from + AStep;
    if (tcTabs->Frame(from) && tcTabs->Frame(to))
        FHistory->push(EditCommands::MoveQuestion(tcTabs, from, to, false));
}

void TfmMain::pmPopupPopup(int ATabIndex, const QPoint &AGlobalPos)
{
    // The menu's commands act on the active tab: make it the one under the mouse.
    tcTabs->setCurrentIndex(ATabIndex);
    pmPopup->exec(AGlobalPos);
}

void TfmMain::ShowImage(const QImage &AImage)
{
    TfmImage viewer(this);
    viewer.SetBitmap(AImage);
    viewer.exec();
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TfmMain::actCopyExecute()
{
    TBusyCursor busy; // a big picture takes a moment to encode
    if (const TfrEditorFrame *frame = tcTabs->CurrentFrame())
        QuestionClipboard::PutQuestion(*QuestionFromFrame(*frame));
}

void TfmMain::actCutExecute()
{
    TfrEditorFrame *frame = tcTabs->CurrentFrame();
    if (!frame)
        return;
    actCopyExecute();
    RemoveQuestion(frame, CutStep);
}

void TfmMain::actPasteExecute()
{
    std::unique_ptr<TQuestion> question;
    std::optional<QString> error; // the reader's reason when it rejected the data
    {
        TBusyCursor busy; // and to decode
        try {
            question = QuestionClipboard::TakeQuestion();
        } catch (const EDataError &e) {
            error = e.Message();
        }
    }
    if (error) {
        Dialogs::ShowError(this, MainTexts::PasteFailed.arg(*error));
        return;
    }
    if (!question) {
        // The clipboard changed since Paste was last enabled.
        actPaste->setEnabled(false);
        return;
    }
    FHistory->push(EditCommands::InsertQuestions(
        tcTabs, tcTabs->QuestionCount(), {std::shared_ptr<const TQuestion>(std::move(question))}, PasteStep));
}

void TfmMain::UpdatePasteState()
{
    actPaste->setEnabled(EditorShown() && QuestionClipboard::HasQuestion());
}

// ---------------------------------------------------------------------------------------------
// Append another test

void TfmMain::actAppendExecute()
{
    const QString fileName =
        Dialogs::GetOpenFileName(this, MainTexts::AppendDialogTitle, MainTexts::AppendFilter);
    if (fileName.isEmpty())
        return;
    std::optional<TImportReport> report;                  // for a question bank
    const auto appended = ReadAppended(fileName, report); // a missing test file appends nothing
    if (!appended)
        return;
    if (appended->Count() > 0) {
        TBusyCursor busy;
        std::vector<EditCommands::TQuestionPtr> questions;
        for (int i = 0; i < appended->Count(); ++i)
            questions.push_back(EditCommands::CopyQuestion(*appended->Items(i)));
        FHistory->push(
            EditCommands::InsertQuestions(tcTabs, tcTabs->QuestionCount(), std::move(questions), AppendStep));
    } else {
        SetEdited(true); // nothing came, yet the document counts as touched, as it always has
    }
    if (report)
        Dialogs::ShowInfo(this, MainTexts::ImportCaption, report->ImportSummary(MainTexts::ReportItemsShown));
}
