#include "Data/Banks/ImportReport.h"

#include <algorithm>

using namespace Qt::StringLiterals;

void TImportReport::Note(const QString &AKey, int ACount)
{
    const qsizetype index = FNoteKeys.indexOf(AKey);
    if (index >= 0) {
        FNoteCounts[index] += ACount;
        return;
    }
    FNoteKeys.append(AKey);
    FNoteCounts.append(ACount);
}

int TImportReport::SkippedCount() const
{
    return int(
        std::count_if(FItems.begin(), FItems.end(), [](const TReportItem &AItem) { return AItem.Skipped; }));
}

QStringList TImportReport::Notes() const
{
    QStringList notes;
    for (qsizetype i = 0; i < FNoteKeys.size(); ++i)
        notes << u"%1 не перенесены: %2"_s.arg(FNoteKeys[i]).arg(FNoteCounts[i]);
    return notes;
}

QString TImportReport::ImportSummary(int AMaxItems) const
{
    return Summary(u"Импортировано вопросов: %1. Пропущено: %2"_s.arg(FDone).arg(SkippedCount()), AMaxItems);
}

QString TImportReport::ExportSummary(int AMaxItems) const
{
    return Summary(u"Записано вопросов: %1. Пропущено: %2"_s.arg(FDone).arg(SkippedCount()), AMaxItems);
}

QString TImportReport::Summary(const QString &AHead, int AMaxItems) const
{
    QStringList lines{AHead};
    const qsizetype shown = AMaxItems < 0 ? FItems.size() : std::min<qsizetype>(AMaxItems, FItems.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const TReportItem &item = FItems[i];
        if (item.Line > 0)
            lines << u"строка %1: %2"_s.arg(item.Line).arg(item.Reason);
        else if (item.Question > 0)
            lines << u"вопрос %1: %2"_s.arg(item.Question).arg(item.Reason);
        else
            lines << item.Reason;
    }
    if (shown < FItems.size())
        lines << u"и ещё %1"_s.arg(FItems.size() - shown);
    lines << Notes();
    return lines.join(u'\n');
}
