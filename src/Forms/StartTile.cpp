/*
 * A fixed-size tile that paints a rounded outline, an optional image centred above a one-line
 * caption, and a fill while held, and emits clicked like a push button. Mouse, Space, leave and
 * focus-out events change the held state only through SetPressed, which repaints on a change.
 * clicked comes from a left release inside the tile that ends a held press, from a Space release
 * that ends a Space press, or at once from Return or Enter. Focus changes repaint, so the dotted
 * inner frame follows hasFocus.
 */
#include "Forms/StartTile.h"

#include "Common/Palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int ImageSize = 48;
constexpr int TextHeight = 24;
constexpr int TextMargin = 8;

} // namespace

TStartTile::TStartTile(const QString &AText, QWidget *AParent) : QWidget(AParent), FText(AText)
{
    setFixedSize(TileWidth, TileHeight);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Tab focus only: a click does not focus the tile, so the dotted frame appears only when the
    // keyboard reaches it.
    setFocusPolicy(Qt::TabFocus);
}

void TStartTile::SetImage(const QImage &AImage)
{
    FImage = AImage;
    update();
}

void TStartTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::Line, 1));
    painter.setBrush(FPressed ? QBrush(Palette::ActiveFill) : QBrush(Qt::NoBrush));
    // The half-pixel inset puts the 1-pixel stroke on whole pixels inside the widget instead of
    // half outside it.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    if (hasFocus()) {
        painter.setPen(QPen(Palette::FocusFrame, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    }

    // The image sits in the middle of the space above the caption.
    const QRect textRect(TextMargin, height() - TextMargin - TextHeight, width() - 2 * TextMargin,
                         TextHeight);
    if (!FImage.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // At 230 x 104 the caption starts at 104 - 8 - 24 = 72, so the image top is (72 - 48) / 2
        // + 4 = 16, and its left is (230 - 48) / 2 = 91.
        const int imageTop = (textRect.top() - ImageSize) / 2 + TextMargin / 2;
        painter.drawImage(QRect((width() - ImageSize) / 2, imageTop, ImageSize, ImageSize), FImage);
    }
    painter.setPen(Palette::Text);
    painter.setFont(font());
    painter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, FText);
}

void TStartTile::mousePressEvent(QMouseEvent *AEvent)
{
    SetPressed(true);
    AEvent->accept();
}

void TStartTile::mouseReleaseEvent(QMouseEvent *AEvent)
{
    // Read before clearing: a release clicks only if no leave or focus loss has cancelled the
    // press.
    const bool wasPressed = FPressed;
    SetPressed(false);
    AEvent->accept();
    if (wasPressed && AEvent->button() == Qt::LeftButton && rect().contains(AEvent->position().toPoint()))
        emit clicked();
}

void TStartTile::leaveEvent(QEvent *AEvent)
{
    SetPressed(false);
    QWidget::leaveEvent(AEvent);
}

void TStartTile::keyPressEvent(QKeyEvent *AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Space:
        // Like a button: the tile looks held while Space is down and acts when it comes up.
        if (!AEvent->isAutoRepeat())
            SetPressed(true);
        AEvent->accept();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        AEvent->accept();
        emit clicked();
        return;
    default:
        QWidget::keyPressEvent(AEvent);
    }
}

void TStartTile::keyReleaseEvent(QKeyEvent *AEvent)
{
    // Auto-repeated Space releases are passed on, so holding Space keeps the tile held and clicks
    // once.
    if (AEvent->key() != Qt::Key_Space || AEvent->isAutoRepeat()) {
        QWidget::keyReleaseEvent(AEvent);
        return;
    }
    AEvent->accept();
    if (FPressed) {
        SetPressed(false);
        emit clicked();
    }
}

void TStartTile::focusInEvent(QFocusEvent *AEvent)
{
    update();
    QWidget::focusInEvent(AEvent);
}

void TStartTile::focusOutEvent(QFocusEvent *AEvent)
{
    SetPressed(false);
    update();
    QWidget::focusOutEvent(AEvent);
}

void TStartTile::SetPressed(bool AValue)
{
    if (FPressed == AValue)
        return;
    FPressed = AValue;
    update();
}
