/*
 * Every message box, file dialog and print dialog first consults one process-wide hook state. A
 * queued answer, file name or print file is consumed in order and the real dialog is skipped; with
 * the hook enabled, a missing one aborts the run. Every box text is recorded whether or not it was
 * answered. Real boxes go through RunBox, which maps the pressed button back to a TMsgAnswer. The
 * save dialogs add a default suffix and ask their own overwrite question in a loop until the user
 * confirms or cancels.
 */
#include "Dialogs.h"

#include "Data/State/Consts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QQueue>

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The three queues are independent, so a message box never takes a queued file name, but every
// kind of box draws from the shared Answers queue.
struct THookState
{
    bool Enabled = false;
    QQueue<TMsgAnswer> Answers;
    QQueue<QString> FileNames;
    QQueue<QString> PrintFiles;
    QStringList Messages;
    QString LastTitle;
    QString LastProposedName;
};

THookState &Hook()
{
    static THookState state;
    return state;
}

// A queued answer for the box with AText, when a test gave one; fails the run when the hook
// is on and nothing is queued.
std::optional<TMsgAnswer> QueuedAnswer(const QString &AText)
{
    // The text is appended before the queue is checked, so TakeMessages also sees boxes that were
    // really shown.
    THookState &hook = Hook();
    hook.Messages.append(AText);
    if (!hook.Answers.isEmpty())
        return hook.Answers.dequeue();
    if (hook.Enabled)
        qFatal("Message box without a queued answer: %s", qUtf8Printable(AText));
    return std::nullopt;
}

std::optional<QString> QueuedFileName(const QString &ATitle)
{
    THookState &hook = Hook();
    hook.LastTitle = ATitle;
    if (!hook.FileNames.isEmpty())
        return hook.FileNames.dequeue();
    if (hook.Enabled)
        qFatal("File dialog without a queued file name: %s", qUtf8Printable(ATitle));
    return std::nullopt;
}

std::optional<QString> QueuedPrintFile()
{
    THookState &hook = Hook();
    if (!hook.PrintFiles.isEmpty())
        return hook.PrintFiles.dequeue();
    if (hook.Enabled)
        qFatal("Print dialog without a queued answer");
    return std::nullopt;
}

struct TButton
{
    TMsgAnswer Answer;
    QMessageBox::ButtonRole Role;
    const QString &Text;
};

// A modal box with our own button texts; the answer of the pressed button, ACloseAnswer when
// the box is closed without one.
TMsgAnswer RunBox(QWidget *AParent, QMessageBox::Icon AIcon, const QString &ACaption, const QString &AText,
                  std::initializer_list<TButton> AButtons, TMsgAnswer ADefault, TMsgAnswer ACloseAnswer)
{
    QMessageBox box(AIcon, ACaption, AText, QMessageBox::NoButton, AParent);
    QList<std::pair<QAbstractButton *, TMsgAnswer>> buttons;
    // The button whose answer equals ADefault becomes the default (Enter), and the one equal to
    // ACloseAnswer becomes the escape button, so Esc or closing the window reports that answer.
    for (const TButton &b : AButtons) {
        QPushButton *button = box.addButton(b.Text, b.Role);
        buttons.append({button, b.Answer});
        if (b.Answer == ADefault)
            box.setDefaultButton(button);
        if (b.Answer == ACloseAnswer)
            box.setEscapeButton(button);
    }
    box.exec();
    for (const auto &[button, answer] : buttons)
        if (box.clickedButton() == button)
            return answer;
    // Reached when clickedButton matches none of the listed buttons.
    return ACloseAnswer;
}

QString WithDefaultSuffix(const QString &AFile, const QString &ASuffix)
{
    // Worked cases with the suffix pdf: "report" becomes "report.pdf" and "report.txt" stays. An
    // empty name (a cancel) stays empty rather than becoming ".pdf".
    if (AFile.isEmpty() || ASuffix.isEmpty() || !QFileInfo(AFile).suffix().isEmpty())
        return AFile;
    return AFile + u'.' + ASuffix;
}

// The extensions of a filter "Name (*.a *.b)", without "*.".
QStringList FilterSuffixes(const QString &AFilter)
{
    QStringList suffixes;
    const qsizetype open = AFilter.lastIndexOf(u'(');
    // For "Tests (*.qzt *.xml)", the text after the last '(' is "*.qzt *.xml)". Chopping drops the
    // ')', and cutting two characters from each pattern gives qzt and xml.
    for (const QString &pattern : AFilter.mid(open + 1).chopped(1).split(u' ', Qt::SkipEmptyParts))
        suffixes << pattern.mid(2);
    return suffixes;
}

