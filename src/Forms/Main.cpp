#include "Forms/Main.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/FormHelper.h"
#include "Common/TextFieldKeys.h"
#include "Common/UiGuards.h"
#include "Data/Files/DataError.h"
#include "Data/Files/TextFile.h"
#include "Data/State/Consts.h"
#include "Forms/About.h"
#include "Forms/EditCommands.h"
#include "Forms/MainTexts.h"
#include "Forms/PrintOrExport.h"
#include "Forms/Properties.h"
#include "Forms/QuestionTabs.h"
#include "Forms/RecentFilesView.h"
#include "Forms/Results.h"
#include "Forms/ServerSettings.h"
#include "Forms/Upload.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QUndoStack>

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

// What the print and export dialog gives back after OK: its header and its random-order choice.
struct TTitleAndShuffle
{
    QString Title;
    bool Shuffle = false;
};

const QString TestFieldsStep = QStringLiteral("изменение сведений о тесте");
const QString UploadStep = QStringLiteral("загрузка на сервер");
const QString UndoCaption = QStringLiteral("Отменить");
const QString RedoCaption = QStringLiteral("Повторить");

std::optional<TTitleAndShuffle> RunPrintOrExport(QWidget *AOwner, const TTest &ATest, TDialogMode AMode,
                                                 const QString &AFileName, bool AUntitled)
{
    TfmPrintOrExport dialog(AOwner, ATest, AMode);
    dialog.SetTestFileName(AFileName, AUntitled);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return TTitleAndShuffle{dialog.TestHeader(), dialog.Mix()};
}


// The numbers, from 1, of the questions with no right answer: "3, 7"; empty when there are none.
QString QuestionsWithoutRightAnswer(const TTest &ATest)
{
    QStringList numbers;
    for (int i = 0; i < ATest.Count(); ++i) {
        bool right = false;
        for (const auto &answer : ATest[i]->Answers())
            right = right || answer->Right();
        if (!right)
            numbers << QString::number(i + 1);
    }
    return numbers.join(QStringLiteral(", "));
}
} // namespace

TfmMain::TfmMain(const QStringList &AArguments, QWidget *AParent)
    : QMainWindow(AParent), FArguments(AArguments)
{
    setObjectName(QStringLiteral("fmMain"));
    FSettings = std::make_unique<TSettings>(TSettings::DefaultFileName());
    FSettings->LoadFromFile(); // a missing or broken file gives an empty list
    FTest = std::make_unique<TTest>();
    FHistory = new QUndoStack(this);
    FHistory->setUndoLimit(EditCommands::UndoLimit);
    StartRecovery();

    CreateActions();
    CreateMenu();
    setCentralWidget(CreateClientArea());
    FQrSave = LoadImage(QStringLiteral("QR_SAVE_24"));
    FQrPrint = LoadImage(QStringLiteral("QR_PRINT_24"));
    FRecentIcon = IconFromImage(LoadImage(QStringLiteral("ICON_16")));
    setWindowIcon(IconFromImage(LoadImage(QStringLiteral("ICON_24"))));

    UpdateCommandsState();
    SetEdited(false);
    actPaste->setEnabled(false);
    // The unsaved mark follows the history: back at the saved state, it goes.
    connect(FHistory, &QUndoStack::cleanChanged, this, [this](bool AClean) { ShowEdited(!AClean); });
    connect(FHistory, &QUndoStack::indexChanged, this, &TfmMain::UpdateHistoryState);
    UpdateRecentFiles();

    // Paste follows the clipboard, also when another program changes it.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TfmMain::UpdatePasteState);

    const int menuHeight = menuBar()->isNativeMenuBar() ? 0 : menuBar()->sizeHint().height();
    resize(ClientWidth, ClientHeight + menuHeight);
    const float scale = CurrentScreenScale(this);
    SetFormMinSize(this, int(std::lround(scale * frameGeometry().width())),
                   int(std::lround(scale * frameGeometry().height())));
    PlaceFormOnScreen(this);
}

