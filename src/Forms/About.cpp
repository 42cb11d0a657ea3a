/*
 * Builds the fixed-size square About dialog: a background picture, a title image inside the
 * caption label, the program's version, a clickable support mail address and a close tile. The
 * constructor creates the widgets first, then takes the picture scale from the owner's window and
 * loads the scaled pictures, so CreateControls has to run before LoadPictures. The mail label's
 * underline on hover and its click come through the dialog's event filter, which remembers a left
 * press in FMailToPressed until the release.
 */
#include "Forms/About.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/Palette.h"
#include "Data/State/FileVersion.h"
#include "Widgets/Tile.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// The dialog is ClientSize by ClientSize, and the background label covers exactly that area.
constexpr int ClientSize = 480;

const QString Caption = QStringLiteral("О программе");
const QString VersionFormat = QStringLiteral("Версия: %1");
const QString UnknownVersion = QStringLiteral("Версия: неизвестна");
const QString Notice = QStringLiteral("© 2026 Examora. Все права защищены.");
const QString CloseText = QStringLiteral("Закрыть");
const QString MailSubject = QStringLiteral("?subject=Examora_Windows");
const QString MailFailed = QStringLiteral("Не удалось открыть почтовую программу.");

// When the version cannot be read from the running executable, a fixed "unknown" text is shown
// instead of an empty number.
QString VersionText()
{
    TFileVersion version;
    if (!ReadFileVersion(QCoreApplication::applicationFilePath(), version))
        return UnknownVersion;
    return VersionFormat.arg(FileVersionToStr(version));
}

// Every label is centred, of fixed height, with text in the light colour meant for the dark fill;
// AName becomes its object name.
QLabel *CreateLabel(QWidget *AParent, const char *AName, int AHeight, const QString &AText = {})
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(QLatin1String(AName));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedHeight(AHeight);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Palette::OnDarkText);
    label->setPalette(palette);
    return label;
}

} // namespace

const QString TfmAbout::SupportAddress = QStringLiteral("support@examora.app");

// The subject is appended as a query to the address, and the whole link is handed to the shell by
// lbMailToClick.
QString TfmAbout::MailToLink()
{
    return QStringLiteral("mailto:") + SupportAddress + MailSubject;
}

// With CustomizeWindowHint only the listed hints apply, so the window has a title bar, system menu
// and close button but no minimise or maximise button.
TfmAbout::TfmAbout(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(Caption);
    setFixedSize(ClientSize, ClientSize);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Palette::AboutFill);
    setPalette(palette);

    // FScreenScaleForRes must be set before LoadPictures reads it; with no owner, ScaleSuffix gets
    // a null window.
    CreateControls();
    FScreenScaleForRes = ScaleSuffix(AOwner ? AOwner->window() : nullptr);
    LoadPictures();

    // Client area on client area: move() would place the frame, whose size is not known yet.
    if (AOwner) {
        QRect area = rect();
        area.moveCenter(AOwner->window()->geometry().center());
        setGeometry(area);
    }
    rctClose->setFocus();
}

