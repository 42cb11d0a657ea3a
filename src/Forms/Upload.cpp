/*
 * Uploads a copy of a test to the server named by the stored database settings and shows the
 * access QR code afterwards. The constructor builds the controls and reads the settings for
 * classroom mode, the link prefix and the no-network note. It also creates a client whose progress
 * and finish callbacks run UploadEvent and UploadFinish. The first show picks new or update
 * captions from whether the test has an ID, and btnUploadClick resets the progress, makes sure the
 * classroom server answers in classroom mode, and starts the request. UploadFinish either reports
 * the failure and re-enables Upload, or stamps the working copy with the answer, shows its code
 * and turns Cancel into Close; done closes with Accepted only after a successful last request.
 */
#include "Upload.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/FormHelper.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestUpload.h"
#include "Widgets/DialogFrame.h"
#include "Widgets/QrCodePanel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace {

constexpr int ClientWidth = 465;
constexpr int ClientHeight = 570;
constexpr int Gap = DialogFrame::Gap;

namespace Texts {
const QString NewCaption = QStringLiteral("Загрузка теста на сервер");
const QString ExistingCaption = QStringLiteral("Обновление теста на сервере");
const QString UploadButton = QStringLiteral("Загрузить");
const QString UpdateButton = QStringLiteral("Обновить");
const QString Cancel = QStringLiteral("Отмена");
const QString Close = QStringLiteral("Закрыть");
const QString ProgressTitle = QStringLiteral("Загрузка теста:");
const QString UploadFailed = QStringLiteral("Не удалось загрузить тест на сервер.");
const QString UpdateFailed = QStringLiteral("Не удалось обновить тест на сервере.");
const QString NoNetwork = QStringLiteral("Компьютер не подключён к сети: ученики не смогут открыть тест.");
} // namespace Texts

// A box whose content keeps its own padding from the outline.
QWidget *CreateFrame(QWidget *AParent, const QString &AName)
{
    // Zero contents margins: each caller puts the Gap padding into the layout it installs in the
    // frame.
    QWidget *frame = CreateLine(AParent, AName, Palette::Line, TLineShape::Outline);
    frame->setContentsMargins(0, 0, 0, 0);
    return frame;
}

} // namespace

TfmUpload::TfmUpload(QWidget *AOwner, const TTest &ATest)
    : QDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("fmUpload"));
    CreateControls();
    // The owner's top-level window decides the scale suffix that picks the logo bitmap below.
    FScreenScaleForRes = ScaleSuffix(AOwner ? AOwner->window() : nullptr);
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    FClassroom = settings.IsClassroom();
    FLinkPrefix = settings.ActiveLinkPrefix();
    lbNoNetwork->setVisible(settings.ClassroomWithoutNetwork());
    // The client exists from here on; btnUploadClick relies on it being there.
    CreateUploader();
    // A private copy: after a success UploadFinish stamps this copy, not the caller's test.
    FTest.Assign(ATest);
    const QImage logo = LoadScaledBitmap(QStringLiteral("UPLOAD_64"), FScreenScaleForRes);
    // Without that bitmap the logo label keeps what CreateLogo gave it.
    if (!logo.isNull())
        imUploadLogo->setPixmap(QPixmap::fromImage(logo));

    FitDialogToScreen(this, QSize(ClientWidth, ClientHeight), TDialogSizing::Fixed, AOwner);
}

TfmUpload::~TfmUpload()
{
    // Stops and drops the client before the controls are destroyed, so a running transfer cannot
    // call back into them.
    DropUploader();
}

void TfmUpload::SetQrImages(const QImage &ASave, const QImage &APrint)
{
    FQrCode->SetButtonImages(ASave, APrint);
}

// ---------------------------------------------------------------------------------------------
// Controls

void TfmUpload::CreateControls()
{
    QWidget *loActionLogo = nullptr;
    imUploadLogo = DialogFrame::CreateLogo(this, "imUploadLogo", &loActionLogo);
    auto *work = new QVBoxLayout;
    work->setContentsMargins(0, 0, 0, 0);
    work->setSpacing(0);
    work->addWidget(CreateUploading());
    work->addSpacing(2 * Gap);
    // Stretch 1 gives all spare height to the QR part; the uploading part is fixed at 120.
    work->addWidget(CreateQr(), 1);
    DialogFrame::LayOut(this, loActionLogo, work, CreateButtons());
}

