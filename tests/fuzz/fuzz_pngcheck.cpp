// The fast inflate of the picture check against zlib: on any bytes, and on any pixel data in a
// well-formed small PNG, both must give the same verdict.

#include "Data/Pictures/PngCheck.h"

#include <QByteArray>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <zlib.h>

namespace {

void Append32(QByteArray &AOut, quint32 AValue)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        AOut += static_cast<char>(AValue >> shift);
}

void AppendChunk(QByteArray &AOut, const char *AType, const QByteArray &AData)
{
    const QByteArray typed = QByteArray(AType, 4) + AData;
    Append32(AOut, static_cast<quint32>(AData.size()));
    AOut += typed;
    Append32(AOut, static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()),
                                              static_cast<uInt>(typed.size()))));
}

void Compare(const QByteArray &APng)
{
    const bool fast = PngCheck::Verify(APng);
    const bool zlib = PngCheck::Verify(APng, PngCheck::TInflate::Zlib);
    if (fast != zlib) {
        std::fprintf(stderr, "fast inflate says %d, zlib says %d\n", int(fast), int(zlib));
        std::abort();
    }
}

} // namespace

// Input: width, height, a colour choice, where the data splits into two chunks, then the data.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize)
{
    const QByteArray bytes(reinterpret_cast<const char *>(AData), static_cast<qsizetype>(ASize));
    Compare(bytes);
    if (ASize < 4)
        return 0;
    static constexpr std::array<std::array<char, 2>, 6> kinds{
        {{8, 0}, {1, 0}, {16, 0}, {8, 2}, {8, 6}, {4, 3}}}; // bit depth, colour type
    const auto &kind = kinds[AData[2] % kinds.size()];
    QByteArray header;
    Append32(header, 1 + AData[0] % 32);
    Append32(header, 1 + AData[1] % 32);
    header += kind[0];
    header += kind[1];
    header += QByteArray(3, '\0');
    const QByteArray data = bytes.mid(4);
    const qsizetype split = qMin<qsizetype>(AData[3], data.size());

    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    AppendChunk(png, "IHDR", header);
    if (kind[1] == 3)
        AppendChunk(png, "PLTE", QByteArray(48, '\x10'));
    AppendChunk(png, "IDAT", data.left(split));
    AppendChunk(png, "IDAT", data.mid(split));
    AppendChunk(png, "IEND", {});
    Compare(png);
    return 0;
}
