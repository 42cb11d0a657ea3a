#pragma once

// The results list: a model of date headers and result cards over the downloaded results, the
// search filter over it and the delegate that draws headers and cards.

#include <QAbstractListModel>
#include <QColor>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include <array>
#include <vector>

class TTestResult;
class TTestResults;

class TResultsModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum class TRowKind { Header = 0, Card = 1 };
    // The texts of a card as the delegate draws them; a header has only its date.
    enum TTextSlot { NumSurnameName, Group, Time, Mark, Device, TextCount };

    enum TRole {
        KindRole = Qt::UserRole + 1, // TRowKind as int
        ResultIndexRole,             // index of the result in the list given to SetResults
        NumSurnameNameRole,
        GroupRole,
        TimeRole,
        MarkRole,
        DeviceRole,
        DateRole,
        MarkColorRole, // QColor; invalid when the square keeps no colour
        MarkSmallRole  // bool: the mark text is drawn small (an interrupted attempt)
    };

    using QAbstractListModel::QAbstractListModel;

    // Rebuilds the rows from AResults, which is read now and not kept: a header before the first
    // result and before every result that started on another day than the one before it, then
    // one card per result.
    void SetResults(const TTestResults &AResults);

    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;

    bool IsHeader(int ARow) const { return FRows[size_t(ARow)].FKind == TRowKind::Header; }
    int ResultIndex(int ARow) const { return FRows[size_t(ARow)].FIndex; }
    // Whether any text of card ARow contains ALowerSearch, already in lower case.
    bool CardMatches(int ARow, const QString &ALowerSearch) const;

    // The texts and colours of one result, as the list shows them.
    static QString DateText(const TTestResult &AResult);
    static QString NumSurnameNameText(int AIndex, const TTestResult &AResult);
    static QString GroupText(const TTestResult &AResult);
    static QString TimeText(const TTestResult &AResult);
    static QColor MarkColor(const TTestResult &AResult); // invalid: no colour
    static bool MarkSmall(const TTestResult &AResult);

private:
    struct TRow
    {
        TRowKind FKind = TRowKind::Card;
        int FIndex = 0;
        bool FMarkSmall = false;
        QColor FMarkColor;
        std::array<QString, TextCount> FTexts; // a header keeps its date in the first one
        std::array<QString, TextCount> FLower; // the same in lower case, for the search
    };

    std::vector<TRow> FRows;
};

// Keeps the cards of which a text contains the search text, ignoring case, and the headers of
// the days that keep a card. An empty search keeps everything.
class TResultsFilter : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    explicit TResultsFilter(QObject *AParent = nullptr);

    // Only a TResultsModel is filtered; any other model is shown whole.
    void setSourceModel(QAbstractItemModel *ASourceModel) override;

    QString Search() const { return FSearch; }
    // Applies at once.
    void SetSearch(const QString &AText);

protected:
    bool filterAcceptsRow(int ASourceRow, const QModelIndex &ASourceParent) const override;

private:
    void Evaluate() const;

    TResultsModel *FModel = nullptr;
    QString FSearch;
    QString FLowerSearch;
    // A header depends on the cards after it, so a search is decided for all rows at once.
    mutable std::vector<char> FAccepted;
    mutable bool FStale = true;
};

class TResultsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    static constexpr int HeaderHeight = 24;
    static constexpr int CardHeight = 80;
    // From the right edge of the item (the viewport, so without the scroll bar) to the mark square.
    static constexpr int MarkRight = 56;
    static constexpr int MarkSize = 48;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;

private:
    void PaintHeader(QPainter &APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex,
                     qreal AOpacity) const;
    void PaintCard(QPainter &APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex,
                   qreal AOpacity) const;
};
