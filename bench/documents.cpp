// Open and save times of a big test: 100 questions, 50 of them with photo-sized pictures,
// each beside its floor. Prints figures only; nothing here passes or fails on time.

#include "BigTest.h"
#include "ResidentMemory.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Cloud/UploadBody.h"
#include "Data/Document/Base64Lines.h"
#include "Data/Document/PictureScan.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/Parallel.h"
#include "Data/Pictures/PngCheck.h"
#include "Data/State/ClassroomPlace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QThread>
#include <atomic>
#include <QTemporaryDir>
#include <cstdio>

namespace {

using ResidentMemory::ResetPeak;
using ResidentMemory::StatusMiB;

std::unique_ptr<TTest> BigTest()
{
    auto test = std::make_unique<TTest>();
    test->SetTitle(QStringLiteral("Большой тест"));
    for (int i = 0; i < 100; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(QStringLiteral("Вопрос номер %1: что изображено на картинке?").arg(i + 1));
        for (int a = 0; a < 4; ++a)
            question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ответ %1").arg(a + 1), a == 0));
        if (i % 2 == 0)
            question->SetImage(PhotoLike(1600, 1200, static_cast<quint32>(i)));
        test->Add(std::move(question));
    }
    return test;
}

struct TFigure
{
    qint64 Ms = 0;
    double PeakMiB = 0;
    double ExtraMiB = 0; // the peak above what was resident before
};

template <typename TWork> TFigure Measure(const char *AName, TWork AWork)
{
    ResetPeak();
    const double before = StatusMiB("VmRSS:");
    QElapsedTimer timer;
    timer.start();
    AWork();
    TFigure figure{timer.elapsed(), StatusMiB("VmHWM:"), 0};
    figure.ExtraMiB = figure.PeakMiB - before;
    std::printf("%-46s %7lld ms   peak %6.0f MiB   extra %6.0f MiB\n", AName, static_cast<long long>(figure.Ms),
                figure.PeakMiB, figure.ExtraMiB);
    std::fflush(stdout);
    return figure;
}

void Ratio(const char *AName, const TFigure &AOurs, const TFigure &AFloor, double ATarget)
{
    const double ratio = static_cast<double>(AOurs.Ms) / static_cast<double>(qMax<qint64>(AFloor.Ms, 1));
    if (ATarget > 0)
        std::printf("  %-44s %5.2fx the floor (target %.1fx)\n", AName, ratio, ATarget);
    else
        std::printf("  %-44s %5.2fx\n", AName, ratio);
}

// The least an opener must do: map the file, decode the pictures' Base64 and check them, on
// all cores.
int OpenFloor(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    const uchar *mapped = file.map(0, file.size());
    const QByteArrayView bytes =
        WithoutUtf8Bom(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()));
    const QList<QByteArrayView> texts = PictureScan::Scan(bytes).Pictures;
    std::atomic<int> good{0};
    ParallelFor(static_cast<size_t>(texts.size()), [&](size_t AIndex) {
        good += PngCheck::Verify(Base64Lines::DecodeJson(texts[static_cast<qsizetype>(AIndex)])) ? 1 : 0;
    });
    return good;
}

// The least a saver must do: the same bytes through QSaveFile.
void SaveFloor(const QByteArray &ABytes, const QString &AFileName)
{
    QSaveFile file(AFileName);
    file.open(QIODevice::WriteOnly);
    for (qsizetype i = 0; i < ABytes.size(); i += qsizetype(1) << 20)
        file.write(ABytes.constData() + i, qMin(qsizetype(1) << 20, ABytes.size() - i));
    file.commit();
}

QByteArray ReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

double FileMiB(const QString &AFileName)
{
    return static_cast<double>(QFileInfo(AFileName).size()) / (1024 * 1024);
}

// Whether ABody holds the bytes of the saved file after its mark; read a piece at a time, so that
// no big buffer changes how the allocator serves the figures after this.
bool SameAsSaved(QIODevice &ABody, const QString &AFileName)
{
    QFile saved(AFileName);
    if (!saved.open(QIODevice::ReadOnly) || saved.read(Utf8Bom.size()) != Utf8Bom || !ABody.seek(0) ||
        ABody.size() != saved.size() - Utf8Bom.size())
        return false;
    while (!saved.atEnd())
        if (saved.read(qint64(1) << 20) != ABody.read(qint64(1) << 20))
            return false;
    return true;
}