void TfmAbout::CreateControls()
{
    // Created first, so every later child lies above it; it lets mouse events pass through to the
    // dialog.
    imBackground = new QLabel(this);
    imBackground->setObjectName(QStringLiteral("imBackground"));
    imBackground->setGeometry(0, 0, ClientSize, ClientSize);
    imBackground->setAttribute(Qt::WA_TransparentForMouseEvents);

    lbCaption = CreateLabel(this, "lbCaption", 56);
    QFont captionFont = lbCaption->font();
    captionFont.setPointSize(32);
    lbCaption->setFont(captionFont);
    // The title picture is a child of the caption label, centred in it by the label's own layout.
    imTitle = new QLabel(lbCaption);
    imTitle->setObjectName(QStringLiteral("imTitle"));
    imTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    imTitle->setFixedSize(128, 56);
    auto *titleLayout = new QHBoxLayout(lbCaption);
    titleLayout->setContentsMargins(0, 0, 0, 0);
    titleLayout->addWidget(imTitle, 0, Qt::AlignCenter);

    lbVersion = CreateLabel(this, "lbVersion", 32, QStringLiteral("Версия:"));
    lbCopyright = CreateLabel(this, "lbCopyright", 24, Notice);

    lbMailTo = CreateLabel(this, "lbMailTo", 24, SupportAddress);
    QPalette mailPalette = lbMailTo->palette();
    mailPalette.setColor(QPalette::WindowText, Palette::Accent);
    lbMailTo->setPalette(mailPalette);
    lbMailTo->setCursor(Qt::PointingHandCursor);
    // The dialog watches this label's events in eventFilter to make it behave like a link.
    lbMailTo->installEventFilter(this);

    // A border only under the pointer, a faint fill while held, no focus frame on the dark.
    rctClose = new TTile({.Stroke = Qt::transparent,
                          .HoverStroke = Palette::OnDarkText,
                          .PressedFill = Palette::OnDarkPressed,
                          .StrokeWidth = 2,
                          .CornerRadius = 4,
                          .FocusFrame = false},
                         this);
    rctClose->setObjectName(QStringLiteral("rctClose"));
    rctClose->setFocusPolicy(Qt::StrongFocus);
    rctClose->setFixedSize(160, 33);
    lbClose = CreateLabel(rctClose, "lbClose", 33, CloseText);
    lbClose->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *closeLayout = new QHBoxLayout(rctClose);
    closeLayout->setContentsMargins(0, 0, 0, 0);
    closeLayout->addWidget(lbClose);
    connect(rctClose, &TTile::clicked, this, &TfmAbout::rctCloseClick);

    // Stacked from the top; the margins add up to the window's height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 64, 0, 19);
    layout->setSpacing(0);
    layout->addWidget(lbCaption);
    layout->addWidget(lbVersion);
    layout->addSpacing(200);
    layout->addWidget(lbCopyright);
    layout->addSpacing(4);
    layout->addWidget(lbMailTo);
    layout->addSpacing(24);
    layout->addWidget(rctClose, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void TfmAbout::LoadPictures()
{
    const QImage background = LoadScaledBitmap(QStringLiteral("ABOUT_480"), FScreenScaleForRes);
    const QImage title = LoadScaledBitmap(QStringLiteral("TITLE"), FScreenScaleForRes);
    imBackground->setPixmap(QPixmap::fromImage(background));
    imTitle->setPixmap(QPixmap::fromImage(title));
}

void TfmAbout::showEvent(QShowEvent *AEvent)
{
    // The version is read again on every show rather than once at construction.
    lbVersion->setText(VersionText());
    QDialog::showEvent(AEvent);
}

bool TfmAbout::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Only the mail label's events are handled here; all others go to QDialog unchanged.
    if (AWatched != lbMailTo)
        return QDialog::eventFilter(AWatched, AEvent);
    switch (AEvent->type()) {
    case QEvent::Enter:
        lbMailToMouseEnter();
        break;
    case QEvent::Leave:
        // Leaving the label drops a pending press, so the release that follows cannot count as a
        // click.
        FMailToPressed = false;
        lbMailToMouseLeave();
        break;
    case QEvent::MouseButtonPress:
        // The press is consumed, and only a left button arms the click.
        FMailToPressed = static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton;
        return true;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // A click needs the armed left press, a left release, and the release point inside the
        // label, as with an ordinary button.
        const bool clicked = FMailToPressed && mouse->button() == Qt::LeftButton &&
                             lbMailTo->rect().contains(mouse->position().toPoint());
        FMailToPressed = false;
        if (clicked)
            lbMailToClick();
        return true;
    }
    default:
        break;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

void TfmAbout::lbMailToClick()
{
    // When the shell cannot open the mail link, an error dialog is shown over this window.
    if (!ShellExecuteFile(MailToLink()))
        Dialogs::ShowError(this, MailFailed);
}

void TfmAbout::lbMailToMouseEnter()
{
    QFont font = lbMailTo->font();
    font.setUnderline(true);
    lbMailTo->setFont(font);
}

void TfmAbout::lbMailToMouseLeave()
{
    QFont font = lbMailTo->font();
    font.setUnderline(false);
    lbMailTo->setFont(font);
}

void TfmAbout::rctCloseClick()
{
    close();
}
