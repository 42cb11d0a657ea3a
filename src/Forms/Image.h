#pragma once

// Modal window that shows a question's picture with zoom and pan; it never changes it.

#include <QDialog>
#include <QImage>

class TfmImage : public QDialog
{
    Q_OBJECT
public:
    explicit TfmImage(QWidget *AOwner = nullptr);
    void SetBitmap(const QImage &ABitmap); // shows a copy, fitted to the window
};
