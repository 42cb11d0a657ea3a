/*
 * Builds the test properties dialog: a header memo, a shuffle checkbox, rows for the server ID and
 * upload time, and an access QR panel, all inside the shared dialog frame. The constructor copies
 * the caller's test into FTest and builds the controls empty. The first showEvent fills them from
 * that copy. A test without a server ID gets the ID rows and QR panel disabled and left blank.
 * Nothing is written back: after OK the caller reads the memo text and the checkbox state through
 * TestHeader and Shuffle.
 */
#include "Properties.h"

#include "Common/CommonUtils.h"
#include "Common/FormHelper.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Files/TimeStamps.h"
#include "Widgets/DialogFrame.h"
#include "Widgets/QrCodePanel.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The client size FitDialogToScreen gets in the constructor; with TDialogSizing::Fixed the dialog
// is not meant to be resized by the user.
constexpr int ClientWidth = 473;
constexpr int ClientHeight = 626;
constexpr int Gap = DialogFrame::Gap;
// Shared by the header label and by both value rows, so each row is exactly as tall as its labels.
constexpr int RowHeight = 32;

namespace Texts {
const QString Caption = QStringLiteral("Сведения о тесте");
const QString TestHeader = QStringLiteral("Заголовок теста:");
const QString Shuffle = QStringLiteral("Перемешать вопросы и ответы в случайном порядке");
const QString IdTitle = QStringLiteral("ID теста на сервере:");
const QString UploadedTitle = QStringLiteral("Загружено на сервер:");
const QString Ok = QStringLiteral("OK");
const QString Cancel = QStringLiteral("Отмена");
const QString UploadedFormat = QStringLiteral("hh:mm:ss dd.MM.yyyy");
} // namespace Texts

// A row of a bold title sized to its text and the value beside it.
QWidget *CreateValueRow(QWidget *AParent, const char *AName, const char *ATitleName, const QString &ATitle,
                        const char *AValueName, QLabel *&AValue)
{
    auto *row = new QWidget(AParent);
    row->setObjectName(QLatin1String(AName));
    row->setFixedHeight(RowHeight);
    QLabel *title = DialogFrame::CreateLabel(row, ATitleName, ATitle, RowHeight, true);
    // A fixed policy keeps the title at its text width, so the value label, added with stretch 1,
    // takes the rest of the row.
    title->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // AValue is an out-parameter: the caller's field receives this label, whose text stays empty
    // until FormShow sets it.
    AValue = DialogFrame::CreateLabel(row, AValueName, QString(), RowHeight, false);
    // The ID and upload time can be selected with the mouse; they are still not editable.
    AValue->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Gap);
    layout->addWidget(title);
    layout->addWidget(AValue, 1);
    return row;
}

} // namespace

TfmProperties::TfmProperties(QWidget *AOwner, const TTest &ATest)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmProperties"));
    setWindowTitle(Texts::Caption);
    CreateControls();
    // The scale comes from the owner's top-level window, or from nullptr without an owner. It must
    // be known before LoadScaledBitmap below picks the logo size.
    FScreenScaleForRes = ScaleSuffix(AOwner ? AOwner->window() : nullptr);
    // From here on the dialog reads only this copy; the caller's test is not touched again.
    FTest.Assign(ATest);
    const QImage logo = LoadScaledBitmap(QStringLiteral("PROPERTIES_64"), FScreenScaleForRes);
    // A logo that fails to load leaves the label empty instead of stopping the dialog.
    if (!logo.isNull())
        imPropertiesLogo->setPixmap(QPixmap::fromImage(logo));

    // Runs after CreateControls so the layout already exists when the dialog is fitted to the
    // screen.
    FitDialogToScreen(this, QSize(ClientWidth, ClientHeight), TDialogSizing::Fixed, AOwner);
}

void TfmProperties::SetQrImages(const QImage &ASave, const QImage &APrint)
{
    // Only forwards to the panel, so it can be called before the dialog is shown.
    FQrCode->SetButtonImages(ASave, APrint);
}

QString TfmProperties::TestHeader() const
{
    // Meant to be read after the dialog was shown: before the first show FormShow has not yet
    // filled the memo, so this returns an empty string.
    return mmTestHeader->toPlainText();
}

bool TfmProperties::Shuffle() const
{
    return cbShuffle->isChecked();
}

// ---------------------------------------------------------------------------------------------
// Controls

