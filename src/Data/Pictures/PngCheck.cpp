#include "Data/Pictures/PngCheck.h"

#include "Data/Pictures/Picture.h"

#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>
#include <zlib.h>

#include <array>
#include <memory>

namespace PngCheck {
namespace {

constexpr char Signature[] = "\x89PNG\r\n\x1A\n";
constexpr qsizetype SignatureSize = 8;
// The reader's library refuses longer chunks (its default chunk allocation limit).
constexpr quint32 MaxChunkLength = 8000000;
constexpr qsizetype ScratchSize = 64 * 1024;

quint32 Be32(const uchar *AData)
{
    return quint32(AData[0]) << 24 | quint32(AData[1]) << 16 | quint32(AData[2]) << 8 | AData[3];
}

quint32 ChunkType(const char (&AName)[5])
{
    return Be32(reinterpret_cast<const uchar *>(AName));
}

const quint32 IHDR = ChunkType("IHDR");
const quint32 PLTE = ChunkType("PLTE");
const quint32 IDAT = ChunkType("IDAT");
const quint32 IEND = ChunkType("IEND");

bool IsLetter(uchar AByte)
{
    return (AByte >= 'A' && AByte <= 'Z') || (AByte >= 'a' && AByte <= 'z');
}

struct THeader
{
    quint32 Width = 0;
    quint32 Height = 0;
    int BitDepth = 0;
    int ColorType = 0;
    bool Interlaced = false;

    int Channels() const
    {
        switch (ColorType) {
        case 2:
            return 3;
        case 4:
            return 2;
        case 6:
            return 4;
        default:
            return 1;
        }
    }
};

// The fields of an IHDR chunk's 13 data bytes, when they are a combination the format allows.
std::optional<THeader> ParseHeader(const uchar *AData)
{
    THeader header;
    header.Width = Be32(AData);
    header.Height = Be32(AData + 4);
    header.BitDepth = AData[8];
    header.ColorType = AData[9];
    const int compression = AData[10];
    const int filter = AData[11];
    const int interlace = AData[12];
    header.Interlaced = interlace == 1;
    const int depth = header.BitDepth;
    const bool depthFits = [&] {
        switch (header.ColorType) {
        case 0:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3:
            return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2:
        case 4:
        case 6:
            return depth == 8 || depth == 16;
        default:
            return false;
        }
    }();
    if (!depthFits || compression != 0 || filter != 0 || interlace > 1)
        return std::nullopt;
    if (header.Width == 0 || header.Height == 0 || header.Width > quint32(Picture::MaxSide) ||
        header.Height > quint32(Picture::MaxSide))
        return std::nullopt;
    return header;
}

// Whether the decoded picture fits the allocation limit whatever pixel format the reader
// picks: no more than eight bytes a pixel for 16-bit samples, four otherwise.
bool FitsLimit(const THeader &AHeader)
{
    const qint64 bytesPerPixel = AHeader.BitDepth == 16 ? 8 : 4;
    return qint64(AHeader.Width) * AHeader.Height * bytesPerPixel <= qint64(Picture::AllocationLimitMiB) << 20;
}

// The rows of the filtered pixel data, pass by pass: every row starts with a filter type byte.
class TRows
{
public:
    explicit TRows(const THeader &AHeader) : FHeader(AHeader)
    {
        if (!FHeader.Interlaced) {
            FPasses[0] = {RowBytes(AHeader.Width), AHeader.Height};
            FPassCount = 1;
        } else {
            static constexpr int start[7][2] = {{0, 0}, {4, 0}, {0, 4}, {2, 0}, {0, 2}, {1, 0}, {0, 1}};
            static constexpr int step[7][2] = {{8, 8}, {8, 8}, {4, 8}, {4, 4}, {2, 4}, {2, 2}, {1, 2}};
            for (int p = 0; p < 7; ++p) {
                const qint64 width = (qint64(AHeader.Width) - start[p][0] + step[p][0] - 1) / step[p][0];
                const qint64 height = (qint64(AHeader.Height) - start[p][1] + step[p][1] - 1) / step[p][1];
                if (width > 0 && height > 0)
                    FPasses[FPassCount++] = {RowBytes(width), height};
            }
        }
        for (int p = 0; p < FPassCount; ++p)
            FTotal += FPasses[p].Rows * FPasses[p].RowSize;
        FLeftInRow = FPasses[0].RowSize;
    }

    qint64 Total() const { return FTotal; }

    // Follows ACount more bytes of the data; false at a filter type the format does not know.
    bool Consume(const uchar *AData, qint64 ACount)
    {
        while (ACount > 0) {
            if (FLeftInRow == FPasses[FPass].RowSize && *AData > 4)
                return false;
            const qint64 step = std::min(ACount, FLeftInRow);
            AData += step;
            ACount -= step;
            FLeftInRow -= step;
            if (FLeftInRow == 0)
                NextRow();
        }
        return true;
    }

private:
    struct TPass
    {
        qint64 RowSize = 0; // the filter type byte included
        qint64 Rows = 0;
    };

