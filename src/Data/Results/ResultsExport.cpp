#include "Data/Results/ResultsExport.h"

#include "Data/Files/TimeStamps.h"
#include "Data/Results/ResultTexts.h"
#include "Data/Results/TestingResults.h"

#include <QDateTime>
#include <QList>
#include <QStringList>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QString LocalTime(double AOle)
{
    return AOle == 0 ? QString() : OleToDateTime(AOle).toString(u"hh:mm:ss dd.MM.yyyy"_s);
}

QString YesNo(bool AValue)
{
    return AValue ? u"да"_s : u"нет"_s;
}

QStringList ResultRow(const TTestResult &AResult)
{
    return {AResult.Surname(),
            AResult.Name(),
            AResult.Group(),
            LocalTime(AResult.Started()),
            LocalTime(AResult.Ended()),
            ResultTexts::Duration(AResult, ResultTexts::TForm::Sheet),
            ResultTexts::Mark(AResult, ResultTexts::TForm::Sheet),
            YesNo(AResult.Switched() || AResult.Aborted()),
            AResult.Device()};
}

const QStringList ResultHeader{u"Фамилия"_s,      u"Имя"_s,    u"Группа"_s,   u"Начало"_s,    u"Окончание"_s,
                               u"Длительность"_s, u"Оценка"_s, u"Прервано"_s, u"Устройство"_s};

// RFC 4180: a field with the separator, a quotation mark or a line break is quoted and
// its quotation marks doubled.
QString CsvField(const QString &AField)
{
    static const QString special = u";\"\r\n"_s;
    if (std::none_of(AField.begin(), AField.end(), [](QChar c) { return special.contains(c); }))
        return AField;
    return u'"' + QString(AField).replace(u'"', u"\"\""_s) + u'"';
}

// Names, groups and devices are typed by takers. A cell beginning with = + - @ or a control
// character would run as a formula in Calc or Excel, so such a cell gets a leading apostrophe.
QString InertCell(const QString &AText)
{
    static const QString triggers = u"=+-@\t\r"_s;
    return !AText.isEmpty() && triggers.contains(AText.front()) ? u'\'' + AText : AText;
}

} // namespace

QByteArray ResultsExport::Csv(const TTestResults &AResults)
{
    const auto line = [](const QStringList &AFields) {
        QStringList fields;
        for (const QString &field : AFields)
            fields << CsvField(field);
        return fields.join(u';') + u"\r\n"_s;
    };
    QString text = line(ResultHeader + QStringList{u"ID устройства"_s});
    for (const auto &result : AResults) {
        QStringList row = ResultRow(*result) << result->DeviceID();
        for (const int taken : {0, 1, 2, 8, 9}) // surname, name, group, device, device ID
            row[taken] = InertCell(row[taken]);
        text += line(row);
    }
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

QString ResultsExport::Table(const TTestResults &AResults)
{
    if (AResults.IsEmpty())
        return u"Результатов нет\n"_s;
    QList<QStringList> rows{ResultHeader};
    for (const auto &result : AResults) {
        QStringList row = ResultRow(*result);
        // One line per result: line breaks inside a field would break the columns.
        for (QString &field : row)
            field.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
        rows << row;
    }
    QList<qsizetype> widths(ResultHeader.size(), 0);
    for (const QStringList &row : rows)
        for (qsizetype i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    QString text;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype i = 0; i < row.size(); ++i)
            line += row[i].leftJustified(widths[i] + 2);
        text += line.trimmed() + u'\n';
    }
    return text;
}
