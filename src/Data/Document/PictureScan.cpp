#include "Data/Document/PictureScan.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace PictureScan {
namespace {

// Cannot come from a picture: a picture's text in the rest is nothing but this.
constexpr char16_t PlaceholderMark = u'\x01';
constexpr char PlaceholderEscape[] = "\\u0001";

bool IsWhitespace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

int HexValue(char AChar)
{
    if (AChar >= '0' && AChar <= '9')
        return AChar - '0';
    if (AChar >= 'a' && AChar <= 'f')
        return AChar - 'a' + 10;
    if (AChar >= 'A' && AChar <= 'F')
        return AChar - 'A' + 10;
    return -1;
}

// The code of the \u escape whose hex digits start at AText, or -1.
int UnicodeEscape(QByteArrayView AText)
{
    if (AText.size() < 4)
        return -1;
    int code = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexValue(AText[i]);
        if (digit < 0)
            return -1;
        code = code * 16 + digit;
    }
    return code;
}

// Takes the character or escape at AAt of a raw string text, moving AAt past it; false when it
// is no character the parser reads the same whatever the surroundings.
bool TakePlainCharacter(QByteArrayView ARaw, qsizetype &AAt)
{
    const auto c = static_cast<uchar>(ARaw[AAt]);
    if (c == 0 || c >= 0x80)
        return false;
    if (c != '\\') {
        ++AAt;
        return true;
    }
    if (AAt + 1 == ARaw.size())
        return false;
    switch (ARaw[AAt + 1]) {
    case '"':
    case '\\':
    case '/':
    case 'b':
    case 'f':
    case 'n':
    case 'r':
    case 't':
        AAt += 2;
        return true;
    case 'u': {
        const int code = UnicodeEscape(ARaw.sliced(AAt + 2));
        AAt += 6;
        return code >= 0 && (code < 0xD800 || code > 0xDFFF);
    }
    default:
        return false;
    }
}

#ifdef __SSE2__
// Whether the sixteen bytes at AData are ASCII letters without NUL and escapes of one letter
// other than a backslash; the byte after them is read as the last one's escaped letter. A
// picture's Base64 is nothing but such blocks: letters, \/ and \r\n.
bool SimpleBlock(const char *AData)
{
    const auto load = [](const char *AAt) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(AAt)); };
    const auto equal = [](__m128i ABytes, char AChar) {
        return _mm_cmpeq_epi8(ABytes, _mm_set1_epi8(AChar));
    };
    const __m128i block = load(AData);
    const __m128i next = load(AData + 1);
    __m128i escapable = _mm_or_si128(equal(next, '/'), equal(next, 'r'));
    escapable = _mm_or_si128(escapable, _mm_or_si128(equal(next, 'n'), equal(next, '"')));
    escapable = _mm_or_si128(escapable, _mm_or_si128(equal(next, 'b'), equal(next, 'f')));
    escapable = _mm_or_si128(escapable, equal(next, 't'));
    const __m128i badEscape = _mm_andnot_si128(escapable, equal(block, '\\'));
    // The high bit of a byte beyond ASCII marks it on its own.
    const __m128i bad = _mm_or_si128(_mm_or_si128(equal(block, 0), block), badEscape);
    return _mm_movemask_epi8(bad) == 0;
}
#endif

// Whether the parser reads the raw string text ARaw into the same value whatever the
// surroundings: ASCII without NUL, every escape a valid one, no surrogate halves.
bool Plain(QByteArrayView ARaw)
{
    qsizetype i = 0;
    while (i < ARaw.size()) {
#ifdef __SSE2__
        // A letter escaped at a block's end is an ordinary letter to the next block.
        if (ARaw.size() - i > 16 && SimpleBlock(ARaw.data() + i)) {
            i += 16;
            continue;
        }
#endif
        // Letter by letter to the end of the block: escapes of a backslash, \u and anything
        // wrong.
        const qsizetype end = qMin(ARaw.size(), i + 16);
        while (i < end)
            if (!TakePlainCharacter(ARaw, i))
                return false;
    }
    return true;
}

// Whether the raw text of a member name reads as the ASCII name AName.
bool NameIs(QByteArrayView ARaw, QByteArrayView AName)
{
    if (!ARaw.contains('\\'))
        return ARaw == AName;
    if (!Plain(ARaw))
        return false;
    qsizetype at = 0;
    for (qsizetype i = 0; i < ARaw.size(); ++i, ++at) {
        char c = ARaw[i];
        if (c == '\\') {
            const char escape = ARaw[++i];
            if (escape == 'u') {
                const int code = UnicodeEscape(ARaw.sliced(i + 1));
                i += 4;
                c = code < 0x80 ? static_cast<char>(code) : '\0';
            } else {
                c = escape == '/' || escape == '"' || escape == '\\' ? escape : '\0';
            }
        }
        if (at >= AName.size() || c == '\0' || c != AName[at])
            return false;
    }
    return at == AName.size();
}

