#include "Forms/QuestionTabBar.h"

#include "Common/Palette.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

TQuestionTabBar::TQuestionTabBar(QWidget *AParent) : QTabBar(AParent)
{
    setObjectName(QStringLiteral("tbTabsBar"));
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    QFont bold = font();
    bold.setBold(true);
    setFont(bold);
}

QTabBar::ButtonPosition TQuestionTabBar::CloseButtonSide() const
{
    return ButtonPosition(style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, this));
}

void TQuestionTabBar::BeginBatch()
{
    ++FBatches;
}

void TQuestionTabBar::EndBatch()
{
    if (--FBatches > 0)
        return;
    // Lays the tabs out anew (at once when shown, else before they are next measured), now
    // with the buttons in their places.
    setElideMode(elideMode());
}

void TQuestionTabBar::initStyleOption(QStyleOptionTab *AOption, int AIndex) const
{
    // In a batch the tab bar asks for the options only to place the buttons, which waits
    // for the batch's end; measuring each caption again is what made it slow.
    if (FBatches > 0)
        return;
    QTabBar::initStyleOption(AOption, AIndex);
}

QSize TQuestionTabBar::tabSizeHint(int AIndex) const
{
    QSize size = QTabBar::tabSizeHint(AIndex);
    size.setHeight(qMax(size.height(), TabHeight));
    if (!IsPlusTab(AIndex))
        size.setWidth(qMax(size.width(), QuestionTabWidth));
    return size;
}

void TQuestionTabBar::mousePressEvent(QMouseEvent *AEvent)
{
    FPlusJustPressed = IsPlusTab(tabAt(AEvent->position().toPoint()));
    if (FPlusJustPressed) {
        // Not passed on: the plus tab must not become the current tab.
        AEvent->accept();
        emit PlusTabPressed();
        return;
    }
    QTabBar::mousePressEvent(AEvent);
}

void TQuestionTabBar::mouseDoubleClickEvent(QMouseEvent *AEvent)
{
    // The second press of a double click is a press like any other.
    if (IsPlusTab(tabAt(AEvent->position().toPoint()))) {
        mousePressEvent(AEvent);
        return;
    }
    QTabBar::mouseDoubleClickEvent(AEvent);
}

void TQuestionTabBar::contextMenuEvent(QContextMenuEvent *AEvent)
{
    // A right press on the plus tab has just added a question; no menu for it.
    const bool afterPlus = FPlusJustPressed && AEvent->reason() == QContextMenuEvent::Mouse;
    FPlusJustPressed = false;
    const int index = tabAt(AEvent->pos());
    if (afterPlus || index < 0 || IsPlusTab(index)) {
        AEvent->ignore();
        return;
    }
    AEvent->accept();
    emit QuestionTabMenuRequested(index, AEvent->globalPos());
}

namespace {

constexpr int CircleSize = 14;
constexpr int CrossSize = 8;
constexpr int ButtonSize = 18;

} // namespace

TTabCloseButton::TTabCloseButton(const QImage &ACross, QWidget *AParent)
    : QAbstractButton(AParent), FCross(ACross)
{
    setObjectName(QStringLiteral("closeCircle"));
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setFixedSize(sizeHint());
}

QSize TTabCloseButton::sizeHint() const
{
    return {ButtonSize, ButtonSize};
}

void TTabCloseButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle((width() - CircleSize) / 2.0, (height() - CircleSize) / 2.0, CircleSize, CircleSize);
    if (FHot || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::ActiveFill);
        painter.drawEllipse(circle);
    }
    painter.setOpacity(0.75);
    const QRectF cross(circle.center().x() - CrossSize / 2.0, circle.center().y() - CrossSize / 2.0,
                       CrossSize, CrossSize);
    if (!FCross.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(cross, FCross);
        return;
    }
    painter.setPen(QPen(Qt::black, 1.2));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.topRight(), cross.bottomLeft());
}

void TTabCloseButton::enterEvent(QEnterEvent *AEvent)
{
    FHot = true;
    update();
    QAbstractButton::enterEvent(AEvent);
}

void TTabCloseButton::leaveEvent(QEvent *AEvent)
{
    FHot = false;
    update();
    QAbstractButton::leaveEvent(AEvent);
}
