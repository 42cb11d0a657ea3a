#pragma once

// The shape every action dialog shares: a logo column on the left, the dialog's own work on the
// right, a row of buttons at the bottom right, 8 units between boxes and to the edges.

#include <QString>

#include <initializer_list>

class QLabel;
class QLayout;
class QPushButton;
class QWidget;

namespace DialogFrame {

constexpr int Gap = 8;
constexpr int ButtonWidth = 80;
constexpr int ButtonHeight = 32;

// The 73 units wide column "loActionLogo" with the 73 x 64 logo picture AImageName at its top.
QLabel *CreateLogo(QWidget *AOwner, const char *AImageName, QWidget **AColumn = nullptr);

// A label AHeight units high that keeps to one line, bold when ABold.
QLabel *CreateLabel(QWidget *AParent, const char *AName, const QString &AText, int AHeight, bool ABold);

// A bottom-row button, 80 x 32 (wider when its text needs it).
QPushButton *CreateButton(QWidget *AParent, const char *AName, const QString &AText);

// The row "loButtons": the buttons at its right end, in order.
QWidget *CreateButtonRow(QWidget *AOwner, std::initializer_list<QPushButton *> AButtons);

// Lays AOwner out: the logo column beside AWork, AButtons below both.
void LayOut(QWidget *AOwner, QWidget *ALogoColumn, QLayout *AWork, QWidget *AButtons);
void LayOut(QWidget *AOwner, QWidget *ALogoColumn, QWidget *AWork, QWidget *AButtons);

} // namespace DialogFrame
