#pragma once

// Modal "about" window: the program's pictures, its version, the notice and the support address.

#include <QColor>
#include <QDialog>
#include <QWidget>

class QLabel;

// A rounded rectangle with a fill and a border that its owner changes; reports the pointer and
// clicks. Focusable: Enter and Space click it.
class TAboutTile : public QWidget
{
    Q_OBJECT
public:
    explicit TAboutTile(QWidget *AParent = nullptr);
    QColor Fill() const { return FFill; }
    QColor Stroke() const { return FStroke; }
    void SetFill(const QColor &AColor);
    void SetStroke(const QColor &AColor);

signals:
    void MouseEnter();
    void MouseLeave();
    void MouseDown();
    void MouseUp();
    void Click();

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void enterEvent(QEnterEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;

private:
    QColor FFill = Qt::transparent;
    QColor FStroke = Qt::transparent;
    bool FPressed = false;
};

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
    void rctCloseMouseDown();
    void rctCloseMouseUp();
    void rctCloseMouseEnter();
    void rctCloseMouseLeave();

    int FScreenScaleForRes = 10;
    bool FMailToPressed = false;

    QLabel *imBackground = nullptr;
    QLabel *lbCaption = nullptr;
    QLabel *imTitle = nullptr;
    QLabel *lbVersion = nullptr;
    QLabel *lbCopyright = nullptr;
    QLabel *lbMailTo = nullptr;
    TAboutTile *rctClose = nullptr;
    QLabel *lbClose = nullptr;
};
