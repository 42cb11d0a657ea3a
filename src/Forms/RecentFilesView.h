#pragma once

// The start page's list of recent files: a model over the settings' list and the delegate
// that draws a row as icon, bold title and grey path.

#include <QAbstractListModel>
#include <QImage>
#include <QStyledItemDelegate>

class TSettings;

class TRecentFilesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // Role of the entry's path; Qt::DisplayRole gives the title as shown.
    static constexpr int FileRole = Qt::UserRole + 1;

    // ASettings is borrowed and must outlive the model.
    explicit TRecentFilesModel(const TSettings &ASettings, QObject *AParent = nullptr);

    // Call after the settings' list has changed.
    void Refresh();
    void SetIcon(const QImage &AIcon) { FIcon = AIcon; }

    int rowCount(const QModelIndex &AParent = QModelIndex()) const override;
    QVariant data(const QModelIndex &AIndex, int ARole = Qt::DisplayRole) const override;

private:
    const TSettings &FSettings;
    QImage FIcon;
};

class TRecentFileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int RowHeight = 40;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *APainter, const QStyleOptionViewItem &AOption,
               const QModelIndex &AIndex) const override;
    QSize sizeHint(const QStyleOptionViewItem &AOption, const QModelIndex &AIndex) const override;
};

// Cuts AText after the last whole word that fits AWidth with an ellipsis; falls back to
// cutting at a character when not even the first word fits. Only what a row of AWidth can
// show is measured, so a title of any length takes no longer than a short one.
QString ElideAtWord(const QString &AText, const QFontMetrics &AMetrics, int AWidth);
