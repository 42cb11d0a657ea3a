#pragma once

// The four-part version the build stamps into our executables, read back from a file.

#include <QString>
#include <QtGlobal>

struct TFileVersion
{
    quint16 Major = 0;
    quint16 Minor = 0;
    quint16 Release = 0;
    quint16 Build = 0;
};

// The version stamped into the executable AFileName. False, with AVersion untouched, for a file
// that cannot be read or carries no stamp.
bool ReadFileVersion(const QString &AFileName, TFileVersion &AVersion);
// "Major.Minor.Release.Build" in decimal.
QString FileVersionToStr(const TFileVersion &AVersion);
