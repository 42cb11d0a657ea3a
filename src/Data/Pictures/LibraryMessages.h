#pragma once

// Qt and the image libraries behind it report damaged input in English on stderr, before our
// own Russian message says the same. Users see only ours; EXAMORA_LIBRARY_MESSAGES=1 keeps the
// libraries' messages for tests and debugging.

#include <QtGlobal>

// Drops Qt's debug, info and warning messages from now on (the image plugins' warnings among
// them); critical and fatal ones still print. Call first thing in main(), before the
// application object reports anything.
void QuietLibraryMessages();

// libpng's errors and all of libtiff's messages are written straight to stderr, past Qt. While
// an object of this class lives, and once QuietLibraryMessages() has been called, stderr leads
// nowhere; Qt's critical and fatal messages still reach it. Scopes may nest and overlap on
// several threads.
class TLibraryOutputMuted
{
public:
    TLibraryOutputMuted();
    ~TLibraryOutputMuted();
    Q_DISABLE_COPY_MOVE(TLibraryOutputMuted)

private:
    bool FMuted = false;
};
