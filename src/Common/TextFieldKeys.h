#pragma once

// A text field's own editing keys (Ctrl+Delete deletes the next word, Ctrl+V pastes) win over
// the window's shortcuts while the field has the focus.

class QKeyEvent;
class QWidget;

// True when AFocus is an editable text field and AKey is one of its editing keys, so the
// window's shortcut for the same keys must wait.
bool TextFieldClaimsKey(const QWidget *AFocus, const QKeyEvent *AKey);
