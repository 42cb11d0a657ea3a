#pragma once

// The print and export dialog: the page header, random order and the answer table, with a live
// preview; prints the test or writes it as one or two HTML files. It works on copies of the
// caller's test; the caller takes back the header and the random-order choice after OK.

#include "Data/Printing/Types.h"

#include <QDialog>
#include <QString>

#include <memory>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPrinter;
class QPushButton;
class TTest;
class THtmlPrintJob;
class THtmlView;

class TfmPrintOrExport : public QDialog
{
    Q_OBJECT
public:
    // ATest is only read, here and never later.
    TfmPrintOrExport(QWidget *AOwner, const TTest &ATest, TDialogMode AMode);
    ~TfmPrintOrExport() override;

    // What the caller takes back after OK.
    QString TestHeader() const;
    bool Mix() const;

    TDialogMode Mode() const { return FMode; }
    // The test's file, for the name the export proposes; AUntitled: a name the test has not been
    // saved under yet ("Тест 1.qzt").
    void SetTestFileName(const QString &AFileName, bool AUntitled)
    {
        FTestFileName = AFileName;
        FUntitled = AUntitled;
    }
    // What the save dialog of an export proposes: the test's file name with ".html" in its folder,
    // or for an untitled test its title (the untitled name when it has none).
    QString ProposedExportName() const;
    // The order the preview shows and the output gets.
    const TTest &WorkingTest() const { return *FTest; }
    // Printing or exporting runs; the dialog cannot be closed until it ends.
    bool Busy() const { return FBusy; }

protected:
    void showEvent(QShowEvent *AEvent) override;
    void reject() override; // Cancel, Esc and the close box

private:
    void CreateControls();
    QWidget *CreateExportSettings();
    QWidget *CreatePreview();
    QWidget *CreateButtons();
    void LoadLogo();

    void FormShow();
    bool PreviewWithTable() const;
    void RefreshPreview();
    void RenderPreview();
    std::shared_ptr<const TTest> Snapshot() const; // for work on another thread

    void mmTestHeaderChangeTracking();
    void ArrangeOrder();
    void cbMixChange();
    void cbTableChange();
    void cbTableAsFileChange();
    void btnPrintOrExportClick();

    bool RunPrintDialog();
    void Print();
    void PrintFinished(bool AOk, const QString &AError);
    void Export();
    void SetBusy(bool AValue);

    TDialogMode FMode;
    QString FTestFileName;
    bool FUntitled = true;
    std::unique_ptr<TTest> FTestOriginal; // the caller's order, never changed
    std::unique_ptr<TTest> FTest;         // working copy: shuffled or the caller's order
    int FScreenScaleForRes = 10;
    bool FShown = false;
    bool FBusy = false;
    // The preview's HTML is built on another thread: one build at a time, the latest state
    // after it.
    bool FPreviewBuilding = false;
    bool FPreviewStale = false;

    std::unique_ptr<QPrinter> FPrinter;
    THtmlPrintJob *FPrintJob = nullptr;

    // Controls, owned through Qt's parents
    QWidget *loActionLogo = nullptr;
    QLabel *imActionLogo = nullptr;
    QWidget *loButtons = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnPrintOrExport = nullptr;
    QWidget *rctExportSettings = nullptr;
    QLabel *lbTestHeader = nullptr;
    QPlainTextEdit *mmTestHeader = nullptr;
    QCheckBox *cbMix = nullptr;
    QCheckBox *cbTable = nullptr;
    QCheckBox *cbTableAsFile = nullptr;
    QCheckBox *cbOpenAfterExport = nullptr;
    QWidget *rctPreview = nullptr;
    QLabel *lbPreview = nullptr;
    THtmlView *hpnPreview = nullptr;
};
