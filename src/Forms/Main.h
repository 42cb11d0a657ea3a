#pragma once

// The main window: owns the open test and the recent-files settings, carries every command,
// shows the start page until the first document and then the question tabs.

#include "Data/Banks/ImportReport.h"
#include "Data/Model/Testing.h"
#include "Data/State/Settings.h"

#include <QIcon>
#include <QImage>
#include <QFuture>
#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <optional>

class QAction;
class QMenu;
class QTimer;
class QUndoStack;
class QToolButton;
class TQuestionTabWidget;
class TRecentFilesModel;
class TRecovery;
class TfrEditorFrame;

class TfmMain : public QMainWindow
{
    Q_OBJECT
public:
    // AArguments: the program's command-line arguments without the program itself; exactly
    // one is a test file opened right after the first show.
    explicit TfmMain(const QStringList &AArguments = {}, QWidget *AParent = nullptr);
    ~TfmMain() override;

    // Loads a test file and makes it the document; a missing file leaves the recent files.
    void OpenTest(const QString &AFileName);

    bool Edited() const { return FEdited; }
    // The document's history of edits; New, Open and a recent file start it afresh.
    QUndoStack *History() const { return FHistory; }
    QString FileName() const { return FFileName; }
    // The model as of the last open or rebuild from the tabs.
    const TTest &Test() const { return *FTest; }

