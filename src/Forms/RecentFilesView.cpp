/*
 * Shows the settings' recent-file list in a view. TRecentFilesModel reads each row straight from
 * TSettings on every data() call and stores only an optional icon, so Refresh must reset the views
 * after the list changes. TRecentFileDelegate paints each row by hand from the display, file and
 * decoration roles, and ElideAtWord shortens titles at a word so they fit the row.
 */
#include "Forms/RecentFilesView.h"

#include "Common/Palette.h"
#include "Data/State/Settings.h"
#include "Forms/MainTexts.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <vector>

TRecentFilesModel::TRecentFilesModel(const TSettings &ASettings, QObject *AParent)
    : QAbstractListModel(AParent), FSettings(ASettings)
{
}

// An empty reset is enough: beginResetModel and endResetModel alone make attached views drop their
// rows and ask rowCount and data again.
void TRecentFilesModel::Refresh()
{
    beginResetModel();
    endResetModel();
}

int TRecentFilesModel::rowCount(const QModelIndex &AParent) const
{
    // A list model has rows only under the invalid root; any valid parent has none.
    return AParent.isValid() ? 0 : FSettings.Count();
}

QVariant TRecentFilesModel::data(const QModelIndex &AIndex, int ARole) const
{
    // Invalid indexes, and indexes with a parent, are refused before their row reaches Items.
    if (!checkIndex(AIndex, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TFileItem *item = FSettings.Items(AIndex.row());
    switch (ARole) {
    case Qt::DisplayRole:
        // An entry without a title shows the untitled text instead of an empty line.
        return item->Title().isEmpty() ? MainTexts::UntitledRecent : item->Title();
    case FileRole:
    case Qt::ToolTipRole:
        return item->File();
    case Qt::DecorationRole:
        // A null icon comes back as an empty QVariant, which paint turns into a null image and
        // draws nothing for.
        return FIcon.isNull() ? QVariant() : QVariant(FIcon);
    default:
        return {};
    }
}

namespace {

// Left edge of both text lines. The icon spans 4 to 28 px, which leaves a 4 px gap before the
// text.
constexpr int TextLeft = 32;

QFont RowFont(const QFont &ABase, int APixelSize, bool ABold)
{
    QFont font(ABase);
    font.setPixelSize(APixelSize);
    font.setBold(ABold);
    return font;
}

void DrawText(QPainter *APainter, const QRect &ARect, const QFont &AFont, const QColor &AColor,
              Qt::Alignment AAlign, const QString &AText)
{
    APainter->setFont(AFont);
    APainter->setPen(AColor);
    APainter->drawText(ARect, int(AAlign) | Qt::TextSingleLine, AText);
}

} // namespace

void TRecentFileDelegate::paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
                                const QModelIndex &AIndex) const
{
    APainter->save();
    const QRect row = AOption.rect;
    // Selection wins over hover; only an unselected row under the pointer gets the hover fill.
    if (AOption.state & QStyle::State_Selected)
        APainter->fillRect(row, Palette::SelectedFill);
    else if (AOption.state & QStyle::State_MouseOver)
        APainter->fillRect(row, Palette::HoverFill);
    // The keyboard's row, while the list has the focus.
    if ((AOption.state & QStyle::State_HasFocus) && (AOption.state & QStyle::State_Active)) {
        APainter->setPen(QPen(Palette::FocusFrame, 1, Qt::DotLine));
        // The 1.5 px inset keeps the dotted frame inside the row's edges, clear of the
        // neighbouring rows.
        APainter->drawRect(QRectF(row).adjusted(1.5, 1.5, -1.5, -1.5));
    }

    const QImage icon = AIndex.data(Qt::DecorationRole).value<QImage>();
    if (!icon.isNull()) {
        APainter->setRenderHint(QPainter::SmoothPixmapTransform);
        APainter->drawImage(QRect(row.left() + 4, row.top() + 8, 24, 24), icon);
    }

    // The view's width already leaves out a visible scroll bar.
    const int textWidth = qMax(0, row.width() - TextLeft);
    const QFont titleFont = RowFont(AOption.font, 12, true);
    const QFont fileFont = RowFont(AOption.font, 10, false);
    // The title is cut at a word, while the path is cut at any character with the ellipsis at its
    // end.
    const QString title =
        ElideAtWord(AIndex.data(Qt::DisplayRole).toString(), QFontMetrics(titleFont), textWidth);
    const QString file = QFontMetrics(fileFont).elidedText(
        AIndex.data(TRecentFilesModel::FileRole).toString(), Qt::ElideRight, textWidth);
    // The title fills 4 to 20 px aligned to the bottom, and the path fills 20 to 36 px aligned to
    // the top, so the two lines meet at 20 px within the 40 px row.
    DrawText(APainter, QRect(row.left() + TextLeft, row.top() + 4, textWidth, 16), titleFont, Palette::Text,
             Qt::AlignLeft | Qt::AlignBottom, title);
    DrawText(APainter, QRect(row.left() + TextLeft, row.top() + 20, textWidth, 16), fileFont,
             Palette::SecondaryText, Qt::AlignLeft | Qt::AlignTop, file);
    APainter->restore();
}

QSize TRecentFileDelegate::sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &) const
{
    return {AOption.rect.width(), RowHeight};
}

QString ElideAtWord(const QString &AText, const QFontMetrics &AMetrics, int AWidth)
{
    // U+2026 is the single-character ellipsis.
    const QString ellipsis(QChar(0x2026));
    // Hardly a character is narrower than a pixel, so a row shows no more than AWidth of them:
    // the rest of a long title is never measured.
    qsizetype length = qMin(AText.size(), qsizetype(qMax(0, AWidth)) + 1);
    if (length < AText.size() && AText.at(length - 1).isHighSurrogate())
        ++length; // a surrogate pair stays whole
    const bool cut = length < AText.size();
    const QString shown = AText.left(length);
    // The text comes back unchanged only when nothing was cut and all of it fits.
    if (!cut && AMetrics.horizontalAdvance(AText) <= AWidth)
        return AText;

    // The cuts before spaces that follow some text; the later the cut, the wider the result.
    std::vector<qsizetype> cuts;
    bool textBefore = false;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown.at(i) == QLatin1Char(' ') && textBefore)
            cuts.push_back(i);
        // Spaces before the first non-space character give no cut, so no result is an ellipsis
        // alone.
        textBefore = textBefore || !shown.at(i).isSpace();
    }
    const auto atCut = [&](qsizetype ACut) {
        return QStringView(shown).left(ACut).trimmed().toString() + ellipsis;
    };
    // partition_point needs the fitting cuts to form a prefix, which holds because a later cut is
    // never narrower. The last fitting cut is thus found by binary search, measuring only about
    // log2 of the number of cuts.
    const auto tooWide = std::partition_point(cuts.begin(), cuts.end(), [&](qsizetype ACut) {
        return AMetrics.horizontalAdvance(atCut(ACut)) <= AWidth;
    });
    if (tooWide != cuts.begin())
        return atCut(*std::prev(tooWide));
    // Here no whole word fits, so Qt elides at a character. A cut text gets the ellipsis appended
    // first, so the result is marked as shortened even when the kept part would fit.
    return AMetrics.elidedText(cut ? shown + ellipsis : AText, Qt::ElideRight, AWidth);
}
