/*
 * Converts between bytes and Base64 in three forms: plain text with a CRLF after every 57 input
 * bytes, the same lines escaped for a JSON string, and lenient decoders that skip anything outside
 * the alphabet. The encoders size their output up front from the byte count, write through raw
 * pointers, and trim any slack at the end. Both decoders share one 256-entry table built on first
 * use, where a byte that is no letter maps to NoLetter. The JSON encoder also uses a 4096-entry
 * table of letter pairs, so it can write four characters at once.
 */
#include "Data/Document/Base64Lines.h"

#include "Data/Files/TextFile.h"

#include <array>
#include <cstring>

namespace {

// 57 bytes make 19 groups of three, and so 76 letters per line.
constexpr int BytesPerLine = 57;
const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every byte's value in the alphabet, or NoLetter for a byte that is none of it (escapes included).
constexpr quint8 NoLetter = 0x80;
const std::array<quint8, 256> &DecodeTable()
{
    // Built once on first use; letter values 0..63 leave bit 0x80 clear, so one OR over several
    // entries shows whether any of them is no letter.
    static const std::array<quint8, 256> table = [] {
        std::array<quint8, 256> t;
        t.fill(NoLetter);
        for (int i = 0; i < 64; ++i)
            t[static_cast<size_t>(Alphabet[i])] = static_cast<quint8>(i);
        return t;
    }();
    return table;
}

} // namespace

