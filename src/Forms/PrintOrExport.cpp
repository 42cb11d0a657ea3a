/*
 * Prints a test or exports it to HTML, with a live preview beside the settings. The constructor
 * keeps two copies of the test: FTestOriginal holds the caller's order, and ArrangeOrder either
 * shuffles FTest or resets it from that copy. Every change to the header or the check boxes goes
 * through RefreshPreview. At most one preview render runs in the background at a time, and one
 * more render follows if changes arrived during it. Print and Export hand a snapshot of FTest to a
 * background job and set the busy state, which blocks Cancel and the button. Both end with accept
 * once the work succeeds or the printer or file dialog is refused.
 */
#include "PrintOrExport.h"

#include "Common/Background.h"
#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/FormHelper.h"
#include "Common/HtmlPdf.h"
#include "Common/HtmlView.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Data/Model/Testing.h"
#include "Data/Printing/TestHtml.h"
#include "Widgets/DialogFrame.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

#include <functional>
#include <optional>

namespace {

// The client size passed to FitDialogToScreen with fixed sizing; the layouts below fill it.
constexpr int ClientWidth = 774;
constexpr int ClientHeight = 496;
// Every margin and spacing in both panels uses DialogFrame's gap, so the boxes line up with the
// logo and button rows that DialogFrame lays out.
constexpr int Gap = DialogFrame::Gap;

namespace Texts {
// The constructor picks each caption and button pair by mode.
const QString PrintCaption = QStringLiteral("Печать теста");
const QString PrintButton = QStringLiteral("Печать");
const QString ExportCaption = QStringLiteral("Экспорт теста в HTML");
const QString ExportButton = QStringLiteral("Экспорт");
const QString Cancel = QStringLiteral("Отмена");
const QString TestHeader = QStringLiteral("Заголовок теста:");
const QString Mix = QStringLiteral("Перемешать вопросы и ответы в случайном порядке");
const QString Table = QStringLiteral("Сформировать таблицу с правильными ответами");
const QString TableAsFile = QStringLiteral("Сохранить ответы отдельным файлом");
const QString OpenAfterExport = QStringLiteral("Открыть документ после сохранения");
const QString Preview = QStringLiteral("Предосмотр:");

// SaveSuffix serves as the save dialog's default suffix and is also appended by
// ProposedExportName.
const QString SaveTitle = QStringLiteral("Экспорт теста в HTML");
const QString SaveFilter = QStringLiteral("Файлы веб-страниц (*.html)");
const QString SaveSuffix = QStringLiteral("html");

// %1 the file, %2 the reason.
const QString ExportFailed = QStringLiteral("Не удалось экспортировать тест в файл «%1».\n%2");
// %1 the answers file, %2 the reason, %3 the questions file.
const QString AnswersFailed =
    QStringLiteral("Не удалось сохранить ответы в файл «%1».\n%2\nФайл теста «%3» тоже не записан.");
// Takes only the file; the export itself succeeded and the dialog still closes.
const QString OpenFailed = QStringLiteral("Тест экспортирован в файл «%1», но открыть его не удалось.");
// %1 the printer or the file, %2 the reason.
const QString PrintFailed = QStringLiteral("Не удалось напечатать тест на принтере «%1».\n%2");
const QString PrintToFileFailed = QStringLiteral("Не удалось напечатать тест в файл «%1».\n%2");
// Used as the reason when a background job gives back no value instead of a result.
const QString OutOfMemory = QStringLiteral("недостаточно памяти");
} // namespace Texts

// Paths shown in messages use the platform's separators.
QString Native(const QString &APath)
{
    return QDir::toNativeSeparators(APath);
}

// The export worker returns this. FailedFile is compared with the chosen file name to tell a
// failed questions file from a failed answers file.
struct TExportOutcome
{
    bool Ok = false;
    QString FailedFile;
    QString Reason;
};

// "Print to file": the engine's own PDF with real text goes there, not pictures of pages.
bool PrintsToPdfFile(const QPrinter &APrinter)
{
    // Both checks are needed: the PDF format with an empty output name still goes through
    // PrintToPrinter.
    return APrinter.outputFormat() == QPrinter::PdfFormat && !APrinter.outputFileName().isEmpty();
}

} // namespace

