#pragma once

// What a question-bank reader or writer could not carry over, told to the teacher after the
// work: how many questions went through, each item left out or changed with its place and
// reason, and notes on what no question keeps (feedback, categories).

#include <QList>
#include <QString>
#include <QStringList>

// Why a question of another platform's type is left out, the type named in Russian as the
// platform's own Russian interface names it: "essay" gives «эссе не переносится». ATypeId is
// Moodle's name of the type (essay, numerical, match, shortanswer, description, …).
QString NotCarriedReason(const QString &ATypeId);

struct TReportItem
{
    int Line = 0;     // the item's line in the file read; 0 for none
    int Question = 0; // the question's number in the test written; 0 for none
    QString Reason;
    bool Skipped = true; // left out; false: taken in, but not as it was
};

class TImportReport
{
public:
    void Skip(int ALine, const QString &AReason) { FItems.append({ALine, 0, AReason, true}); }
    void Change(int ALine, const QString &AReason) { FItems.append({ALine, 0, AReason, false}); }
    void SkipQuestion(int AQuestion, const QString &AReason) { FItems.append({0, AQuestion, AReason, true}); }
    void ChangeQuestion(int AQuestion, const QString &AReason)
    {
        FItems.append({0, AQuestion, AReason, false});
    }
    // Counted under AKey ("отзывы к ответам"), said once with the count.
    void Note(const QString &AKey, int ACount = 1);
    void AddDone(int ACount = 1) { FDone += ACount; }

    int Done() const { return FDone; }
    int SkippedCount() const;
    const QList<TReportItem> &Items() const { return FItems; }
    // Whether everything went through as it was: no item left out or changed.
    bool Complete() const { return FItems.isEmpty(); }
    QStringList Notes() const;

    // "Импортировано вопросов: 37. Пропущено: 3", then the items (at most AMaxItems, then
    // "и ещё K"; -1 for all) and the notes, one a line.
    QString ImportSummary(int AMaxItems = -1) const;
    // The same after writing: "Записано вопросов: 12. Пропущено: 1".
    QString ExportSummary(int AMaxItems = -1) const;

private:
    QString Summary(const QString &AHead, int AMaxItems) const;

    int FDone = 0;
    QList<TReportItem> FItems;
    QStringList FNoteKeys;
    QList<int> FNoteCounts;
};
