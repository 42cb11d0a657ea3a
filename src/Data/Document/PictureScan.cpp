#include "Data/Document/PictureScan.h"

#include <cstring>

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

// Whether the eight bytes at AData hold no NUL, no backslash and nothing beyond ASCII.
bool OrdinaryWord(const char *AData)
{
    constexpr quint64 ones = 0x0101010101010101ull;
    constexpr quint64 highs = 0x8080808080808080ull;
    quint64 word;
    std::memcpy(&word, AData, sizeof word);
    const auto hasZero = [](quint64 AWord) { return (AWord - ones) & ~AWord & highs; };
    return (word & highs) == 0 && !hasZero(word) && !hasZero(word ^ (ones * '\\'));
}

// Whether the parser reads the raw string text ARaw into the same value whatever the
// surroundings: ASCII without NUL, every escape a valid one, no surrogate halves.
bool Plain(QByteArrayView ARaw)
{
    for (qsizetype i = 0; i < ARaw.size(); ++i) {
        // Eight bytes at a time while none is NUL, a backslash or beyond ASCII: a picture's
        // Base64 is nearly all such runs.
        while (ARaw.size() - i >= 8 && OrdinaryWord(ARaw.data() + i))
            i += 8;
        if (i == ARaw.size())
            break;
        const auto c = static_cast<uchar>(ARaw[i]);
        if (c == 0 || c >= 0x80)
            return false;
        if (c != '\\')
            continue;
        if (++i == ARaw.size())
            return false;
        switch (ARaw[i]) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
            break;
        case 'u': {
            const int code = UnicodeEscape(ARaw.sliced(i + 1));
            if (code < 0 || (code >= 0xD800 && code <= 0xDFFF))
                return false;
            i += 4;
            break;
        }
        default:
            return false;
        }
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