TfmPrintOrExport::TfmPrintOrExport(QWidget *AOwner, const TTest &ATest, TDialogMode AMode)
    : QDialog(AOwner,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      FMode(AMode), FTestOriginal(std::make_unique<TTest>()), FTest(std::make_unique<TTest>())
{
    setObjectName(QStringLiteral("fmPrintOrExport"));
    // The logo's bitmap scale comes from the owner's window and must be known before LoadLogo
    // runs.
    FScreenScaleForRes = ScaleSuffix(AOwner ? AOwner->window() : nullptr);
    FTestOriginal->Assign(ATest);
    FTest->Assign(ATest);
    // CreateControls must come first, because the mode-dependent settings below act on the widgets
    // it makes.
    CreateControls();
    LoadLogo();

    const bool exporting = FMode == TDialogMode::Export;
    // In Print mode these two boxes are hidden, so PreviewWithTable and Print read only cbTable.
    cbTableAsFile->setVisible(exporting);
    cbOpenAfterExport->setVisible(exporting);
    setWindowTitle(exporting ? Texts::ExportCaption : Texts::PrintCaption);
    btnPrintOrExport->setText(exporting ? Texts::ExportButton : Texts::PrintButton);

    FitDialogToScreen(this, QSize(ClientWidth, ClientHeight), TDialogSizing::Fixed, AOwner);
}

TfmPrintOrExport::~TfmPrintOrExport()
{
    // The job may still draw on FPrinter; it goes first.
    delete FPrintJob;
    // A set FBusy means SetBusy(true) pushed an override cursor that was never restored; popping
    // it here keeps the application's cursor stack balanced.
    if (FBusy)
        QApplication::restoreOverrideCursor();
}

QString TfmPrintOrExport::TestHeader() const
{
    // Returned as typed; only the printer's document name uses a simplified form.
    return mmTestHeader->toPlainText();
}

bool TfmPrintOrExport::Mix() const
{
    return cbMix->isChecked();
}

// ---------------------------------------------------------------------------------------------
// Controls

void TfmPrintOrExport::CreateControls()
{
    // CreateLogo fills loActionLogo, which LayOut places together with the settings and preview
    // row and the button row.
    imActionLogo = DialogFrame::CreateLogo(this, "imActionLogo", &loActionLogo);
    // Every box keeps 8 units to its neighbours and to the window's edges.
    auto *work = new QHBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(Gap);
    // Stretch 1 lets the settings take all spare width, since the preview is fixed at 299.
    work->addWidget(CreateExportSettings(), 1);
    work->addWidget(CreatePreview());
    DialogFrame::LayOut(this, loActionLogo, work, CreateButtons());
}

QWidget *TfmPrintOrExport::CreateExportSettings()
{
    rctExportSettings =
        CreateLine(this, QStringLiteral("rctExportSettings"), Palette::Line, TLineShape::Outline);

    lbTestHeader = new QLabel(Texts::TestHeader, rctExportSettings);
    lbTestHeader->setObjectName(QStringLiteral("lbTestHeader"));
    lbTestHeader->setFixedHeight(25);
    mmTestHeader = new QPlainTextEdit(rctExportSettings);
    mmTestHeader->setObjectName(QStringLiteral("mmTestHeader"));
    mmTestHeader->setTabChangesFocus(true);
    lbTestHeader->setBuddy(mmTestHeader);
    QWidget *rctTestHeaderField =
        CreateFieldOutline(rctExportSettings, QStringLiteral("rctTestHeaderField"), mmTestHeader);
    rctTestHeaderField->setFixedHeight(64);

    // All four boxes start checked. FormShow later sets cbMix from the test's own shuffle flag.
    const auto checkBox = [this](const char *AName, const QString &AText) {
        auto *box = new QCheckBox(AText, rctExportSettings);
        box->setObjectName(QLatin1String(AName));
        box->setChecked(true);
        return box;
    };
    cbMix = checkBox("cbMix", Texts::Mix);
    cbTable = checkBox("cbTable", Texts::Table);
    cbTableAsFile = checkBox("cbTableAsFile", Texts::TableAsFile);
    cbOpenAfterExport = checkBox("cbOpenAfterExport", Texts::OpenAfterExport);

    auto *layout = new QVBoxLayout(rctExportSettings);
    layout->setContentsMargins(Gap, 0, Gap, Gap);
    layout->setSpacing(0);
    layout->addWidget(lbTestHeader);
    layout->addWidget(rctTestHeaderField);
    // cbOpenAfterExport stays out of this loop and goes after the stretch, so it sits at the
    // bottom of the panel.
    for (QCheckBox *box : {cbMix, cbTable, cbTableAsFile}) {
        layout->addSpacing(Gap);
        auto *row = new QHBoxLayout;
        // The table's own option sits under it, indented.
        row->addSpacing(box == cbTableAsFile ? 32 - Gap : 0);
        row->addWidget(box);
        layout->addLayout(row);
    }
    layout->addStretch();
    layout->addWidget(cbOpenAfterExport);

    // These connections come after the boxes are checked, so the initial setChecked calls fire no
    // slot before the dialog is shown.
    connect(mmTestHeader, &QPlainTextEdit::textChanged, this, &TfmPrintOrExport::mmTestHeaderChangeTracking);
    connect(cbMix, &QCheckBox::toggled, this, &TfmPrintOrExport::cbMixChange);
    connect(cbTable, &QCheckBox::toggled, this, &TfmPrintOrExport::cbTableChange);
    connect(cbTableAsFile, &QCheckBox::toggled, this, &TfmPrintOrExport::cbTableAsFileChange);
    return rctExportSettings;
}

QWidget *TfmPrintOrExport::CreatePreview()
{
    rctPreview = CreateLine(this, QStringLiteral("rctPreview"), Palette::Line, TLineShape::Outline);
    rctPreview->setFixedWidth(299);
    lbPreview = new QLabel(Texts::Preview, rctPreview);
    lbPreview->setObjectName(QStringLiteral("lbPreview"));
    lbPreview->setFixedHeight(25);
    // Its HtmlPage receives the pictures in RenderPreview.
    hpnPreview = new THtmlView(rctPreview);
    hpnPreview->setObjectName(QStringLiteral("hpnPreview"));

    auto *layout = new QVBoxLayout(rctPreview);
    layout->setContentsMargins(Gap, 0, Gap, Gap);
    layout->setSpacing(0);
    layout->addWidget(lbPreview);
    layout->addWidget(hpnPreview, 1);
    return rctPreview;
}

QWidget *TfmPrintOrExport::CreateButtons()
{
    // Left without text here; the constructor sets Print or Export by mode. As the default button,
    // it responds to Enter.
    btnPrintOrExport = DialogFrame::CreateButton(this, "btnPrintOrExport", QString());
    btnPrintOrExport->setDefault(true);
    btnCancel = DialogFrame::CreateButton(this, "btnCancel", Texts::Cancel);
    connect(btnPrintOrExport, &QPushButton::clicked, this, &TfmPrintOrExport::btnPrintOrExportClick);
    // Cancel goes through the overridden reject, which does nothing while busy.
    connect(btnCancel, &QPushButton::clicked, this, &TfmPrintOrExport::reject);
    loButtons = DialogFrame::CreateButtonRow(this, {btnPrintOrExport, btnCancel});
    return loButtons;
}

void TfmPrintOrExport::LoadLogo()
{
    const QString family =
        FMode == TDialogMode::Export ? QStringLiteral("HTML_64") : QStringLiteral("PRINT_64");
    const QImage logo = LoadScaledBitmap(family, FScreenScaleForRes);
    // If the bitmap does not load, the logo label is left without a picture.
    if (!logo.isNull())
        imActionLogo->setPixmap(QPixmap::fromImage(logo));
}

// ---------------------------------------------------------------------------------------------
// Showing and the preview

void TfmPrintOrExport::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // showEvent comes again after a hide. FormShow runs only once, so the header edits and the
    // chosen order survive.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfmPrintOrExport::FormShow()
{
    // cbMix is still checked here from creation, so this shuffles. If the test's flag is off, the
    // setChecked below toggles cbMix and cbMixChange restores the original order. setPlainText
    // also fires textChanged, so several refresh requests arrive; RefreshPreview folds them into
    // at most one further render.
    ArrangeOrder();
    mmTestHeader->setPlainText(FTest->Title());
    cbMix->setChecked(FTest->Shuffle()); // a change redoes the order through cbMixChange
    RefreshPreview();
    btnPrintOrExport->setFocus(Qt::OtherFocusReason);
}

bool TfmPrintOrExport::PreviewWithTable() const
{
    // A table that goes to a file of its own is not part of the page.
    if (FMode == TDialogMode::Export)
        return cbTable->isChecked() && !cbTableAsFile->isChecked();
    return cbTable->isChecked();
}

std::shared_ptr<const TTest> TfmPrintOrExport::Snapshot() const
{
    // The worker gets a TTest separate from FTest, so a later ArrangeOrder does not change the
    // test being rendered.
    auto test = std::make_shared<TTest>();
    test->Assign(*FTest);
    return test;
}

void TfmPrintOrExport::RefreshPreview()
{
    // If a render is in progress, this only marks the preview stale. For example, three keystrokes
    // during one render lead to exactly one more render, started from RenderPreview's callback.
    FPreviewStale = true;
    if (!FPreviewBuilding)
        RenderPreview();
}

void TfmPrintOrExport::RenderPreview()
{
    // The flag is cleared before taking the snapshot, so a change made during this render marks
    // the preview stale again.
    FPreviewStale = false;
    FPreviewBuilding = true;
    const std::shared_ptr<const TTest> test = Snapshot();
    // The preview names its pictures by address: a keystroke in the header of a test full of
    // photos re-renders a small page, not megabytes of Base64.
    QList<QImage> pictures;
    // The pictures come from the same snapshot the worker renders. SetPictures is called only when
    // no other render is in progress, so the page holds this render's pictures.
    for (const auto &question : *test)
        pictures << question->Image();
    hpnPreview->HtmlPage()->SetPictures(pictures);
    RunInBackground<QString>(
        this,
        [test, header = TestHeader(), withTable = PreviewWithTable()] {
            // Zoom and picture addresses are used only for the preview; Print and Export build the
            // page without them.
            return TestHtml::GetTestHtml(
                *test, header,
                {.Zoom = true, .WithTable = withTable, .PictureAddress = &THtmlPage::PictureAddress});
        },
        [this](std::optional<QString> AHtml) {
            // Cleared before the possible re-entry below, or RenderPreview's next call would see a
            // render still in progress.
            FPreviewBuilding = false;
            // Shown even when newer changes wait: typing goes on being seen while it lasts.
            if (AHtml)
                hpnPreview->SetHtml(*AHtml);
            // When the job gives back nothing, the previous page stays, but a stale preview is
            // still rendered again.
            if (FPreviewStale)
                RenderPreview();
        });
}

void TfmPrintOrExport::mmTestHeaderChangeTracking()
{
    RefreshPreview();
}

// A new random order while cbMix is checked, the caller's order otherwise.
void TfmPrintOrExport::ArrangeOrder()
{
    // Every call with cbMix checked draws a new order from the current one, so each toggle that
    // reaches this reshuffles.
    if (cbMix->isChecked())
        FTest->ShuffleQuestions(true);
    else
        FTest->Assign(*FTestOriginal);
}

void TfmPrintOrExport::cbMixChange()
{
    ArrangeOrder();
    RefreshPreview();
}

void TfmPrintOrExport::cbTableChange()
{
    // Goes through cbMixChange, so toggling the table also draws a new random order while cbMix is
    // checked.
    cbMixChange();
    // The separate-file option is enabled only while the table is on; Export checks cbTable first
    // in any case.
    cbTableAsFile->setEnabled(cbTable->isChecked());
}

void TfmPrintOrExport::cbTableAsFileChange()
{
    RefreshPreview();
}

// ---------------------------------------------------------------------------------------------
// Printing and exporting

void TfmPrintOrExport::btnPrintOrExportClick()
{
    if (FBusy)
        return;
    if (FMode == TDialogMode::Print)
        Print();
    else
        Export();
}

// Ignores Escape, the close button and Cancel while the job reads this dialog's data.
void TfmPrintOrExport::reject()
{
    // The printer or the files are being written from this dialog's data.
    if (!FBusy)
        QDialog::reject();
}

void TfmPrintOrExport::SetBusy(bool AValue)
{
    // Returning early on no change keeps each override cursor push paired with one restore; the
    // destructor relies on this.
    if (FBusy == AValue)
        return;
    FBusy = AValue;
    // Only the settings and buttons are disabled; the preview stays usable.
    rctExportSettings->setEnabled(!AValue);
    loButtons->setEnabled(!AValue);
    if (AValue) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
        btnPrintOrExport->setFocus(Qt::OtherFocusReason);
    }
}

