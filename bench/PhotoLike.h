#pragma once

// Pictures for the benchmarks that cost what photos cost.

#include <QImage>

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