// Walks the document's outline; stops for good at the first thing it does not expect.
class TWalker
{
public:
    explicit TWalker(QByteArrayView AText) : FText(AText) {}

    QList<QByteArrayView> Run()
    {
        SkipWhitespace();
        if (Take('{'))
            Members([this](QByteArrayView AName) {
                if (NameIs(AName, "test") && Peek() == '[')
                    return Questions();
                return SkipValue();
            });
        return FPictures;
    }

private:
    // The members of an object whose '{' is taken; AValue reads each value.
    template <typename TValue> bool Members(TValue AValue)
    {
        SkipWhitespace();
        if (Take('}'))
            return true;
        for (;;) {
            QByteArrayView name;
            if (!String(name))
                return false;
            SkipWhitespace();
            if (!Take(':'))
                return false;
            SkipWhitespace();
            if (!AValue(name))
                return false;
            SkipWhitespace();
            if (Take('}'))
                return true;
            if (!Take(','))
                return false;
            SkipWhitespace();
        }
    }

    bool Questions()
    {
        Take('[');
        SkipWhitespace();
        if (Take(']'))
            return true;
        for (;;) {
            if (Take('{')) {
                if (!Members([this](QByteArrayView AName) { return Member(AName); }))
                    return false;
            } else if (!SkipValue()) {
                return false;
            }
            SkipWhitespace();
            if (Take(']'))
                return true;
            if (!Take(','))
                return false;
            SkipWhitespace();
        }
    }

    // A member of a question object.
    bool Member(QByteArrayView AName)
    {
        if (!NameIs(AName, "image") || Peek() != '"')
            return SkipValue();
        QByteArrayView text;
        if (!String(text))
            return false;
        if (!text.isEmpty() && Plain(text))
            FPictures.append(text);
        return true;
    }

    // A string token; ARaw gets the text between its quotes.
    bool String(QByteArrayView &ARaw)
    {
        if (!Take('"'))
            return false;
        const qsizetype start = FPos;
        for (;;) {
            const qsizetype quote = FText.indexOf('"', FPos);
            if (quote < 0)
                return false;
            // A quotation mark preceded by an odd number of backslashes is escaped.
            qsizetype backslashes = 0;
            while (quote - backslashes > start && FText[quote - backslashes - 1] == '\\')
                ++backslashes;
            FPos = quote + 1;
            if (backslashes % 2 == 0) {
                ARaw = FText.sliced(start, quote - start);
                return true;
            }
        }
    }

    bool SkipValue()
    {
        QByteArrayView ignored;
        const char first = Peek();
        if (first == '"')
            return String(ignored);
        if (first != '{' && first != '[') {
            // A number or a literal: the grammar check judges its letters.
            const qsizetype start = FPos;
            while (FPos < FText.size() && !IsWhitespace(FText[FPos]) && FText[FPos] != ',' &&
                   FText[FPos] != '}' && FText[FPos] != ']')
                ++FPos;
            return FPos > start;
        }
        int depth = 0;
        while (FPos < FText.size()) {
            const char c = FText[FPos];
            if (c == '"') {
                if (!String(ignored))
                    return false;
                continue;
            }
            ++FPos;
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return true;
        }
        return false;
    }

    char Peek() const { return FPos < FText.size() ? FText[FPos] : '\0'; }

    bool Take(char AChar)
    {
        if (Peek() != AChar)
            return false;
        ++FPos;
        return true;
    }

    void SkipWhitespace()
    {
        while (FPos < FText.size() && IsWhitespace(FText[FPos]))
            ++FPos;
    }

    QByteArrayView FText;
    qsizetype FPos = 0;
    QList<QByteArrayView> FPictures;
};

} // namespace

TScan Scan(QByteArrayView AUtf8)
{
    TScan scan;
    scan.Pictures = TWalker(AUtf8).Run();
    qsizetype taken = 0;
    for (const QByteArrayView &picture : scan.Pictures)
        taken += picture.size();
    scan.Rest.reserve(AUtf8.size() - taken + scan.Pictures.size() * 16);
    const char *from = AUtf8.data();
    for (qsizetype i = 0; i < scan.Pictures.size(); ++i) {
        const QByteArrayView picture = scan.Pictures[i];
        scan.Rest.append(from, picture.data() - from);
        scan.Rest.append(PlaceholderEscape).append(QByteArray::number(i));
        from = picture.data() + picture.size();
    }
    scan.Rest.append(from, AUtf8.data() + AUtf8.size() - from);
    return scan;
}

qsizetype PlaceholderIndex(const QString &AValue)
{
    if (AValue.size() < 2 || AValue[0] != QChar(PlaceholderMark))
        return -1;
    bool ok = false;
    const qsizetype index = QStringView(AValue).sliced(1).toLongLong(&ok);
    return ok && index >= 0 ? index : -1;
}

} // namespace PictureScan
