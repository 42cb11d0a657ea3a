// The main window's question commands: the frames in and out of the test, add, duplicate,
// delete, the clipboard, appending another test and the picture viewer.

#include "Forms/Main.h"

#include "Common/Dialogs.h"
#include "Common/UiGuards.h"
#include "Data/Files/DataError.h"
#include "Data/State/Consts.h"
#include "Forms/Image.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionClipboard.h"
#include "Forms/QuestionTabs.h"
#include "Frames/Editor.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

#include <optional>

namespace {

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
    // The first question goes into the tab that is there already.
    if (FTest->Count() > 0)
        PutQuestionIntoFrame(*tcTabs->Frame(0), *FTest->Items(0));
    AddQuestionTabs(*FTest, 1);
}

TfrEditorFrame *TfmMain::AddQuestionTabs(const TTest &ATest, int AFirst)
{
    TUpdatesBlocker blocker(tcTabs);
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
    tcTabs->setCurrentWidget(tcTabs->AddQuestion());
    SetEdited(true);
}

void TfmMain::actDublicateQuestionExecute()
{
    const TfrEditorFrame *source = tcTabs->CurrentFrame();
    if (!source)
        return;
    const int position = tcTabs->currentIndex() + 1;
    tcTabs->InsertQuestion(position)->LoadQuestion(QuestionFromFrame(*source));
    tcTabs->setCurrentIndex(position);
    SetEdited(true);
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
                RemoveQuestion(frame);
        },
        Qt::QueuedConnection);
}

void TfmMain::RemoveQuestion(TfrEditorFrame *AFrame)
{
    tcTabs->RemoveQuestion(AFrame);
    SetEdited(true);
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
    RemoveQuestion(frame);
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
    actAddQuestionExecute();
    tcTabs->CurrentFrame()->LoadQuestion(std::move(question));
    SetEdited(true);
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
    {
        TBusyCursor busy;
        if (TfrEditorFrame *last = AddQuestionTabs(*appended, 0))
            tcTabs->setCurrentWidget(last);
        SetEdited(true);
    }
    if (report)
        Dialogs::ShowInfo(this, MainTexts::ImportCaption, report->ImportSummary(MainTexts::ReportItemsShown));
}
