/*
 * Runs the results window of one test. It downloads the test's results through a cloud client,
 * shows them as cards in a filtered list, and can save the rows on screen as CSV. CreateClient
 * makes the client from the saved database settings, plus an attempts counter for a classroom
 * database, and their callbacks drive the display. FirebaseStart shows the loading indicator,
 * FirebaseFinish parses the data or picks a message, and ShowAttempts fills the attempts line. The
 * list, the message band and the indicator share one grid cell, and UpdateSaveCsv allows saving
 * only while cards are visible.
 */
#include "Forms/Results.h"

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/FormHelper.h"
#include "Common/Lines.h"
#include "Common/LoadingIndicator.h"
#include "Common/Palette.h"
#include "Data/Cloud/ClassroomAttempts.h"
#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Files/DataError.h"
#include "Data/Files/TextFile.h"
#include "Data/Results/ResultsExport.h"
#include "Data/Results/TestingResults.h"
#include "Widgets/DialogFrame.h"
#include "Widgets/ResultsList.h"

#include <QDir>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Client size handed to FitDialogToScreen, which makes the dialog sizeable from there.
constexpr int ClientWidth = 800;
constexpr int ClientHeight = 600;
constexpr int Gap = DialogFrame::Gap;

const QColor SearchText(0xFF212121);
const QColor LoadingStroke(0xFF3C4447);

namespace Texts {
const QString Caption = QStringLiteral("Результаты");
const QString Search = QStringLiteral("Поиск");
const QString SaveCsv = QStringLiteral("Сохранить в CSV…");
const QString Update = QStringLiteral("Обновить");
const QString Close = QStringLiteral("Закрыть");
const QString NoTestID = QStringLiteral("Результатов нет, т.к. тест не был загружен на сервер");
const QString NotFound = QStringLiteral("Результаты выполнения теста не найдены");
const QString Error = QStringLiteral("Во время загрузки результатов произошла ошибка. Повторите попытку");
const QString NoConnection = QStringLiteral("Отсутствует соединение с Интернет");
const QString SaveTitle = QStringLiteral("Сохранение результатов");
const QString SaveFilter = QStringLiteral("Таблица CSV (*.csv)");
const QString SaveSuffix = QStringLiteral("csv");
const QString DefaultFileName = QStringLiteral("Результаты");
// %1 the file, %2 the reason.
const QString SaveFailed = QStringLiteral("Не удалось сохранить результаты в файл «%1».\n%2");
// %1 started, %2 not finished.
const QString Attempts = QStringLiteral("Начато попыток: %1, не завершено: %2.");
// %1 refused.
const QString RefusedAttempts = QStringLiteral(" Отклонено попыток сверх разрешённых: %1.");
} // namespace Texts

// A test title as a file name: no folder separators or characters that some file systems refuse.
QString FileNameFromTitle(const QString &ATitle)
{
    // Each character below 0x20 and each listed character becomes an underscore, and only
    // whitespace is trimmed. For example, "Quiz: 1/2" becomes "Quiz_ 1_2".
    QString name = ATitle;
    for (QChar &c : name)
        if (c < QChar(0x20) || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    return name.trimmed();
}

} // namespace

// FResults starts as an empty list, so the list is never null when a download fails before any
// results have arrived.
TfmResults::TfmResults(QWidget *AOwner)
    : QDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      FResults(std::make_unique<TTestResults>())
{
    setObjectName(QStringLiteral("fmResults"));
    setWindowTitle(Texts::Caption);
    FormCreate();
}

// The client goes first (a member declared after FResults), so no answer arrives any more.
TfmResults::~TfmResults() = default;

// The scale suffix is taken from the parent's window before LoadPictures loads the bitmaps at that
// scale.
void TfmResults::FormCreate()
{
    CreateControls();
    FitDialogToScreen(this, QSize(ClientWidth, ClientHeight), TDialogSizing::Sizeable, parentWidget());
    // Without a parent, nullptr goes to ScaleSuffix.
    FScreenScaleForRes = ScaleSuffix(parentWidget() ? parentWidget()->window() : nullptr);
    CreateClient();
    LoadPictures();
}

// ---------------------------------------------------------------------------------------------
// Controls

