// Results window figures: 10,000 results downloaded from a local stand-in of the database,
// read, listed and shown; then a surname typed into the search letter by letter and erased
// again, with the peak memory. Runs offscreen unless a platform is chosen.
//
// EXAMORA_BENCH_SHOW_MS=<ms> keeps the filled window on screen that long at the end.

#include "Common/Application.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Results/TestingResults.h"
#include "Forms/Results.h"
#include "Widgets/ResultsList.h"
#include "fakes/FakeDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>

namespace {

// Each generated surname gets its index appended, so no two results share one.
constexpr int ResultCount = 10000;
constexpr int DayCount = 60;
const QString Secret = QStringLiteral("BenchSecret");
const QString TestID = QStringLiteral("BENCH");
// Taken from Surnames, so the generated surnames contain it and the search has rows to find.
const QString Searched = QStringLiteral("Кузнецова");

const QStringList Surnames{"Иванов", "Петрова", "Сидоров", "Кузнецова", "Смирнов", "Волкова", "Соколов",
                           "Попова", "Лебедев", "Козлова", "Новиков", "Морозова", "Егоров", "Павлова"};
const QStringList Names{"Пётр", "Анна", "Иван", "Мария", "Сергей", "Ольга", "Дмитрий", "Елена"};

// The database's answer: one member per result, spread over DayCount days.
QByteArray GenerateAnswer()
{
    // A fixed seed and a linear congruential step make every run produce the same answer. next
    // keeps the higher bits, whose period is longer than the low ones', and returns 0 to ABound -
    // 1.
    quint32 state = 12345;
    const auto next = [&state](quint32 ABound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % ABound;
    };
    const double firstDay = DateTimeToOle(QDateTime(QDate(2024, 9, 2), QTime(8, 0)));
    QJsonObject root;
    for (int i = 0; i < ResultCount; ++i) {
        TTestResult result;
        result.SetSurname(Surnames.at(int(next(quint32(Surnames.size())))) + QString::number(i));
        result.SetName(Names.at(int(next(quint32(Names.size())))));
        // Group from a number and a letter, e.g. next(7) = 2 and next(4) = 1 give "7Б".
        result.SetGroup(QStringLiteral("%1%2").arg(5 + next(7)).arg(QChar(u'А' + next(4))));
        // Days as OLE date values: a whole-day offset plus seconds within eight hours as a
        // fraction of a day, e.g. day 3 and 7200 s give firstDay + 3.083, 10:00 on the fourth day.
        const double started = firstDay + next(DayCount) + next(8 * 3600) / 86400.0;
        result.SetStarted(started);
        // Each attempt lasts 300 to 2699 seconds.
        result.SetEnded(started + (300 + next(2400)) / 86400.0);
        // Marks run from -1 to 10.
        result.SetMark(int(next(12)) - 1);
        // About one result in 20 is switched and one in 30 aborted.
        result.SetSwitched(next(20) == 0);
        result.SetAborted(next(30) == 0);
        result.SetTestID(TestID);
        result.SetDevice(QStringLiteral("Телефон"));
        result.SetDeviceID(QStringLiteral("device-%1").arg(next(100000)));
        // Zero-padded to eight digits, e.g. "-R00000042", so the keys sort as their numbers do.
        result.SetID(QStringLiteral("-R%1").arg(i, 8, 10, QLatin1Char('0')));
        // Each result goes in as the JSON its own ToString writes, so the answer holds what
        // TTestResult itself produces.
        root.insert(result.ID(), QJsonDocument::fromJson(result.ToString().toUtf8()).object());
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// VmHWM is the peak resident size in kB, so dividing by 1024 gives MB. Returns -1 where
// /proc/self/status can't be opened or lacks the line.
double PeakMemoryMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

// Events posted while the first pass runs are handled by the second.
void Settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Each keystroke until the list has been laid out and painted again.
struct TKeystrokes
{
    // Total / Count gives the average; Max the slowest keystroke.
    double Total = 0;
    double Max = 0;
    int Count = 0;
    void Add(double AMs)
    {
        Total += AMs;
        Max = std::max(Max, AMs);
        ++Count;
    }
};

// The time covers the press, the release, a synchronous repaint of the list and the events they
// post.
double Press(QLineEdit *AEdit, Qt::Key AKey, const QString &AText, QWidget *AViewport)
{
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, AKey, Qt::NoModifier, AText);
    QCoreApplication::sendEvent(AEdit, &press);
    QKeyEvent release(QEvent::KeyRelease, AKey, Qt::NoModifier, AText);
    QCoreApplication::sendEvent(AEdit, &release);
    AViewport->repaint();
    Settle();
    return timer.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // Must be set before the application object is made, which reads the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TExamoraApplication app(argc, argv);

    QElapsedTimer generating;
    generating.start();
    TFakeDatabase server(Secret);
    if (!server.Listen()) {
        std::fprintf(stderr, "the local database did not start\n");
        return 1;
    }
    const QByteArray answer = GenerateAnswer();
    server.SetValue(QStringLiteral("results/") + TestID, answer);
    // Set before the window exists, so it downloads from the local server instead of the
    // configured one.
    qputenv("EXAMORA_DATABASE_URL", server.RootUrl().toString().toUtf8());
    qputenv("EXAMORA_DATABASE_SECRET", Secret.toUtf8());
    std::printf("results: %d over %d days, answer %.1f MB (generated in %lld ms)\n", ResultCount, DayCount,
                answer.size() / (1024.0 * 1024.0), static_cast<long long>(generating.elapsed()));

    // Parsing and filling the model apart from the window give the floors of the window's own
    // load.
    TTestResults parsed;
    QElapsedTimer parsing;
    parsing.start();
    parsed.ParseFromData(QString::fromUtf8(answer));
    std::printf("reading the answer alone (ParseFromData): %lld ms\n", static_cast<long long>(parsing.elapsed()));
    TResultsModel model;
    QElapsedTimer filling;
    filling.start();
    model.SetResults(parsed);
    std::printf("building the list rows alone: %lld ms (%d rows)\n", static_cast<long long>(filling.elapsed()),
                model.rowCount());

    QElapsedTimer showing;
    showing.start();
    TfmResults window(nullptr);
    window.SetTestID(TestID);
    window.show();
    // Waits until the window is actually exposed, not just shown.
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("window first shown (loading): %lld ms\n", static_cast<long long>(showing.elapsed()));
    auto *list = window.findChild<QListView *>(QStringLiteral("lvResults"));
    // The window's enabling of the list marks the end of loading; WaitForMoreEvents sleeps until
    // events arrive instead of spinning.
    while (!list->isEnabled())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    // Taken before the repaint, so the first paint's cost shows separately.
    const qint64 listed = showing.elapsed();
    list->viewport()->repaint();
    Settle();
    std::printf("show until the list is filled: %lld ms, first paint of the list: %lld ms (%d rows)\n",
                static_cast<long long>(listed), static_cast<long long>(showing.elapsed()), list->model()->rowCount());

    auto *search = window.findChild<QLineEdit *>(QStringLiteral("edSearch"));
    TKeystrokes typing;
    // Key_unknown with the letter as text inserts a Cyrillic letter without needing its key code.
    for (const QChar c : Searched)
        typing.Add(Press(search, Qt::Key_unknown, QString(c), list->viewport()));
    const int found = list->model()->rowCount();
    TKeystrokes erasing;
    // One backspace per letter until the search is empty again.
    while (!search->text().isEmpty())
        erasing.Add(Press(search, Qt::Key_Backspace, QString(), list->viewport()));
    std::printf("search keystroke, typing \"%s\": average %.1f ms, max %.1f ms (%d rows left)\n",
                qPrintable(Searched), typing.Total / typing.Count, typing.Max, found);
    std::printf("search keystroke, erasing it: average %.1f ms, max %.1f ms (%d rows)\n",
                erasing.Total / erasing.Count, erasing.Max, list->model()->rowCount());
    std::printf("peak memory: %.0f MB\n", PeakMemoryMb());

    // Without the variable, or with zero, the program ends at once.
    if (const int showMs = qEnvironmentVariableIntValue("EXAMORA_BENCH_SHOW_MS"); showMs > 0) {
        QTimer::singleShot(showMs, &app, &QCoreApplication::quit);
        app.exec();
    }
    return 0;
}
