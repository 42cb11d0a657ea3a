#pragma once

// The access QR code as the upload and properties dialogs show, save and print it.

#include <QImage>
#include <QRectF>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QToolButton;

// The code's picture: the bitmap centred and scaled to fit, proportions kept. The bitmap
// itself stays as it was given, for saving and printing.
class TQrImage : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Side = 310;

    explicit TQrImage(QWidget *AParent = nullptr);

    // A null image empties the picture.
    void SetBitmap(const QImage &ABitmap);
    const QImage &Bitmap() const { return FBitmap; }
    // Where the bitmap is drawn, in this widget's coordinates; empty without a bitmap.
    QRectF ShownRect() const;

protected:
    void paintEvent(QPaintEvent *AEvent) override;

private:
    QImage FBitmap;
};

// The bold title "lbQRTitle" above the code.
QLabel *CreateQrTitle(QWidget *AParent);

// The code's row: the 312 x 312 framed rectangle "rctQR" holding the picture "imQR" one unit
// inside its edges, then a column with the 32 x 32 buttons "sbQRSave" and "sbQRPrint" (their
// hints set, no icon yet) AButtonsLeft and AButtonsRight units from its sides.
QBoxLayout *CreateQrRow(QWidget *AParent, int AButtonsLeft, int AButtonsRight, TQrImage *&AImage,
                        QToolButton *&ASave, QToolButton *&APrint);
// The caller's 24 x 24 picture as the button's icon.
void SetQrButtonImage(QToolButton *AButton, const QImage &AImage);

// Asks for a PNG file, proposing ATitle + ".png" ("qrcode.png" for no title), and writes the
// bitmap there. A failed write is reported in a box.
void SaveQrImage(QWidget *AParent, const QImage &ABitmap, const QString &ATitle);

// Asks for a printer and prints one page with the bitmap on it. A failed print is reported
// in a box.
void PrintQrImage(QWidget *AParent, const QImage &ABitmap);

// Test seam: the next print dialogs take these answers instead of being shown. A file name
// prints to that PDF file, as "print to file" does; an empty one is the user's Cancel.
namespace QrPrintTestHook {

void PushPrintToFile(const QString &APdfFile);
void Reset();

} // namespace QrPrintTestHook