void SetRussianLabels(QFileDialog &ADialog, bool ASave)
{
    ADialog.setLabelText(QFileDialog::LookIn, QStringLiteral("Папка:"));
    ADialog.setLabelText(QFileDialog::FileName, QStringLiteral("Имя файла:"));
    ADialog.setLabelText(QFileDialog::FileType, QStringLiteral("Тип файлов:"));
    ADialog.setLabelText(QFileDialog::Accept,
                         ASave ? QStringLiteral("Сохранить") : QStringLiteral("Открыть"));
    ADialog.setLabelText(QFileDialog::Reject, Consts::ButtonCancel);
}

} // namespace

bool Dialogs::Confirm(QWidget *AParent, const QString &AText)
{
    // Any queued answer other than Yes, including Ok and Cancel, reads as No.
    if (const auto answer = QueuedAnswer(AText))
        return *answer == TMsgAnswer::Yes;
    return RunBox(AParent, QMessageBox::Question, Consts::CaptionConfirm, AText,
                  {{TMsgAnswer::Yes, QMessageBox::YesRole, Consts::ButtonYes},
                   {TMsgAnswer::No, QMessageBox::NoRole, Consts::ButtonNo}},
                  TMsgAnswer::No, TMsgAnswer::No) == TMsgAnswer::Yes;
}

TMsgAnswer Dialogs::AskYesNoCancel(QWidget *AParent, const QString &AText)
{
    // A queued Ok counts as Yes; No and Cancel pass through unchanged.
    if (const auto answer = QueuedAnswer(AText))
        return *answer == TMsgAnswer::Ok ? TMsgAnswer::Yes : *answer;
    return RunBox(AParent, QMessageBox::Question, Consts::CaptionConfirm, AText,
                  {{TMsgAnswer::Yes, QMessageBox::YesRole, Consts::ButtonYes},
                   {TMsgAnswer::No, QMessageBox::NoRole, Consts::ButtonNo},
                   {TMsgAnswer::Cancel, QMessageBox::RejectRole, Consts::ButtonCancel}},
                  TMsgAnswer::Yes, TMsgAnswer::Cancel);
}

bool Dialogs::AskYes(QWidget *AParent, const QString &ACaption, const QString &AText)
{
    if (const auto answer = QueuedAnswer(AText))
        return *answer == TMsgAnswer::Yes;
    return RunBox(AParent, QMessageBox::Question, ACaption, AText,
                  {{TMsgAnswer::Yes, QMessageBox::YesRole, Consts::ButtonYes},
                   {TMsgAnswer::No, QMessageBox::NoRole, Consts::ButtonNo}},
                  TMsgAnswer::Yes, TMsgAnswer::No) == TMsgAnswer::Yes;
}

void Dialogs::ShowError(QWidget *AParent, const QString &AText)
{
    // Any queued answer, whatever its value, stands for pressing OK and is consumed.
    if (QueuedAnswer(AText))
        return;
    RunBox(AParent, QMessageBox::Critical, Consts::CaptionError, AText,
           {{TMsgAnswer::Ok, QMessageBox::AcceptRole, Consts::ButtonOk}}, TMsgAnswer::Ok, TMsgAnswer::Ok);
}

void Dialogs::ShowInfo(QWidget *AParent, const QString &ACaption, const QString &AText)
{
    if (QueuedAnswer(AText))
        return;
    RunBox(AParent, QMessageBox::Information, ACaption, AText,
           {{TMsgAnswer::Ok, QMessageBox::AcceptRole, Consts::ButtonOk}}, TMsgAnswer::Ok, TMsgAnswer::Ok);
}

