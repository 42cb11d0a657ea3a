#pragma once

// Every message box, file dialog and print dialog of the program goes through here, with the
// Russian captions and button texts, so that tests can answer them without a modal loop.

#include <QString>
#include <QStringList>

class QPrinter;
class QWidget;

enum class TMsgAnswer { Yes, No, Cancel, Ok };

namespace Dialogs {

// "Подтверждение" box with "Да" / "Нет", "Нет" the default. True on "Да".
bool Confirm(QWidget *AParent, const QString &AText);
// "Подтверждение" box with "Да" / "Нет" / "Отмена", "Да" the default. Closing the box is Cancel.
TMsgAnswer AskYesNoCancel(QWidget *AParent, const QString &AText);
// A box captioned ACaption with "Да" / "Нет", "Да" the default. Closing the box is "Нет".
bool AskYes(QWidget *AParent, const QString &ACaption, const QString &AText);
// "Ошибка" box with one "OK" button.
void ShowError(QWidget *AParent, const QString &AText);
// A box captioned ACaption with one "OK" button, telling how something went.
void ShowInfo(QWidget *AParent, const QString &ACaption, const QString &AText);

// Empty result when the user cancels. AFilter in Qt's form ("Файлы тестов (*.qzt)").
QString GetOpenFileName(QWidget *AParent, const QString &ATitle, const QString &AFilter);
// Asks before overwriting; adds ADefaultSuffix when the name has none.
QString GetSaveFileName(QWidget *AParent, const QString &ATitle, const QString &AFilter,
                        const QString &AProposedName, const QString &ADefaultSuffix);

// The same with a choice of file types (AFilters, one "Name (*.ext)" each): *AFilterIndex
// receives the chosen one, whose first extension is added to a name without one. A queued file
// name chooses the type its extension matches, else the first.
QString GetSaveFileNameOfType(QWidget *AParent, const QString &ATitle, const QStringList &AFilters,
                              const QString &AProposedName, int *AFilterIndex);

// The print dialog for APrinter, printing to a file offered too. True when the user chose.
bool ChoosePrinter(QWidget *AParent, QPrinter &APrinter);

} // namespace Dialogs

// Test seam: queued answers are taken, in order, by the next boxes, file dialogs and print
// dialogs instead of showing them; every box's text is recorded. With nothing queued the real
// box is shown.
namespace DialogsTestHook {

void Enable(bool AOn); // on: a box with no queued answer fails the test run (qFatal)
void PushAnswer(TMsgAnswer AAnswer);
void PushFileName(const QString &AFile);       // empty string = the user cancels
void PushPrintToFile(const QString &APdfFile); // as "print to file" does; empty string = the user cancels
QStringList TakeMessages();                    // texts of the boxes since the last call
QString LastFileDialogTitle();
QString LastProposedFileName();
void Reset();

} // namespace DialogsTestHook