void TfmProperties::CreateControls()
{
    // A local on purpose: only LayOut needs the logo's container, while the field keeps just the
    // label.
    QWidget *loActionLogo = nullptr;
    imPropertiesLogo = DialogFrame::CreateLogo(this, "imPropertiesLogo", &loActionLogo);
    DialogFrame::LayOut(this, loActionLogo, CreateProperties(), CreateButtons());
}

QWidget *TfmProperties::CreateProperties()
{
    QWidget *rctProperties =
        CreateLine(this, QStringLiteral("rctProperties"), Palette::Line, TLineShape::Outline);
    // The rows keep their own margins from the outline.
    rctProperties->setContentsMargins(0, 0, 0, 0);

    QLabel *lbTestHeader =
        DialogFrame::CreateLabel(rctProperties, "lbTestHeader", Texts::TestHeader, RowHeight, true);
    mmTestHeader = new QPlainTextEdit(rctProperties);
    mmTestHeader->setObjectName(QStringLiteral("mmTestHeader"));
    mmTestHeader->setTabChangesFocus(true);
    lbTestHeader->setBuddy(mmTestHeader);
    QWidget *rctTestHeaderField =
        CreateFieldOutline(rctProperties, QStringLiteral("rctTestHeaderField"), mmTestHeader);
    // The memo's outline has a fixed height, so a long header scrolls inside the field instead of
    // growing the dialog.
    rctTestHeaderField->setFixedHeight(64);
    cbShuffle = new QCheckBox(Texts::Shuffle, rctProperties);
    cbShuffle->setObjectName(QStringLiteral("cbShuffle"));
    cbShuffle->setFixedHeight(24);
    loID = CreateValueRow(rctProperties, "loID", "lbIDTitle", Texts::IdTitle, "lbID", lbID);
    loUploaded = CreateValueRow(rctProperties, "loUploaded", "lbUploadedTitle", Texts::UploadedTitle,
                                "lbUploaded", lbUploaded);
    // The panel supplies both its title label and its row layout; both are placed in this column
    // below.
    FQrCode = new TQrCodePanel(rctProperties, Gap, Gap);
    FQrCode->Row()->setObjectName(QStringLiteral("loQR"));

    auto *layout = new QVBoxLayout(rctProperties);
    layout->setContentsMargins(Gap, 0, Gap, Gap);
    layout->setSpacing(0);
    layout->addWidget(lbTestHeader);
    layout->addWidget(rctTestHeaderField);
    layout->addSpacing(Gap);
    layout->addWidget(cbShuffle);
    layout->addSpacing(Gap);
    layout->addWidget(loID);
    layout->addWidget(loUploaded);
    layout->addWidget(FQrCode->Title());
    // Stretch 1 hands any spare height to the QR row, which keeps the rows above at their own
    // heights.
    layout->addLayout(FQrCode->Row(), 1);
    return rctProperties;
}

QWidget *TfmProperties::CreateButtons()
{
    btnOK = DialogFrame::CreateButton(this, "btnOK", Texts::Ok);
    btnOK->setDefault(true);
    btnCancel = DialogFrame::CreateButton(this, "btnCancel", Texts::Cancel);
    connect(btnOK, &QPushButton::clicked, this, &TfmProperties::accept);
    connect(btnCancel, &QPushButton::clicked, this, &TfmProperties::reject);
    return DialogFrame::CreateButtonRow(this, {btnOK, btnCancel});
}

// ---------------------------------------------------------------------------------------------
// Showing

void TfmProperties::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // Qt sends showEvent on every show. FShown lets FormShow run only once, so a hide and show
    // cannot overwrite what the user has typed.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfmProperties::FormShow()
{
    mmTestHeader->setPlainText(FTest.Title());
    // An empty ID counts as not uploaded. The controls are disabled and the early return skips
    // both ShowCode and the value texts.
    const bool uploaded = !FTest.ID().isEmpty();
    for (QWidget *control : {loID, loUploaded})
        control->setEnabled(uploaded);
    FQrCode->SetEnabled(uploaded);
    cbShuffle->setChecked(FTest.Shuffle());
    btnOK->setFocus(Qt::OtherFocusReason);
    if (!uploaded)
        return;
    // The title the dialog was opened with, not the memo's, names a saved code: it belongs to the
    // stored test.
    FQrCode->ShowCode(TDatabaseSettings::Load().ActiveLinkPrefix(), FTest);
    lbID->setText(FTest.ID());
    // Uploaded is an OLE date value; after conversion it is shown time first, then day, month and
    // year.
    lbUploaded->setText(OleToDateTime(FTest.Uploaded()).toString(Texts::UploadedFormat));
}