QString Dialogs::GetOpenFileName(QWidget *AParent, const QString &ATitle, const QString &AFilter)
{
    // A queued empty string comes back as is and so reads as a cancel.
    if (const auto name = QueuedFileName(ATitle))
        return *name;
    QFileDialog dialog(AParent, ATitle, QString(), AFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    SetRussianLabels(dialog, false);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

QString Dialogs::GetSaveFileName(QWidget *AParent, const QString &ATitle, const QString &AFilter,
                                 const QString &AProposedName, const QString &ADefaultSuffix)
{
    Hook().LastProposedName = AProposedName;
    // A queued name skips the overwrite question; only the default suffix is applied.
    if (const auto name = QueuedFileName(ATitle))
        return WithDefaultSuffix(*name, ADefaultSuffix);
    QFileDialog dialog(AParent, ATitle, QString(), AFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(ADefaultSuffix);
    // Our own question, so that it speaks Russian like every other box.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    SetRussianLabels(dialog, true);
    dialog.selectFile(AProposedName);
    // Declining the overwrite question reopens the dialog so another name can be picked. Only
    // cancelling the dialog itself ends with an empty result.
    while (dialog.exec() == QDialog::Accepted) {
        const QString file = WithDefaultSuffix(dialog.selectedFiles().value(0), ADefaultSuffix);
        if (!QFileInfo::exists(file) ||
            Confirm(
                AParent,
                QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(file).fileName())))
            return file;
    }
    return QString();
}

QString Dialogs::GetSaveFileNameOfType(QWidget *AParent, const QString &ATitle, const QStringList &AFilters,
                                       const QString &AProposedName, int *AFilterIndex)
{
    Hook().LastProposedName = AProposedName;
    const auto suffixOf = [&AFilters](qsizetype AIndex) {
        return FilterSuffixes(AFilters.value(AIndex)).value(0);
    };
    if (const auto name = QueuedFileName(ATitle)) {
        // Worked: with the filters "Test (*.qzt)" and "PDF (*.pdf)", a queued "out.PDF" matches
        // index 1 and stays as is. "out" matches neither, falls back to 0 and becomes "out.qzt".
        const QString suffix = QFileInfo(*name).suffix().toLower();
        qsizetype index = 0;
        while (index < AFilters.size() && !FilterSuffixes(AFilters[index]).contains(suffix))
            ++index;
        // Even a queued empty name (a cancel) writes index 0 to *AFilterIndex, unlike the dialog
        // path.
        index = index < AFilters.size() ? index : 0;
        *AFilterIndex = int(index);
        return WithDefaultSuffix(*name, suffixOf(index));
    }
    QFileDialog dialog(AParent, ATitle, QString());
    dialog.setNameFilters(AFilters);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    SetRussianLabels(dialog, true);
    // The proposed name's extension picks the type the dialog starts with.
    const QString proposedSuffix = QFileInfo(AProposedName).suffix().toLower();
    for (const QString &filter : AFilters)
        if (FilterSuffixes(filter).contains(proposedSuffix)) {
            dialog.selectNameFilter(filter);
            break;
        }
    // A selected filter not found in AFilters gives -1, which max turns into 0, so suffixOf gets
    // an index in range.
    const auto currentIndex = [&dialog, &AFilters] {
        return std::max<qsizetype>(0, AFilters.indexOf(dialog.selectedNameFilter()));
    };
    dialog.setDefaultSuffix(suffixOf(currentIndex()));
    // Choosing another file type in the dialog changes the suffix the dialog appends, keeping it
    // in step with the chosen filter.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &AFilters, &suffixOf](const QString &AFilter) {
                         dialog.setDefaultSuffix(suffixOf(AFilters.indexOf(AFilter)));
                     });
    dialog.selectFile(AProposedName);
    while (dialog.exec() == QDialog::Accepted) {
        const QString file = WithDefaultSuffix(dialog.selectedFiles().value(0), suffixOf(currentIndex()));
        if (!QFileInfo::exists(file) ||
            Confirm(
                AParent,
                QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(file).fileName()))) {
            *AFilterIndex = int(currentIndex());
            return file;
        }
    }
    return QString();
}

bool Dialogs::ChoosePrinter(QWidget *AParent, QPrinter &APrinter)
{
    // A queued path turns the print into a PDF written to that file; a queued empty string is a
    // cancel.
    if (const auto file = QueuedPrintFile()) {
        if (file->isEmpty())
            return false;
        APrinter.setOutputFormat(QPrinter::PdfFormat);
        APrinter.setOutputFileName(*file);
        return true;
    }
    QPrintDialog pdPrint(&APrinter, AParent);
    pdPrint.setObjectName(QStringLiteral("pdPrint"));
    pdPrint.setOption(QAbstractPrintDialog::PrintToFile, true);
    return pdPrint.exec() == QDialog::Accepted;
}

void DialogsTestHook::Enable(bool AOn)
{
    Hook().Enabled = AOn;
}

void DialogsTestHook::PushAnswer(TMsgAnswer AAnswer)
{
    Hook().Answers.enqueue(AAnswer);
}

void DialogsTestHook::PushFileName(const QString &AFile)
{
    Hook().FileNames.enqueue(AFile);
}

void DialogsTestHook::PushPrintToFile(const QString &APdfFile)
{
    Hook().PrintFiles.enqueue(APdfFile);
}

QStringList DialogsTestHook::TakeMessages()
{
    // exchange hands back the recorded texts and empties the list in one step.
    return std::exchange(Hook().Messages, {});
}

QString DialogsTestHook::LastFileDialogTitle()
{
    return Hook().LastTitle;
}

QString DialogsTestHook::LastProposedFileName()
{
    return Hook().LastProposedName;
}

void DialogsTestHook::Reset()
{
    // Replaces the whole state: Enabled goes back to false, and every queue, the last title and
    // the proposed name are cleared.
    Hook() = THookState();
}
