#include "Data/Banks/ImportReport.h"

#include <algorithm>

using namespace Qt::StringLiterals;

QString NotCarriedReason(const QString &ATypeId)
{
    static const std::pair<QString, QString> reasons[] = {
        {u"essay"_s, u"эссе не переносится"_s},
        {u"numerical"_s, u"числовой ответ не переносится"_s},
        {u"match"_s, u"вопрос на соответствие не переносится"_s},
        {u"matching"_s, u"вопрос на соответствие не переносится"_s},
        {u"shortanswer"_s, u"вопрос с коротким ответом не переносится"_s},
        {u"description"_s, u"описание (текст без вопроса) не переносится"_s},
        {u"multianswer"_s, u"вопрос с вложенными ответами (Cloze) не переносится"_s},
        {u"cloze"_s, u"вопрос с вложенными ответами (Cloze) не переносится"_s},
        {u"calculated"_s, u"вычисляемый вопрос не переносится"_s},
        {u"calculatedsimple"_s, u"простой вычисляемый вопрос не переносится"_s},
        {u"calculatedmulti"_s, u"вычисляемый вопрос с выбором ответа не переносится"_s},
        {u"randomsamatch"_s, u"случайный вопрос на соответствие не переносится"_s},
        {u"random"_s, u"случайный вопрос не переносится"_s},
        {u"ddwtos"_s, u"вопрос на перетаскивание в текст не переносится"_s},
        {u"gapselect"_s, u"вопрос на выбор пропущенных слов не переносится"_s},
        {u"ddimageortext"_s, u"вопрос на перетаскивание на изображение не переносится"_s},
        {u"ddmarker"_s, u"вопрос на перетаскивание маркеров не переносится"_s},
        {u"ordering"_s, u"вопрос на упорядочение не переносится"_s},
    };
    const QString id = ATypeId.trimmed().toLower();
    for (const auto &[type, reason] : reasons)
        if (type == id)
            return reason;
    if (id.isEmpty())
        return u"вопрос без указанного типа не переносится"_s;
    return u"вопрос неизвестного типа «%1» не переносится"_s.arg(ATypeId.trimmed().left(40));
}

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
