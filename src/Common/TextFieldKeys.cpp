#include "TextFieldKeys.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace {

bool IsEditableTextField(const QWidget *AWidget)
{
    if (const auto *line = qobject_cast<const QLineEdit *>(AWidget))
        return !line->isReadOnly();
    if (const auto *plain = qobject_cast<const QPlainTextEdit *>(AWidget))
        return !plain->isReadOnly();
    if (const auto *rich = qobject_cast<const QTextEdit *>(AWidget))
        return !rich->isReadOnly();
    return false;
}

// The keys a teacher types to edit text. Undo and redo are not among them: the fields keep no
// history of their own, the document's history answers them. Emacs-style bindings some desktops
// add (Ctrl+U deletes the line, Ctrl+K the rest of it) are left out: Ctrl+U is the upload command
// everywhere.
constexpr QKeySequence::StandardKey EditingKeys[] = {
    QKeySequence::DeleteEndOfWord, QKeySequence::DeleteStartOfWord, QKeySequence::Delete,
    QKeySequence::Backspace, QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste,
    QKeySequence::SelectAll, QKeySequence::MoveToNextWord,
    QKeySequence::MoveToPreviousWord, QKeySequence::SelectNextWord, QKeySequence::SelectPreviousWord,
    QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine, QKeySequence::SelectStartOfLine,
    QKeySequence::SelectEndOfLine, QKeySequence::MoveToStartOfDocument, QKeySequence::MoveToEndOfDocument,
    QKeySequence::SelectStartOfDocument, QKeySequence::SelectEndOfDocument,
};

} // namespace

bool TextFieldClaimsKey(const QWidget *AFocus, const QKeyEvent *AKey)
{
    if (!AKey || !IsEditableTextField(AFocus))
        return false;
    for (const QKeySequence::StandardKey key : EditingKeys)
        if (AKey->matches(key))
            return true;
    return false;
}
