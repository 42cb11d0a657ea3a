#include "Data/State/Settings.h"

#include "Data/Files/DataError.h"
#include "Data/Files/JsonRead.h"
#include "Data/Files/JsonWriter.h"
#include "Data/Files/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

using namespace Qt::StringLiterals;

void WriteItem(TJsonWriter &AWriter, const TFileItem &AItem)
{
    AWriter.BeginObject();
    AWriter.Key(u"file"_s);
    AWriter.String(AItem.File());
    AWriter.Key(u"title"_s);
    AWriter.String(AItem.Title());
    AWriter.EndObject();
}

std::unique_ptr<TFileItem> ItemFromObject(const QJsonObject &AObject)
{
    return std::make_unique<TFileItem>(JsonRead::String(AObject, "file"_L1).value_or(QString()),
                                       JsonRead::String(AObject, "title"_L1).value_or(QString()));
}

// Far more than any list of recent files needs.
const TJsonFileRules SettingsFileRules{u"файл настроек"_s, qint64(4) << 20, false,
                                       u"«%1» не является файлом настроек: текст JSON в нём должен "
                                       u"начинаться с «{»"_s,
                                       QString()};

} // namespace

std::unique_ptr<TFileItem> TFileItem::FromJson(const QString &AJsonData)
{
    return ItemFromObject(JsonRead::ParseObject(AJsonData));
}

QString TFileItem::ToString() const
{
    TJsonWriter writer(TJsonEscape::Plain);
    WriteItem(writer, *this);
    return writer.Text();
}

QString TSettings::DefaultFileName()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + u"/examora/settings.dat"_s;
}

int TSettings::IndexOfFile(const QString &AFileName) const
{
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->File() == AFileName)
            return i;
    return -1;
}

void TSettings::RememberFile(const QString &AFileName, const QString &ATitle)
{
    ForgetFile(AFileName);
    Insert(0, std::make_unique<TFileItem>(CleanAbsolutePath(AFileName), ATitle));
}

void TSettings::ForgetFile(const QString &AFileName)
{
    // The name as given, which may be an older list's relative one, and the file's clean name.
    for (const QString &name : {AFileName, CleanAbsolutePath(AFileName)})
        if (const int index = IndexOfFile(name); index >= 0)
            Delete(index);
}

bool TSettings::LoadFromFile()
{
    FSetAsideOnSave = false;
    if (!QFileInfo::exists(FSettingsFileName))
        return false;
    // Whatever is there and cannot be read is kept for the user instead of being overwritten.
    FSetAsideOnSave = true;
    if (!NotAnOrdinaryFileReason(FSettingsFileName).isEmpty())
        return false;

    // A broken file is no reason to bother the user: the list starts empty and the next save
    // writes a new file.
    Clear();
    try {
        const std::optional<TJsonFileText> text = ReadJsonFile(FSettingsFileName, SettingsFileRules);
        if (!text)
            return false;
        ReadList(JsonRead::ParseObject(text->Bytes));
    } catch (const EDataError &) {
        return false;
    }
    FSetAsideOnSave = false;
    return true;
}

bool TSettings::SaveToFile(QString *AReason) const
{
    // A failed folder creation does not stop the attempt to write: the folder may exist after all.
    const QString folder = QFileInfo(FSettingsFileName).absolutePath();
    const bool folderReady = QDir().mkpath(folder);

    if (FSetAsideOnSave) {
        if (!SetAside()) {
            if (AReason)
                *AReason = u"не удалось переименовать нечитаемый файл настроек «%1»"_s.arg(
                    QDir::toNativeSeparators(FSettingsFileName));
            return false;
        }
        FSetAsideOnSave = false;
    }
    if (!WriteUtf8File(FSettingsFileName, ToString().toUtf8(), AReason))
        return false;
    if (!folderReady && AReason)
        *AReason = u"не удалось создать папку «%1»"_s.arg(QDir::toNativeSeparators(folder));
    return folderReady;
}

void TSettings::ReadList(const QJsonObject &ARoot)
{
    const QJsonValue recent = ARoot.value("recent"_L1);
    if (!recent.isArray())
        return;
    // A bad entry costs only itself.
    for (const QJsonValue &element : recent.toArray()) {
        if (!element.isObject())
            continue;
        std::unique_ptr<TFileItem> item = ItemFromObject(element.toObject());
        if (!item->File().isEmpty())
            Add(std::move(item));
    }
}

bool TSettings::SetAside() const
{
    const QString badFileName = FSettingsFileName + u".bad"_s;
    if (!QFileInfo::exists(FSettingsFileName) && !QFileInfo(FSettingsFileName).isSymLink())
        return true;
    // Only a file is replaced: an older ".bad" folder stays, and so does everything else.
    if (!QFileInfo(badFileName).isDir())
        QFile::remove(badFileName);
    return QDir().rename(FSettingsFileName, badFileName);
}

QString TSettings::ToString() const
{
    TJsonWriter writer(TJsonEscape::Plain);
    writer.BeginObject();
    writer.Key(u"recent"_s);
    writer.BeginArray();
    for (const auto &item : *this)
        WriteItem(writer, *item);
    writer.EndArray();
    writer.EndObject();
    return writer.Text();
}
