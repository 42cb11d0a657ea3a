/*
 * Shows a test's access link as a QR code picture for the user to save or print. TQrImage keeps
 * the bitmap as given and paints it centred and scaled into its fixed square. TQrCodePanel makes
 * the title, the outlined frame holding that picture, the save and print buttons and the
 * selectable link as children of the parent widget, and leaves placing them to the dialog through
 * Title() and Row(). ShowCode sets the picture and the link and keeps the test's title; the button
 * handlers then work from the stored bitmap, so they use whatever ShowCode last set.
 */
#include "Widgets/QrCodePanel.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Model/Testing.h"
#include "Widgets/DialogFrame.h"

#include <QDir>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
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

} // namespace

// ---------------------------------------------------------------------------------------------

TQrImage::TQrImage(QWidget *AParent) : QWidget(AParent)
{
    // The outline around it is 312 units, one more on each side.
    setFixedSize(Side, Side);
}

void TQrImage::SetBitmap(const QImage &ABitmap)
{
    // Kept at full size; scaling happens only when painting, so save and print get the original.
    FBitmap = ABitmap;
    update();
}

QRectF TQrImage::ShownRect() const
{
    if (FBitmap.isNull())
        return {};
    const QSizeF area = size();
    // Fit inside the square and centred: a 200 x 100 bitmap shows as 310 x 155 at (0, 77.5).
    const QSizeF shown = QSizeF(FBitmap.size()).scaled(area, Qt::KeepAspectRatio);
    return {(area.width() - shown.width()) / 2, (area.height() - shown.height()) / 2, shown.width(),
            shown.height()};
}

void TQrImage::paintEvent(QPaintEvent *)
{
    if (FBitmap.isNull())
        return;
    QPainter painter(this);
    // The bitmap is stretched to an arbitrary size, so it is filtered rather than sampled.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(ShownRect(), FBitmap);
}

// ---------------------------------------------------------------------------------------------

TQrCodePanel::TQrCodePanel(QWidget *AParent, int AButtonsLeft, int AButtonsRight) : QObject(AParent)
{
    lbQRTitle = DialogFrame::CreateLabel(AParent, "lbQRTitle", Texts::Title, 32, true);

    // The outline keeps its content one unit inside the edges: the picture's margins.
    QWidget *rctQR = CreateLine(AParent, QStringLiteral("rctQR"), Palette::Line, TLineShape::Outline);
    rctQR->setFixedSize(TQrImage::Side + 2, TQrImage::Side + 2);
    imQR = new TQrImage(rctQR);
    imQR->setObjectName(QStringLiteral("imQR"));
    auto *frameLayout = new QHBoxLayout(rctQR);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(imQR);

    sbQRSave = CreateSideButton(AParent, QStringLiteral("sbQRSave"), Texts::SaveHint);
    sbQRPrint = CreateSideButton(AParent, QStringLiteral("sbQRPrint"), Texts::PrintHint);
    auto *buttons = new QVBoxLayout;
    // The dialog decides the column's distance from the frame and from whatever follows it.
    buttons->setContentsMargins(AButtonsLeft, 0, AButtonsRight, 0);
    buttons->setSpacing(4);
    buttons->addWidget(sbQRSave);
    buttons->addWidget(sbQRPrint);
    buttons->addStretch();

    lbQRLink = new QLabel(AParent);
    lbQRLink->setObjectName(QStringLiteral("lbQRLink"));
    lbQRLink->setTextFormat(Qt::PlainText);
    lbQRLink->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // A long link breaks where it must rather than widen the dialog.
    lbQRLink->setWordWrap(true);
    // Ignored width: the label's text does not set the row's width, it takes what the dialog
    // gives.
    lbQRLink->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    auto *code = new QHBoxLayout;
    code->setSpacing(0);
    // Top-aligned, so the frame keeps its fixed size when the button column is taller.
    code->addWidget(rctQR, 0, Qt::AlignTop);
    code->addLayout(buttons);
    code->addStretch();
    FRow = new QVBoxLayout;
    FRow->setSpacing(4);
    FRow->addLayout(code);
    FRow->addWidget(lbQRLink);
    FRow->addStretch();

    connect(sbQRSave, &QToolButton::clicked, this, &TQrCodePanel::sbQRSaveClick);
    connect(sbQRPrint, &QToolButton::clicked, this, &TQrCodePanel::sbQRPrintClick);
}

void TQrCodePanel::SetButtonImages(const QImage &ASave, const QImage &APrint)
{
    sbQRSave->setIcon(IconFromImage(ASave));
    sbQRPrint->setIcon(IconFromImage(APrint));
}

void TQrCodePanel::SetEnabled(bool AValue)
{
    // The link label and the picture stay as they are.
    for (QWidget *control : {static_cast<QWidget *>(lbQRTitle), static_cast<QWidget *>(sbQRSave),
                             static_cast<QWidget *>(sbQRPrint)})
        control->setEnabled(AValue);
}

void TQrCodePanel::ShowCode(const QString &ALinkPrefix, const TTest &ATest)
{
    // Read now; a later rename changes the proposed file name only after the next ShowCode.
    FTestTitle = ATest.Title();
    const QString link = AccessQrCode::AccessLink(ALinkPrefix, ATest.ID());
    imQR->SetBitmap(AccessQrCode::QrImage(link));
    lbQRLink->setText(link);
}

void TQrCodePanel::sbQRSaveClick()
{
    // The window holding the panel parents the file dialog and any error box.
    QWidget *dialog = imQR->window();
    // The title goes in as it is: the file dialog is where the user fixes a name it refuses.
    const QString proposed =
        (FTestTitle.isEmpty() ? Texts::UntitledName : FTestTitle) + u'.' + Texts::SaveSuffix;
    const QString file =
        Dialogs::GetSaveFileName(dialog, Texts::SaveTitle, Texts::SaveFilter, proposed, Texts::SaveSuffix);
    // Empty when the user cancels.
    if (file.isEmpty())
        return;
    QString reason;
    // Saves the stored bitmap at its own size, not the picture as shown.
    if (!AccessQrCode::SavePng(imQR->Bitmap(), file, &reason))
        Dialogs::ShowError(dialog, Texts::SaveFailed.arg(QDir::toNativeSeparators(file), reason));
}

void TQrCodePanel::sbQRPrintClick()
{
    QWidget *dialog = imQR->window();
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(Texts::DocName);
    // False when the user cancels the choice; nothing is printed then.
    if (!Dialogs::ChoosePrinter(dialog, printer))
        return;
    QPainter painter;
    if (!painter.begin(&printer)) {
        // A file name means printing to a file, so the message names the file rather than the
        // printer.
        const QString file = printer.outputFileName();
        Dialogs::ShowError(dialog, file.isEmpty()
                                       ? Texts::PrintFailed.arg(printer.printerName())
                                       : Texts::PrintToFileFailed.arg(QDir::toNativeSeparators(file)));
        return;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The page as the printer can paint it, in its own pixels; the painter starts at its corner.
    painter.drawImage(AccessQrCode::PrintRect(printer.width(), printer.height()), imQR->Bitmap());
    // Ending the painter finishes the page and sends the job.
    painter.end();
}
