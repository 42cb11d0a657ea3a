#pragma once

// The document's history: every change of an open test is one of these commands on the main
// window's QUndoStack. The questions live in the tabs' frames, so the commands act on the tabs
// by position; the test's own fields (title, shuffle, server identity) live in the test.
// A command keeps its questions as shared, immutable copies: a picture is never copied.
// Commands made after the edit happened (a frame edit, a dragged tab) skip their first redo.

#include "Frames/Editor.h"

#include <QUndoCommand>
#include <functional>
#include <memory>
#include <vector>

class TQuestionTabWidget;

namespace EditCommands {

using TQuestionPtr = std::shared_ptr<const TQuestion>;

// Typing in one field merges into one step while the pauses stay this short.
constexpr qint64 TypingPauseMs = 1000;
// The history's length.
constexpr int UndoLimit = 500;

// Milliseconds of a steady clock; tests replace it to type without waiting.
using TClock = std::function<qint64()>;
void SetClock(TClock AClock); // an empty one restores the real clock

// The step's name as the menu shows it after «Отменить: ».
QString EditName(TQuestionEditKind AKind);

// An edit inside the frame at APosition, already made.
QUndoCommand *QuestionEdit(TQuestionTabWidget *ATabs, int APosition, const TQuestionEdit &AEdit);
// New question tabs from APosition on, the last one made current.
QUndoCommand *InsertQuestions(TQuestionTabWidget *ATabs, int APosition, std::vector<TQuestionPtr> AQuestions,
                              const QString &AName);
// The question at APosition goes; the only question is emptied instead.
QUndoCommand *RemoveQuestion(TQuestionTabWidget *ATabs, int APosition, const QString &AName);
// The question at AFrom goes to ATo; AMade when the tabs show it already (a drag).
QUndoCommand *MoveQuestion(TQuestionTabWidget *ATabs, int AFrom, int ATo, bool AMade);

// The test's own fields a dialog gives back.
struct TTestFields
{
    QString Title;
    bool Shuffle = false;
    QString ID;
    double Uploaded = 0;
    bool operator==(const TTestFields &) const = default;
};
TTestFields FieldsOf(const TTest &ATest);
// Sets the fields of ATest; AChanged runs after each undo and redo.
QUndoCommand *SetTestFields(TTest *ATest, const TTestFields &AFields, const QString &AName,
                            std::function<void()> AChanged = {});

// A fresh copy of AQuestion for a frame.
std::unique_ptr<TQuestion> CopyQuestion(const TQuestion &AQuestion);

} // namespace EditCommands
