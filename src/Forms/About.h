#pragma once

// Modal "about" window: the program's pictures, its version, the notice and the support address.

#include <QDialog>

class QLabel;
class TTile;

class TfmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit TfmAbout(QWidget *AOwner = nullptr);

    static const QString SupportAddress;
    static QString MailToLink(); // what a click on the address opens

protected:
    void showEvent(QShowEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
    void CreateControls();
    void LoadPictures();
    void lbMailToClick();
    void lbMailToMouseEnter();
    void lbMailToMouseLeave();
    void rctCloseClick();

    int FScreenScaleForRes = 10;
    bool FMailToPressed = false;

    QLabel *imBackground = nullptr;
    QLabel *lbCaption = nullptr;
    QLabel *imTitle = nullptr;
    QLabel *lbVersion = nullptr;
    QLabel *lbCopyright = nullptr;
    QLabel *lbMailTo = nullptr;
    TTile *rctClose = nullptr;
    QLabel *lbClose = nullptr;
};