void TfmResults::CreateControls()
{
    imResultsLogo = DialogFrame::CreateLogo(this, "imResultsLogo", &loActionLogo);
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(Gap);
    content->addWidget(CreateSearch());
    content->addWidget(CreateResultsArea(), 1);
    // The line stays hidden until ShowAttempts has a count, and FirebaseStart hides it again for
    // each download.
    lbAttempts = new QLabel(this);
    lbAttempts->setObjectName(QStringLiteral("lbAttempts"));
    lbAttempts->setWordWrap(true);
    lbAttempts->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette attemptsPalette = lbAttempts->palette();
    attemptsPalette.setColor(QPalette::WindowText, Palette::SecondaryText);
    lbAttempts->setPalette(attemptsPalette);
    lbAttempts->hide();
    content->addWidget(lbAttempts);
    DialogFrame::LayOut(this, loActionLogo, content, CreateButtons());
}

QWidget *TfmResults::CreateSearch()
{
    edSearch = new QLineEdit(this);
    edSearch->setObjectName(QStringLiteral("edSearch"));
    edSearch->setPlaceholderText(Texts::Search);
    edSearch->setFixedHeight(32);
    QPalette palette = edSearch->palette();
    palette.setColor(QPalette::Text, SearchText);
    edSearch->setPalette(palette);
    // The filter keeps Enter from reaching the dialog; see eventFilter.
    edSearch->installEventFilter(this);

    sbClear = new QToolButton(edSearch);
    sbClear->setObjectName(QStringLiteral("sbClear"));
    sbClear->setFixedSize(30, 30);
    sbClear->setIconSize(QSize(24, 24));
    sbClear->setAutoRaise(true);
    sbClear->setCursor(Qt::ArrowCursor);
    sbClear->setFocusPolicy(Qt::NoFocus);
    auto *layout = new QHBoxLayout(edSearch);
    layout->setContentsMargins(0, 1, 1, 1);
    layout->addStretch();
    layout->addWidget(sbClear);
    // Typed text stops short of the button.
    edSearch->setTextMargins(4, 0, sbClear->width(), 0);

    connect(edSearch, &QLineEdit::textChanged, this, &TfmResults::edSearchChangeTracking);
    connect(sbClear, &QToolButton::clicked, this, &TfmResults::sbClearClick);
    return edSearch;
}

QWidget *TfmResults::CreateResultsArea()
{
    rctResults = CreateLine(this, QStringLiteral("rctResults"), Palette::Line, TLineShape::Outline);

    // The view shows the filter's rows. FModel holds every row, and FFilter is a proxy over it
    // that keeps the rows matching the search.
    FModel = new TResultsModel(this);
    FFilter = new TResultsFilter(this);
    FFilter->setSourceModel(FModel);
    lvResults = new QListView(rctResults);
    lvResults->setObjectName(QStringLiteral("lvResults"));
    lvResults->setFrameShape(QFrame::NoFrame);
    lvResults->setSelectionMode(QAbstractItemView::NoSelection);
    lvResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvResults->setSpacing(0);
    lvResults->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lvResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lvResults->setItemDelegate(new TResultsDelegate(lvResults));
    lvResults->setModel(FFilter);
    // Disabled, the list keeps its background; its items fade instead.
    QPalette listPalette = lvResults->palette();
    listPalette.setColor(QPalette::Disabled, QPalette::Base, listPalette.color(QPalette::Active, QPalette::Base));
    lvResults->setPalette(listPalette);
    // The list stays disabled until the first results arrive; UpdateSaveCsv reads this state.
    lvResults->setEnabled(false);

    liLoading = new TLoadingIndicator(rctResults);
    liLoading->setObjectName(QStringLiteral("liLoading"));
    liLoading->setFixedSize(40, 40);
    liLoading->SetStrokeColor(LoadingStroke);
    liLoading->SetStrokeThickness(4);
    liLoading->hide();

    // The message takes the list's place: it covers whatever the list still holds.
    loResultsMessage = new QWidget(rctResults);
    loResultsMessage->setObjectName(QStringLiteral("loResultsMessage"));
    loResultsMessage->setAutoFillBackground(true);
    QPalette messagePalette = loResultsMessage->palette();
    // The band takes the list's base colour, so the list behind it doesn't show through.
    messagePalette.setColor(QPalette::Window, lvResults->palette().color(QPalette::Base));
    loResultsMessage->setPalette(messagePalette);
    loMessage = new QWidget(loResultsMessage);
    loMessage->setObjectName(QStringLiteral("loMessage"));
    loMessage->setFixedHeight(96);
    imMessageLogo = new QLabel(loMessage);
    imMessageLogo->setObjectName(QStringLiteral("imMessageLogo"));
    imMessageLogo->setFixedSize(48, 48);
    imMessageLogo->setAlignment(Qt::AlignCenter);
    lbMessage = new QLabel(loMessage);
    lbMessage->setObjectName(QStringLiteral("lbMessage"));
    lbMessage->setFixedHeight(32);
    lbMessage->setAlignment(Qt::AlignCenter);
    lbMessage->setWordWrap(true);
    QPalette labelPalette = lbMessage->palette();
    labelPalette.setColor(QPalette::WindowText, Palette::SecondaryText);
    lbMessage->setPalette(labelPalette);
    auto *messageLayout = new QVBoxLayout(loMessage);
    messageLayout->setContentsMargins(16, 0, 16, 0);
    messageLayout->setSpacing(16);
    messageLayout->addWidget(imMessageLogo, 0, Qt::AlignHCenter);
    messageLayout->addWidget(lbMessage);
    auto *bandLayout = new QVBoxLayout(loResultsMessage);
    bandLayout->setContentsMargins(0, 0, 0, 0);
    bandLayout->addStretch();
    bandLayout->addWidget(loMessage);
    bandLayout->addStretch();
    loResultsMessage->hide();

    // One cell for all three: the indicator and the message lie over the list.
    auto *layout = new QGridLayout(rctResults);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lvResults, 0, 0);
    layout->addWidget(loResultsMessage, 0, 0);
    layout->addWidget(liLoading, 0, 0, Qt::AlignCenter);
    return rctResults;
}

