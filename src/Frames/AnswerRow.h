#pragma once

// One answer of the editor frame: letter, the two right marks (check box for Multi,
// radio button for Single), the delete button and the answer's text. Both marks live in
// every row; only the one that fits the answer type is visible and read back.

#include "Data/Model/Testing.h"

#include <QWidget>

class QCheckBox;
class QImage;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

class TAnswerRow : public QWidget
{
public:
    // ADeleteImage may be null (the button then shows a cross); the row keeps a copy.
    TAnswerRow(const QString &AAnswer, const QImage *ADeleteImage, QWidget *AParent = nullptr);

    static constexpr int RowHeight = 50;

    void SetLetter(int AIndex);
    void ShowMarkFor(TAnswersType AType);
    bool Right(TAnswersType AType) const;
    QString Answer() const;

    QLabel *Letter() const { return FLetter; }
    QCheckBox *RightCheck() const { return FRightCheck; }
    QRadioButton *RightRadio() const { return FRightRadio; }
    QToolButton *DeleteButton() const { return FDeleteButton; }
    QLineEdit *Edit() const { return FEdit; }

private:
    QLabel *FLetter;
    QCheckBox *FRightCheck;
    QRadioButton *FRightRadio;
    QToolButton *FDeleteButton;
    QLineEdit *FEdit;
};
