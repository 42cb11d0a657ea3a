#include "Forms/Main.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/FormHelper.h"
#include "Common/UiGuards.h"
#include "Data/Consts.h"
#include "Data/DataError.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionTabBar.h"
#include "Forms/RecentFilesView.h"
#include "Forms/StartTile.h"
#include "Frames/Editor.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <cmath>
#include <optional>

namespace {

constexpr int ClientWidth = 720;
constexpr int ClientHeight = 537;
constexpr int CommandLineOpenDelayMs = 100;
constexpr int RecentMenuOpenDelayMs = 50;

QString FilePart(const QString &APath)
{
    return QFileInfo(APath).fileName();
}

// A path in a menu caption: '&' would mark an access key.
QString MenuCaption(const QString &APath)
{
    return QString(APath).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TfmMain::TfmMain(const QStringList &AArguments, QWidget *AParent)
    : QMainWindow(AParent), FArguments(AArguments)
{
    setObjectName(QStringLiteral("fmMain"));
    setWindowTitle(Consts::AppName);
    FScreenScaleForRes = ScaleSuffix(this);
    FSettings = std::make_unique<TSettings>(TSettings::DefaultFileName());
    FSettings->LoadFromFile(); // a missing or broken file gives an empty list
    FTest = std::make_unique<TTest>();
    FCounter = 0;

    CreateActions();
    CreateMenu();
    setCentralWidget(CreateClientArea());
    LoadImages();

    // The designed first question tab.
    FTabCounter = 1;
    CreateQuestionTab(QStringLiteral("ti1"), 0, MainTexts::QuestionCaptionFirst);
    tcTabs->setCurrentIndex(0);
    tcTabs->hide();
    UpdateCommandsState();
    UpdateSaveState();
    SetPasteEnabled(false);
    UpdateRecentFiles();

    // Paste follows the clipboard, also when another program changes it.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfmMain::UpdatePasteState);

    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    resize(ClientWidth, ClientHeight + menuHeight);
    const float scale = CurrentScreenScale(this);
    SetFormMinSize(this, int(std::lround(scale * frameGeometry().width())),
                   int(std::lround(scale * frameGeometry().height())));
    if (const QScreen *place = screen())
        move(place->availableGeometry().center() - rect().center());
}

TfmMain::~TfmMain()
{
    FSettings->SaveToFile(); // failures are not reported
    // The frames go first, while the state their change reports reach still exists.
    delete takeCentralWidget();
}

// ---------------------------------------------------------------------------------------------
// Start, close

void TfmMain::showEvent(QShowEvent *AEvent)
{
    QMainWindow::showEvent(AEvent);
    if (FShown)
        return;
    FShown = true;
    if (!EditorShown())
        ShowStartPage();
    if (FArguments.size() == 1) {
        const QString fileName = FArguments.first();
        QTimer::singleShot(CommandLineOpenDelayMs, this, [this, fileName] { OpenTest(fileName); });
    }
}

void TfmMain::closeEvent(QCloseEvent *AEvent)
{
    if (!FEdited) {
        AEvent->accept();
        return;
    }
    switch (Dialogs::AskYesNoCancel(this, MainTexts::AskSaveChanges)) {
    case TMsgAnswer::Yes:
        // A cancelled save dialog still closes; a failed write keeps the window and the edits.
        if (SaveDocument(FDefaultFileName, MainTexts::SaveDialogTitle) == TSaveOutcome::Failed)
            AEvent->ignore();
        else
            AEvent->accept();
        break;
    case TMsgAnswer::No:
        AEvent->accept();
        break;
    default:
        AEvent->ignore();
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Document commands

void TfmMain::actNewExecute()
{
    if (AskSaveChanges())
        NewTest();
}

void TfmMain::actOpenExecute()
{
    if (!AskSaveChanges())
        return;
    const QString fileName =
        Dialogs::GetOpenFileName(this, MainTexts::OpenDialogTitle, Consts::TestFileFilter);
    if (!fileName.isEmpty())
        OpenTest(fileName);
}

void TfmMain::actSaveExecute()
{
    SaveDocument(FDefaultFileName, MainTexts::SaveDialogTitle);
}

void TfmMain::actSaveAsExecute()
{
    SaveDocument(true, MainTexts::SaveAsDialogTitle);
}

void TfmMain::actExitExecute()
{
    close();
}

void TfmMain::actPrintExecute()
{
    UpdateTestFromFrames();
    // The print dialog gets FTest here (print mode); on OK: TakeBackTitleAndShuffle.
}

void TfmMain::actExportExecute()
{
    UpdateTestFromFrames();
    // The export dialog gets FTest here (export mode); on OK: TakeBackTitleAndShuffle.
}

void TfmMain::actPropertiesExecute()
{
    // The properties dialog gets FTest as it is, with FQrSave and FQrPrint; on OK:
    // TakeBackTitleAndShuffle.
}

void TfmMain::actUploadExecute()
{
    UpdateTestFromFrames();
    // The upload dialog gets FTest with FQrSave and FQrPrint; on OK FTest takes its ID and
    // Uploaded, and SetEdited(true).
}

void TfmMain::actResultsExecute()
{
    // The results window gets FTest->ID(); nothing comes back.
}

void TfmMain::actAboutExecute()
{
    // The About window; nothing goes in or comes back.
}

void TfmMain::actHelpExecute()
{
    const QString manual = QDir(QCoreApplication::applicationDirPath()).filePath(MainTexts::HelpFileName);
    if (!QFileInfo::exists(manual))
        Dialogs::ShowError(this, MainTexts::HelpNotFound);
    else if (!ShellExecuteFile(manual))
        Dialogs::ShowError(this, MainTexts::HelpOpenFailed);
}

void TfmMain::TakeBackTitleAndShuffle(const QString &ATitle, bool AShuffle)
{
    if (ATitle != FTest->Title()) {
        FTest->SetTitle(ATitle);
        SetEdited(true);
    }
    if (AShuffle != FTest->Shuffle()) {
        FTest->SetShuffle(AShuffle);
        SetEdited(true);
    }
}

// ---------------------------------------------------------------------------------------------
// Document lifecycle

bool TfmMain::AskSaveChanges()
{
    if (!FEdited)
        return true;
    switch (Dialogs::AskYesNoCancel(this, MainTexts::AskSaveChanges)) {
    case TMsgAnswer::Yes:
        // Going on after a cancelled save dialog is intended; after a failed write it would
        // throw the edits away.
        return SaveDocument(FDefaultFileName, MainTexts::SaveDialogTitle) != TSaveOutcome::Failed;
    case TMsgAnswer::No:
        return true;
    default:
        return false;
    }
}

TfmMain::TSaveOutcome TfmMain::SaveDocument(bool AAskFileName, const QString &ADialogTitle)
{
    if (!AAskFileName && !FFileName.isEmpty())
        return SaveTestToFile(FFileName) ? TSaveOutcome::Saved : TSaveOutcome::Failed;

    // An untitled document proposes its made-up name; one with a file proposes that file.
    const QString proposed = FDefaultFileName ? FilePart(FFileName) : FFileName;
    const QString fileName = Dialogs::GetSaveFileName(this, ADialogTitle, Consts::TestFileFilter, proposed,
                                                      Consts::TestFileSuffix);
    if (fileName.isEmpty())
        return TSaveOutcome::Cancelled;

    const QString oldFileName = FFileName;
    const bool oldDefault = FDefaultFileName;
    SetFileName(fileName);
    FDefaultFileName = false;
    if (SaveTestToFile(FFileName))
        return TSaveOutcome::Saved;
    // The file was not written: the document keeps its old name, so Save asks again.
    FFileName = oldFileName;
    FDefaultFileName = oldDefault;
    SetEdited(FEdited);
    return TSaveOutcome::Failed;
}

bool TfmMain::SaveTestToFile(const QString &AFileName)
{
    bool saved = false;
    {
        TBusyCursor busy;
        UpdateTestFromFrames();
        saved = FTest->SaveToFile(AFileName);
    }
    if (!saved) {
        Dialogs::ShowError(this, MainTexts::SaveFailed.arg(QDir::toNativeSeparators(AFileName)));
        return false;
    }
    SetEdited(false);
    return true;
}

void TfmMain::NewTest()
{
    TBusyCursor busy;
    ShowEditor();
    ClearDocument();
    ++FCounter;
    SetFileName(Consts::NewFileNamePattern.arg(FCounter));
    FDefaultFileName = true;
    SetEdited(false);
}

void TfmMain::ClearDocument()
{
    FTest->SetTitle(QString());
    FTest->SetID(QString());
    FTest->SetUploaded(0);
    FTest->Clear(); // the shuffle flag stays for the next document

    TUpdatesBlocker blocker(tcTabs);
    for (int i = tcTabs->count() - 1; i >= 1 && tcTabs->count() > 2; --i) {
        QWidget *tab = tcTabs->widget(i);
        if (tab == tiPlus || tab->objectName() == QLatin1String("ti1"))
            continue;
        tcTabs->removeTab(i);
        delete tab; // with its frame
    }
    tcTabs->setCurrentIndex(0);
    if (TfrEditorFrame *frame = GetEditorFrame(0))
        frame->ClearAll();
}

void TfmMain::OpenTest(const QString &AFileName)
{
    auto loaded = std::make_unique<TTest>();
    bool exists = false;
    std::optional<QString> error; // the reader's reason when it rejected the file
    {
        TBusyCursor busy;
        try {
            exists = loaded->LoadFromFile(AFileName);
        } catch (const EDataError &e) {
            error = e.Message();
        }
    }
    if (error) {
        // The document, the view and the recent files stay as they were.
        Dialogs::ShowError(this, MainTexts::OpenFailed.arg(QDir::toNativeSeparators(AFileName), *error));
        return;
    }

    if (exists) {
        TBusyCursor busy;
        TUpdatesBlocker blocker(this);
        ClearDocument();
        FTest->Assign(*loaded);
        loaded.reset(); // the pictures now live in FTest only
        ShowEditor();
        FSettings->RememberFile(AFileName, FTest->Title());
        UpdateFramesFromTest();
        tcTabs->setCurrentIndex(0);
        SetFileName(AFileName);
        SetEdited(false);
        FDefaultFileName = false;
    } else {
        FSettings->ForgetFile(AFileName);
    }
    UpdateRecentFiles();
}

void TfmMain::SetEdited(bool AValue)
{
    FEdited = AValue;
    const QString name = FilePart(FFileName);
    setWindowTitle(AValue ? MainTexts::TitleModifiedPattern.arg(name) : MainTexts::TitlePattern.arg(name));
    UpdateSaveState();
}

void TfmMain::SetFileName(const QString &AFileName)
{
    FFileName = AFileName;
    setWindowTitle(MainTexts::TitlePattern.arg(FilePart(AFileName)));
}

bool TfmMain::EditorShown() const
{
    return !tcTabs->isHidden();
}

void TfmMain::ShowEditor()
{
    rctStartup->hide();
    tcTabs->show();
    UpdateCommandsState();
    UpdateSaveState();
    UpdatePasteState();
}

void TfmMain::ShowStartPage()
{
    tcTabs->hide();
    UpdateRecentFiles();
    UpdateCommandsState();
    UpdateSaveState();
    rctStartNew->setToolTip(sbNew->toolTip());
    rctStartOpen->setToolTip(sbOpen->toolTip());
    rctStartup->show();
}

void TfmMain::UpdateCommandsState()
{
    const bool shown = EditorShown();
    for (QAction *action : {actProperties, actPrint, actCopy, actCut, actAddQuestion, actDeleteQuestion,
                            actDublicateQuestion, actAppend, actExport, actUpload, actResults})
        action->setEnabled(shown);
    for (QToolButton *button : {sbProperties, sbPrint, sbCopy, sbCut, sbExport, sbUpload, sbResults})
        button->setEnabled(shown);
}

void TfmMain::UpdateSaveState()
{
    const bool enabled = FEdited && EditorShown();
    actSave->setEnabled(enabled);
    actSaveAs->setEnabled(enabled);
    sbSave->setEnabled(enabled);
}

// ---------------------------------------------------------------------------------------------
// Recent files

void TfmMain::UpdateRecentFiles()
{
    miRecent->clear(); // deletes the items it owns
    FRecentModel->Refresh();
    if (FSettings->IsEmpty()) {
        miRecent->addAction(MainTexts::RecentEmpty)->setEnabled(false);
        return;
    }
    const QIcon icon = ToIcon(FRecentIcon);
    for (const auto &entry : *FSettings) {
        QAction *item = miRecent->addAction(icon, MenuCaption(entry->File()));
        connect(item, &QAction::triggered, this, [this, item] { RecentMenuItemClick(item); });
    }
}

void TfmMain::RecentMenuItemClick(QAction *AItem)
{
    // The menu closes first; the item's place is read when the delay is over.
    QTimer::singleShot(RecentMenuOpenDelayMs, this, [this, item = QPointer<QAction>(AItem)] {
        if (!item)
            return;
        const int position = int(miRecent->actions().indexOf(item.data()));
        if (position >= 0 && position < FSettings->Count())
            OpenTest(FSettings->Items(position)->File());
    });
}

void TfmMain::StartReopenClick(const QModelIndex &AIndex)
{
    const QString fileName = AIndex.data(TRecentFilesModel::FileRole).toString();
    if (fileName.isEmpty())
        return;
    // Run after the click: the open rebuilds the list that is being clicked.
    QMetaObject::invokeMethod(
        this, [this, fileName] { OpenTest(fileName); }, Qt::QueuedConnection);
}