TfmMain::~TfmMain()
{
    // A window that ends normally leaves no copy behind: the user saved or gave the changes up.
    FRecoveryWrite.waitForFinished();
    // The history goes quietly: its last signals would reach a window half gone.
    FHistory->disconnect(this);
    delete FHistory;
    DropRecovery();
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
    // After the first paint, so the question has the window behind it.
    QTimer::singleShot(0, this, &TfmMain::OfferRecovery);
    if (FArguments.size() == 1) {
        const QString fileName = FArguments.first();
        QTimer::singleShot(CommandLineOpenDelayMs, this, [this, fileName] { OpenTest(fileName); });
    }
}

bool TfmMain::event(QEvent *AEvent)
{
    // A shortcut's override reaches the window when the focused field did not take the keys
    // itself; a field's editing keys (Ctrl+Delete: the next word) still belong to the field.
    if (AEvent->type() == QEvent::ShortcutOverride
        && TextFieldClaimsKey(QApplication::focusWidget(), static_cast<QKeyEvent *>(AEvent))) {
        AEvent->accept();
        return true;
    }
    return QMainWindow::event(AEvent);
}

bool TfmMain::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Enter on the start page's recent list opens the file the arrows chose.
    if (AEvent->type() == QEvent::KeyPress && AWatched->objectName() == QLatin1String("lvStartReopen")) {
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        auto *list = static_cast<QAbstractItemView *>(AWatched);
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && list->currentIndex().isValid()) {
            StartReopenClick(list->currentIndex());
            return true;
        }
    }
    return QMainWindow::eventFilter(AWatched, AEvent);
}