QWidget *TfmResults::CreateButtons()
{
    btnSaveCsv = DialogFrame::CreateButton(this, "btnSaveCsv", Texts::SaveCsv);
    // Saving stays off until UpdateSaveCsv finds cards to save.
    btnSaveCsv->setEnabled(false);
    btnUpdate = DialogFrame::CreateButton(this, "btnUpdate", Texts::Update);
    btnClose = DialogFrame::CreateButton(this, "btnClose", Texts::Close);
    // A read-only window: closing it is the main action.
    btnClose->setDefault(true);
    connect(btnSaveCsv, &QPushButton::clicked, this, &TfmResults::btnSaveCsvClick);
    connect(btnUpdate, &QPushButton::clicked, this, &TfmResults::btnUpdateClick);
    // Closing rejects, and done() then drops the download.
    connect(btnClose, &QPushButton::clicked, this, &TfmResults::reject);
    loButtons = DialogFrame::CreateButtonRow(this, {btnSaveCsv, btnUpdate, btnClose});
    return loButtons;
}

void TfmResults::LoadPictures()
{
    // Both message pictures are kept as images, because ShowMessage sets them anew with each
    // message.
    FNoResultsImage = LoadScaledBitmap(QStringLiteral("NO_RESULTS"), FScreenScaleForRes);
    FWarning = LoadScaledBitmap(QStringLiteral("WARNING"), FScreenScaleForRes);
    imResultsLogo->setPixmap(QPixmap::fromImage(LoadScaledBitmap(QStringLiteral("RESULTS_64"), FScreenScaleForRes)));
    sbClear->setIcon(IconFromImage(LoadScaledBitmap(QStringLiteral("CLOSE_24"), FScreenScaleForRes)));
}

// Returns true at once for a non-classroom database. For a classroom database it makes sure the
// server is running, showing the wait cursor meanwhile. On failure it shows the reason and returns
// false; on success it makes the clients anew from the settings the launch may have written.
bool TfmResults::ReachClassroomServer()
{
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    if (!settings.IsClassroom())
        return true;
    // The server may have stopped since the last request, or start now and write its secret.
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const ClassroomLauncher::TLaunch launch = ClassroomLauncher::Ensure(settings);
    // The cursor is restored before any message, so a warning is never shown under the wait
    // cursor.
    QGuiApplication::restoreOverrideCursor();
    if (!launch.Ok) {
        ShowMessage(FWarning, launch.Reason);
        return false;
    }
    CreateClient();
    return true;
}

// The settings are loaded on each call, so a changed database choice takes effect with the next
// client. The attempts counter is dropped first and stays empty for a non-classroom database, in
// which case FetchAttempts does nothing.
void TfmResults::CreateClient()
{
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    FAttempts.reset();
    if (settings.IsClassroom()) {
        FAttempts =
            std::make_unique<TClassroomAttempts>(settings.ActiveDatabaseUrl(), settings.ActiveSecret());
        FAttempts->SetOnFinish([this](const std::optional<TAttemptsCount> &ACount) { ShowAttempts(ACount); });
    }
    // The client's start and finish callbacks are the only route by which the download reaches
    // this window.
    FFirebase = settings.CreateClient();
    FFirebase->SetOnStart([this](TFirebaseTest *) { FirebaseStart(); });
    FFirebase->SetOnFinish(
        [this](TFirebaseTest *, TFirebaseTestResult AResult, const QString &AData) { FirebaseFinish(AResult, AData); });
}