bool TfmPrintOrExport::RunPrintDialog()
{
    if (!FPrinter) {
        // The printer is made once and kept, so reopening the print dialog within this window
        // shows the previous choice. PrintFinished also reads it.
        FPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // The page's own style holds the margins.
        FPrinter->setPageLayout(A4Layout());
    }
    const QString header = TestHeader().simplified();
    // An empty header falls back to the window title.
    FPrinter->setDocName(header.isEmpty() ? windowTitle() : header);
    return Dialogs::ChoosePrinter(this, *FPrinter);
}

void TfmPrintOrExport::Print()
{
    // A refused print dialog still closes with OK: the header and the order are taken back.
    if (!RunPrintDialog()) {
        // Closes with OK even though nothing is printed, so the caller receives the header and
        // order.
        accept();
        return;
    }
    SetBusy(true);
    RunInBackground<QString>(
        this,
        [test = Snapshot(), header = TestHeader(), withTable = cbTable->isChecked()] {
            return TestHtml::GetTestHtml(*test, header, {.WithTable = withTable});
        },
        [this](std::optional<QString> AHtml) {
            if (!AHtml) {
                PrintFinished(false, Texts::OutOfMemory);
                return;
            }
            // Any earlier job is deleted before a new one connects to PrintFinished.
            delete FPrintJob;
            FPrintJob = new THtmlPrintJob(this);
            connect(FPrintJob, &THtmlPrintJob::Finished, this, &TfmPrintOrExport::PrintFinished);
            // For a PDF file, the page layout and page ranges are taken from the printer and
            // passed to the job.
            if (PrintsToPdfFile(*FPrinter))
                FPrintJob->PrintToPdfFile(*AHtml, FPrinter->outputFileName(), FPrinter->pageLayout(),
                                          FPrinter->pageRanges());
            else
                FPrintJob->PrintToPrinter(*AHtml, FPrinter.get());
        });
}

