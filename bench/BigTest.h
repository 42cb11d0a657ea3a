#pragma once

// The big test the benchmarks work on, with pictures that cost what photos cost.

#include "Data/Model/Testing.h"

#include <QImage>
#include <memory>

// A smooth gradient with a little noise: compresses like a photo, not like a flat fill.
inline QImage PhotoLike(int AWidth, int AHeight, quint32 ASeed)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    quint32 state = ASeed * 2654435761u + 1;
    for (int y = 0; y < AHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < AWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 28) - 8;
            const auto channel = [noise](int AValue) { return qBound(0, AValue + noise, 255); };
            line[x] = qRgb(channel(x * 255 / AWidth), channel(y * 255 / AHeight),
                           channel((x + y + static_cast<int>(ASeed) * 40) % 256));
        }
    }
    return image;
}

// 100 questions of four answers; with APictures every second one has a 1600 x 1200 photo.
inline void FillBigTest(TTest &ATest, bool APictures)
{
    ATest.SetTitle(QStringLiteral("Большой тест"));
    for (int i = 0; i < 100; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(QStringLiteral("Вопрос номер %1: что изображено на картинке?").arg(i + 1));
        question->SetAnswersType(i % 3 == 0 ? TAnswersType::Multi : TAnswersType::Single);
        for (int a = 0; a < 4; ++a)
            question->Answers().Add(
                std::make_unique<TAnswer>(QStringLiteral("Ответ %1").arg(a + 1), a == i % 4));
        if (APictures && i % 2 == 0)
            question->SetImage(PhotoLike(1600, 1200, static_cast<quint32>(i)));
        ATest.Add(std::move(question));
    }
}