    qint64 RowBytes(qint64 AWidth) const
    {
        return 1 + (AWidth * FHeader.Channels() * FHeader.BitDepth + 7) / 8;
    }

    void NextRow()
    {
        if (++FRow == FPasses[FPass].Rows) {
            FRow = 0;
            // Past the last pass the caller has found too much data already.
            if (FPass + 1 < FPassCount)
                ++FPass;
        }
        FLeftInRow = FPasses[FPass].RowSize;
    }

    THeader FHeader;
    std::array<TPass, 7> FPasses{};
    int FPassCount = 0;
    qint64 FTotal = 0;
    int FPass = 0;
    qint64 FRow = 0;
    qint64 FLeftInRow = 0;
};

// zlib's rules for a stream's two header bytes: deflate, a window of at most 32 KiB, the check
// bits, no preset dictionary.
bool ZlibHeaderValid(quint8 ACmf, quint8 AFlg)
{
    return (ACmf & 0x0F) == 8 && (ACmf >> 4) <= 7 && (ACmf * 256 + AFlg) % 31 == 0 && (AFlg & 0x20) == 0;
}

// The compressed pixel data, fed chunk by chunk, inflated into a scratch buffer. ISA-L takes a
// stream whose header names the full 32 KiB window, where it refuses what zlib refuses; a
// smaller window (small pictures) or a bad header goes to zlib, which checks the distances
// against the window the header names.
class TInflater
{
public:
    TInflater(const THeader &AHeader, TInflate AInflate) : FRows(AHeader), FAllowFast(AInflate == TInflate::Fast) {}
    ~TInflater()
    {
        if (FZlibStarted)
            inflateEnd(&FZlib);
    }
    TInflater(const TInflater &) = delete;
    TInflater &operator=(const TInflater &) = delete;

    bool Feed(const uchar *AData, quint32 ALength)
    {
        if (FEngine == TEngine::Undecided) {
            if (!Decide(AData, ALength))
                return false;
            if (FEngine == TEngine::Undecided)
                return true; // a lone first byte of the stream: the next chunk brings the rest
        }
        if (FEngine == TEngine::Failed)
            return false;
        if (FEnded)
            return Fail(ALength == 0); // data after the stream's end is no file we write
        return FEngine == TEngine::Fast ? FeedFast(AData, ALength) : FeedZlib(AData, ALength);
    }

    bool Complete() const { return FEngine != TEngine::Failed && FEnded && FProduced == FRows.Total(); }

private:
    enum class TEngine { Undecided, Fast, Zlib, Failed };

    bool Fail(bool AOk = false)
    {
        if (!AOk)
            FEngine = TEngine::Failed;
        return AOk;
    }

    // The engine is chosen once the stream's two header bytes are known, which an encoder may
    // put into separate chunks; a first byte that came alone is fed before this chunk.
    bool Decide(const uchar *AData, quint32 ALength)
    {
        const bool earlierByte = FHeaderSeen == 1;
        for (quint32 i = 0; i < ALength && FHeaderSeen < 2; ++i)
            FHeaderBytes[FHeaderSeen++] = AData[i];
        if (FHeaderSeen < 2)
            return true;
        const bool fullWindow = (FHeaderBytes[0] >> 4) == 7;
        if (FAllowFast && fullWindow && ZlibHeaderValid(FHeaderBytes[0], FHeaderBytes[1])) {
            FFast = std::make_unique<inflate_state>();
            isal_inflate_init(FFast.get());
            FFast->crc_flag = ISAL_ZLIB;
            FEngine = TEngine::Fast;
            return !earlierByte || FeedFast(FHeaderBytes.data(), 1);
        }
        // Window size 0: the one the stream's header names, as the reader's library takes it.
        if (inflateInit2(&FZlib, 0) != Z_OK)
            return Fail();
        FZlibStarted = true;
        FEngine = TEngine::Zlib;
        return !earlierByte || FeedZlib(FHeaderBytes.data(), 1);
    }

    bool Take(qint64 AProduced)
    {
        if (FProduced + AProduced > FRows.Total() || !FRows.Consume(FScratch.data(), AProduced))
            return Fail();
        FProduced += AProduced;
        return true;
    }

