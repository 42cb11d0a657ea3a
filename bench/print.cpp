// Rendering a big test as HTML for the print and export dialog: 100 questions, 50 of them with
// photo-sized pictures. The preview renders the whole document again on every keystroke in the
// header, so the figure that matters is a re-render. Prints figures only; nothing here passes or
// fails on time. Each figure is one Measure call in main.

#include "BigTest.h"
#include "ResidentMemory.h"
#include "Data/Document/Base64Lines.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/StoredPicture.h"
#include "Data/Printing/TestHtml.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// Milliseconds of the fastest of ARuns runs: what the work costs when nothing else intervenes.
double Measure(const char *AName, int ARuns, const std::function<void()> &AWork)
{
    std::vector<double> times;
    for (int run = 0; run < ARuns; ++run) {
        QElapsedTimer timer;
        timer.start();
        AWork();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    const double best = *std::min_element(times.begin(), times.end());
    std::printf("%-58s %10.3f ms%s\n", AName, best, ARuns > 1 ? "  (best of runs)" : "");
    std::fflush(stdout);
    return best;
}

// What a keystroke in the header does: the preview's document with the new header.
qsizetype Render(const TTest &ATest, int AKeystroke)
{
    const QString header = u"Контрольная работа, вариант "_s + QString::number(AKeystroke);
    return TestHtml::GetTestHtml(ATest, header, {.Zoom = true, .WithTable = true}).size();
}

// The peak resident memory AWork takes beyond what was resident before it, in MiB.
double ExtraMiB(const std::function<void()> &AWork)
{
    ResidentMemory::ResetPeak();
    const double before = ResidentMemory::StatusMiB("VmRSS:");
    AWork();
    return ResidentMemory::StatusMiB("VmHWM:") - before;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int Runs = 5;

    // The dialog renders a test that was opened: its pictures come from the file's PNG bytes.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"big.qzt"_s);
    {
        TTest generated;
        FillBigTest(generated, true);
        generated.SaveToFile(path);
    }
    TTest opened;
    opened.LoadFromFile(path);
    TTest plain;
    FillBigTest(plain, false);

    // Export writes the opened test's file as the dialog and examora-cli export do: the figure is
    // taken before any render, so nothing rendered earlier is still resident.
    const QString exported = dir.filePath(u"big.html"_s);
    const auto exportHtml = [&] {
        TestHtml::ExportTestHtml(opened, u"Большой тест"_s, TestHtml::TAnswersTable::File, exported);
    };
    const double exportExtra = ExtraMiB(exportHtml);
    Measure("export to HTML of the photo test (with the answers file)", 3, exportHtml);
    std::printf("export to HTML of the photo test: extra memory %.0f MiB, file %.1f MiB\n", exportExtra,
                static_cast<double>(QFileInfo(exported).size()) / (1024 * 1024));

    int keystroke = 0;
    qsizetype size = 0;
    Measure("first render (Base64 of 50 pictures 1600x1200)", 1, [&] { size = Render(opened, ++keystroke); });
    std::printf("document: %.1f MiB of UTF-16 text\n", static_cast<double>(size) * 2 / (1024 * 1024));

    const double withPictures =
        Measure("re-render after a header change, with pictures", Runs, [&] { Render(opened, ++keystroke); });

    // The floor of any render: writing a new string of the document's size.
    const double floor = Measure("floor: filling a new string of the document's size", Runs,
                                 [&] { (void)QString(size, u'x').size(); });

    // What every keystroke would cost on top without the remembered picture texts.
    Measure("Base64 of the 50 pictures' PNG bytes (saved by the cache)", 1, [&] {
        for (int i = 0; i < opened.Count(); ++i)
            (void)Base64Lines::Encode(TStoredPicture::PngOf(opened[i]->Image())).size();
    });

    // The preview names its pictures by address instead of embedding them.
    Measure("re-render for the preview (pictures by address)", Runs, [&] {
        const auto address = [](const QImage &AImage) { return QString::number(AImage.cacheKey()); };
        (void)TestHtml::GetTestHtml(opened, u"Контрольная "_s + QString::number(++keystroke),
                                    {.Zoom = true, .WithTable = true, .PictureAddress = address})
            .size();
    });

    const double withoutPictures = Measure("re-render after a header change, without pictures", Runs,
                                           [&] { Render(plain, ++keystroke); });

    Measure("answer table document", Runs,
            [&] { (void)TestHtml::GetAnswersTableHtml(opened, u"Т"_s, TestHtml::TTableForm::Page); });
    Measure("10 shuffled variants with tables, without pictures", 1,
            [&] { (void)TestHtml::GetVariantsHtml(plain, u"Т"_s, 10, {.WithTable = true}, 1u); });

    std::printf("re-render with pictures: %.1f x the floor, %.0f x the test without pictures\n",
                withPictures / floor, withPictures / std::max(withoutPictures, 1e-3));
    return 0;
}
