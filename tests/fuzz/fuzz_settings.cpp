// Any settings file loads without raising; the list that was read saves and loads back,
// and one more round changes nothing.

#include "Data/State/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QString &SettingsFileName()
{
    // Saving syncs to disk; a memory file system keeps the runs fast where there is one.
    static QTemporaryDir dir(QFileInfo(QStringLiteral("/dev/shm")).isWritable()
                                 ? QStringLiteral("/dev/shm/examora-fuzz-XXXXXX")
                                 : QString());
    static const QString fileName = dir.filePath(QStringLiteral("settings.dat"));
    return fileName;
}

// Saves ASettings and loads the file into a new list; returns that list's text.
QString SaveAndLoad(const TSettings &ASettings)
{
    if (!ASettings.SaveToFile())
        std::abort();
    TSettings loaded(ASettings.SettingsFileName());
    if (!loaded.LoadFromFile() || loaded.Count() != ASettings.Count())
        std::abort();
    return loaded.ToString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    TSettings settings(SettingsFileName());
    {
        QFile file(SettingsFileName());
        if (!file.open(QIODevice::WriteOnly))
            std::abort();
        file.write(reinterpret_cast<const char *>(AData), static_cast<qint64>(ASize));
    }
    settings.LoadFromFile();

    const QString first = SaveAndLoad(settings);
    TSettings again(SettingsFileName());
    again.LoadFromFile();
    if (SaveAndLoad(again) != first)
        std::abort();
    return 0;
}