QWidget *TfmUpload::CreateUploading()
{
    loUploading = new QWidget(this);
    loUploading->setObjectName(QStringLiteral("loUploading"));
    loUploading->setFixedHeight(120);
    // Only shows what the transfer does; nothing in it is for the user to operate.
    loUploading->setEnabled(false);
    QLabel *lbProgressTitle =
        DialogFrame::CreateLabel(loUploading, "lbProgressTitle", Texts::ProgressTitle, 32, true);
    QWidget *rctProgress = CreateFrame(loUploading, QStringLiteral("rctProgress"));

    loUpload = new QWidget(rctProgress);
    loUpload->setObjectName(QStringLiteral("loUpload"));
    loUpload->setFixedHeight(20);
    pbProgress = new QProgressBar(loUpload);
    pbProgress->setObjectName(QStringLiteral("pbProgress"));
    // 0 to 100 until the first report with a length; UploadEvent then sets the maximum to the
    // length in its units.
    pbProgress->setRange(0, 100);
    pbProgress->setValue(0);
    pbProgress->setTextVisible(false);
    lbPercents = new QLabel(QStringLiteral("0%"), loUpload);
    lbPercents->setObjectName(QStringLiteral("lbPercents"));
    lbPercents->setFixedWidth(40);
    lbPercents->setAlignment(Qt::AlignCenter);
    QPalette palette = lbPercents->palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Palette::Text);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, Palette::Text);
    QColor faded = Palette::Text;
    faded.setAlphaF(0.6f);
    // The percentage keeps the plain text colour in active and inactive windows and a 60% opaque
    // one while disabled.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    lbPercents->setPalette(palette);

    auto *uploadLayout = new QHBoxLayout(loUpload);
    uploadLayout->setContentsMargins(0, 0, 0, 0);
    uploadLayout->setSpacing(0);
    uploadLayout->addWidget(pbProgress, 1);
    uploadLayout->addWidget(lbPercents);

    auto *progressLayout = new QVBoxLayout(rctProgress);
    progressLayout->setContentsMargins(Gap, Gap, Gap, Gap);
    progressLayout->setSpacing(0);
    // The two stretches centre the 20-pixel row vertically inside the frame.
    progressLayout->addStretch();
    progressLayout->addWidget(loUpload);
    progressLayout->addStretch();

    auto *layout = new QVBoxLayout(loUploading);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(lbProgressTitle);
    layout->addWidget(rctProgress, 1);
    return loUploading;
}

QWidget *TfmUpload::CreateQr()
{
    loQR = new QWidget(this);
    loQR->setObjectName(QStringLiteral("loQR"));
    // Disabled until a code can be shown: FormShow enables it for a test with an ID, UploadFinish
    // when the server returned data.
    loQR->setEnabled(false);
    FQrCode = new TQrCodePanel(loQR, Gap, 0);
    QWidget *rctQRFrame = CreateFrame(loQR, QStringLiteral("rctQRFrame"));
    rctQRFrame->setLayout(FQrCode->Row());
    // The panel's row becomes the frame's layout, so its padding is set on the row itself.
    FQrCode->Row()->setContentsMargins(Gap, Gap, Gap, Gap);

    auto *layout = new QVBoxLayout(loQR);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(FQrCode->Title());
    layout->addWidget(rctQRFrame, 1);

    // Outside loQR: it is said before anything is uploaded.
    lbNoNetwork = new QLabel(Texts::NoNetwork, this);
    lbNoNetwork->setObjectName(QStringLiteral("lbNoNetwork"));
    lbNoNetwork->setWordWrap(true);
    QPalette palette = lbNoNetwork->palette();
    palette.setColor(QPalette::WindowText, Palette::Accent);
    lbNoNetwork->setPalette(palette);
    auto *box = new QWidget(this);
    auto *boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    boxLayout->setSpacing(Gap / 2);
    boxLayout->addWidget(loQR, 1);
    boxLayout->addWidget(lbNoNetwork);
    return box;
}

