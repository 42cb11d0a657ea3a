// The print dialog's preview on a big test: what a keystroke in the header costs until the
// preview shows it, with 50 photos and without pictures. Prints figures only; nothing here passes
// or fails on time.

#include "BigTest.h"
#include "Common/HtmlView.h"
#include "Data/Printing/Types.h"
#include "Forms/PrintOrExport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Keystrokes = 5;
constexpr int WaitMs = 120000;

// Milliseconds from a keystroke in the header until the preview has loaded the page with it;
// the best of several keystrokes. A negative figure when the preview never showed it.
double KeystrokeToPreview(const TTest &ATest, const char *AName)
{
    TfmPrintOrExport dialog(nullptr, ATest, TDialogMode::Print);
    dialog.show();
    auto *header = dialog.findChild<QPlainTextEdit *>(QStringLiteral("mmTestHeader"));
    auto *preview = dialog.findChild<THtmlView *>(QStringLiteral("hpnPreview"));
    const THtmlPage *page = preview->HtmlPage();
    // Waits in a plain event loop, as the program does: QTest::qWaitFor sleeps between its
    // looks, and every round trip to the page engine would wait for that.
    const auto shows = [&](const QString &AText) {
        const auto shown = [&] { return !page->Busy() && page->ShownHtml().contains(AText); };
        QEventLoop loop;
        const QMetaObject::Connection loaded = QObject::connect(page, &THtmlPage::HtmlLoaded, &loop, [&] {
            if (shown())
                loop.quit();
        });
        QTimer::singleShot(WaitMs, &loop, &QEventLoop::quit);
        if (!shown())
            loop.exec();
        QObject::disconnect(loaded);
        return shown();
    };
    QElapsedTimer timer;
    timer.start();
    if (!shows(ATest.Title()))
        return -1;
    std::printf("%-58s %10.1f ms\n", (QByteArray("first preview, ") + AName).constData(),
                static_cast<double>(timer.nsecsElapsed()) / 1e6);

    std::vector<double> times;
    for (int k = 0; k < Keystrokes; ++k) {
        const QString typed = header->toPlainText() + QChar(u'а' + k);
        timer.restart();
        // The text a keystroke leaves; typed Cyrillic needs no keyboard layout this way.
        header->setPlainText(typed);
        if (!shows(typed))
            return -1;
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const double best = *std::min_element(times.begin(), times.end());
    std::printf("%-58s %10.1f ms  (best of %d)\n", (QByteArray("keystroke to preview, ") + AName).constData(),
                best, Keystrokes);
    std::fflush(stdout);
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    PrepareHtmlEngine();
    QApplication app(argc, argv);

    // The dialog shows a test that was opened: its pictures come with their PNG bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.qzt"));
    {
        TTest generated;
        FillBigTest(generated, true);
        generated.SaveToFile(path);
    }
    TTest photos;
    photos.LoadFromFile(path);
    TTest plain;
    FillBigTest(plain, false);

    const double withPictures = KeystrokeToPreview(photos, "50 photos 1600x1200");
    const double withoutPictures = KeystrokeToPreview(plain, "no pictures");
    if (withPictures < 0 || withoutPictures < 0) {
        std::printf("the preview did not show the typed header\n");
        return 1;
    }
    std::printf("keystroke with pictures: %.2f x the one without\n", withPictures / withoutPictures);
    return 0;
}
