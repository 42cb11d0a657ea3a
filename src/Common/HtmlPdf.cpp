/*
 * Prints HTML with the web engine: to a QPrinter through a hidden THtmlView, or to a PDF file
 * through a bare THtmlPage. Each job loads the text and starts the print on HtmlLoaded. It reports
 * exactly once through Finish, whose FRunning guard drops any later answer. HtmlToPdf runs a job
 * inside a local event loop to give a blocking call.
 */
#include "HtmlPdf.h"

#include "Common/HtmlView.h"
#include "Data/Files/TextFile.h"

#include <QEventLoop>
#include <QPointer>
#include <QPrinter>

namespace {

// Chromium rasterizes each page for a printer; 300 dpi is sharp on paper and keeps an A4 page
// near 35 MB.
constexpr int MaxPrinterResolution = 300;

// Failure reasons in Russian, passed out through Finished.
const QString LayoutFailed = QStringLiteral("не удалось разместить документ на страницах");
const QString PrinterFailed = QStringLiteral("принтер не принял задание");

} // namespace

QPageLayout A4Layout()
{
    return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
}

THtmlPrintJob::THtmlPrintJob(QObject *AParent) : QObject(AParent) {}

THtmlPrintJob::~THtmlPrintJob()
{
    // A page that goes away answers its pending PDF request with nothing; that answer must
    // find this job no longer running.
    FRunning = false;
    FPage.reset();
    FView.reset();
}

void THtmlPrintJob::PrintToPrinter(const QString &AHtml, QPrinter *APrinter)
{
    Q_ASSERT(!FRunning && APrinter);
    FPrinter = APrinter;
    // Example: a 600 dpi printer is set to 300, which bounds the memory each rasterized page
    // takes.
    if (FPrinter->resolution() > MaxPrinterResolution)
        FPrinter->setResolution(MaxPrinterResolution);
    FView = std::make_unique<THtmlView>();
    connect(FView->HtmlPage(), &THtmlPage::HtmlLoaded, this, [this](bool AOk) {
        if (!AOk)
            Finish(false, LayoutFailed);
        else
            FView->print(FPrinter);
    });
    connect(FView.get(), &QWebEngineView::printFinished, this,
            [this](bool AOk) { Finish(AOk, AOk ? QString() : PrinterFailed); });
    // Set before SetHtml so that any Finish the load triggers finds the job running.
    FRunning = true;
    FView->SetHtml(AHtml);
}

void THtmlPrintJob::PrintToPdfFile(const QString &AHtml, const QString &AFileName, const QPageLayout &ALayout,
                                   const QPageRanges &ARanges)
{
    Q_ASSERT(!FRunning);
    FFileName = AFileName;
    FLayout = ALayout;
    FRanges = ARanges;
    FPage = std::make_unique<THtmlPage>();
    connect(FPage.get(), &THtmlPage::HtmlLoaded, this, [this](bool AOk) {
        if (!AOk) {
            Finish(false, LayoutFailed);
            return;
        }
        // The PDF answer may come after the job is deleted; QPointer catches that case, and
        // FRunning catches the destructor having run.
        QPointer<THtmlPrintJob> job(this);
        FPage->printToPdf(
            [job](const QByteArray &APdf) {
                if (job && job->FRunning)
                    job->WritePdf(APdf);
            },
            FLayout, FRanges);
    });
    FRunning = true;
    FPage->SetHtml(AHtml);
}

void THtmlPrintJob::WritePdf(const QByteArray &APdf)
{
    // An empty answer means the engine made no PDF, so nothing is written.
    if (APdf.isEmpty()) {
        Finish(false, LayoutFailed);
        return;
    }
    QString reason;
    const bool written = WriteFileAtomically(
        FFileName, [&APdf](const TByteSink &AWrite) { AWrite(APdf); }, &reason);
    Finish(written, reason);
}

void THtmlPrintJob::Finish(bool AOk, const QString &AError)
{
    // Makes Finished fire at most once, whichever answer comes first.
    if (!FRunning)
        return;
    FRunning = false;
    emit Finished(AOk, AOk ? QString() : AError);
}

bool HtmlToPdf(const QString &AHtml, const QString &AFileName, QString *AError)
{
    THtmlPrintJob job;
    QEventLoop loop;
    bool done = false;
    bool ok = false;
    QString error;
    QObject::connect(&job, &THtmlPrintJob::Finished, &loop, [&](bool AOk, const QString &AReason) {
        done = true;
        ok = AOk;
        error = AReason;
        loop.quit();
    });
    job.PrintToPdfFile(AHtml, AFileName);
    // Finished may already have been emitted before exec, and the loop would then wait forever for
    // a quit that never comes.
    if (!done)
        loop.exec();
    if (AError)
        *AError = error;
    return ok;
}
