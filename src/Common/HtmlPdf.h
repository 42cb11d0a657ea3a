#pragma once

// Our HTML on paper, laid out by the same engine as the preview. The pages' margins come from
// the page's own style (its body has a margin), so the layouts given here have none.

#include <QObject>
#include <QPageLayout>
#include <QPageRanges>
#include <QString>

#include <memory>

class QPrinter;
class THtmlPage;
class THtmlView;

// A4 portrait without margins.
QPageLayout A4Layout();

// One print of one HTML text; finishes once, asynchronously, with Finished.
class THtmlPrintJob : public QObject
{
    Q_OBJECT
public:
    explicit THtmlPrintJob(QObject *AParent = nullptr);
    ~THtmlPrintJob() override;

    // Lays AHtml out in APrinter's pages and sends them to it; APrinter must live until
    // Finished. The engine hands the printer a picture of each page (up to 300 dpi).
    void PrintToPrinter(const QString &AHtml, QPrinter *APrinter);
    // Writes AHtml as a PDF with real text to AFileName, which is replaced only once the PDF is
    // complete. Needs no window: a QGuiApplication is enough.
    void PrintToPdfFile(const QString &AHtml, const QString &AFileName,
                        const QPageLayout &ALayout = A4Layout(), const QPageRanges &ARanges = {});
    bool Running() const { return FRunning; }

signals:
    // AError says why it failed, in Russian; empty on success.
    void Finished(bool AOk, const QString &AError);

private:
    void Start();
    void Finish(bool AOk, const QString &AError);
    void WritePdf(const QByteArray &APdf);

    std::unique_ptr<THtmlView> FView; // a printer prints from a view; never shown
    std::unique_ptr<THtmlPage> FPage; // a PDF needs only a page
    QPrinter *FPrinter = nullptr;
    QString FFileName;
    QPageLayout FLayout;
    QPageRanges FRanges;
    bool FRunning = false;
};

// Renders AHtml to an A4 PDF file and waits for it in a local event loop (no window is shown;
// a plain QApplication or QGuiApplication on the offscreen platform will do). On failure,
// false and the reason in Russian in *AError; a file that was at AFileName stays as it was.
bool HtmlToPdf(const QString &AHtml, const QString &AFileName, QString *AError = nullptr);