// ---------------------------------------------------------------------------------------------
// Showing, refreshing, closing

void TfmResults::showEvent(QShowEvent *AEvent)
{
    QDialog::showEvent(AEvent);
    // Only shows that the program makes itself count, not spontaneous ones from the window system
    // such as a restore after minimizing, so the download isn't repeated on those.
    if (!AEvent->spontaneous())
        FormShow();
}

void TfmResults::FormShow()
{
    btnClose->setFocus(Qt::OtherFocusReason);
    // With no test ID, the whole area is disabled and shows only the message, and Refresh does
    // nothing.
    rctResults->setEnabled(!FTestID.isEmpty());
    if (FTestID.isEmpty())
        ShowMessage(FNoResultsImage, Texts::NoTestID);
    Refresh();
}

// The order of checks: no ID does nothing; a missing client is made anew; a busy client waits for
// the running answer; an unreachable classroom server shows its message; otherwise the download
// starts and its callbacks do the rest.
void TfmResults::Refresh()
{
    if (FTestID.isEmpty())
        return;
    // done() drops the client, so a window shown again after closing gets a new one here.
    if (!FFirebase)
        CreateClient();
    // One request at a time: the answer of the running one is on its way, and it is as new.
    if (FFirebase->Busy())
        return;
    // The server check comes after the busy check, so a running request isn't followed by a second
    // launch attempt.
    if (!ReachClassroomServer())
        return;
    // A refused request (a key the database cannot hold, a bad address) never started.
    if (!FFirebase->Download(TFirebaseDownloadContentType::Results, FTestID))
        FirebaseFinish(TFirebaseTestResult::Error, QString());
}

void TfmResults::btnUpdateClick()
{
    Refresh();
}

void TfmResults::done(int AResult)
{
    // The window outlives its closing when the caller keeps it: the download is dropped now.
    FFirebase.reset();
    FAttempts.reset();
    // The indicator is stopped here because, with the client gone, FirebaseFinish won't come to
    // stop it.
    liLoading->Stop();
    liLoading->hide();
    QDialog::done(AResult);
}

bool TfmResults::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    // Enter in the search field must not press the default button and close the window.
    if (AWatched == edSearch && AEvent->type() == QEvent::KeyPress) {
        // The type check before this line is what makes the cast to QKeyEvent valid.
        const int key = static_cast<QKeyEvent *>(AEvent)->key();
        // Returning true swallows the key before the line edit sees it, so it never reaches the
        // dialog's default button.
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            return true;
    }
    return QDialog::eventFilter(AWatched, AEvent);
}

// ---------------------------------------------------------------------------------------------
// The download

void TfmResults::FirebaseStart()
{
    // The previous answer is put away while the request runs: the attempts line and message are
    // hidden and the list is disabled. UpdateSaveCsv then turns saving off, because the list is
    // disabled.
    lbAttempts->hide();
    lvResults->setEnabled(false);
    loResultsMessage->hide();
    liLoading->show();
    liLoading->Start();
    UpdateSaveCsv();
}

void TfmResults::FirebaseFinish(TFirebaseTestResult AResult, const QString &AData)
{
    // The indicator is stopped for every result, including the error paths that return early.
    liLoading->Stop();
    liLoading->hide();
    switch (AResult) {
    case TFirebaseTestResult::OK: {
        // Read into a fresh list: text that is no results leaves the shown ones as they were.
        auto results = std::make_unique<TTestResults>();
        try {
            results->ParseFromData(AData);
        } catch (const EDataError &) {
            ShowMessage(FWarning, Texts::Error);
            return;
        }
        // FResults is replaced only after a complete parse, and the model is given the new list
        // right after.
        FResults = std::move(results);
        ShowResults();
        // Attempts are asked for only after an OK or not-found answer, never after an error.
        FetchAttempts();
        return;
    }
    case TFirebaseTestResult::NotFound:
        ShowMessage(FNoResultsImage, Texts::NotFound);
        // Started attempts may have no result yet.
        FetchAttempts();
        return;
    case TFirebaseTestResult::NoConnection:
        ShowMessage(FWarning, Texts::NoConnection);
        return;
    // Any other result gets the generic error message, including the Error that Refresh passes in
    // for a download that never started.
    default:
        ShowMessage(FWarning, Texts::Error);
        return;
    }
}

