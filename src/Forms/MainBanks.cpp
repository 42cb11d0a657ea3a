// Question banks of other platforms in the main window: Import opens one as a new untitled
// test, Append takes one like a test, Export writes the test as one. The data library reads
// and writes; the window shows what did not go across.

#include "Forms/Main.h"

#include "Common/Dialogs.h"
#include "Common/UiGuards.h"
#include "Data/Banks/BankFile.h"
#include "Data/State/Consts.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionTabs.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The formats in the order of MainTexts::BankSaveFilters.
const TBankFormat SaveFormats[] = {TBankFormat::Gift, TBankFormat::Aiken, TBankFormat::MoodleXml};

} // namespace

std::unique_ptr<TTest> TfmMain::ReadBank(const QString &AFileName, const QString &AFailedText,
                                         TImportReport &AReport)
{
    auto test = std::make_unique<TTest>();
    QString error;
    bool read = false;
    {
        TBusyCursor busy;
        read = BankFile::Read(AFileName, TBankFormat::Unknown, *test, AReport, &error);
    }
    if (read)
        return test;
    Dialogs::ShowError(this, AFailedText.arg(QDir::toNativeSeparators(AFileName), error));
    return nullptr;
}

std::unique_ptr<TTest> TfmMain::ReadAppended(const QString &AFileName, std::optional<TImportReport> &AReport)
{
    // A test file is a test whatever it holds, and so is what no bank format fits: the test
    // reader says what is wrong with it.
    TBankFormat format = BankFormat::FromSuffix(AFileName);
    if (format != TBankFormat::Qzt)
        format = BankFile::DetectFile(AFileName);
    if (format == TBankFormat::Qzt || format == TBankFormat::Unknown)
        return ReadTest(AFileName, MainTexts::AppendFailed);
    AReport.emplace();
    return ReadBank(AFileName, MainTexts::AppendFailed, *AReport);
}

void TfmMain::actImportExecute()
{
    if (!AskSaveChanges())
        return;
    const QString fileName =
        Dialogs::GetOpenFileName(this, MainTexts::ImportDialogTitle, MainTexts::BankFilter);
    if (fileName.isEmpty())
        return;
    TImportReport report;
    auto imported = ReadBank(fileName, MainTexts::ImportFailed, report);
    if (!imported)
        return; // the document stays as it was
    {
        TBusyCursor busy;
        TUpdatesBlocker blocker(this);
        const bool shuffle = FTest->Shuffle();
        ClearDocument();
        FTest->Assign(*imported);
        FTest->SetShuffle(shuffle);
        imported.reset();
        ShowEditor();
        UpdateFramesFromTest();
        tcTabs->setCurrentIndex(0);
        // A new untitled test, not yet saved anywhere.
        ++FCounter;
        SetFileName(Consts::NewFileNamePattern.arg(FCounter), true);
        SetEdited(true);
    }
    Dialogs::ShowInfo(this, MainTexts::ImportCaption, report.ImportSummary(MainTexts::ReportItemsShown));
}

void TfmMain::actExportBankExecute()
{
    UpdateTestFromFrames();
    // The test's own name with the first type's extension, beside the test when it has a file.
    const QFileInfo test(FFileName);
    const QString baseName = test.completeBaseName() + QStringLiteral(".gift");
    const QString proposed = FDefaultFileName ? baseName : test.dir().filePath(baseName);
    int type = 0;
    const QString fileName = Dialogs::GetSaveFileNameOfType(this, MainTexts::ExportBankDialogTitle,
                                                            MainTexts::BankSaveFilters, proposed, &type);
    if (fileName.isEmpty())
        return;
    TImportReport report;
    QString error;
    bool written = false;
    {
        TBusyCursor busy;
        written = BankFile::Write(fileName, SaveFormats[type], *FTest, report, &error);
    }
    if (!written)
        Dialogs::ShowError(this, MainTexts::ExportBankFailed.arg(QDir::toNativeSeparators(fileName), error));
    else if (!report.Complete())
        Dialogs::ShowInfo(this, MainTexts::ExportBankCaption,
                          report.ExportSummary(MainTexts::ReportItemsShown));
}
