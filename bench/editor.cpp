// Editor figures: time from program start to the first shown main window, and opening a
// big test (200 questions, 50 photographs of 1600 x 1200) until the editor shows its first
// question, switching to questions with a photo, and the peak memory; each with its target
// and, for the open, what reading the file alone takes. Runs offscreen unless a platform is
// chosen. Never fails on time.
//
// The test file is made by a child process of this program ("--generate <file>"), so that
// building the pictures does not count towards the editor's peak memory.

#include "Common/Application.h"
#include "Data/Model/Testing.h"
#include "Forms/Main.h"
#include "Frames/Editor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/resource.h>
#endif

namespace {

constexpr int QuestionCount = 200;
constexpr int PictureCount = 50;
constexpr int PictureWidth = 1600;
constexpr int PictureHeight = 1200;
constexpr qint64 FirstQuestionTargetMs = 1000;
constexpr qint64 SwitchTargetMs = 150;
constexpr double PeakTargetFileSizes = 1.5;

// Smooth shapes with fine grain, so PNG compresses it about as badly as a photograph.
QImage MakePhoto(int ASeed)
{
    QImage image(PictureWidth, PictureHeight, QImage::Format_RGB32);
    quint32 state = 2166136261u ^ quint32(ASeed);
    const double phase = ASeed * 0.7;
    for (int y = 0; y < PictureHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < PictureWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 28) - 8;
            const double base = 110 + 60 * std::sin(x / 97.0 + phase) + 40 * std::cos(y / 53.0 - phase);
            const int r = qBound(0, int(base) + grain, 255);
            const int g = qBound(0, int(base * 0.8 + 30 * std::sin((x + y) / 140.0)) + grain, 255);
            const int b = qBound(0, int(255 - base * 0.6) + grain, 255);
            line[x] = qRgb(r, g, b);
        }
    }
    return image;
}

int Generate(const QString &AFileName)
{
    TTest test;
    test.SetTitle(QStringLiteral("Большой тест"));
    for (int i = 0; i < QuestionCount; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(
            QStringLiteral("Вопрос номер %1: какой из вариантов ответа верный?").arg(i + 1));
        question->SetAnswersType(i % 3 == 0 ? TAnswersType::Multi : TAnswersType::Single);
        for (int j = 0; j < 4; ++j)
            question->Answers().Add(
                std::make_unique<TAnswer>(QStringLiteral("Вариант ответа %1").arg(j + 1), j == i % 4));
        // Every fourth question carries a picture.
        if (i % (QuestionCount / PictureCount) == 0)
            question->SetImage(MakePhoto(i));
        test.Add(std::move(question));
    }
    return test.SaveToFile(AFileName) ? 0 : 1;
}

double PeakMemoryMb()
{
#if defined(Q_OS_UNIX)
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
#if defined(Q_OS_MACOS)
    return usage.ru_maxrss / (1024.0 * 1024.0);
#else
    return usage.ru_maxrss / 1024.0;
#endif
#else
    return -1;
#endif
}

int BuiltFrames(const QTabWidget &ATabs)
{
    int built = 0;
    for (int i = 0; i < ATabs.count() - 1; ++i)
        if (const auto *frame = qobject_cast<const TfrEditorFrame *>(ATabs.widget(i)); frame && frame->Built())
            ++built;
    return built;
}

// Makes the question at APosition current and paints it; the milliseconds it took.
qint64 SwitchTo(QTabWidget &ATabs, int APosition)
{
    QElapsedTimer switching;
    switching.start();
    ATabs.setCurrentIndex(APosition);
    ATabs.currentWidget()->repaint();
    QCoreApplication::processEvents();
    return switching.elapsed();
}

const char *Verdict(bool AMet)
{
    return AMet ? "met" : "NOT met";
}

