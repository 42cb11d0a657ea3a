// The takers' page on a big photo test: the time from «Начать» to the first question on screen
// (its picture drawn), in headless Chromium on a phone-sized screen, with the test in the local
// stand-in of the database on loopback. The page reads the test question by question, so this
// should not grow with the size of the test.

#include "BigTest.h"
#include "fakes/FakeDatabase.h"
#include "web/browser/WebDriver.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {

const QString TestID = QStringLiteral("-BenchTakersPage0001");

// 200 questions of four answers, every fourth with a photo: 50 photos, about 190 MB.
void FillPhotoTest(TTest &ATest)
{
    ATest.SetTitle(QStringLiteral("Фототест"));
    for (int i = 0; i < 200; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(QStringLiteral("Вопрос номер %1: что изображено на снимке?").arg(i + 1));
        for (int a = 0; a < 4; ++a)
            question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ответ %1").arg(a + 1), a == i % 4));
        if (i % 4 == 0)
            question->SetImage(PhotoLike(1700, 1275, static_cast<quint32>(i)));
        ATest.Add(std::move(question));
    }
}

// Starts the clock, presses «Начать» and stops it when the first question and its picture are
// on screen; the page keeps the figure for the next script to read.
const QString PressStart = QStringLiteral(R"(
window.shownAfter = null;
const started = performance.now();
const done = () => requestAnimationFrame(() => { window.shownAfter = performance.now() - started; });
new MutationObserver((records, observer) => {
  if (!document.querySelector('#counter')) return;
  observer.disconnect();
  const image = document.querySelector('.picture img');
  if (image && !image.complete) image.addEventListener('load', done); else done();
}).observe(document.getElementById('app'), {childList: true, subtree: true});
document.querySelector('#start').click();
)");

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);

    QElapsedTimer timer;
    timer.start();
    TTest test;
    FillPhotoTest(test);
    const QByteArray document = test.ToString().toUtf8();
    std::printf("Тест: %d вопросов, %.0f МБ, собран за %.1f с\n", test.Count(), document.size() / 1e6,
                timer.elapsed() / 1000.0);

    TFakeDatabase database(QStringLiteral("BenchSecret"));
    if (!database.Listen())
        return 1;
    database.SetOpenAccess(true);
    database.SetSiteFolder(QStringLiteral(EXAMORA_WEB_DIR));
    database.SetValue(QStringLiteral("tests/") + TestID, document);

    TWebDriver browser;
    if (!browser.IsReady()) {
        std::printf("Браузер не запустился: %s\n", qPrintable(browser.LastError()));
        return 1;
    }
    const auto waitFor = [&browser](const QString &AScript) {
        return QTest::qWaitFor([&] { return browser.Run(AScript).toBool(); }, 120000);
    };
    timer.restart();
    browser.Open(database.PageUrl(TestID));
    if (!waitFor(QStringLiteral("return !!document.querySelector('#start');")))
        return 1;
    std::printf("Начальный экран: %.2f с\n", timer.elapsed() / 1000.0);
    browser.Type(QStringLiteral("#surname"), QStringLiteral("Замеров"));
    browser.Type(QStringLiteral("#name"), QStringLiteral("Тест"));
    browser.Run(PressStart);
    if (!waitFor(QStringLiteral("return window.shownAfter !== null;")))
        return 1;
    const double shown = browser.Run(QStringLiteral("return window.shownAfter;")).toDouble();
    std::printf("От «Начать» до первого вопроса с рисунком: %.0f мс (цель: меньше 1000 мс)\n", shown);
    return 0;
}