void TfmMain::closeEvent(QCloseEvent *AEvent)
{
    if (AskSaveChanges())
        AEvent->accept();
    else
        AEvent->ignore();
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

void TfmMain::TakeBackTitleAndShuffle(const QString &ATitle, bool AShuffle)
{
    EditCommands::TTestFields fields = EditCommands::FieldsOf(*FTest);
    const EditCommands::TTestFields before = fields;
    fields.Title = ATitle;
    fields.Shuffle = AShuffle;
    if (fields != before)
        FHistory->push(EditCommands::SetTestFields(FTest.get(), fields, TestFieldsStep));
}

void TfmMain::actPrintExecute()
{
    UpdateTestFromFrames();
    if (const auto back = RunPrintOrExport(this, *FTest, TDialogMode::Print, FFileName, FDefaultFileName))
        TakeBackTitleAndShuffle(back->Title, back->Shuffle);
}

void TfmMain::actExportExecute()
{
    UpdateTestFromFrames();
    if (const auto back = RunPrintOrExport(this, *FTest, TDialogMode::Export, FFileName, FDefaultFileName))
        TakeBackTitleAndShuffle(back->Title, back->Shuffle);
}

void TfmMain::actPropertiesExecute()
{
    // The questions are not brought up to date: the dialog shows only the test's own fields.
    std::optional<TTitleAndShuffle> back;
    {
        TfmProperties properties(this, *FTest);
        properties.SetQrImages(FQrSave, FQrPrint);
        if (properties.exec() == QDialog::Accepted)
            back = TTitleAndShuffle{properties.TestHeader(), properties.Shuffle()};
    }
    if (back)
        TakeBackTitleAndShuffle(back->Title, back->Shuffle);
}

void TfmMain::actUploadExecute()
{
    UpdateTestFromFrames();
    // A question no answer of which is right scores nobody: a bank may bring such questions in.
    const QString withoutRight = QuestionsWithoutRightAnswer(*FTest);
    if (!withoutRight.isEmpty() &&
        !Dialogs::Confirm(this, MainTexts::UploadWithoutRightAnswer.arg(withoutRight)))
        return;
    TfmUpload upload(this, *FTest);
    upload.SetQrImages(FQrSave, FQrPrint);
    if (upload.exec() != QDialog::Accepted)
        return;
    // Only the server's identity is taken back; the file gets it with the next save.
    EditCommands::TTestFields fields = EditCommands::FieldsOf(*FTest);
    fields.ID = upload.WorkingTest().ID();
    fields.Uploaded = upload.WorkingTest().Uploaded();
    if (fields != EditCommands::FieldsOf(*FTest))
        FHistory->push(EditCommands::SetTestFields(FTest.get(), fields, UploadStep));
}

void TfmMain::actResultsExecute()
{
    TfmResults results(this);
    results.SetTestID(FTest->ID());
    results.SetTestTitle(FTest->Title());
    results.exec();
}

void TfmMain::actServerSettingsExecute()
{
    TfmServerSettings settings(this);
    settings.exec();
}

void TfmMain::actAboutExecute()
{
    // Nothing goes in or comes back; the window is gone when exec returns.
    TfmAbout about(this);
    about.exec();
}

void TfmMain::actHelpExecute()
{
    const QString manual = LocateProgramFile(QCoreApplication::applicationDirPath(), MainTexts::HelpFileName);
    if (manual.isEmpty())
        Dialogs::ShowError(this, MainTexts::HelpNotFound);
    else
        ShellOpenFile(manual, this, [this] { Dialogs::ShowError(this, MainTexts::HelpOpenFailed); });
}

// ---------------------------------------------------------------------------------------------
// Document lifecycle

bool TfmMain::AskSaveChanges()
{
    if (!FEdited)
        return true;
    switch (Dialogs::AskYesNoCancel(this, MainTexts::AskSaveChanges)) {
    case TMsgAnswer::Yes:
        // "Да" means keep the work: a cancelled save dialog or a failed write stops the command
        // like "Отмена", so nothing is thrown away.
        return SaveDocument(FDefaultFileName, MainTexts::SaveDialogTitle) == TSaveOutcome::Saved;
    case TMsgAnswer::No:
        return true;
    default:
        return false;
    }
}

TfmMain::TSaveOutcome TfmMain::SaveDocument(bool AAskFileName, const QString &ADialogTitle)
{
    QString fileName = FFileName;
    if (AAskFileName || fileName.isEmpty()) {
        // An untitled document proposes its made-up name; one with a file proposes that file.
        const QString proposed = FDefaultFileName ? FilePart(FFileName) : FFileName;
        fileName = Dialogs::GetSaveFileName(this, ADialogTitle, Consts::TestFileFilter, proposed,
                                            Consts::TestFileSuffix);
        if (fileName.isEmpty())
            return TSaveOutcome::Cancelled;
    }
    // A file that was not written leaves the document its old name, so Save asks again.
    if (!WriteTest(fileName))
        return TSaveOutcome::Failed;
    SetFileName(fileName, false);
    return TSaveOutcome::Saved;
}

bool TfmMain::WriteTest(const QString &AFileName)
{
    bool saved = false;
    QString reason;
    {
        TBusyCursor busy;
        UpdateTestFromFrames();
        saved = FTest->SaveToFile(AFileName, &reason);
    }
    if (!saved)
        Dialogs::ShowError(this,
                           MainTexts::SaveFailed.arg(QDir::toNativeSeparators(AFileName),
                                                     reason.isEmpty() ? MainTexts::SaveAdvice : reason));
    return saved;
}

std::unique_ptr<TTest> TfmMain::ReadTest(const QString &AFileName, const QString &AFailedText, bool *AExists)
{
    auto test = std::make_unique<TTest>();
    std::optional<QString> error; // the reader's reason when it rejected the file
    {
        TBusyCursor busy;
        try {
            const bool exists = test->LoadFromFile(AFileName);
            if (AExists)
                *AExists = exists;
        } catch (const EDataError &e) {
            error = e.Message();
        }
    }
    if (!error)
        return test;
    Dialogs::ShowError(this, AFailedText.arg(QDir::toNativeSeparators(AFileName), *error));
    return nullptr;
}

void TfmMain::NewTest()
{
    TBusyCursor busy;
    ShowEditor();
    ClearDocument();
    ++FCounter;
    SetFileName(Consts::NewFileNamePattern.arg(FCounter), true);
}

void TfmMain::ClearDocument()
{
    FTest->SetTitle(QString());
    FTest->SetID(QString());
    FTest->SetUploaded(0);
    FTest->Clear(); // the shuffle flag stays for the next document
    tcTabs->ClearToOneQuestion();
    FHistory->clear(); // every document starts its own history
}

void TfmMain::OpenTest(const QString &AFileName)
{
    // One file, one name: the same test typed two ways must not show twice.
    const QString fileName = CleanAbsolutePath(AFileName);
    bool exists = false;
    auto loaded = ReadTest(fileName, MainTexts::OpenFailed, &exists);
    if (!loaded)
        return; // the document, the view and the recent files stay as they were

    if (exists) {
        TBusyCursor busy;
        TUpdatesBlocker blocker(this);
        ClearDocument();
        FTest->Assign(*loaded);
        loaded.reset(); // the pictures now live in FTest only
        ShowEditor();
        FSettings->RememberFile(fileName, FTest->Title());
        UpdateFramesFromTest();
        tcTabs->setCurrentIndex(0);
        SetFileName(fileName, false);
    } else {
        FSettings->ForgetFile(AFileName);
    }
    UpdateRecentFiles();
}

void TfmMain::SetFileName(const QString &AFileName, bool ADefault)
{
    FFileName = AFileName;
    FDefaultFileName = ADefault;
    SetEdited(false);
}

void TfmMain::SetEdited(bool AValue)
{
    // A document that was never saved as it is now has no clean state to come back to.
    if (AValue)
        FHistory->resetClean();
    else
        FHistory->setClean();
    ShowEdited(AValue);
}

void TfmMain::ShowEdited(bool AValue)
{
    FEdited = AValue;
    if (AValue)
        ScheduleRecovery();
    else
        DropRecovery();
    // The one place the title is made: the file's name, marked while changes are unsaved.
    const QString name = FilePart(FFileName);
    if (name.isEmpty())
        setWindowTitle(Consts::AppName); // before the first document
    else
        setWindowTitle((AValue ? MainTexts::TitleModifiedPattern : MainTexts::TitlePattern).arg(name));
    UpdateSaveState();
}

bool TfmMain::EditorShown() const
{
    return !tcTabs->isHidden();
}

void TfmMain::ShowEditor()
{
    rctStartup->hide();
    tcTabs->show();
    // A tile the keyboard was on is hidden now: the focus must not stay behind on it.
    QWidget *focus = focusWidget();
    if (!focus || rctStartup->isAncestorOf(focus))
        tcTabs->setFocus(Qt::OtherFocusReason);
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
    rctStartup->show();
}

void TfmMain::UpdateCommandsState()
{
    // The toolbar's buttons follow their actions.
    const bool shown = EditorShown();
    for (QAction *action : {actProperties, actPrint, actCopy, actCut, actAddQuestion, actDeleteQuestion,
                            actDublicateQuestion, actAppend, actExport, actUpload, actResults, actExportBank})
        action->setEnabled(shown);
    UpdateHistoryState();
}

void TfmMain::UpdateHistoryState()
{
    const bool shown = EditorShown();
    const QString undo = FHistory->undoText();
    const QString redo = FHistory->redoText();
    actUndo->setEnabled(shown && FHistory->canUndo());
    actUndo->setText(shown && !undo.isEmpty() ? UndoCaption + QStringLiteral(": ") + undo : UndoCaption);
    actRedo->setEnabled(shown && FHistory->canRedo());
    actRedo->setText(shown && !redo.isEmpty() ? RedoCaption + QStringLiteral(": ") + redo : RedoCaption);
    const int current = tcTabs->currentIndex();
    actMoveLeft->setEnabled(shown && current > 0 && current < tcTabs->QuestionCount());
    actMoveRight->setEnabled(shown && current >= 0 && current < tcTabs->QuestionCount() - 1);
}

void TfmMain::UpdateSaveState()
{
    const bool enabled = FEdited && EditorShown();
    actSave->setEnabled(enabled);
    actSaveAs->setEnabled(enabled);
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
    for (const auto &entry : *FSettings) {
        QAction *item = miRecent->addAction(FRecentIcon, MenuCaption(entry->File()));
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
        if (position < 0 || position >= FSettings->Count())
            return;
        // The question may rebuild the menu, so the path is taken before it is asked.
        const QString fileName = FSettings->Items(position)->File();
        if (AskSaveChanges())
            OpenTest(fileName);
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
