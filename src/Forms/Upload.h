#pragma once

// The upload dialog: sends a copy of the test to the server in use (the classroom server, started
// first when it is not running, or the cloud database), as a new record or over the one with its
// identifier, and shows the access QR code with its link, which can be saved or printed.
// The caller takes the identifier and the upload time out of WorkingTest() after OK.

#include "Data/Cloud/TestingFirebase.h"
#include "Data/Model/Testing.h"

#include <QDialog>
#include <QString>

#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class TQrCodePanel;

class TfmUpload : public QDialog
{
    Q_OBJECT
public:
    // ATest is only read, here and never later.
    TfmUpload(QWidget *AOwner, const TTest &ATest);
    ~TfmUpload() override;

    // The caller's 24 x 24 icons of the save and print buttons.
    void SetQrImages(const QImage &ASave, const QImage &APrint);

    const TTest &WorkingTest() const { return FTest; }
    // The last finished request succeeded; closing then gives Accepted.
    bool Uploaded() const { return FUploaded; }

    // The client's progress and finish events, public so that a test can report by hand.
    void UploadEvent(TFirebaseTest *ASender, qint64 AStartPosition, qint64 AEndPosition, qint64 AContentLength,
                     qint64 AReadCount, qint64 ATime, bool &AAbort);
    void UploadFinish(TFirebaseTest *ASender, TFirebaseTestResult AResult, const QString &AData);

    // Whatever closes the dialog, the result says whether the last request succeeded.
    void done(int AResult) override;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    void CreateControls();
    QWidget *CreateUploading();
    QWidget *CreateQr();
    QWidget *CreateButtons();
    void CreateUploader();
    void DropUploader();
    // The classroom server answers, started when needed, with a fresh client for it; false after
    // telling the user why not.
    bool EnsureClassroomServer();

    void FormShow();
    void btnUploadClick();

    TTest FTest;
    bool FUploaded = false;
    std::unique_ptr<TFirebaseTest> FUploader;
    bool FClassroom = false;
    QString FLinkPrefix;
    int FScreenScaleForRes = 10;
    bool FShown = false;

    // Controls, owned through Qt's parents
    QLabel *imUploadLogo = nullptr;
    QWidget *loUploading = nullptr;
    QWidget *loUpload = nullptr;
    QProgressBar *pbProgress = nullptr;
    QLabel *lbPercents = nullptr;
    QWidget *loQR = nullptr;
    TQrCodePanel *FQrCode = nullptr;
    QLabel *lbNoNetwork = nullptr;
    QPushButton *btnUpload = nullptr;
    QPushButton *btnCancelOrClose = nullptr;
};