void TfmPrintOrExport::PrintFinished(bool AOk, const QString &AError)
{
    // Busy is cleared first, so the cursor is restored and Cancel works again after an error
    // message.
    SetBusy(false);
    if (AOk) {
        accept();
        return;
    }
    // The message is chosen by the same check that chose the print route.
    Dialogs::ShowError(this, PrintsToPdfFile(*FPrinter)
                                 ? Texts::PrintToFileFailed.arg(Native(FPrinter->outputFileName()), AError)
                                 : Texts::PrintFailed.arg(FPrinter->printerName(), AError));
}

QString TfmPrintOrExport::ProposedExportName() const
{
    const QFileInfo test(FTestFileName);
    // With a known saved file, the proposal is the same folder and base name with the html suffix.
    // For example, exam.v2.qzt becomes exam.v2.html, since completeBaseName keeps everything
    // before the last dot.
    if (!FUntitled && !FTestFileName.isEmpty())
        return test.dir().filePath(test.completeBaseName() + u'.' + Texts::SaveSuffix);
    // A title may hold what no file name can.
    static const QRegularExpression unfit(QStringLiteral(R"([\\/:*?"<>|\x00-\x1F])"));
    // Characters that file names cannot hold, including control characters, become underscores.
    // For example, the title "A/B: test" gives "A_B_ test".
    QString name = FTest->Title().simplified().replace(unfit, QStringLiteral("_"));
    // A title that is empty after cleaning, or that would make a hidden name, falls back to the
    // test file's base name.
    if (name.isEmpty() || name.startsWith(u'.'))
        name = test.completeBaseName();
    return name + u'.' + Texts::SaveSuffix;
}

