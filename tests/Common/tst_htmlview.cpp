/*
 * Tests the HTML view, the page behind it, PDF export and the print job against the real web
 * engine, checking results through the PDF tools and the page's DOM. Each test builds its own view
 * or page, and every PDF is written into one temporary folder whose creation initTestCase checks.
 * ShowAndWait is the shared step: it hands a page its HTML, waits for HtmlLoaded and returns the
 * success flag that the signal carries. QtTest runs the slots in the order they are declared, so
 * pdfNeedsNoWindow runs before any test has shown a view and can check that export opens no
 * window.
 */
#include "Common/HtmlPdf.h"
#include "Common/HtmlView.h"
#include "PdfTools.h"
#include "WebEngineTest.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPrinter>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// A picture whose PNG is about ABytes long: noise does not compress.
QByteArray NoisePng(int ABytes)
{
    // For 3 MiB this gives sqrt(3145728 / 3) = 1024, plus 1, so a 1025 x 1025 RGB image holding
    // about 3.15 MB of random bytes that PNG cannot shrink.
    const int side = int(std::sqrt(ABytes / 3.0)) + 1;
    QImage image(side, side, QImage::Format_RGB888);
    // The fixed seed makes every run produce the same picture bytes.
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y)
        random.fillRange(reinterpret_cast<quint32 *>(image.scanLine(y)), image.bytesPerLine() / 4);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

QString Picture(const QByteArray &APng)
{
    // Embedding the PNG as a base64 data URL keeps the picture inside the markup with no file or
    // network access, and it makes the markup about 4/3 the size of the PNG.
    return QStringLiteral("<img src=\"data:image/png;base64,%1\" width=\"50%\"/>")
        .arg(QString::fromLatin1(APng.toBase64()));
}

// Gives the page AHtml and waits until it has loaded; the outcome.
bool ShowAndWait(THtmlPage *APage, const QString &AHtml)
{
    QSignalSpy loaded(APage, &THtmlPage::HtmlLoaded);
    APage->SetHtml(AHtml);
    // wait() returns false if no HtmlLoaded arrives within 60 s, and the && then keeps last() from
    // being read on an empty spy.
    return loaded.wait(60000) && loaded.last().at(0).toBool();
}


} // namespace

class tst_HtmlView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void pdfNeedsNoWindow(); // first: before any view exists
    void pagesOfAnySizeShowAndPrint_data();
    void pagesOfAnySizeShowAndPrint();
    void textsGivenDuringALoadCollapseIntoOne();
    void pageCannotRunScriptsOrReachOut_data();
    void pageCannotRunScriptsOrReachOut();
    void viewHasNoContextMenu();
    void pdfThatCannotBeWrittenLeavesOldFile();
    void printerGetsEveryPage();

private:
    // The folder is removed with the test object, so the PDFs need no cleanup of their own.
    QTemporaryDir FDir;
};

void tst_HtmlView::initTestCase()
{
    QVERIFY(FDir.isValid());
    // A failure in initTestCase stops the whole test case, so missing tools give one clear message
    // rather than a failure in every test.
    QVERIFY2(PdfTools::Available(), "pdftotext, pdfinfo and pdfimages (poppler-utils) are needed");
}

void tst_HtmlView::pdfNeedsNoWindow()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    const QString pdf = FDir.filePath(QStringLiteral("без окна.pdf"));
    QString error;
    QVERIFY2(HtmlToPdf(QStringLiteral("<html><body style=\"margin: 10mm\"><p>Без окна</p></body></html>"),
                       pdf, &error),
             qPrintable(error));
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
    const QStringList pages = PdfTools::PageTexts(pdf);
    QCOMPARE(pages.size(), 1);
    QCOMPARE(pages.at(0).simplified(), QStringLiteral("Без окна"));
    // The page has no margins of its own: the text starts where the body's margin ends.
    QCOMPARE(PdfTools::PaperName(pdf), QStringLiteral("A4"));
    // The body margin is 10 mm, so the first word is expected within 0.5 mm of it.
    const double left = PdfTools::FirstWordLeftMm(pdf);
    QVERIFY2(left > 9.5 && left < 10.5, qPrintable(QString::number(left)));
}

