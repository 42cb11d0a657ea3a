// The main window's question tabs: one editor frame per question tab, the plus tab last, the
// question commands and the clipboard.

#include "Forms/Main.h"

#include "Common/Dialogs.h"
#include "Common/UiGuards.h"
#include "Data/Consts.h"
#include "Data/DataError.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionClipboard.h"
#include "Forms/QuestionTabBar.h"
#include "Frames/Editor.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QPointer>
#include <QToolButton>

#include <QVBoxLayout>
#include <optional>

namespace {

QString QuestionCaption(int ANumber)
{
    return MainTexts::QuestionCaptionPattern.arg(ANumber);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Tabs and frames

QWidget *TfmMain::CreateQuestionTab(const QString &AName, int APosition, const QString &ACaption)
{
    auto *tab = new QWidget(tcTabs);
    tab->setObjectName(AName);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    const int index = tcTabs->insertTab(APosition, tab, ACaption);

    auto *close = new TTabCloseButton(FCloseImage, FTabBar);
    close->setToolTip(actDeleteQuestion->toolTip());
    connect(close, &QAbstractButton::clicked, this, [this, close] { CloseCircleClick(close); });
    FTabBar->setTabButton(index, FTabBar->CloseButtonSide(), close);

    PrepareEditorFrame(tab);
    return tab;
}

QWidget *TfmMain::AddQuestionTab()
{
    ++FTabCounter;
    const int position = tcTabs->count() - 1; // just before the plus tab
    return CreateQuestionTab(QStringLiteral("ti%1").arg(FTabCounter), position,
                             QuestionCaption(position + 1));
}

void TfmMain::PrepareEditorFrame(QWidget *ATab)
{
    auto *frame = new TfrEditorFrame(ATab);
    frame->setObjectName(QStringLiteral("efr") + ATab->objectName());
    frame->SetIcons(FNoImage, FImagesAdd, FImagesDelete, FPlus, FClear, FUpper, FLower);
    frame->ChangeCallback = [this] { SetEdited(true); };
    frame->SetDeleteImage(&FDelete);
    ATab->layout()->addWidget(frame);
    frame->ShowFrame();
}

TfrEditorFrame *TfmMain::GetEditorFrame(int APosition) const
{
    QWidget *tab = tcTabs->widget(APosition); // nullptr outside the tabs
    if (!tab)
        return nullptr;
    return tab->findChild<TfrEditorFrame *>(QStringLiteral("efr") + tab->objectName(),
                                            Qt::FindDirectChildrenOnly);
}

void TfmMain::PutQuestionIntoFrame(TfrEditorFrame &AFrame, const TQuestion &AQuestion) const
{
    // The type goes before the answers: a row files its mark under the current type.
    AFrame.SetQuestion(AQuestion.Question());
    AFrame.SetAnswersType(AQuestion.AnswersType());
    AFrame.SetImage(&AQuestion.Image());
    for (const auto &answer : AQuestion.Answers())
        AFrame.AddAnswer(answer->Answer(), answer->Right());
}

std::unique_ptr<TQuestion> TfmMain::GetQuestionFromFrame(int APosition) const
{
    const TfrEditorFrame *frame = GetEditorFrame(APosition);
    if (!frame)
        return nullptr;
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(frame->GetQuestion());
    question->SetAnswersType(frame->GetAnswerType());
    if (const QImage *image = frame->GetImage())
        question->SetImage(*image);
    for (int i = 0; i < frame->GetAnswersCount(); ++i)
        if (auto answer = frame->GetAnswer(i))
            question->Answers().Add(std::move(answer));
    return question;
}

void TfmMain::UpdateTestFromFrames()
{
    FTest->Clear();
    for (int p = 0; p < tcTabs->count() - 1; ++p)
        if (auto question = GetQuestionFromFrame(p))
            FTest->Add(std::move(question));
}

void TfmMain::UpdateFramesFromTest()
{
    TUpdatesBlocker blocker(tcTabs);
    for (int i = 0; i < FTest->Count(); ++i) {
        if (i > 0)
            AddQuestionTab();
        if (TfrEditorFrame *frame = GetEditorFrame(i))
            PutQuestionIntoFrame(*frame, *FTest->Items(i));
    }
}

void TfmMain::RenumberTabs()
{
    for (int p = 0; p < tcTabs->count() - 1; ++p)
        if (tcTabs->widget(p) != tiPlus)
            tcTabs->setTabText(p, QuestionCaption(p + 1));
}

// ---------------------------------------------------------------------------------------------
// Add, duplicate, delete

void TfmMain::actAddQuestionExecute()
{
    QWidget *tab = AddQuestionTab();
    tcTabs->setCurrentWidget(tab);
    SetEdited(true);
}

void TfmMain::actDublicateQuestionExecute()
{
    const int k = tcTabs->currentIndex();
    const TfrEditorFrame *source = GetEditorFrame(k);
    if (!source)
        return;
    ++FTabCounter;
    QWidget *tab = CreateQuestionTab(QStringLiteral("ti%1").arg(FTabCounter), k + 1, QString());
    TfrEditorFrame *copy = GetEditorFrame(tcTabs->indexOf(tab));
    copy->SetQuestion(source->GetQuestion());
    copy->SetAnswersType(source->GetAnswerType());
    copy->SetImage(source->GetImage());
    for (int i = 0; i < source->GetAnswersCount(); ++i)
        if (const auto answer = source->GetAnswer(i))
            copy->AddAnswer(answer->Answer(), answer->Right());
    RenumberTabs();
    tcTabs->setCurrentIndex(k + 1);
    SetEdited(true);
}

void TfmMain::actDeleteQuestionExecute()
{
    if (GetEditorFrame(tcTabs->currentIndex()))
        DeleteQuestionWithRequest(tcTabs->currentWidget());
}

void TfmMain::DeleteQuestionWithRequest(QWidget *ATab)
{
    if (!Dialogs::Confirm(this, MainTexts::AskDeleteQuestion))
        return;
    // Later: the close button that asked lives on this tab and is still in its click.
    QMetaObject::invokeMethod(
        this,
        [this, tab = QPointer<QWidget>(ATab)] {
            if (tab)
                RemoveQuestion(tab);
        },
        Qt::QueuedConnection);
}

void TfmMain::RemoveQuestion(QWidget *ATab)
{
    const int position = tcTabs->indexOf(ATab);
    if (position < 0 || ATab == tiPlus)
        return;
    if (tcTabs->count() == 2) {
        // The only question is emptied, never removed.
        if (TfrEditorFrame *frame = GetEditorFrame(position))
            frame->ClearAll();
        SetEdited(true);
        return;
    }
    DeleteTab(position);
}

void TfmMain::DeleteTab(int APosition)
{
    const int active = tcTabs->currentIndex();
    QWidget *tab = tcTabs->widget(APosition);
    {
        TUpdatesBlocker blocker(tcTabs);
        tcTabs->removeTab(APosition);
        delete tab; // with its frame
        if (APosition == active)
            tcTabs->setCurrentIndex(APosition > 0 ? APosition - 1 : 0);
        else
            tcTabs->setCurrentIndex(active < APosition ? active : active - 1);
    }
    RenumberTabs();
    SetEdited(true);
}

void TfmMain::CloseCircleClick(QAbstractButton *AButton)
{
    const QTabBar::ButtonPosition side = FTabBar->CloseButtonSide();
    for (int i = 0; i < FTabBar->count(); ++i)
        if (FTabBar->tabButton(i, side) == AButton) {
            DeleteQuestionWithRequest(tcTabs->widget(i));
            return;
        }
}

void TfmMain::pmPopupPopup(int ATabIndex, const QPoint &AGlobalPos)
{
    // The menu's commands act on the active tab: make it the one under the mouse.
    tcTabs->setCurrentIndex(ATabIndex);
    pmPopup->exec(AGlobalPos);
}

// ---------------------------------------------------------------------------------------------
// Clipboard

void TfmMain::actCopyExecute()
{
    TBusyCursor busy; // a big picture takes a moment to encode
    if (const auto question = GetQuestionFromFrame(tcTabs->currentIndex()))
        QuestionClipboard::PutQuestion(*question);
}

void TfmMain::actCutExecute()
{
    QWidget *tab = tcTabs->currentWidget();
    if (!GetEditorFrame(tcTabs->currentIndex()))
        return;
    actCopyExecute();
    RemoveQuestion(tab);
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
        SetPasteEnabled(false);
        return;
    }
    actAddQuestionExecute();
    if (TfrEditorFrame *frame = GetEditorFrame(tcTabs->currentIndex()))
        PutQuestionIntoFrame(*frame, *question);
    SetEdited(true);
}

void TfmMain::UpdatePasteState()
{
    SetPasteEnabled(EditorShown() && QuestionClipboard::HasQuestion());
}

void TfmMain::SetPasteEnabled(bool AValue)
{
    actPaste->setEnabled(AValue);
    sbPaste->setEnabled(AValue);
}

// ---------------------------------------------------------------------------------------------
// Append another test

void TfmMain::actAppendExecute()
{
    const QString fileName =
        Dialogs::GetOpenFileName(this, MainTexts::AppendDialogTitle, Consts::TestFileFilter);
    if (fileName.isEmpty())
        return;
    TTest appended;
    std::optional<QString> error; // the reader's reason when it rejected the data
    {
        TBusyCursor busy;
        try {
            appended.LoadFromFile(fileName); // a missing file appends nothing
        } catch (const EDataError &e) {
            error = e.Message();
        }
    }
    if (error) {
        Dialogs::ShowError(this, MainTexts::AppendFailed.arg(QDir::toNativeSeparators(fileName), *error));
        return;
    }

    TBusyCursor busy;
    TUpdatesBlocker blocker(tcTabs);
    QWidget *last = nullptr;
    for (const auto &question : appended) {
        last = AddQuestionTab();
        if (TfrEditorFrame *frame = GetEditorFrame(tcTabs->indexOf(last)))
            PutQuestionIntoFrame(*frame, *question);
    }
    if (last)
        tcTabs->setCurrentWidget(last);
    SetEdited(true);
}
