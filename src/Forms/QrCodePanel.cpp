/*
 * Provides the QR code's widgets and actions. TQrImage keeps a bitmap untouched and paints it
 * scaled to fit. Free functions build the title and the framed picture row with its save and print
 * buttons. SaveQrImage asks for a file and writes a PNG through AccessQrCode. PrintQrImage chooses
 * a printer and draws the bitmap into the rectangle AccessQrCode::PrintRect computes from the page
 * size. A process-wide answer queue, filled through QrPrintTestHook, lets tests replace the print
 * dialog; each print call consumes one answer.
 */
#include "QrCodePanel.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Forms/DialogFrame.h"

#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QQueue>
#include <QToolButton>

namespace {

namespace Texts {
const QString Title = QStringLiteral("QR-код для доступа к тесту:");
const QString SaveHint = QStringLiteral("Сохранить QR-код в файл-изображение");
const QString PrintHint = QStringLiteral("Отправить QR-код на печать");
const QString SaveTitle = QStringLiteral("Сохранение QR-кода");
const QString SaveFilter = QStringLiteral("Графический файл Portable Network Graphics (*.png)");
const QString SaveSuffix = QStringLiteral("png");
const QString UntitledName = QStringLiteral("qrcode");
const QString DocName = QStringLiteral("QR-код");
// %1 the file, %2 the reason.
const QString SaveFailed = QStringLiteral("Не удалось сохранить QR-код в файл «%1».\n%2");
const QString PrintFailed = QStringLiteral("Не удалось напечатать QR-код на принтере «%1».");
const QString PrintToFileFailed = QStringLiteral("Не удалось напечатать QR-код в файл «%1».");
} // namespace Texts

QQueue<QString> &PrintAnswers()
{
    // A function-local static: created on first use and shared by every print call in the process.
    static QQueue<QString> answers;
    return answers;
}

// True when the printer is chosen: by a queued test answer or by the user in the dialog.
bool ChoosePrinter(QWidget *AParent, QPrinter &APrinter)
{
    // Queued answers take precedence; the real print dialog appears only once the queue is empty.
    if (!PrintAnswers().isEmpty()) {
        const QString file = PrintAnswers().dequeue();
        // An empty answer is consumed and acts as the user's Cancel.
        if (file.isEmpty())
            return false;
        // Setting the PDF format explicitly sends the output to that file instead of a device
        // printer.
        APrinter.setOutputFormat(QPrinter::PdfFormat);
        APrinter.setOutputFileName(file);
        return true;
    }
    QPrintDialog pdPrint(&APrinter, AParent);
    pdPrint.setObjectName(QStringLiteral("pdPrint"));
    // Letting the user print to a file is why PrintQrImage has a separate failure message that
    // names the file.
    pdPrint.setOption(QAbstractPrintDialog::PrintToFile, true);
    return pdPrint.exec() == QDialog::Accepted;
}

} // namespace

// ---------------------------------------------------------------------------------------------

TQrImage::TQrImage(QWidget *AParent) : QWidget(AParent)
{
    // With a fixed size, ShownRect always scales into the same 310 x 310 area.
    setFixedSize(Side, Side);
}

void TQrImage::SetBitmap(const QImage &ABitmap)
{
    FBitmap = ABitmap;
    // update only schedules a repaint; paintEvent draws the new bitmap later.
    update();
}