QWidget *TfmUpload::CreateButtons()
{
    btnUpload = DialogFrame::CreateButton(this, "btnUpload", Texts::UploadButton);
    // Default button: Enter starts the upload until UploadFinish moves the default to Close.
    btnUpload->setDefault(true);
    btnCancelOrClose = DialogFrame::CreateButton(this, "btnCancelOrClose", Texts::Cancel);
    connect(btnUpload, &QPushButton::clicked, this, &TfmUpload::btnUploadClick);
    // Cancel goes through reject and therefore through the done override below.
    connect(btnCancelOrClose, &QPushButton::clicked, this, &TfmUpload::reject);
    return DialogFrame::CreateButtonRow(this, {btnUpload, btnCancelOrClose});
}

// ---------------------------------------------------------------------------------------------
// The client

void TfmUpload::CreateUploader()
{
    // Each call reads the settings as they are stored now and makes a new client from them.
    FUploader = TDatabaseSettings::Load().CreateClient();
    // The callbacks capture this; the dialog owns the client and drops it in its destructor.
    FUploader->SetOnProgress(
        [this](TFirebaseTest *ASender, qint64 AStart, qint64 AEnd, qint64 ALength, qint64 ARead, qint64 ATime,
               bool &AAbort) { UploadEvent(ASender, AStart, AEnd, ALength, ARead, ATime, AAbort); });
    FUploader->SetOnFinish([this](TFirebaseTest *ASender, TFirebaseTestResult AResult, const QString &AData) {
        UploadFinish(ASender, AResult, AData);
    });
}

// Stops a running transfer; with the client gone, nothing of it reaches this dialog.
void TfmUpload::DropUploader()
{
    if (!FUploader)
        return;
    // The cancel flag is set first, then Abort, then the client is destroyed and FUploader becomes
    // null.
    FUploader->SetCancel(true);
    FUploader->Abort();
    FUploader.reset();
}

// ---------------------------------------------------------------------------------------------
// Showing

void TfmUpload::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // showEvent runs on every show; the captions, the first code and the focus are set only on the
    // first.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TfmUpload::FormShow()
{
    // An empty ID picks the new-upload caption and the Upload text; a test with an ID gets the
    // update texts and its code shown at once.
    if (FTest.ID().isEmpty()) {
        setWindowTitle(Texts::NewCaption);
    } else {
        // The code of the stored copy can be handed out before anything is sent again.
        FQrCode->ShowCode(FLinkPrefix, FTest);
        btnUpload->setText(Texts::UpdateButton);
        loQR->setEnabled(true);
        setWindowTitle(Texts::ExistingCaption);
    }
    btnUpload->setFocus(Qt::OtherFocusReason);
}

// ---------------------------------------------------------------------------------------------
// The request

void TfmUpload::btnUploadClick()
{
    // A second request is not started while the client still runs one.
    if (FUploader->Busy())
        return;
    loUpload->setEnabled(true);
    btnUpload->setEnabled(false);
    pbProgress->setValue(0);
    // Cleared first, so closing during the new request gives Rejected even after an earlier
    // success.
    FUploaded = false;
    // On failure EnsureClassroomServer has already restored the buttons and told the user.
    if (FClassroom && !EnsureClassroomServer())
        return;
    const bool started = TestUpload::Start(*FUploader, FTest);
    // Refused before any request: the same as a request that failed, with the client's reason.
    if (!started)
        UploadFinish(FUploader.get(), TFirebaseTestResult::Error, QString());
}

