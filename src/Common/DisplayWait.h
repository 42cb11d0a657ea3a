#pragma once

// Qt ends the program with an abort when the X display it is told to use does not answer. A
// virtual display started just before the editor may answer a moment later, so the editor waits
// for it a little and otherwise says in words what is wrong.

#include <QString>

// True when the display the program is about to use answers within ATimeoutMs, or when the
// program will not use an X display at all. Otherwise false with the reason in Russian.
// Call before the application object exists.
bool WaitForDisplay(int ATimeoutMs, QString *AError);
