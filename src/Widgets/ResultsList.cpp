/*
 * Shows test results as a list of date headers and result cards. In SetResults, TResultsModel
 * flattens the results into rows: a header before each new start day and one card per result, with
 * each card's texts and their lowercased forms computed once. TResultsFilter hides cards none of
 * whose texts contain the search and keeps a header while any card under it matches, caching its
 * verdicts until the search changes or the model resets. TResultsDelegate reads the model's roles
 * and paints headers and cards at fixed heights, with no selection or hover look.
 */
#include "Widgets/ResultsList.h"

#include "Common/ListItemElements.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Results/ResultTexts.h"
#include "Data/Results/TestingResults.h"

#include <QFontMetrics>
#include <QLocale>
#include <QPainter>

namespace {

// A disabled list is drawn faded, as disabled controls are.
constexpr qreal DisabledOpacity = 0.6;

const QColor HeaderFill(0xFF3C4447);
const QColor HeaderText(0xFFFFFFFF);
const QColor NameText(0xFF3C4447);
const QColor DetailText(0xFF757575);
const QColor MarkText(0xFFFFFFFF);
const QColor MarkGrey(0xFF999999);
const QColor MarkRed(0xFFEB5761);
const QColor MarkAmber(0xFFFCBE0E);
const QColor MarkGreen(0xFF8BBF41);

// Only the calendar day of the start counts for grouping.
QDate StartDay(const TTestResult &AResult)
{
    return OleToDateTime(AResult.Started()).date();
}

// Sizes in pixels, to fit the delegate's rectangles, which are in pixels too.
QFont ItemFont(const QFont &ABase, int APixelSize, bool ABold)
{
    QFont font(ABase);
    font.setPixelSize(APixelSize);
    font.setBold(ABold);
    return font;
}

// Cut at a character with an ellipsis. A line never shows more characters than it has pixels,
// so the rest of a huge text is not measured.
QString ElideAtCharacter(const QString &AText, const QFontMetrics &AMetrics, int AWidth)
{
    // One character more than the width: with 100 pixels, a 5000-character text keeps 101, still
    // enough for elidedText to see it is too long.
    qsizetype length = qMin(AText.size(), qsizetype(qMax(0, AWidth)) + 1);
    // Keeps a surrogate pair whole when the cut falls between its halves.
    if (length < AText.size() && length > 0 && AText.at(length - 1).isHighSurrogate())
        ++length;
    // The added ellipsis marks a cut text even when its kept part happens to fit.
    return AMetrics.elidedText(AText.left(length) + (length < AText.size() ? QStringLiteral("…") : QString()),
                               Qt::ElideRight, AWidth);
}

void DrawLine(QPainter &APainter, const QRect &ARect, const QFont &AFont, const QColor &AColor,
              Qt::Alignment AAlign, const QString &AText)
{
    APainter.setFont(AFont);
    APainter.setPen(AColor);
    // Single line: a line feed is drawn as a space.
    APainter.drawText(ARect, int(AAlign) | Qt::TextSingleLine, ElideAtCharacter(AText, QFontMetrics(AFont), ARect.width()));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Texts of a result

QString TResultsModel::DateText(const TTestResult &AResult)
{
    return StartDay(AResult).toString(QStringLiteral("dd.MM.yyyy"));
}

QString TResultsModel::NumSurnameNameText(int AIndex, const TTestResult &AResult)
{
    // AIndex counts from zero, so the first result reads "1. Surname Name".
    return QStringLiteral("%1. %2 %3").arg(AIndex + 1).arg(AResult.Surname(), AResult.Name());
}

QString TResultsModel::GroupText(const TTestResult &AResult)
{
    return QStringLiteral("Группа: ") + AResult.Group();
}

QString TResultsModel::TimeText(const TTestResult &AResult)
{
    const QString duration = ResultTexts::Duration(AResult, ResultTexts::TForm::List);
    return QStringLiteral("Время: ") + (duration.isEmpty() ? QStringLiteral("--:--:--") : duration);
}

QColor TResultsModel::MarkColor(const TTestResult &AResult)
{
    const int mark = AResult.Mark();
    // Grey for no mark and for an aborted or switched attempt, whatever its mark.
    if (mark == -1 || AResult.Aborted() || AResult.Switched())
        return MarkGrey;
    // Marks 0-3 are red, 4-7 amber and 8-10 green; any other value gets an invalid colour, which
    // data() reports as no colour.
    if (mark >= 0 && mark <= 3)
        return MarkRed;
    if (mark >= 4 && mark <= 7)
        return MarkAmber;
    if (mark >= 8 && mark <= 10)
        return MarkGreen;
    return {};
}

bool TResultsModel::MarkSmall(const TTestResult &AResult)
{
    // The same cases that turn the mark grey get the small two-line mark.
    return AResult.Aborted() || AResult.Switched();
}

// ---------------------------------------------------------------------------------------------
// Model

void TResultsModel::SetResults(const TTestResults &AResults)
{
    beginResetModel();
    FRows.clear();
    // At most two rows per result: a header and its card.
    FRows.reserve(size_t(AResults.Count()) * 2);
    const QLocale locale;
    // Lowered with the current locale, as TResultsFilter lowers the search, so matching ignores
    // case. Headers are never lowered and never matched.
    const auto lowered = [&locale](TRow &ARow) {
        for (size_t i = 0; i < ARow.FTexts.size(); ++i)
            ARow.FLower[i] = locale.toLower(ARow.FTexts[i]);
    };
    QDate previousDay;
    for (int i = 0; i < AResults.Count(); ++i) {
        const TTestResult &result = *AResults.Items(i);
        const QDate day = StartDay(result);
        // A header opens each run of results with the same start day; a day that returns after
        // another gets a second header.
        if (i == 0 || day != previousDay) {
            TRow header;
            header.FKind = TRowKind::Header;
            // A header carries the index of the first result of its day.
            header.FIndex = i;
            header.FTexts[0] = DateText(result);
            FRows.push_back(std::move(header));
        }
        previousDay = day;
        TRow card;
        card.FIndex = i;
        card.FMarkSmall = MarkSmall(result);
        card.FMarkColor = MarkColor(result);
        // Slot 0 is what DisplayRole returns: the numbered name of a card, the date of a header.
        card.FTexts = {NumSurnameNameText(i, result), GroupText(result), TimeText(result),
                       ResultTexts::Mark(result, ResultTexts::TForm::List), ResultTexts::Device(result)};
        lowered(card);
        FRows.push_back(std::move(card));
    }
    endResetModel();
}

int TResultsModel::rowCount(const QModelIndex &AParent) const
{
    // A flat list: only the invisible root has rows.
    return AParent.isValid() ? 0 : int(FRows.size());
}

QVariant TResultsModel::data(const QModelIndex &AIndex, int ARole) const
{
    // Rejects indexes that are invalid, belong to another model or have a parent.
    if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TRow &row = FRows[size_t(AIndex.row())];
    const bool header = row.FKind == TRowKind::Header;
    // Card-only roles give an empty value for a header.
    const auto cardText = [&](TTextSlot ASlot) { return header ? QVariant() : QVariant(row.FTexts[ASlot]); };
    switch (ARole) {
    case Qt::DisplayRole:
        return row.FTexts[0];
    case KindRole:
        return int(row.FKind);
    case ResultIndexRole:
        return row.FIndex;
    case NumSurnameNameRole:
        return cardText(NumSurnameName);
    case GroupRole:
        return cardText(Group);
    case TimeRole:
        return cardText(Time);
    case MarkRole:
        return cardText(Mark);
    case DeviceRole:
        return cardText(Device);
    case DateRole:
        return header ? QVariant(row.FTexts[0]) : QVariant();
    case MarkColorRole:
        // An invalid mark colour comes back as no value, so the delegate keeps the square's
        // default look.
        return header || !row.FMarkColor.isValid() ? QVariant() : QVariant(row.FMarkColor);
    case MarkSmallRole:
        return header ? QVariant() : QVariant(row.FMarkSmall);
    default:
        return {};
    }
}

bool TResultsModel::CardMatches(int ARow, const QString &ALowerSearch) const
{
    for (const QString &text : FRows[size_t(ARow)].FLower)
        if (text.contains(ALowerSearch))
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// Filter

TResultsFilter::TResultsFilter(QObject *AParent) : QSortFilterProxyModel(AParent)
{
    // Rows are not refiltered on source changes; only a reset or SetSearch recomputes them.
    setDynamicSortFilter(false);
}

void TResultsFilter::setSourceModel(QAbstractItemModel *ASourceModel)
{
    if (FModel)
        disconnect(FModel, nullptr, this, nullptr);
    FModel = qobject_cast<TResultsModel *>(ASourceModel);
    // FAccepted was computed for the old source, so it is redone when the next row is asked about.
    FStale = true;
    // Before the proxy asks about the new rows.
    if (FModel)
        connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { FStale = true; });
    // A source that is not a TResultsModel leaves FModel null, and then every row is accepted.
    QSortFilterProxyModel::setSourceModel(ASourceModel);
}

void TResultsFilter::SetSearch(const QString &AText)
{
    FSearch = AText;
    FLowerSearch = QLocale().toLower(AText);
    FStale = true;
    // The first row checked then recomputes all verdicts at once.
    invalidateFilter();
}

bool TResultsFilter::filterAcceptsRow(int ASourceRow, const QModelIndex &ASourceParent) const
{
    // An empty search shows every row, headers included.
    if (!FModel || FLowerSearch.isEmpty() || ASourceParent.isValid())
        return true;
    if (FStale)
        Evaluate();
    // A row past the computed verdicts is hidden.
    return ASourceRow < int(FAccepted.size()) && FAccepted[size_t(ASourceRow)];
}

void TResultsFilter::Evaluate() const
{
    // One pass: with rows H0, C1 matching, C2, H3, C4, the result is [1, 1, 0, 0, 0]; H3 is hidden
    // because no card under it matches.
    const int count = FModel->rowCount();
    FAccepted.assign(size_t(count), 0);
    int header = -1;
    for (int row = 0; row < count; ++row) {
        if (FModel->IsHeader(row)) {
            header = row;
        } else if (FModel->CardMatches(row, FLowerSearch)) {
            FAccepted[size_t(row)] = 1;
            if (header >= 0)
                FAccepted[size_t(header)] = 1;
        }
    }
    FStale = false;
}

// ---------------------------------------------------------------------------------------------
// Delegate

QSize TResultsDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &AIndex) const
{
    // No width of its own: the list gives every item the viewport's width.
    const bool header = AIndex.data(TResultsModel::KindRole).toInt() == int(TResultsModel::TRowKind::Header);
    return {0, header ? HeaderHeight : CardHeight};
}

void TResultsDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const
{
    // No selection, hover or focus look: the item draws only its own elements.
    APainter->save();
    // From here the item draws in its own coordinates from (0, 0).
    APainter->translate(AOption.rect.topLeft());
    // Faded when the option's state is not enabled.
    const qreal opacity = AOption.state & QStyle::State_Enabled ? 1.0 : DisabledOpacity;
    if (AIndex.data(TResultsModel::KindRole).toInt() == int(TResultsModel::TRowKind::Header))
        PaintHeader(*APainter, AOption, AIndex, opacity);
    else
        PaintCard(*APainter, AOption, AIndex, opacity);
    // Undoes the translation and any opacity, font and pen the painters set.
    APainter->restore();
}

void TResultsDelegate::PaintHeader(QPainter &APainter, const QStyleOptionViewItem &AOption,
                                   const QModelIndex &AIndex, qreal AOpacity) const
{
    const int width = AOption.rect.width();
    TListItemRect background;
    background.SetColor(HeaderFill);
    // Border the same as the fill, so the header is one solid band.
    background.SetBorderColor(HeaderFill);
    background.Render(APainter, QRectF(0, 0, width, HeaderHeight), AOpacity);

    // Text opacity is set here; the rectangle applies its own when rendering.
    APainter.setOpacity(AOpacity);
    DrawLine(APainter, QRect(0, 0, width, HeaderHeight), ItemFont(AOption.font, 16, true), HeaderText,
             Qt::AlignCenter, AIndex.data(TResultsModel::DateRole).toString());
}

// The item is as wide as the viewport, which already leaves out a visible scroll bar: the
// list's width less the bar's is our width, so the mark square keeps MarkRight plus the bar's
// width from the list's right edge.
void TResultsDelegate::PaintCard(QPainter &APainter, const QStyleOptionViewItem &AOption, const QModelIndex &AIndex,
                                 qreal AOpacity) const
{
    const int width = AOption.rect.width();
    // The three text lines leave 64 pixels on the right for the mark square.
    const int textWidth = qMax(0, width - 64);
    const int markLeft = width - MarkRight;

    const QVariant markColor = AIndex.data(TResultsModel::MarkColorRole);
    TListItemRoundedRect square;
    square.SetRounded(4);
    // Without a colour the square keeps its own default colours.
    if (markColor.isValid()) {
        square.SetColor(markColor.value<QColor>());
        square.SetBorderColor(markColor.value<QColor>());
    }
    square.Render(APainter, QRectF(markLeft, 16, MarkSize, MarkSize), AOpacity);

    APainter.setOpacity(AOpacity);
    const QFont detailFont = ItemFont(AOption.font, 12, false);
    DrawLine(APainter, QRect(8, 8, textWidth, 24), ItemFont(AOption.font, 14, true), NameText,
             Qt::AlignLeft | Qt::AlignBottom, AIndex.data(TResultsModel::NumSurnameNameRole).toString());
    DrawLine(APainter, QRect(8, 32, textWidth, 20), detailFont, DetailText, Qt::AlignLeft | Qt::AlignBottom,
             AIndex.data(TResultsModel::GroupRole).toString());
    DrawLine(APainter, QRect(8, 52, textWidth, 20), detailFont, DetailText, Qt::AlignLeft | Qt::AlignBottom,
             AIndex.data(TResultsModel::TimeRole).toString());
    // The device line spans the card less 8 pixels on each side, right-aligned.
    DrawLine(APainter, QRect(8, 64, qMax(0, width - 16), 16), ItemFont(AOption.font, 9, false), DetailText,
             Qt::AlignRight | Qt::AlignVCenter, AIndex.data(TResultsModel::DeviceRole).toString());

    // Two lines for an interrupted attempt with a mark; Qt breaks lines at the line feed alone.
    const bool small = AIndex.data(TResultsModel::MarkSmallRole).toBool();
    QString mark = AIndex.data(TResultsModel::MarkRole).toString();
    mark.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // 8 pixels for the two-line small mark, 24 otherwise.
    APainter.setFont(ItemFont(AOption.font, small ? 8 : 24, true));
    APainter.setPen(MarkText);
    // No single-line flag here, so a line feed splits the mark into two lines.
    APainter.drawText(QRect(markLeft, 16, MarkSize, MarkSize), Qt::AlignCenter, mark);
}