void TfmPrintOrExport::Export()
{
    const QString fileName = Dialogs::GetSaveFileName(this, Texts::SaveTitle, Texts::SaveFilter,
                                                      ProposedExportName(), Texts::SaveSuffix);
    // A refused save dialog writes nothing and still closes with OK.
    if (fileName.isEmpty()) {
        accept();
        return;
    }
    using TestHtml::TAnswersTable;
    // With the table unchecked, the answers-file box is ignored and no table is written.
    const TAnswersTable table = !cbTable->isChecked()        ? TAnswersTable::None
                                : cbTableAsFile->isChecked() ? TAnswersTable::File
                                                             : TAnswersTable::Inline;
    SetBusy(true);
    RunInBackground<TExportOutcome>(
        this,
        [test = Snapshot(), header = TestHeader(), table, fileName] {
            TExportOutcome outcome;
            // ExportTestHtml fills in FailedFile and Reason when it fails.
            outcome.Ok = TestHtml::ExportTestHtml(*test, header, table, fileName, &outcome.FailedFile,
                                                  &outcome.Reason);
            return outcome;
        },
        [this, fileName](std::optional<TExportOutcome> AOutcome) {
            SetBusy(false);
            if (!AOutcome) {
                Dialogs::ShowError(this, Texts::ExportFailed.arg(Native(fileName), Texts::OutOfMemory));
                return;
            }
            if (!AOutcome->Ok) {
                // A failed answers file is reported together with the questions file, which is
                // also left unwritten.
                Dialogs::ShowError(this, AOutcome->FailedFile == fileName
                                             ? Texts::ExportFailed.arg(Native(fileName), AOutcome->Reason)
                                             : Texts::AnswersFailed.arg(Native(AOutcome->FailedFile),
                                                                        AOutcome->Reason, Native(fileName)));
                return;
            }
            // Opening is tried only after a successful export. A failed open shows an error, but
            // the dialog still closes with OK.
            if (cbOpenAfterExport->isChecked() && !ShellExecuteFile(fileName))
                Dialogs::ShowError(this, Texts::OpenFailed.arg(Native(fileName)));
            accept();
        });
}
