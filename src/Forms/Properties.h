#pragma once

// The test properties dialog: the title and the shuffle flag to edit, the server identity of
// the test to see, and its access QR code to save or print. It changes nothing itself; after
// OK the caller reads TestHeader() and Shuffle().

#include "Data/Model/Testing.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class TQrCodePanel;

class TfmProperties : public QDialog
{
    Q_OBJECT
public:
    // ATest is only read, here and never later.
    TfmProperties(QWidget *AOwner, const TTest &ATest);

    // The caller's 24 x 24 icons of the save and print buttons.
    void SetQrImages(const QImage &ASave, const QImage &APrint);

    QString TestHeader() const;
    bool Shuffle() const;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void CreateControls();
    QWidget *CreateProperties();
    QWidget *CreateButtons();

    void FormShow();

    TTest FTest;
    int FScreenScaleForRes = 10;
    bool FShown = false;

    // Controls, owned through Qt's parents
    QLabel *imPropertiesLogo = nullptr;
    QPlainTextEdit *mmTestHeader = nullptr;
    QCheckBox *cbShuffle = nullptr;
    QWidget *loID = nullptr;
    QLabel *lbID = nullptr;
    QWidget *loUploaded = nullptr;
    QLabel *lbUploaded = nullptr;
    TQrCodePanel *FQrCode = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
};