void TfmResults::FetchAttempts()
{
    if (FAttempts)
        FAttempts->Fetch(FTestID);
}

// An empty count hides the line. For example, Started 10, Finished 7 and Refused 2 read as 10
// started and 3 unfinished, followed by the refused sentence with 2. qMax keeps the unfinished
// count from going below 0 when Finished exceeds Started.
void TfmResults::ShowAttempts(const std::optional<TAttemptsCount> &ACount)
{
    if (!ACount) {
        lbAttempts->hide();
        return;
    }
    QString text = Texts::Attempts.arg(ACount->Started).arg(qMax(0, ACount->Started - ACount->Finished));
    if (ACount->Refused > 0)
        text += Texts::RefusedAttempts.arg(ACount->Refused);
    lbAttempts->setText(text);
    lbAttempts->show();
}

// The band covers the list without clearing it. Because the band is then visible, UpdateSaveCsv
// turns saving off.
void TfmResults::ShowMessage(const QImage &AImage, const QString &AText)
{
    imMessageLogo->setPixmap(QPixmap::fromImage(AImage));
    lbMessage->setText(AText);
    loResultsMessage->show();
    UpdateSaveCsv();
}

// The view lays its items out again by itself whenever its width changes, and the delegate
// draws every item from the width it has then.
void TfmResults::ShowResults()
{
    liLoading->Stop();
    liLoading->hide();
    loResultsMessage->hide();
    // The list is enabled again so the cards are drawn at full strength and saving can be offered.
    lvResults->setEnabled(true);
    // The search in the field applies to the new rows at once.
    FModel->SetResults(*FResults);
    UpdateSaveCsv();
}

// ---------------------------------------------------------------------------------------------
// Search and export

void TfmResults::edSearchChangeTracking()
{
    // Every change of the text filters anew. The save button follows the filtered count, so a
    // search with no match turns saving off.
    FFilter->SetSearch(edSearch->text());
    UpdateSaveCsv();
}

void TfmResults::sbClearClick()
{
    // clear() emits textChanged, so edSearchChangeTracking resets the filter.
    edSearch->clear();
    edSearch->setFocus(Qt::OtherFocusReason);
}

// Something to save only when cards are on screen; a shown header always has a card.
void TfmResults::UpdateSaveCsv()
{
    btnSaveCsv->setEnabled(lvResults->isEnabled() && loResultsMessage->isHidden() && FFilter->rowCount() > 0);
}

// For example, the title "Quiz: 1" gives "Quiz_ 1.csv", and a title that is blank after trimming
// gives the default name plus ".csv".
QString TfmResults::ProposedCsvName() const
{
    const QString name = FileNameFromTitle(FTestTitle);
    return (name.isEmpty() ? Texts::DefaultFileName : name) + QStringLiteral(".csv");
}

void TfmResults::btnSaveCsvClick()
{
    // Taken before the file dialog: an answer of the server may change the list meanwhile.
    TTestResults shown;
    // Walks the filter's rows, so only what the search leaves is saved, in screen order. Header
    // rows carry no result and are skipped.
    for (int row = 0; row < FFilter->rowCount(); ++row) {
        const int sourceRow = FFilter->mapToSource(FFilter->index(row, 0)).row();
        if (FModel->IsHeader(sourceRow))
            continue;
        // Each row's result is put into a new TTestResult through Assign, so the local list owns
        // its own rows.
        auto result = std::make_unique<TTestResult>();
        result->Assign(*FResults->Items(FModel->ResultIndex(sourceRow)));
        shown.Add(std::move(result));
    }
    const QByteArray csv = ResultsExport::Csv(shown);

    const QString fileName =
        Dialogs::GetSaveFileName(this, Texts::SaveTitle, Texts::SaveFilter, ProposedCsvName(), Texts::SaveSuffix);
    // Nothing is written when no file name comes back.
    if (fileName.isEmpty())
        return;
    QString reason;
    // The sink gets the whole buffer in one call. On failure, reason is shown together with the
    // file's path in native separators.
    if (!WriteFileAtomically(fileName, [&csv](const TByteSink &ASink) { ASink(csv); }, &reason))
        Dialogs::ShowError(this, Texts::SaveFailed.arg(QDir::toNativeSeparators(fileName), reason));
}