    // Unsaved changes reach this editor's recovery copy at most this long after they are made.
    static constexpr int RecoveryDelayMs = 10000;
    // For tests: a shorter delay for the windows made afterwards.
    static void SetRecoveryDelay(int AMilliseconds);
    // This editor's recovery copy of its document (there only while changes are unsaved).
    QString RecoveryFile() const;

protected:
    bool event(QEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;

private:
    enum class TSaveOutcome { Saved, Cancelled, Failed };
    using THandler = void (TfmMain::*)();

    // Building the window (MainBuild.cpp)
    void CreateActions();
    QAction *CreateAction(const char *AName, const char *ACategory, const QString &ACaption,
                          const QKeySequence &AShortcut, const char *AGlyph, THandler AHandler);
    void CreateMenu();
    QWidget *CreateClientArea();
    QWidget *CreateToolbar();
    QToolButton *CreateSpeedButton(QWidget *AParent, const char *AName, const QString &AHint,
                                   const char *AGlyph, QAction *AAction);
    QWidget *CreateStartPage();
    QWidget *CreateTabs();
    QImage LoadImage(const QString &AFamily) const; // at the window's scale

    // Commands of the document and of the dialogs (Main.cpp)
    void actNewExecute();
    void actOpenExecute();
    void actSaveExecute();
    void actSaveAsExecute();
    void actPrintExecute();
    void actPropertiesExecute();
    void actExitExecute();
    void actExportExecute();
    void actUploadExecute();
    void actResultsExecute();
    void actServerSettingsExecute();
    void actHelpExecute();
    void actAboutExecute();

    // Document lifecycle (Main.cpp)
    bool AskSaveChanges(); // true when the command may go on
    TSaveOutcome SaveDocument(bool AAskFileName, const QString &ADialogTitle);
    bool WriteTest(const QString &AFileName);
    // Reads AFileName into a fresh test. nullptr when the reader rejected the file: the error
    // box with AFailedText (%1 the path, %2 the reason) has been shown then.
    std::unique_ptr<TTest> ReadTest(const QString &AFileName, const QString &AFailedText,
                                    bool *AExists = nullptr);
    void NewTest();
    void ClearDocument();
    void SetFileName(const QString &AFileName, bool ADefault); // the document as on disk now
    void SetEdited(bool AValue); // the history's clean state: false for as on disk now
    void ShowEdited(bool AValue);
    void ShowEditor();
    void ShowStartPage();
    bool EditorShown() const;
    void UpdateCommandsState();
    void UpdateSaveState();
    void UpdateHistoryState();
    void UpdateRecentFiles();
    void RecentMenuItemClick(QAction *AItem);
    void StartReopenClick(const QModelIndex &AIndex);

    // Question commands (MainQuestions.cpp)
    void actAddQuestionExecute();
    void actDublicateQuestionExecute();
    void actDeleteQuestionExecute();
    void actCopyExecute();
    void actCutExecute();
    void actPasteExecute();
    void actAppendExecute();
    void actUndoExecute();
    void actRedoExecute();
    void actMoveLeftExecute();
    void actMoveRightExecute();
    void MoveCurrentQuestion(int AStep);
    // The test's title and shuffle flag as a dialog gave them back: one step when they changed.
    void TakeBackTitleAndShuffle(const QString &ATitle, bool AShuffle);

    // Question banks of other platforms (MainBanks.cpp)
    void actImportExecute();
    void actExportBankExecute();
    // Reads a GIFT, Aiken or Moodle XML file into a fresh test, its report in AReport. nullptr
    // when it cannot be read: the error box with AFailedText (%1 the path, %2 the reason) has
    // been shown then.
    std::unique_ptr<TTest> ReadBank(const QString &AFileName, const QString &AFailedText,
                                    TImportReport &AReport);
    // A test or a bank to append; nullptr after the error box. *AReport is set for a bank.
    std::unique_ptr<TTest> ReadAppended(const QString &AFileName, std::optional<TImportReport> &AReport);

    void UpdateTestFromFrames();
    void UpdateFramesFromTest();
    // New tabs at the end for the questions of ATest from AFirst on; the last new frame.
    TfrEditorFrame *AddQuestionTabs(const TTest &ATest, int AFirst);
    void DeleteQuestionWithRequest(TfrEditorFrame *AFrame);
    void RemoveQuestion(TfrEditorFrame *AFrame, const QString &AName);
    void UpdatePasteState();
    void ShowImage(const QImage &AImage);
    void pmPopupPopup(int ATabIndex, const QPoint &AGlobalPos);

    // Recovery copies (MainRecovery.cpp)
    void StartRecovery();
    void ScheduleRecovery();
    void WriteRecovery();
    void DropRecovery();
    void OfferRecovery();

    // Document
    std::unique_ptr<TTest> FTest;
    std::unique_ptr<TSettings> FSettings;
    QString FFileName;
    bool FDefaultFileName = false;
    bool FEdited = false;
    QUndoStack *FHistory = nullptr; // owned through Qt's parents
    int FCounter = 0; // of new documents, for their made-up names
    QStringList FArguments;
    bool FShown = false;

    // Recovery copy of the document: written on a pool thread, one write at a time
    std::shared_ptr<TRecovery> FRecovery;
    QTimer *FRecoveryTimer = nullptr;
    QFuture<bool> FRecoveryWrite;
    quint64 FRecoveryEpoch = 0; // grows whenever the copy must go: a write that started before is void

    // Icons kept for the dialogs and the recent-files menu
    QImage FQrSave, FQrPrint;
    QIcon FRecentIcon;

    // Controls, owned through Qt's parents
    QAction *actNew = nullptr, *actOpen = nullptr, *actSave = nullptr, *actSaveAs = nullptr,
            *actPrint = nullptr, *actProperties = nullptr, *actExit = nullptr, *actAddQuestion = nullptr,
            *actDublicateQuestion = nullptr, *actDeleteQuestion = nullptr, *actCopy = nullptr,
            *actCut = nullptr, *actPaste = nullptr, *actAppend = nullptr, *actExport = nullptr,
            *actUpload = nullptr, *actResults = nullptr, *actImport = nullptr, *actExportBank = nullptr,
            *actServerSettings = nullptr, *actHelp = nullptr, *actAbout = nullptr, *actUndo = nullptr,
            *actRedo = nullptr, *actMoveLeft = nullptr, *actMoveRight = nullptr;
    QMenu *miRecent = nullptr;
    QMenu *pmPopup = nullptr;
    QWidget *rctStartup = nullptr;
    TRecentFilesModel *FRecentModel = nullptr;
    TQuestionTabWidget *tcTabs = nullptr;
};
