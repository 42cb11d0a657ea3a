/*
 * Builds one answer row and reads it back, leaving the wiring to the owner. The letter, check box,
 * radio button, text field and delete button sit in one line above a 1-pixel separator. The letter
 * and both marks share one 24-pixel width, so they line up across rows. ShowMarkFor decides which
 * mark is visible and Right reads the mark for the given type, while the accessors hand out the
 * controls for the owner to connect, group and filter.
 */
#include "AnswerRow.h"

#include "Common/CommonUtils.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Data/State/Consts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int MarkWidth = 24;
constexpr int DeleteButtonWidth = 42;
// The icon side is 42 - 2 * 9 = 24, leaving 9 pixels on each side.
constexpr int DeleteIconMargin = 9;

QLabel *MakeLetter(QWidget *AParent)
{
    auto *label = new QLabel(AParent);
    label->setObjectName(QStringLiteral("lbLetter"));
    label->setFixedWidth(MarkWidth);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QToolButton *MakeDeleteButton(const QImage *AImage, QWidget *AParent)
{
    auto *button = new QToolButton(AParent);
    button->setObjectName(QStringLiteral("sbDelete"));
    button->setToolTip(QStringLiteral("Удалить ответ"));
    button->setAutoRaise(true);
    // Tab walks the answers' texts; deleting is the mouse's job.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedWidth(DeleteButtonWidth);
    // Vertically expanding, so the button fills the height of the control line.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    const int side = DeleteButtonWidth - 2 * DeleteIconMargin;
    button->setIconSize(QSize(side, side));
    // A null pointer or an empty image gives a text button with a cross instead of an icon.
    if (AImage && !AImage->isNull())
        button->setIcon(IconFromImage(*AImage));
    else
        button->setText(QStringLiteral("×"));
    return button;
}

} // namespace

TAnswerRow::TAnswerRow(const QString &AAnswer, const QImage *ADeleteImage, QWidget *AParent)
    : QWidget(AParent)
{
    setObjectName(QStringLiteral("AnswerRow"));
    QWidget *separator = CreateLine(this, QStringLiteral("lnSeparator"), Palette::Separator);
    separator->setFixedHeight(1);
    FLetter = MakeLetter(this);
    FRightCheck = new QCheckBox(this);
    FRightCheck->setObjectName(QStringLiteral("cbRight"));
    FRightCheck->setFixedWidth(MarkWidth);
    FRightRadio = new QRadioButton(this);
    FRightRadio->setObjectName(QStringLiteral("rbRight"));
    FRightRadio->setFixedWidth(MarkWidth);
    FDeleteButton = MakeDeleteButton(ADeleteImage, this);
    FEdit = new QLineEdit(AAnswer, this);
    FEdit->setObjectName(QStringLiteral("edAnswer"));
    // A long answer shows its beginning, not its end.
    FEdit->setCursorPosition(0);

    auto *controls = new QHBoxLayout;
    controls->setContentsMargins(4, 4, 4, 4);
    controls->setSpacing(4);
    controls->addWidget(FLetter);
    controls->addWidget(FRightCheck);
    controls->addWidget(FRightRadio);
    controls->addWidget(FEdit, 1);
    controls->addWidget(FDeleteButton);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(controls, 1);
    column->addWidget(separator);
}

void TAnswerRow::SetLetter(int AIndex)
{
    FLetter->setText(Consts::AnswerLabel(AIndex));
}

void TAnswerRow::ShowMarkFor(TAnswersType AType)
{
    // A type that is neither Multi nor Single hides both marks.
    FRightCheck->setVisible(AType == TAnswersType::Multi);
    FRightRadio->setVisible(AType == TAnswersType::Single);
}

bool TAnswerRow::Right(TAnswersType AType) const
{
    // Every type but Multi reads the radio button, whether it is visible or not.
    return AType == TAnswersType::Multi ? FRightCheck->isChecked() : FRightRadio->isChecked();
}

QString TAnswerRow::Answer() const
{
    return FEdit->text();
}
