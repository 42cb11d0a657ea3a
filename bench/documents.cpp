// Open and save times of a big test: 100 questions, 50 of them with photo-sized pictures.
// Prints figures only; nothing here passes or fails on time.

#include "Data/ImageText.h"
#include "Data/Testing.h"
#include "BigTest.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>

namespace {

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

// Peak resident memory since the last reset, in MiB (Linux; 0 elsewhere).
double PeakMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
    }
    return 0;
}

void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

template <typename TWork> void Measure(const char *AName, TWork AWork)
{
    ResetPeak();
    QElapsedTimer timer;
    timer.start();
    AWork();
    const qint64 ms = timer.elapsed();
    std::printf("%-44s %7lld ms   peak %7.0f MiB\n", AName, static_cast<long long>(ms), PeakMiB());
    std::fflush(stdout);
}

// The least any reader of this format must do: read, parse, decode Base64 and pictures.
int FormatFloor(const QString &AFileName)
{
    QFile file(AFileName);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll().mid(3);
    const QJsonArray questions =
        QJsonDocument::fromJson(bytes).object().value(QLatin1String("test")).toArray();
    int pictures = 0;
    for (const QJsonValue &question : questions) {
        const QString text = question.toObject().value(QLatin1String("image")).toString();
        if (text.isEmpty())
            continue;
        const QByteArray png = QByteArray::fromBase64(text.toLatin1());
        pictures += QImage::fromData(png).isNull() ? 0 : 1;
    }
    return pictures;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.qzt"));
    const QString copyPath = dir.filePath(QStringLiteral("copy.qzt"));

    std::unique_ptr<TTest> generated = BigTest();
    Measure("save of new pictures (PNG encoding)", [&] { generated->SaveToFile(path); });
    if (argc > 1) // keeps a copy of the big file for other tools
        QFile::copy(path, QString::fromLocal8Bit(argv[1]));
    generated.reset();
    std::printf("file: %.1f MiB, 100 questions, 50 pictures 1600x1200\n",
                static_cast<double>(QFileInfo(path).size()) / (1024 * 1024));

    TTest opened;
    Measure("open (LoadFromFile)", [&] { opened.LoadFromFile(path); });
    Measure("save of the opened test (SaveToFile)", [&] { opened.SaveToFile(copyPath); });
    Measure("ToString of the opened test", [&] { (void)opened.ToString().size(); });
    Measure("format floor: read, parse, Base64, decode", [&] { FormatFloor(path); });

    QFile original(path);
    QFile copy(copyPath);
    const bool same = original.open(QIODevice::ReadOnly) && copy.open(QIODevice::ReadOnly) &&
                      original.readAll() == copy.readAll();
    std::printf("the opened and saved test is %s\n",
                same ? "byte for byte the original" : "NOT the original");
    return 0;
}
