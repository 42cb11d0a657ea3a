/*
 * Draws a bordered, rounded tile that acts as a button: the border colour follows the pointer, the
 * inside fills while the button is down, and an optional dotted frame marks the focus. On top of
 * that it draws an image and a single line of text. Entering and leaving the widget set the hover
 * flag and repaint. Leaving also releases the press. Enter and Return click at once, the arrow
 * keys go to the window, and Space and every other key go to QAbstractButton.
 */
#include "Widgets/Tile.h"

#include "Common/Palette.h"

#include <QKeyEvent>
#include <QPainter>

namespace {

constexpr int ImageSize = 48;
constexpr int TextHeight = 24;
constexpr int TextMargin = 8;

} // namespace

TTile::TTile(const TTileLook &ALook, QWidget *AParent) : QAbstractButton(AParent), FLook(ALook)
{
    // The pointing-hand cursor tells the user the tile can be clicked.
    setCursor(Qt::PointingHandCursor);
    // It draws itself, not the style's button: what it holds keeps the window's colours.
    setBackgroundRole(QPalette::Window);
    setForegroundRole(QPalette::WindowText);
}

void TTile::SetImage(const QImage &AImage)
{
    FImage = AImage;
    update();
}

QColor TTile::Stroke() const
{
    return FHovered ? FLook.HoverStroke : FLook.Stroke;
}

QColor TTile::Fill() const
{
    return isDown() ? FLook.PressedFill : QColor(Qt::transparent);
}

void TTile::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the path, so insetting the rectangle by half the width keeps the whole
    // border inside the widget; a width of 2 insets it by 1 on each side.
    const qreal half = FLook.StrokeWidth / 2;
    painter.setPen(QPen(Stroke(), FLook.StrokeWidth));
    painter.setBrush(isDown() ? QBrush(FLook.PressedFill) : QBrush(Qt::NoBrush));
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), FLook.CornerRadius,
                            FLook.CornerRadius);
    if (FLook.FocusFrame && hasFocus()) {
        painter.setPen(QPen(Palette::FocusFrame, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3.5, 3.5, -3.5, -3.5), 2, 2);
    }
    DrawContent(painter);
}

void TTile::DrawContent(QPainter &APainter)
{
    // The text strip sits TextMargin above the bottom edge; for a tile 120 high its top is 120 - 8
    // - 24 = 88.
    const QRect textRect(TextMargin, height() - TextMargin - TextHeight, width() - 2 * TextMargin,
                         TextHeight);
    if (!FImage.isNull()) {
        APainter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The image is placed in the space above the text strip, then shifted down by half a
        // margin; with a text top of 88 this gives (88 - 48) / 2 + 4 = 24.
        const int imageTop = (textRect.top() - ImageSize) / 2 + TextMargin / 2;
        APainter.drawImage(QRect((width() - ImageSize) / 2, imageTop, ImageSize, ImageSize), FImage);
    }
    if (text().isEmpty())
        return;
    APainter.setPen(Palette::Text);
    APainter.setFont(font());
    APainter.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
}

void TTile::enterEvent(QEnterEvent *AEvent)
{
    // Stroke() reads this flag, so the repaint switches the border to the hover colour.
    FHovered = true;
    update();
    QAbstractButton::enterEvent(AEvent);
}

void TTile::leaveEvent(QEvent *AEvent)
{
    // Leaving lets go: a press that comes back is no click.
    FHovered = false;
    // The repaint then shows the tile without its pressed fill.
    setDown(false);
    update();
    QAbstractButton::leaveEvent(AEvent);
}

void TTile::keyPressEvent(QKeyEvent *AEvent)
{
    switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // click() runs at once on the key press, not when the key is released.
        click();
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A button would move the focus with the arrows; a tile leaves them to its window.
        QWidget::keyPressEvent(AEvent);
        return;
    default:
        // This includes Space, which QAbstractButton turns into a press and then a click on
        // release.
        QAbstractButton::keyPressEvent(AEvent);
    }
}
