/*
 * Keeps the recent-files list as a JSON object whose "recent" array holds {file, title} items. The
 * list is newest first because RememberFile drops any entry for the same name and inserts the new
 * one at index 0. LoadFromFile reads leniently and returns false instead of throwing; SaveToFile
 * creates the folder and writes the whole list back.
 */
#include "Settings.h"

#include "DataError.h"
#include "JsonRead.h"
#include "JsonWriter.h"
#include "TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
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
    // A missing key becomes an empty string, so an item is always built.
    return std::make_unique<TFileItem>(JsonRead::String(AObject, "file"_L1).value_or(QString()),
                                       JsonRead::String(AObject, "title"_L1).value_or(QString()));
}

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
    // Names are compared exactly, case included; -1 means not found.
    for (int i = 0; i < Count(); ++i)
        if (Items(i)->File() == AFileName)
            return i;
    return -1;
}

void TSettings::RememberFile(const QString &AFileName, const QString &ATitle)
{
    // Forgetting first keeps each name at most once. Example: [a, b] with b remembered becomes [b,
    // a].
    ForgetFile(AFileName);
    Insert(0, std::make_unique<TFileItem>(AFileName, ATitle));
}

void TSettings::ForgetFile(const QString &AFileName)
{
    if (const int index = IndexOfFile(AFileName); index >= 0)
        Delete(index);
}

bool TSettings::LoadFromFile()
{
    const QFileInfo info(FSettingsFileName);
    // Returns before Clear, so a missing file leaves the list untouched.
    if (!info.exists() || info.isDir())
        return false;

    // A broken file is no reason to bother the user: the list keeps what was read
    // before the fault and the next save overwrites the file.
    Clear();
    // From here on, a failure returns false with the list already emptied.
    QFile file(FSettingsFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    // The byte-order mark is dropped before decoding so that a file saved with one still parses.
    const QString text = QString::fromUtf8(WithoutUtf8Bom(bytes));

    try {
        const QJsonValue recent = JsonRead::ParseObject(text).value("recent"_L1);
        // A file without a "recent" array counts as success with an empty list.
        if (!recent.isArray())
            return true;
        for (const QJsonValue &element : recent.toArray()) {
            // The first non-object element stops the read; the items before it stay.
            if (!element.isObject())
                return false;
            Add(ItemFromObject(element.toObject()));
        }
        return true;
    } catch (const EDataError &) {
        return false;
    }
}

bool TSettings::SaveToFile() const
{
    // A failed folder creation does not stop the attempt to write: the folder may exist after all.
    const QString folder = QFileInfo(FSettingsFileName).absolutePath();
    const bool folderReady = QDir().mkpath(folder);

    const bool written = WriteUtf8File(FSettingsFileName, ToString().toUtf8());
    // True only when both the folder and the file succeeded.
    return folderReady && written;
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