namespace Base64Lines {

qsizetype EncodedSize(qsizetype AByteCount)
{
    // Four letters per started group of three bytes, plus 2 for each full line: 100 bytes give 136
    // letters and one break, 138 in all; a multiple of 57 ends with a break.
    return (AByteCount + 2) / 3 * 4 + AByteCount / BytesPerLine * 2;
}

QString Encode(const QByteArray &ABytes)
{
    const qsizetype count = ABytes.size();
    QString text(EncodedSize(count), Qt::Uninitialized);
    // QChar and char16_t share one layout, so letters go straight into the string's storage, sized
    // exactly by EncodedSize.
    char16_t *out = reinterpret_cast<char16_t *>(text.data());
    const auto *in = reinterpret_cast<const uchar *>(ABytes.constData());

    qsizetype i = 0;
    qsizetype lineBytes = 0;
    for (; i + 3 <= count; i += 3) {
        const quint32 group = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *out++ = Alphabet[(group >> 18) & 63];
        *out++ = Alphabet[(group >> 12) & 63];
        *out++ = Alphabet[(group >> 6) & 63];
        *out++ = Alphabet[group & 63];
        lineBytes += 3;
        if (lineBytes == BytesPerLine) {
            *out++ = u'\r';
            *out++ = u'\n';
            lineBytes = 0;
        }
    }
    if (const qsizetype rest = count - i; rest > 0) {
        // One leftover byte gives two letters and ==; two leftover bytes give three letters and =.
        const quint32 group = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        *out++ = Alphabet[(group >> 18) & 63];
        *out++ = Alphabet[(group >> 12) & 63];
        *out++ = rest == 2 ? Alphabet[(group >> 6) & 63] : u'=';
        *out++ = u'=';
    }
    return text;
}

QByteArray DecodeLenient(QStringView AText)
{
    const std::array<quint8, 256> &table = DecodeTable();
    // Four letters make three bytes, so this bounds the output; the extra 3 cover rounding, and
    // the array is trimmed below.
    QByteArray bytes(AText.size() * 3 / 4 + 3, Qt::Uninitialized);
    char *out = bytes.data();
    quint32 bits = 0;
    int bitCount = 0;
    for (const QChar c : AText) {
        const char16_t u = c.unicode();
        if (u >= 128 || table[u] == NoLetter)
            continue; // line breaks, spaces, padding and anything else
        bits = (bits << 6) | static_cast<quint32>(table[u]);
        bitCount += 6;
        // Each time 8 bits have gathered, the top byte goes out; only the low bits of bits are
        // ever read, so the bits shifted out at the top do not matter.
        if (bitCount >= 8) {
            bitCount -= 8;
            *out++ = static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    bytes.truncate(out - bytes.data());
    return bytes;
}

namespace {

// Two Base64 characters for each 12 bits in the low half (in memory order), and in bit 16
// whether either is a solidus (escaped as "\/").
const std::array<quint32, 4096> &PairTable()
{
    static const std::array<quint32, 4096> table = [] {
        std::array<quint32, 4096> t{};
        for (int i = 0; i < 4096; ++i) {
            const char pair[2] = {Alphabet[i >> 6], Alphabet[i & 63]};
            quint16 chars = 0;
            std::memcpy(&chars, pair, 2);
            // Bit 16 marks a pair that needs the slow path, because a solidus must be written
            // escaped.
            t[static_cast<size_t>(i)] = chars | ((pair[0] == '/' || pair[1] == '/') ? 0x10000u : 0u);
        }
        return t;
    }();
    return table;
}

} // namespace

void AppendJson(QByteArray &AOut, QByteArrayView ABytes)
{
    // Each line of 76 characters may grow by one backslash a solidus; the break takes 4.
    const qsizetype count = ABytes.size();
    const qsizetype start = AOut.size();
    // Worst case: every letter doubled by a backslash, 8 per group, plus 4 for each line break and
    // one spare; the excess is cut at the end.
    AOut.resize(start + (count + 2) / 3 * 8 + (count / BytesPerLine + 1) * 4);
    char *out = AOut.data() + start;
    const auto *in = reinterpret_cast<const uchar *>(ABytes.data());
    const auto put = [&out](char AChar) {
        if (AChar == '/')
            *out++ = '\\';
        *out++ = AChar;
    };
    const std::array<quint32, 4096> &table = PairTable();
    // Three bytes give two pairs of characters; four characters without a solidus go at once.
    const auto putGroup = [&](quint32 AGroup) {
        const quint32 high = table[AGroup >> 12];
        const quint32 low = table[AGroup & 0xFFF];
        // The two entries are copied in memory order, which puts the four letters in sequence on
        // any byte order.
        if (Q_LIKELY(((high | low) & 0x10000u) == 0)) {
            const quint16 chars[2] = {quint16(high), quint16(low)};
            std::memcpy(out, chars, 4);
            out += 4;
            return;
        }
        put(Alphabet[(AGroup >> 18) & 63]);
        put(Alphabet[(AGroup >> 12) & 63]);
        put(Alphabet[(AGroup >> 6) & 63]);
        put(Alphabet[AGroup & 63]);
    };

    qsizetype i = 0;
    // Full lines only: 19 groups each, then the break written as the four JSON characters \r\n.
    for (; i + BytesPerLine <= count; i += BytesPerLine) {
        for (qsizetype j = i; j < i + BytesPerLine; j += 3)
            putGroup((quint32(in[j]) << 16) | (quint32(in[j + 1]) << 8) | in[j + 2]);
        std::memcpy(out, "\\r\\n", 4);
        out += 4;
    }
    for (; i + 3 <= count; i += 3)
        putGroup((quint32(in[i]) << 16) | (quint32(in[i + 1]) << 8) | in[i + 2]);
    // The tail goes through put, so a solidus in it is still escaped.
    if (const qsizetype rest = count - i; rest > 0) {
        const quint32 group = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        put(Alphabet[(group >> 18) & 63]);
        put(Alphabet[(group >> 12) & 63]);
        put(rest == 2 ? Alphabet[(group >> 6) & 63] : '=');
        put('=');
    }
    AOut.truncate(out - AOut.constData());
}

QByteArray DecodeJson(QByteArrayView ARaw)
{
    const std::array<quint8, 256> &table = DecodeTable();
    QByteArray bytes(ARaw.size() * 3 / 4 + 3, Qt::Uninitialized);
    AdviseHugePages(bytes.data(), bytes.size()); // a photo's bytes, kept as they are
    char *out = bytes.data();
    const char *in = ARaw.data();
    const char *const end = in + ARaw.size();
    quint32 bits = 0;
    int bitCount = 0;
    while (in < end) {
        // The bulk: whole groups of four letters, three bytes each, between the line breaks.
        if (bitCount == 0) {
            // Runs only at a group boundary; padding, an escape or a break ends it, and the code
            // below takes one character at a time.
            while (end - in >= 4) {
                const auto *q = reinterpret_cast<const uchar *>(in);
                const quint32 a = table[q[0]], b = table[q[1]], c = table[q[2]], d = table[q[3]];
                if ((a | b | c | d) & NoLetter)
                    break;
                const quint32 group = a << 18 | b << 12 | c << 6 | d;
                out[0] = static_cast<char>(group >> 16);
                out[1] = static_cast<char>(group >> 8);
                out[2] = static_cast<char>(group);
                out += 3;
                in += 4;
            }
            if (in == end)
                break;
        }
        auto c = static_cast<uchar>(*in++);
        // A backslash at the very end stays a backslash, which is no letter and is skipped.
        if (c == '\\' && in < end) {
            const char escape = *in++;
            if (escape == 'u' && end - in >= 4) {
                // Only a character of the alphabet counts, and those are all below 0x80.
                const QByteArrayView hex(in, 4);
                in += 4;
                bool ok = false;
                const uint code = hex.toByteArray().toUInt(&ok, 16);
                c = ok && code < 128 ? static_cast<uchar>(code) : 0;
            } else {
                c = escape == '/' ? '/' : 0; // the others stand for no letter of the alphabet
            }
        }
        if (table[c] == NoLetter)
            continue;
        bits = (bits << 6) | static_cast<quint32>(table[c]);
        bitCount += 6;
        if (bitCount >= 8) {
            bitCount -= 8;
            *out++ = static_cast<char>((bits >> bitCount) & 0xFF);
        }
    }
    // The output is cut to what was written; trailing bits short of a full byte are dropped, as
    // padding implies.
    bytes.truncate(out - bytes.data());
    return bytes;
}

} // namespace Base64Lines