QRectF TQrImage::ShownRect() const
{
    if (FBitmap.isNull())
        return {};
    const QSizeF area = size();
    // Example: a 100 x 50 bitmap becomes 310 x 155 and sits at x 0, y 77.5, centred vertically.
    const QSizeF shown = QSizeF(FBitmap.size()).scaled(area, Qt::KeepAspectRatio);
    return {(area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

void TQrImage::paintEvent(QPaintEvent *)
{
    // With no bitmap nothing is drawn, so the empty frame shows.
    if (FBitmap.isNull())
        return;
    QPainter painter(this);
    // The bitmap is scaled when drawn, so smooth transforms keep the code's edges even.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ShownRect(), FBitmap);
}

QLabel *CreateQrTitle(QWidget *AParent)
{
    return DialogFrame::CreateLabel(AParent, "lbQRTitle", Texts::Title, 32, true);
}

QBoxLayout *CreateQrRow(QWidget *AParent, int AButtonsLeft, int AButtonsRight, TQrImage *&AImage,
                        QToolButton *&ASave, QToolButton *&APrint)
{
    // The outline keeps its content one unit inside the edges: the picture's margins.
    QWidget *rctQR = CreateLine(AParent, QStringLiteral("rctQR"), Palette::Line, TLineShape::Outline);
    // 310 plus one unit on each side gives 312, so the picture sits one unit inside the outline.
    rctQR->setFixedSize(TQrImage::Side + 2, TQrImage::Side + 2);
    AImage = new TQrImage(rctQR);
    AImage->setObjectName(QStringLiteral("imQR"));
    auto *frameLayout = new QHBoxLayout(rctQR);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(AImage);

    ASave = CreateSideButton(AParent, QStringLiteral("sbQRSave"), Texts::SaveHint);
    APrint = CreateSideButton(AParent, QStringLiteral("sbQRPrint"), Texts::PrintHint);
    auto *buttons = new QVBoxLayout;
    buttons->setContentsMargins(AButtonsLeft, 0, AButtonsRight, 0);
    buttons->setSpacing(4);
    buttons->addWidget(ASave);
    buttons->addWidget(APrint);
    buttons->addStretch();

    auto *row = new QHBoxLayout;
    row->setSpacing(0);
    // Top alignment keeps the frame from being centred when the button column is taller.
    row->addWidget(rctQR, 0, Qt::AlignTop);
    row->addLayout(buttons);
    // The trailing stretch keeps the frame and buttons packed to the left.
    row->addStretch();
    return row;
}

void SetQrButtonImage(QToolButton *AButton, const QImage &AImage)
{
    AButton->setIcon(IconFromImage(AImage));
}

void SaveQrImage(QWidget *AParent, const QImage &ABitmap, const QString &ATitle)
{
    // The title goes in as it is: the file dialog is where the user fixes a name it refuses.
    const QString proposed = (ATitle.isEmpty() ? Texts::UntitledName : ATitle) + u'.' + Texts::SaveSuffix;
    const QString file =
        Dialogs::GetSaveFileName(AParent, Texts::SaveTitle, Texts::SaveFilter, proposed, Texts::SaveSuffix);
    // An empty name means the user cancelled the file dialog, so nothing is written.
    if (file.isEmpty())
        return;
    QString reason;
    if (!AccessQrCode::SavePng(ABitmap, file, &reason))
        Dialogs::ShowError(AParent, Texts::SaveFailed.arg(QDir::toNativeSeparators(file), reason));
}

void PrintQrImage(QWidget *AParent, const QImage &ABitmap)
{
    // In high resolution, printer.width() and height() below are in the printer's own device
    // pixels.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Texts::DocName);
    if (!ChoosePrinter(AParent, printer))
        return;
    QPainter painter;
    // If painting cannot start, an empty output file name means a device printer, which the
    // message names; otherwise it names the file.
    if (!painter.begin(&printer)) {
        const QString file = printer.outputFileName();
        Dialogs::ShowError(AParent, file.isEmpty()
                                        ? Texts::PrintFailed.arg(printer.printerName())
                                        : Texts::PrintToFileFailed.arg(QDir::toNativeSeparators(file)));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page as the printer can paint it, in its own pixels; the painter starts at its corner.
    painter.drawImage(AccessQrCode::PrintRect(printer.width(), printer.height()), ABitmap);
    painter.end();
}

void QrPrintTestHook::PushPrintToFile(const QString &APdfFile)
{
    // Each pushed name answers exactly one later ChoosePrinter call, in order.
    PrintAnswers().enqueue(APdfFile);
}

void QrPrintTestHook::Reset()
{
    // Clearing drops unused answers so they cannot reach a later print call.
    PrintAnswers().clear();
}
