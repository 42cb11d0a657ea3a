#pragma once

// Qt's own texts (the columns and buttons of its file dialogs, its standard messages) in
// Russian, like the rest of the program.

// Installs Qt's Russian catalogue into the running application. False when it is not installed:
// Qt's texts then stay English and the program goes on.
bool LoadQtTranslations();
// Makes Russian the default locale, so that what Qt formats by locale (file sizes and dates in
// its file dialogs, day and month names) is Russian too, whatever the system's locale.
void UseRussianLocale();
