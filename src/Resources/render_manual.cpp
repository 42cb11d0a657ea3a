// Build-time tool: lays the user manual's HTML out on A4 pages and writes it as a PDF, the file
// the editor's Help command opens.
//
// Usage: render_manual <manual.html> <output.pdf>

#include <QAbstractTextDocumentLayout>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// Used both as the PDF's title and as the text document's title metadata.
const QString Title = u"Examora — руководство пользователя"_s;
// Each edge keeps 20 mm of paper except the bottom, which gives FooterMm to the footer band: 20 -
// 8 = 12 mm below the page number.
constexpr qreal MarginMm = 20;
// The page number sits in a band at the foot of the printable area, clear of the text.
constexpr qreal FooterMm = 8;

// Reads the whole file as UTF-8; false only when it cannot be opened, and then AHtml is left as it
// was.
bool ReadHtml(const QString &AFile, QString *AHtml)
{
    QFile file(AFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *AHtml = QString::fromUtf8(file.readAll());
    return true;
}

// Millimetres to device pixels at AResolution dots per inch: 8 mm at 1200 dpi is 8 / 25.4 * 1200,
// about 378 pixels.
qreal MmToPixels(qreal AMm, int AResolution)
{
    return AMm / 25.4 * AResolution;
}

void DrawPage(QPainter &APainter, const QTextDocument &ADocument, int APage)
{
    const QSizeF body = ADocument.pageSize();
    // The layout stacks pages one body height apart: with a 10000-pixel body, page 2 is the slice
    // from 20000.
    const QRectF page(QPointF(0, APage * body.height()), body);
    APainter.save();
    // Shifting the slice up to the painter's origin and clipping to it keeps lines of the
    // neighbouring pages off this one.
    APainter.translate(0, -page.top());
    APainter.setClipRect(page);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = page;
    ADocument.documentLayout()->draw(&APainter, context);
    APainter.restore();
}

void DrawPageNumber(QPainter &APainter, const QRectF &AFooter, int APage)
{
    APainter.save();
    APainter.setFont(QFont(u"Liberation Sans"_s, 9));
    APainter.setPen(QColor(0xFF757575));
    APainter.drawText(AFooter, Qt::AlignHCenter | Qt::AlignBottom, QString::number(APage + 1));
    APainter.restore();
}

bool Render(const QString &AHtml, QIODevice *AOutput)
{
    QPdfWriter writer(AOutput);
    writer.setTitle(Title);
    writer.setCreator(u"Examora"_s);
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                     QMarginsF(MarginMm, MarginMm, MarginMm, MarginMm - FooterMm),
                                     QPageLayout::Millimeter));

    const qreal footer = MmToPixels(FooterMm, writer.resolution());
    // The writer's size is the area inside the margins.
    const QRectF printable(0, 0, writer.width(), writer.height());

    // Laid out for the writer itself, so point sizes and pixel lengths come out at its resolution.
    QTextDocument document;
    document.documentLayout()->setPaintDevice(&writer);
    document.setDocumentMargin(0);
    document.setDefaultFont(QFont(u"Liberation Serif"_s, 11));
    document.setMetaInformation(QTextDocument::DocumentTitle, Title);
    // The text pages stop a footer's height short, leaving the band at the bottom for the number.
    document.setPageSize(QSizeF(printable.width(), printable.height() - footer));
    document.setHtml(AHtml);

    QPainter painter;
    if (!painter.begin(&writer))
        return false;
    const QRectF footerBand(0, printable.height() - footer, printable.width(), footer);
    for (int page = 0; page < document.pageCount(); ++page) {
        // Beginning the painter already opened the first page; only later pages need newPage.
        if (page > 0 && !writer.newPage())
            return false;
        DrawPage(painter, document, page);
        DrawPageNumber(painter, footerBand, page);
    }
    // A failed end means the PDF was not finished, so main discards it.
    return painter.end();
}

int Fail(const char *AWhat, const QString &AFile)
{
    std::fprintf(stderr, "render_manual: %s %s\n", AWhat, qPrintable(QDir::toNativeSeparators(AFile)));
    return 1;
}

} // namespace

int main(int argc, char *argv[])
{
    // A build step has no screen to talk to.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: render_manual <manual.html> <output.pdf>\n");
        return 2;
    }
    const QString source = args[1];
    const QString target = args[2];

    QString html;
    if (!ReadHtml(source, &html))
        return Fail("cannot read", source);
    // The result goes unchecked; a folder that cannot be made shows up as a failed open just
    // below.
    QDir().mkpath(QFileInfo(target).absolutePath());
    // The save file replaces the target only on commit, so a failed run leaves an existing PDF
    // untouched.
    QSaveFile output(target);
    if (!output.open(QIODevice::WriteOnly))
        return Fail("cannot write", target);
    if (!Render(html, &output)) {
        output.cancelWriting();
        return Fail("cannot render", target);
    }
    if (!output.commit())
        return Fail("cannot write", target);
    return 0;
}
