#pragma once

// A tile of the start page: a bordered box with a big image and a caption below it that
// fills while a mouse button (or Space) is held on it and reports a click like a button. It takes
// the focus with Tab and shows a focus frame then; Enter or Space activates it.

#include <QImage>
#include <QString>
#include <QWidget>

class TStartTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int TileWidth = 230;
    static constexpr int TileHeight = 104;

    TStartTile(const QString &AText, QWidget *AParent = nullptr);

    void SetImage(const QImage &AImage);
    bool Pressed() const { return FPressed; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *AEvent) override;
    void mousePressEvent(QMouseEvent *AEvent) override;
    void mouseReleaseEvent(QMouseEvent *AEvent) override;
    void leaveEvent(QEvent *AEvent) override;
    void keyPressEvent(QKeyEvent *AEvent) override;
    void keyReleaseEvent(QKeyEvent *AEvent) override;
    void focusInEvent(QFocusEvent *AEvent) override;
    void focusOutEvent(QFocusEvent *AEvent) override;

private:
    void SetPressed(bool AValue);

    QString FText;
    QImage FImage;
    bool FPressed = false;
};