void tst_HtmlView::pagesOfAnySizeShowAndPrint_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text"); // what the PDF must say
    QTest::addColumn<int>("pictures");

    QTest::newRow("empty") << QString() << QString() << 0;
    QTest::newRow("small") << QStringLiteral("<p>Вопрос о синусе</p>") << QStringLiteral("Вопрос о синусе")
                           << 0;
    const QByteArray png = NoisePng(3 * 1024 * 1024);
    // This is the check that the noise really stayed incompressible, which the 3 MB row depends
    // on.
    QVERIFY(png.size() > 3 * 1000 * 1000);
    QTest::newRow("3 MB picture") << QStringLiteral("<html><body style=\"margin: 10mm\"><p>Фотография</p>%1"
                                                    "</body></html>")
                                         .arg(Picture(png))
                                  << QStringLiteral("Фотография") << 1;
}

void tst_HtmlView::pagesOfAnySizeShowAndPrint()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QFETCH(int, pictures);

    THtmlView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(ShowAndWait(view.HtmlPage(), html));
    QCOMPARE(view.HtmlPage()->ShownHtml(), html);
    if (pictures > 0)
        QVERIFY(html.size() > 2 * 1024 * 1024); // beyond what setHtml() takes
    if (!text.isEmpty())
        QVERIFY(DomOf(view.page()).contains(text));

    const QString pdf = FDir.filePath(QStringLiteral("page.pdf"));
    // The error is filled in beforehand, so the isEmpty check below proves that HtmlToPdf clears
    // it on success.
    QString error = QStringLiteral("untouched");
    QVERIFY2(HtmlToPdf(html, pdf, &error), qPrintable(error));
    QVERIFY(error.isEmpty());
    const QStringList pages = PdfTools::PageTexts(pdf);
    QCOMPARE(pages.size(), 1);
    // The empty row still expects exactly one page, with no text on it.
    QCOMPARE(pages.at(0).simplified(), text);
    QCOMPARE(PdfTools::ImageSizes(pdf).size(), pictures);
}

void tst_HtmlView::textsGivenDuringALoadCollapseIntoOne()
{
    THtmlPage page;
    QSignalSpy started(&page, &QWebEnginePage::loadStarted);
    QSignalSpy loaded(&page, &THtmlPage::HtmlLoaded);
    // All 50 texts are given without returning to the event loop, so only the first has started
    // loading when the rest arrive.
    for (int i = 0; i < 50; ++i)
        page.SetHtml(QStringLiteral("<p>Текст %1</p>").arg(i));
    QVERIFY(loaded.wait(60000));
    QCOMPARE(page.ShownHtml(), QStringLiteral("<p>Текст 49</p>"));
    // Html() is the last text given; once loading ends it must match what is shown.
    QCOMPARE(page.Html(), page.ShownHtml());
    // The first text, then the last one: the 48 between were never loaded.
    QCOMPARE(started.size(), 2);
    QCOMPARE(loaded.size(), 1);
    QVERIFY(loaded.at(0).at(0).toBool());
    QVERIFY(!page.Busy());
}

void tst_HtmlView::pageCannotRunScriptsOrReachOut_data()
{
    QTest::addColumn<QString>("markup"); // %1 is the address of a listening server

    QTest::newRow("script") << QStringLiteral("<script>document.title='x'; new Image().src='%1/s';</script>");
    QTest::newRow("picture") << QStringLiteral("<img src=\"%1/x.png\">");
    QTest::newRow("style sheet") << QStringLiteral("<link rel=\"stylesheet\" href=\"%1/x.css\">");
    QTest::newRow("background") << QStringLiteral("<body background=\"%1/b.png\"><div style=\"background: "
                                                  "url('%1/c.png')\">фон</div></body>");
    QTest::newRow("frame") << QStringLiteral("<iframe src=\"%1/frame\"></iframe>");
    QTest::newRow("refresh") << QStringLiteral("<meta http-equiv=\"refresh\" content=\"0; url=%1/away\">");
    QTest::newRow("event handler") << QStringLiteral("<img src=\"data:,\" onerror=\"document.title='x'\">");
    QTest::newRow("font") << QStringLiteral("<style>@font-face {font-family: f; src: url('%1/f.woff');} "
                                            "p {font-family: f}</style><p>шрифт</p>");
}

