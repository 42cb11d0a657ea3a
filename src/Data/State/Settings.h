#pragma once

// The recent-files list, most recent first, kept in one settings file.

#include "Data/Model/OwningList.h"

#include <QString>
#include <memory>

class QJsonObject;

class TFileItem
{
public:
    TFileItem() = default;
    TFileItem(const QString &AFile, const QString &ATitle) : FFile(AFile), FTitle(ATitle) {}
    // From an entry object's JSON text; throws EDataError.
    static std::unique_ptr<TFileItem> FromJson(const QString &AJsonData);
    QString ToString() const;

    QString File() const { return FFile; }
    QString Title() const { return FTitle; }

private:
    QString FFile;
    QString FTitle;
};

class TSettings : public TOwningList<TFileItem>
{
public:
    explicit TSettings(const QString &ASettingsFileName) : FSettingsFileName(ASettingsFileName) {}

    // "<GenericDataLocation>/examora/settings.dat"
    static QString DefaultFileName();

    bool ContainsFile(const QString &AFileName) const { return IndexOfFile(AFileName) >= 0; }
    int IndexOfFile(const QString &AFileName) const;
    // Puts AFileName, made absolute and clean, first in the list, once, with ATitle.
    void RememberFile(const QString &AFileName, const QString &ATitle);
    // Takes AFileName out of the list, as given and made absolute and clean; nothing when it is
    // not there.
    void ForgetFile(const QString &AFileName);
    // false when the file is missing or cannot be read; an unreadable one is moved aside to
    // "<file>.bad" (replacing an older one) by the next SaveToFile.
    bool LoadFromFile();
    // false on any failure, with the reason in Russian in *AReason when given.
    bool SaveToFile(QString *AReason = nullptr) const;
    QString ToString() const;
    QString SettingsFileName() const { return FSettingsFileName; }

private:
    void ReadList(const QJsonObject &ARoot);
    bool SetAside() const;

    QString FSettingsFileName;
    // Saving is what replaces the file, so saving is where an unreadable one is moved aside.
    mutable bool FSetAsideOnSave = false;
};
