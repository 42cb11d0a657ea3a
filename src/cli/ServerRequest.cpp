/*
 * Runs database requests synchronously for the commands. AwaitOutcome installs progress and finish
 * handlers on the client, starts the request and spins a local event loop until the finish handler
 * quits it. RunRequest turns that outcome into the answer or into a failure with its exit code.
 * ReachServer, CheckKey and ExpectServerID are checks run before a request. TProgressLine draws
 * the percentage on stderr only when stderr is a terminal, and erases it when destroyed.
 */
#include "ServerRequest.h"

#include "Data/Cloud/ClassroomLauncher.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Model/Testing.h"
#include "Failure.h"
#include "Output.h"

#include <QEventLoop>

#include <algorithm>

#ifdef Q_OS_WIN
#include <io.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

bool StderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// One line "Загрузка: 45%" rewritten in place, and wiped before anything else is printed.
// Only on a terminal: a script reading the messages gets no control characters.
class TProgressLine
{
public:
    // Whether to draw is decided once, at construction.
    explicit TProgressLine(const QString &ATitle) : FTitle(ATitle), FOn(StderrIsTerminal()) {}
    TProgressLine(const TProgressLine &) = delete;
    TProgressLine &operator=(const TProgressLine &) = delete;
    ~TProgressLine()
    {
        // A carriage return, as many spaces as the widest text shown, and another carriage return:
        // the next message starts at column 0 on a clean line.
        if (FShown > 0)
            Write(stderr, (u'\r' + QString(FShown, u' ') + u'\r').toUtf8());
    }

    // The client's progress: (start + read) of length; an unknown length shows nothing.
    void Show(qint64 AStartPosition, qint64 AContentLength, qint64 AReadCount)
    {
        if (!FOn || AContentLength <= 0)
            return;
        // A negative start counts as 0; start 0 with 450 read of 1000 gives 45%, and the clamp
        // keeps the figure between 0 and 100.
        const qint64 done = std::max<qint64>(AStartPosition, 0) + AReadCount;
        const int percent = int(std::clamp<qint64>(done * 100 / AContentLength, 0, 100));
        // An unchanged percentage is not redrawn, so the line is rewritten at most 101 times.
        if (percent == FPercent)
            return;
        FPercent = percent;
        const QString text = u"%1: %2%"_s.arg(FTitle).arg(percent);
        // The widest text written is kept so the destructor wipes all of it.
        FShown = std::max(FShown, text.size());
        Write(stderr, (u'\r' + text).toUtf8());
    }

private:
    QString FTitle;
    bool FOn;
    int FPercent = -1;
    qsizetype FShown = 0;
};

struct TOutcome
{
    TFirebaseTestResult Result = TFirebaseTestResult::None;
    QString Data;
    QString ErrorText;
};

TOutcome AwaitOutcome(TFirebaseTest &AClient, const QString &AProgressTitle,
                      const std::function<bool()> &AStart)
{
    TProgressLine progress(AProgressTitle);
    // The handler holds progress by reference; it lives in this frame for as long as the loop
    // runs.
    AClient.SetOnProgress([&progress](TFirebaseTest *, qint64 AStartPosition, qint64, qint64 AContentLength,
                                      qint64 AReadCount, qint64,
                                      bool &) { progress.Show(AStartPosition, AContentLength, AReadCount); });
    QEventLoop loop;
    TOutcome outcome;
    // Only records: a failure must not be thrown through the event loop.
    AClient.SetOnFinish(
        [&outcome, &loop](TFirebaseTest *ASender, TFirebaseTestResult AResult, const QString &AData) {
            // The client's error text is copied at finish time, while the sender is at hand.
            outcome = TOutcome{AResult, AData, ASender->ErrorText()};
            loop.quit();
        });
    // AStart returning false means the client refused to send; the run ends as bad input before
    // the loop is entered.
    if (!AStart())
        FailInput(AClient.ErrorText());
    // Blocks here until the finish handler calls quit.
    loop.exec();
    // The handlers point into this frame.
    AClient.SetOnProgress({});
    AClient.SetOnFinish({});
    return outcome;
}

} // namespace

TDatabaseSettings ReachServer()
{
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    if (!settings.IsClassroom())
        return settings;
    // Ensure is called only for classroom settings; other settings are returned untouched.
    const ClassroomLauncher::TLaunch launch = ClassroomLauncher::Ensure(settings);
    if (!launch.Ok) {
        // Our messages go on after "examora-cli: " in lower case.
        QString reason = launch.Reason;
        // The launcher's reason starts with a capital; e.g. "Не удалось …" becomes "не удалось …"
        // after the program's prefix.
        reason[0] = reason[0].toLower();
        FailRequest(reason);
    }
    return settings;
}

void CheckKey(const QString &AID)
{
    if (!TFirebaseTest::IsValidKey(AID))
        FailInput(u"идентификатор теста «%1» не годится для сервера"_s.arg(AID));
}

void ExpectServerID(const TTest &ATest, const QString &AFileName)
{
    if (ATest.ID().isEmpty())
        FailInput(u"у теста «%1» нет идентификатора: он не загружался на сервер"_s.arg(AFileName));
    CheckKey(ATest.ID());
}

QString RunRequest(TFirebaseTest &AClient, const QString &AProgressTitle, const std::function<bool()> &AStart,
                   const TRequestTexts &ATexts)
{
    const TOutcome outcome = AwaitOutcome(AClient, AProgressTitle, AStart);
    // OK returns the data. NotFound ends with exit code 4. Any other result ends with exit code 3,
    // with Failed and, when given, ". " plus the client's error, e.g. "… на сервер. timeout".
    switch (outcome.Result) {
    case TFirebaseTestResult::OK:
        return outcome.Data;
    case TFirebaseTestResult::NotFound:
        FailNotFound(ATexts.NotFound);
    default:
        FailRequest(outcome.ErrorText.isEmpty() ? ATexts.Failed
                                                : u"%1. %2"_s.arg(ATexts.Failed, outcome.ErrorText));
    }
}
