/*
 * Builds the parts every action dialog shares and joins them: CreateLogo gives the left column,
 * CreateButton and CreateButtonRow give the bottom row, and LayOut puts a layout on the owner with
 * the column beside the work and the row below. Sizes come from the header's constants and the
 * fixed 73 x 64 logo. LayOut sets AOwner's layout, so it comes last, once the parts exist.
 */
#include "Widgets/DialogFrame.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace DialogFrame {

QLabel *CreateLogo(QWidget *AOwner, const char *AImageName, QWidget **AColumn)
{
    auto *column = new QWidget(AOwner);
    column->setObjectName(QStringLiteral("loActionLogo"));
    column->setFixedWidth(73);
    auto *logo = new QLabel(column);
    logo->setObjectName(QLatin1String(AImageName));
    logo->setFixedSize(73, 64);
    logo->setAlignment(Qt::AlignCenter);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(logo);
    // The stretch keeps the logo at the top of a taller column.
    layout->addStretch();
    if (AColumn)
        *AColumn = column;
    return logo;
}

QLabel *CreateLabel(QWidget *AParent, const char *AName, const QString &AText, int AHeight, bool ABold)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(QLatin1String(AName));
    label->setFixedHeight(AHeight);
    label->setWordWrap(false);
    if (ABold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    return label;
}

QPushButton *CreateButton(QWidget *AParent, const char *AName, const QString &AText)
{
    auto *button = new QPushButton(AText, AParent);
    button->setObjectName(QLatin1String(AName));
    button->setFixedHeight(ButtonHeight);
    // Only a minimum, so a longer text widens the button.
    button->setMinimumWidth(ButtonWidth);
    return button;
}

QWidget *CreateButtonRow(QWidget *AOwner, std::initializer_list<QPushButton *> AButtons)
{
    auto *row = new QWidget(AOwner);
    row->setObjectName(QStringLiteral("loButtons"));
    row->setFixedHeight(ButtonHeight);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Gap);
    // The leading stretch pushes the buttons to the right end.
    layout->addStretch();
    for (QPushButton *button : AButtons) {
        // The buttons move into the row whatever parent they were made with.
        button->setParent(row);
        layout->addWidget(button);
    }
    return row;
}

void LayOut(QWidget *AOwner, QWidget *ALogoColumn, QLayout *AWork, QWidget *AButtons)
{
    auto *middle = new QHBoxLayout;
    middle->setContentsMargins(Gap, Gap, Gap, Gap);
    middle->setSpacing(Gap);
    middle->addWidget(ALogoColumn);
    middle->addLayout(AWork, 1);

    auto *root = new QVBoxLayout(AOwner);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // The middle takes all extra height, so the button row keeps its 32 units at the bottom.
    root->addLayout(middle, 1);
    auto *bottom = new QHBoxLayout;
    // No top margin: the middle's bottom margin already gives the one Gap between them.
    bottom->setContentsMargins(Gap, 0, Gap, Gap);
    bottom->addWidget(AButtons);
    root->addLayout(bottom);
}

void LayOut(QWidget *AOwner, QWidget *ALogoColumn, QWidget *AWork, QWidget *AButtons)
{
    auto *work = new QVBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    work->addWidget(AWork);
    LayOut(AOwner, ALogoColumn, work, AButtons);
}

} // namespace DialogFrame