bool TfmUpload::EnsureClassroomServer()
{
    // Ensure is waited for under a wait cursor; no return lies between setting and restoring it.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ClassroomLauncher::TLaunch launch = ClassroomLauncher::Ensure(TDatabaseSettings::Load());
    QGuiApplication::restoreOverrideCursor();
    // A failure returns before the client is replaced, leaving the old one and the dialog ready
    // for another try.
    if (!launch.Ok) {
        btnUpload->setEnabled(true);
        loUpload->setEnabled(false);
        Dialogs::ShowError(this, (FTest.ID().isEmpty() ? Texts::UploadFailed : Texts::UpdateFailed) + u'\n' +
                                     launch.Reason);
        return false;
    }
    // A server started now has just written the secret the client must carry.
    DropUploader();
    // The new client gets both callbacks again, and Start in btnUploadClick uses it.
    CreateUploader();
    return true;
}

void TfmUpload::UploadEvent(TFirebaseTest *, qint64 AStartPosition, qint64, qint64 AContentLength,
                            qint64 AReadCount, qint64 ATime, bool &)
{
    // Reports with nothing read or no elapsed time change nothing.
    if (AReadCount <= 0 || ATime <= 0)
        return;
    // Without a length there is no percentage: the bar and the label keep what they show.
    if (AContentLength <= 0)
        return;
    // The bar counts in int; a transfer beyond that is counted in coarser units.
    qint64 unit = 1;
    // A length of 5,000,000,000 exceeds INT_MAX (2,147,483,647): unit 2 gives 2,500,000,000, still
    // too big, and unit 4 gives 1,250,000,000, the maximum. Lengths up to INT_MAX keep unit 1.
    while (AContentLength / unit > INT_MAX)
        unit *= 2;
    const qint64 maximum = AContentLength / unit;
    pbProgress->setMaximum(int(maximum));
    // A value outside the range would be ignored by the bar.
    pbProgress->setValue(int(qBound<qint64>(0, (AStartPosition + AReadCount) / unit, maximum)));
    // Taken from the bar so label and bar agree; the maximum is at least 1 because the length is
    // positive and unit only grows while the quotient exceeds INT_MAX. With a maximum of
    // 1,250,000,000 and a position of 500,000,000 the label shows 40%.
    const double percent = double(pbProgress->value()) / pbProgress->maximum() * 100;
    // nearbyint rounds halves to the even neighbour: 12.5 gives 12.
    lbPercents->setText(QString::asprintf("%d%% ", int(std::nearbyint(percent))));
}

void TfmUpload::UploadFinish(TFirebaseTest *, TFirebaseTestResult AResult, const QString &AData)
{
    // Every finished request overwrites it, so Uploaded and the closing result follow the last
    // one.
    FUploaded = AResult == TFirebaseTestResult::OK;
    loUpload->setEnabled(false);
    if (!FUploaded) {
        btnUpload->setEnabled(true);
        btnUpload->setFocus(Qt::OtherFocusReason);
        QString text = FTest.ID().isEmpty() ? Texts::UploadFailed : Texts::UpdateFailed;
        // A missing client or an empty error text leaves the message without a second line.
        const QString reason = FUploader ? FUploader->ErrorText() : QString();
        if (!reason.isEmpty())
            text += u'\n' + reason;
        Dialogs::ShowError(this, text);
        return;
    }
    // The code is enabled only when the server returned data.
    loQR->setEnabled(!AData.isEmpty());
    btnUpload->setDefault(false);
    // After a success the dialog offers no second upload: Upload is hidden, and Close becomes the
    // default and takes the focus.
    btnUpload->hide();
    btnCancelOrClose->setText(Texts::Close);
    btnCancelOrClose->setDefault(true);
    btnCancelOrClose->setFocus(Qt::OtherFocusReason);
    // Stamp goes first because ShowCode reads the code from FTest, which now carries the server's
    // answer.
    TestUpload::Stamp(FTest, AData);
    FQrCode->ShowCode(FLinkPrefix, FTest);
}

void TfmUpload::done(int)
{
    // Closing while sending gives up the request; a fresh client serves a later show.
    if (FUploader && FUploader->Busy()) {
        DropUploader();
        CreateUploader();
        // The controls return to the idle state that matches the fresh client.
        loUpload->setEnabled(false);
        btnUpload->setEnabled(true);
    }
    // The argument is not used: after a success the result is Accepted, otherwise Rejected.
    QDialog::done(FUploaded ? Accepted : Rejected);
}