// Runs the event loop until the window's content has been handed to the screen.
void WaitUntilShown(QWidget &AWindow)
{
    while (!AWindow.windowHandle() || !AWindow.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        QCoreApplication app(argc, argv);
        return Generate(QString::fromLocal8Bit(argv[2]));
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TExamoraApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true); // leave the user's recent files alone
    auto window = std::make_unique<TfmMain>();
    window->show();
    WaitUntilShown(*window);
    std::printf("start to first shown window: %lld ms\n", static_cast<long long>(sinceStart.elapsed()));

    QTemporaryDir dir;
    const QString fileName = dir.filePath(QStringLiteral("big.qzt"));
    if (QProcess::execute(QCoreApplication::applicationFilePath(),
                          {QStringLiteral("--generate"), fileName}) != 0) {
        std::fprintf(stderr, "could not generate the test file\n");
        return 1;
    }
    const double fileMb = QFileInfo(fileName).size() / (1024.0 * 1024.0);
    std::printf("test file: %d questions, %d pictures of %dx%d, %.1f MB\n", QuestionCount, PictureCount,
                PictureWidth, PictureHeight, fileMb);

    QElapsedTimer opening;
    opening.start();
    window->OpenTest(fileName);
    auto *tabs = window->findChild<QTabWidget *>(QStringLiteral("tcTabs"));
    const int builtAtOpen = BuiltFrames(*tabs);
    QCoreApplication::processEvents(); // the editor paints the first question
    const qint64 openMs = opening.elapsed();
    const int questions = tabs->count() - 1;
    // Every fourth question has a photo: the last of them, not looked at yet.
    const int lastPhoto = (questions - 1) / (QuestionCount / PictureCount) * (QuestionCount / PictureCount);
    const bool lastPhotoBuilt = qobject_cast<TfrEditorFrame *>(tabs->widget(lastPhoto))->Built();
    const qint64 switchUnbuiltMs = SwitchTo(*tabs, lastPhoto);

    // The other frames are made while the program is idle.
    QElapsedTimer background;
    background.start();
    while (BuiltFrames(*tabs) < questions && background.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 backgroundMs = background.elapsed();
    const qint64 switchBuiltMs = SwitchTo(*tabs, questions / 2 / (QuestionCount / PictureCount) * (QuestionCount / PictureCount));
    const qint64 switchPlainMs = SwitchTo(*tabs, questions - 1);
    const double peakMb = PeakMemoryMb();

    // The floor of the open: reading the file into a test, without any window.
    QElapsedTimer reading;
    reading.start();
    {
        TTest test;
        test.LoadFromFile(fileName);
    }
    const qint64 readMs = reading.elapsed();

    std::printf("open until the first question is shown: %lld ms (target under %lld ms: %s; reading the file "
                "alone: %lld ms)\n",
                static_cast<long long>(openMs), static_cast<long long>(FirstQuestionTargetMs),
                Verdict(openMs < FirstQuestionTargetMs), static_cast<long long>(readMs));
    std::printf("question frames built by the open itself: %d of %d\n", builtAtOpen, questions);
    std::printf("switch to question %d with a photo, %s: %lld ms (target under %lld ms: %s)\n", lastPhoto + 1,
                lastPhotoBuilt ? "already built" : "not built yet", static_cast<long long>(switchUnbuiltMs),
                static_cast<long long>(SwitchTargetMs), Verdict(switchUnbuiltMs < SwitchTargetMs));
    std::printf("the other frames built in the background within: %lld ms (%d of %d built)\n",
                static_cast<long long>(backgroundMs), BuiltFrames(*tabs), questions);
    std::printf("switch to a built question with a photo not shown before: %lld ms (target under %lld ms: %s)\n",
                static_cast<long long>(switchBuiltMs), static_cast<long long>(SwitchTargetMs),
                Verdict(switchBuiltMs < SwitchTargetMs));
    std::printf("switch to the last question (no photo): %lld ms\n", static_cast<long long>(switchPlainMs));
    std::printf("question tabs: %d\n", questions);
    std::printf("peak memory: %.0f MB = %.2fx the file size (target under %.1fx = %.0f MB: %s)\n", peakMb,
                peakMb / fileMb, PeakTargetFileSizes, PeakTargetFileSizes * fileMb,
                Verdict(peakMb < PeakTargetFileSizes * fileMb));

    const QString settings = TSettings::DefaultFileName();
    window.reset();
    QFile::remove(settings);
    return 0;
}