// examora-server on 127.0.0.1 and a free port over AFolder; false when it did not say it listens.
bool StartServer(QProcess &AProcess, const QString &AFolder, quint16 &APort)
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    APort = probe.serverPort();
    probe.close();
    const QString log = AFolder + QStringLiteral(".log");
    AProcess.setStandardErrorFile(log);
    AProcess.start(QStringLiteral(EXAMORA_SERVER), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1"),
                                                     QStringLiteral("--port"), QString::number(APort),
                                                     QStringLiteral("--data"), AFolder});
    for (int i = 0; i < 400 && AProcess.state() != QProcess::NotRunning; ++i) {
        if (ReadAll(log).contains("слушает"))
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The test sent to the classroom server as the editor sends a new one; the server's peak memory
// above its idle peak is what receiving and storing it cost there.
void UploadToClassroom(const TTest &ATest, double ABodyMiB)
{
    QTemporaryDir data;
    const QString folder = data.filePath(QStringLiteral("server"));
    QProcess server;
    quint16 port = 0;
    if (!StartServer(server, folder, port)) {
        std::printf("classroom server did not start: no figures for it\n");
        return;
    }
    const double idle = StatusMiB("VmHWM:", server.processId());
    TFirebaseTest client(QStringLiteral("http://127.0.0.1:%1").arg(port), ClassroomPlace::ReadSecret(folder));
    client.SetTransferTimeout(60000);
    QEventLoop loop;
    TFirebaseTestResult result = TFirebaseTestResult::None;
    client.SetOnFinish([&](TFirebaseTest *, TFirebaseTestResult AResult, const QString &) {
        result = AResult;
        loop.quit();
    });
    Measure("upload to the classroom server (POST)", [&] {
        if (client.Upload(ATest))
            loop.exec();
    });
    const double peak = StatusMiB("VmHWM:", server.processId()) - idle;
    if (result != TFirebaseTestResult::OK)
        std::printf("  the upload failed: %s\n", qPrintable(client.ErrorText()));
    std::printf("  %-44s %5.0f MiB, %.2fx the body (target about 1x)\n", "classroom server's peak memory receiving it",
                peak, peak / ABodyMiB);
    server.terminate();
    server.waitForFinished(20000);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.qzt"));
    const QString copyPath = dir.filePath(QStringLiteral("copy.qzt"));
    const QString floorPath = dir.filePath(QStringLiteral("floor.qzt"));

    std::unique_ptr<TTest> generated = BigTest();
    Measure("save of new pictures (PNG encoding)", [&] { generated->SaveToFile(path); });
    if (argc > 1) // keeps a copy of the big file for other tools
        QFile::copy(path, QString::fromLocal8Bit(argv[1]));
    generated.reset();
    const double fileMiB = FileMiB(path);
    std::printf("file: %.1f MiB, 100 questions, 50 pictures 1600x1200\n", fileMiB);

    auto opened = std::make_unique<TTest>();
    const TFigure open = Measure("open (LoadFromFile)", [&] { opened->LoadFromFile(path); });
    int checked = 0;
    const TFigure openFloor = Measure("floor: map + Base64 + picture check", [&] { checked = OpenFloor(path); });
    std::printf("  %-44s %d\n", "pictures the floor checked", checked);
    Ratio("open", open, openFloor, 1.5);
    std::printf("  %-44s %5.2fx the file's size (target under 2x)\n", "open peak memory", open.PeakMiB / fileMiB);

    const TFigure save = Measure("save of the opened test (SaveToFile)", [&] { opened->SaveToFile(copyPath); });
    {
        const QByteArray bytes = ReadAll(copyPath);
        const TFigure saveFloor = Measure("floor: the same bytes through QSaveFile", [&] { SaveFloor(bytes, floorPath); });
        Ratio("save", save, saveFloor, 1.5);
    }
    std::printf("  %-44s %5.0f MiB (target under 16 MiB)\n", "save extra memory", save.ExtraMiB);
    Measure("ToString of the opened test", [&] { (void)opened->ToString().size(); });
    // What an upload sends now instead of ToString's text: the save's writer into a temporary file.
    {
        std::unique_ptr<QTemporaryFile> body;
        const TFigure upload = Measure("upload body of the opened test", [&] {
            QString reason;
            body = UploadBody::Write(*opened, reason);
        });
        std::printf("  %-44s %5.2fx the save (target 1.5x)\n", "upload body",
                    static_cast<double>(upload.Ms) / static_cast<double>(qMax<qint64>(save.Ms, 1)));
        std::printf("  %-44s %5.0f MiB (target under 64 MiB)\n", "upload body extra memory", upload.ExtraMiB);
        const bool sameBody = body && SameAsSaved(*body, copyPath);
        std::printf("the upload body is %s\n", sameBody ? "byte for byte the saved document" : "NOT the saved document");
    }
    Measure("decode every picture (what the old open did)", [&] {
        for (int i = 0; i < opened->Count(); ++i)
            (void)(*opened)[i]->Image().isNull();
    });
    const bool same = ReadAll(path) == ReadAll(copyPath);
    std::printf("the opened and saved test is %s\n", same ? "byte for byte the original" : "NOT the original");

    // A test of about 100 MB: what examora-cli convert and info do, against copying the file.
    opened->SetQuestionsCount(63, false);
    const QString photosPath = dir.filePath(QStringLiteral("photos.qzt"));
    opened->SaveToFile(photosPath);
    opened.reset();
    std::printf("photo test: %.1f MiB, 63 questions, 32 pictures\n", FileMiB(photosPath));
    const TFigure copy = Measure("copy of the file", [&] {
        QFile::remove(copyPath);
        QFile::copy(photosPath, copyPath);
    });
    const TFigure convert = Measure("convert (open and save)", [&] {
        TTest test;
        test.LoadFromFile(photosPath);
        test.SaveToFile(copyPath);
    });
    const TFigure info = Measure("info (open, picture sizes)", [&] {
        TTest test;
        test.LoadFromFile(photosPath);
        int pixels = 0;
        for (int i = 0; i < test.Count(); ++i)
            pixels += test[i]->ImageSize().width();
        (void)pixels;
    });
    const TFigure read = Measure("reading the file", [&] { (void)ReadAll(photosPath).size(); });
    Ratio("convert against copying", convert, copy, 5);
    Ratio("info against copying", info, copy, 5);
    Ratio("info against reading", info, read, 0);

    // Last, so that nothing of the network's work changes the figures above: the big test again,
    // sent to the classroom server.
    opened = std::make_unique<TTest>();
    opened->LoadFromFile(path);
    UploadToClassroom(*opened, fileMiB);
    return 0;
}
