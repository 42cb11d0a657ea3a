#pragma once

// The results window: downloads the results of one test from the cloud database and shows them
// as cards grouped by day, with a search, a refresh and a CSV export of what is shown. With the
// classroom server a line under the list tells how many attempts were started, left unfinished and
// refused past the bound.

#include <QDialog>
#include <QImage>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QToolButton;
class TClassroomAttempts;
class TFirebaseTest;
class TLoadingIndicator;
class TResultsFilter;
class TResultsModel;
class TTestResults;
enum class TFirebaseTestResult;
struct TAttemptsCount;

class TfmResults : public QDialog
{
    Q_OBJECT

public:
    explicit TfmResults(QWidget *AOwner);
    ~TfmResults() override;

    // Set before the window is shown; empty when the test was never uploaded.
    QString TestID() const { return FTestID; }
    void SetTestID(const QString &AValue) { FTestID = AValue; }
    // Only names the proposed CSV file.
    void SetTestTitle(const QString &AValue) { FTestTitle = AValue; }

    const TTestResults &Results() const { return *FResults; }

protected:
    void showEvent(QShowEvent *AEvent) override;
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

public slots:
    // Closing abandons a running download: nothing of it reaches the window afterwards.
    void done(int AResult) override;

private:
    void FormCreate();
    void CreateControls();
    QWidget *CreateSearch();
    QWidget *CreateResultsArea();
    QWidget *CreateButtons();
    void LoadPictures();
    void CreateClient();
    void FormShow();
    void Refresh();
    void btnUpdateClick();
    void btnSaveCsvClick();
    void sbClearClick();
    void edSearchChangeTracking();
    void ShowResults();
    void FirebaseStart();
    void FirebaseFinish(TFirebaseTestResult AResult, const QString &AData);
    void ShowMessage(const QImage &AImage, const QString &AText);
    // The classroom server's counts, asked for once its results have come.
    void FetchAttempts();
    void ShowAttempts(const std::optional<TAttemptsCount> &ACount);
    // With the classroom server in use: it answers (started if needed) and the client is made
    // anew for it; false after showing why not.
    bool ReachClassroomServer();
    void UpdateSaveCsv();
    QString ProposedCsvName() const;

    QString FTestID;
    QString FTestTitle;
    std::unique_ptr<TTestResults> FResults;
    std::unique_ptr<TFirebaseTest> FFirebase;
    // Only with the classroom server.
    std::unique_ptr<TClassroomAttempts> FAttempts;
    QImage FNoResultsImage;
    QImage FWarning;
    int FScreenScaleForRes = 10;

    TResultsModel *FModel = nullptr;
    TResultsFilter *FFilter = nullptr;

    QWidget *loActionLogo = nullptr;
    QLabel *imResultsLogo = nullptr;
    QLineEdit *edSearch = nullptr;
    QToolButton *sbClear = nullptr;
    QWidget *loButtons = nullptr;
    QPushButton *btnSaveCsv = nullptr;
    QPushButton *btnUpdate = nullptr;
    QPushButton *btnClose = nullptr;
    QWidget *rctResults = nullptr;
    QListView *lvResults = nullptr;
    QLabel *lbAttempts = nullptr;
    TLoadingIndicator *liLoading = nullptr;
    QWidget *loResultsMessage = nullptr;
    QWidget *loMessage = nullptr;
    QLabel *imMessageLogo = nullptr;
    QLabel *lbMessage = nullptr;
};