void tst_HtmlView::pageCannotRunScriptsOrReachOut()
{
    QFETCH(QString, markup);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // The server only listens and never answers, so any request from the page stays visible as a
    // pending connection.
    const QString address = QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort());
    // The copy of the markup gets the address in place of every %1 before it goes into the page;
    // the background row needs both of its occurrences replaced.
    const QString html = QStringLiteral("<html><body><p>Вопрос</p>%1</body></html>")
                             .arg(QString(markup).replace(u"%1"_s, address));

    THtmlView view;
    view.resize(400, 300);
    view.show();
    QVERIFY(ShowAndWait(view.HtmlPage(), html));
    QVERIFY(DomOf(view.page()).contains(QStringLiteral("Вопрос")));
    // Give anything the page might still send a chance to arrive.
    QTest::qWait(300);
    // Every row except the event handler would reach the server if its resource or navigation were
    // allowed.
    QVERIFY(!server.hasPendingConnections());
    // The title becomes x only if the inline script or the onerror handler ran.
    QVERIFY(view.title() != QLatin1String("x"));
    // An unchanged shown text and scheme show that the refresh row did not navigate the page away.
    QCOMPARE(view.HtmlPage()->ShownHtml(), html);
    QCOMPARE(view.url().scheme(), QStringLiteral("examora-page"));
}

void tst_HtmlView::viewHasNoContextMenu()
{
    THtmlView view;
    QCOMPARE(view.contextMenuPolicy(), Qt::NoContextMenu);
    QVERIFY(!view.page()->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!view.page()->settings()->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    QVERIFY(!view.page()->settings()->testAttribute(QWebEngineSettings::PluginsEnabled));
    QVERIFY(view.page()->profile()->isOffTheRecord());
    QCOMPARE(view.page()->backgroundColor(), QColor(Qt::white));
}

void tst_HtmlView::pdfThatCannotBeWrittenLeavesOldFile()
{
    // The file would go into a folder that does not exist, so no PDF may appear there.
    const QString missingFolder = FDir.filePath(QStringLiteral("нет такой папки/page.pdf"));
    QString error;
    QVERIFY(!HtmlToPdf(QStringLiteral("<p>Текст</p>"), missingFolder, &error));
    QVERIFY2(error.contains(QStringLiteral("не существует")), qPrintable(error));
    QVERIFY(!QFile::exists(missingFolder));

    // A file that is there stays as it was when the new one cannot replace it.
    const QString blocked = FDir.filePath(QStringLiteral("закрыт"));
    QVERIFY(QDir().mkpath(blocked));
    const QString old = blocked + QStringLiteral("/old.pdf");
    {
        QFile file(old);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    // The folder becomes read-only for its owner, so old.pdf cannot be replaced through it.
    QFile::setPermissions(blocked, QFile::ReadOwner | QFile::ExeOwner);
    const bool canStillWrite = QFileInfo(blocked).isWritable(); // root writes anywhere
    const bool ok = HtmlToPdf(QStringLiteral("<p>Текст</p>"), old, &error);
    // Write permission comes back before any check that could end the test, so the temporary
    // folder can still be deleted.
    QFile::setPermissions(blocked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (canStillWrite)
        QSKIP("running as root: a folder without write permission can still be written");
    // Only a failed write is expected; a rejected folder must leave old.pdf holding exactly its
    // three bytes.
    QVERIFY(!ok);
    QVERIFY(!error.isEmpty());
    QFile file(old);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("old"));
}

void tst_HtmlView::printerGetsEveryPage()
{
    // Two pages, the second forced by the page-break rule of print media, and a big picture.
    const QString html = QStringLiteral("<html><header><style>@media print {.brk {page-break-after: always;}}"
                                        "</style></header><body><p class=\"brk\">Первая</p><p>Вторая</p>%1"
                                        "</body></html>")
                             .arg(Picture(NoisePng(3 * 1024 * 1024)));
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = FDir.filePath(QStringLiteral("printer.pdf"));
    printer.setOutputFileName(pdf);
    printer.setPageLayout(A4Layout());

    THtmlPrintJob job;
    QSignalSpy finished(&job, &THtmlPrintJob::Finished);
    // Printing is asynchronous: the job is already running when the call returns, and Finished
    // carries the success flag followed by a message.
    job.PrintToPrinter(html, &printer);
    QVERIFY(job.Running());
    // The long wait covers loading the large embedded picture and printing it at high resolution.
    QVERIFY(finished.wait(120000));
    QCOMPARE(finished.size(), 1);
    QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
    QVERIFY(!job.Running());
    // Exactly two pages are expected: the print rule breaks the page after the first paragraph,
    // and the second page holds the rest, picture included.
    QCOMPARE(PdfTools::PageCount(pdf), 2);
}

EXAMORA_WEBENGINE_TEST_MAIN(tst_HtmlView)

#include "tst_htmlview.moc"
