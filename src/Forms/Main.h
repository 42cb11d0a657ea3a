#pragma once

// The main window: owns the open test and the recent-files settings, carries every command,
// shows the start page until the first document and then one tab per question.

#include "Data/Settings.h"
#include "Data/Testing.h"

#include <QImage>
#include <QMainWindow>
#include <QStringList>
#include <memory>

class QAbstractButton;
class QAction;
class QListView;
class QMenu;
class QToolButton;
class TQuestionTabBar;
class TQuestionTabWidget;
class TRecentFilesModel;
class TStartTile;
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
    QString FileName() const { return FFileName; }
    // The model as of the last open or rebuild from the tabs.
    const TTest &Test() const { return *FTest; }

protected:
    void showEvent(QShowEvent *AEvent) override;
    void closeEvent(QCloseEvent *AEvent) override;

private:
    enum class TSaveOutcome { Saved, Cancelled, Failed };
    using THandler = void (TfmMain::*)();

    // Building the window (MainBuild.cpp)
    void CreateActions();
    QAction *CreateAction(const char *AName, const char *ACategory, const QString &ACaption,
                          const QKeySequence &AShortcut, THandler AHandler);
    void CreateMenu();
    QWidget *CreateClientArea();
    QWidget *CreateToolbar();
    QToolButton *CreateSpeedButton(QWidget *AParent, const char *AName, const QString &AHint,
                                   QAction *AAction);
    QWidget *CreateStartPage();
    QWidget *CreateTabs();
    void LoadImages();
    QImage LoadImage(const QString &AFamily) const;
    QIcon ToIcon(const QImage &AImage) const;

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
    void actHelpExecute();
    void actAboutExecute();

    // Document lifecycle (Main.cpp)
    bool AskSaveChanges(); // true when the command may go on
    TSaveOutcome SaveDocument(bool AAskFileName, const QString &ADialogTitle);
    void NewTest();
    bool SaveTestToFile(const QString &AFileName);
    void ClearDocument();
    void SetEdited(bool AValue);
    void SetFileName(const QString &AFileName);
    void ShowEditor();
    void ShowStartPage();
    bool EditorShown() const;
    void UpdateCommandsState();
    void UpdateSaveState();
    void UpdateRecentFiles();
    void RecentMenuItemClick(QAction *AItem);
    void StartReopenClick(const QModelIndex &AIndex);
    // What the print, export and properties dialogs give back on OK.
    void TakeBackTitleAndShuffle(const QString &ATitle, bool AShuffle);

    // Question tabs and question commands (MainQuestions.cpp)
    void actAddQuestionExecute();
    void actDublicateQuestionExecute();
    void actDeleteQuestionExecute();
    void actCopyExecute();
    void actCutExecute();
    void actPasteExecute();
    void actAppendExecute();

    TfrEditorFrame *GetEditorFrame(int APosition) const;
    std::unique_ptr<TQuestion> GetQuestionFromFrame(int APosition) const;
    void UpdateTestFromFrames();
    void UpdateFramesFromTest();
    QWidget *CreateQuestionTab(const QString &AName, int APosition, const QString &ACaption);
    QWidget *AddQuestionTab(); // at the end, before the plus tab; not made active
    void PrepareEditorFrame(QWidget *ATab);
    void PutQuestionIntoFrame(TfrEditorFrame &AFrame, const TQuestion &AQuestion) const;
    void RenumberTabs();
    void DeleteQuestionWithRequest(QWidget *ATab);
    void RemoveQuestion(QWidget *ATab);
    void DeleteTab(int APosition);
    void UpdatePasteState();
    void SetPasteEnabled(bool AValue);
    void CloseCircleClick(QAbstractButton *AButton);
    void pmPopupPopup(int ATabIndex, const QPoint &AGlobalPos);

    // Document
    std::unique_ptr<TTest> FTest;
    std::unique_ptr<TSettings> FSettings;
    QString FFileName;
    bool FDefaultFileName = false;
    bool FEdited = false;
    int FCounter = 0;
    int FTabCounter = 1;
    int FScreenScaleForRes = 10;
    QStringList FArguments;
    bool FShown = false;

    // Shared icons, handed to every editor frame
    QImage FDelete, FPlus, FClear, FImagesAdd, FImagesDelete, FUpper, FLower, FQrSave, FQrPrint, FNoImage,
        FIcon;
    QImage FRecentIcon, FCloseImage;

    // Controls, owned through Qt's parents
    QAction *actNew = nullptr, *actOpen = nullptr, *actSave = nullptr, *actSaveAs = nullptr,
            *actPrint = nullptr, *actProperties = nullptr, *actExit = nullptr, *actAddQuestion = nullptr,
            *actDublicateQuestion = nullptr, *actDeleteQuestion = nullptr, *actCopy = nullptr,
            *actCut = nullptr, *actPaste = nullptr, *actAppend = nullptr, *actExport = nullptr,
            *actUpload = nullptr, *actResults = nullptr, *actHelp = nullptr, *actAbout = nullptr;
    QToolButton *sbNew = nullptr, *sbOpen = nullptr, *sbSave = nullptr, *sbProperties = nullptr,
                *sbPrint = nullptr, *sbCopy = nullptr, *sbCut = nullptr, *sbPaste = nullptr,
                *sbExport = nullptr, *sbUpload = nullptr, *sbResults = nullptr, *sbHelp = nullptr;
    QMenu *miRecent = nullptr;
    QMenu *pmPopup = nullptr;
    QWidget *rctStartup = nullptr;
    TStartTile *rctStartNew = nullptr, *rctStartOpen = nullptr;
    QListView *lvStartReopen = nullptr;
    TRecentFilesModel *FRecentModel = nullptr;
    TQuestionTabWidget *tcTabs = nullptr;
    TQuestionTabBar *FTabBar = nullptr;
    QWidget *tiPlus = nullptr;
};