    bool FeedFast(const uchar *AData, quint32 ALength)
    {
        inflate_state &state = *FFast;
        state.next_in = const_cast<uint8_t *>(AData);
        state.avail_in = ALength;
        do {
            state.next_out = FScratch.data();
            state.avail_out = static_cast<uint32_t>(FScratch.size());
            const int result = isal_inflate(&state);
            if (result != ISAL_DECOMP_OK || !Take(qint64(FScratch.size()) - state.avail_out))
                return Fail();
            FEnded = state.block_state == ISAL_BLOCK_FINISH;
        } while (!FEnded && (state.avail_in > 0 || state.avail_out == 0));
        // ISA-L reads ahead: whole bytes it holds past the stream's end are data after it.
        return Fail(!FEnded || (state.avail_in == 0 && state.read_in_length < 8));
    }

    bool FeedZlib(const uchar *AData, quint32 ALength)
    {
        FZlib.next_in = const_cast<Bytef *>(AData);
        FZlib.avail_in = ALength;
        // A full scratch buffer may leave output inside zlib even when all input is taken.
        do {
            FZlib.next_out = FScratch.data();
            FZlib.avail_out = static_cast<uInt>(FScratch.size());
            const int result = inflate(&FZlib, Z_NO_FLUSH);
            const qint64 produced = qint64(FScratch.size()) - FZlib.avail_out;
            if (result == Z_BUF_ERROR && produced == 0 && FZlib.avail_in == 0)
                break; // waits for the next chunk
            if ((result != Z_OK && result != Z_STREAM_END) || !Take(produced))
                return Fail();
            FEnded = result == Z_STREAM_END;
        } while (!FEnded && (FZlib.avail_in > 0 || FZlib.avail_out == 0));
        return Fail(!FEnded || FZlib.avail_in == 0);
    }

    TRows FRows;
    bool FAllowFast;
    TEngine FEngine = TEngine::Undecided;
    std::array<uchar, 2> FHeaderBytes{};
    int FHeaderSeen = 0;
    std::unique_ptr<inflate_state> FFast; // large: kept off the stack
    z_stream FZlib{};
    bool FZlibStarted = false;
    std::array<uchar, ScratchSize> FScratch{};
    qint64 FProduced = 0;
    bool FEnded = false;
};

} // namespace

bool HasSignature(QByteArrayView ABytes)
{
    return ABytes.startsWith(QByteArrayView(Signature, SignatureSize));
}

std::optional<QSize> HeaderSize(QByteArrayView ABytes)
{
    if (!HasSignature(ABytes) || ABytes.size() < SignatureSize + 8 + 13)
        return std::nullopt;
    const auto *data = reinterpret_cast<const uchar *>(ABytes.data()) + SignatureSize;
    if (Be32(data) != 13 || Be32(data + 4) != IHDR)
        return std::nullopt;
    const std::optional<THeader> header = ParseHeader(data + 8);
    if (!header)
        return std::nullopt;
    return QSize(static_cast<int>(header->Width), static_cast<int>(header->Height));
}

bool Verify(QByteArrayView ABytes, TInflate AInflate)
{
    if (!HasSignature(ABytes))
        return false;
    const auto *data = reinterpret_cast<const uchar *>(ABytes.data());
    const qsizetype size = ABytes.size();
    qsizetype pos = SignatureSize;
    std::optional<THeader> header;
    std::optional<TInflater> inflater;
    bool palette = false;
    enum { Before, Inside, After } idat = Before;

    while (size - pos >= 12) {
        const quint32 length = Be32(data + pos);
        const quint32 type = Be32(data + pos + 4);
        if (length > MaxChunkLength || size - pos - 12 < qsizetype(length))
            return false;
        const uchar *body = data + pos + 8;
        const bool critical = (data[pos + 4] & 0x20) == 0;
        for (int i = 4; i < 8; ++i) {
            if (!IsLetter(data[pos + i]))
                return false;
        }
        if (crc32_gzip_refl(0, data + pos + 4, length + 4) != Be32(body + length))
            return false;
        pos += 12 + qsizetype(length);

        if (!header) {
            if (type != IHDR || length != 13)
                return false;
            header = ParseHeader(body);
            if (!header || !FitsLimit(*header))
                return false;
            inflater.emplace(*header, AInflate);
            continue;
        }
        if (type == IDAT) {
            if (idat == After || (header->ColorType == 3 && !palette))
                return false;
            idat = Inside;
            if (!inflater->Feed(body, length))
                return false;
            continue;
        }
        if (idat == Inside)
            idat = After;
        if (type == IEND)
            return length == 0 && inflater->Complete();
        if (type == PLTE) {
            const quint32 entries = length / 3;
            const bool allowed = header->ColorType == 2 || header->ColorType == 3 || header->ColorType == 6;
            if (!allowed || palette || idat != Before || length % 3 != 0 || entries == 0 || entries > 256 ||
                (header->ColorType == 3 && entries > (1u << header->BitDepth)))
                return false;
            palette = true;
            continue;
        }
        // A critical chunk the format does not define (or a second header) stops the reader.
        if (critical)
            return false;
    }
    return false; // no end chunk
}

} // namespace PngCheck
