#pragma once

// The access QR code as the upload and properties dialogs show, save and print it: the bold
// title, the framed picture and the save and print buttons beside it, wired to do their work.

#include <QImage>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QWidget>

class QBoxLayout;
class QLabel;
class QToolButton;
class TTest;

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

// The controls are AParent's children, for the dialog to lay out: the title "lbQRTitle" and the
// code's row, the 312 x 312 framed rectangle "rctQR" holding the picture "imQR" one unit inside
// its edges, then a column with the 32 x 32 buttons "sbQRSave" and "sbQRPrint" AButtonsLeft and
// AButtonsRight units from its sides, and under them the link itself, "lbQRLink", as text to select
// and copy. Save asks for a PNG file, print for a printer; a failure is reported in a box.
class TQrCodePanel : public QObject
{
    Q_OBJECT
public:
    TQrCodePanel(QWidget *AParent, int AButtonsLeft, int AButtonsRight);

    QLabel *Title() const { return lbQRTitle; }
    QBoxLayout *Row() const { return FRow; }

    // The caller's 24 x 24 icons of the save and print buttons.
    void SetButtonImages(const QImage &ASave, const QImage &APrint);
    // The title and the buttons; the picture shows what it has either way.
    void SetEnabled(bool AValue);
    // The code of ATest's stored copy and its link; its title, as it is now, names the saved file.
    void ShowCode(const QString &ALinkPrefix, const TTest &ATest);

private:
    void sbQRSaveClick();
    void sbQRPrintClick();

    QString FTestTitle;
    QBoxLayout *FRow = nullptr;
    QLabel *lbQRTitle = nullptr;
    QLabel *lbQRLink = nullptr;
    TQrImage *imQR = nullptr;
    QToolButton *sbQRSave = nullptr;
    QToolButton *sbQRPrint = nullptr;
};
