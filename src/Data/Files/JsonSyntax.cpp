/*
 * Checks bytes against the JSON grammar and reports the offset of the first byte that breaks it.
 * Run skips whitespace, checks exactly one value and accepts only whitespace after it. Value walks
 * nested containers on its own stack and hands strings, literals and numbers to Scalar. Every
 * check moves FPos forward as it matches, so on failure FPos is the offending byte.
 */
#include "Data/Files/JsonSyntax.h"

#include <vector>

namespace {

bool IsWhitespace(char AChar)
{
    return AChar == ' ' || AChar == '\t' || AChar == '\n' || AChar == '\r';
}

bool IsDigit(char AChar)
{
    return AChar >= '0' && AChar <= '9';
}

bool IsHexDigit(char AChar)
{
    return IsDigit(AChar) || (AChar >= 'a' && AChar <= 'f') || (AChar >= 'A' && AChar <= 'F');
}

class TChecker
{
public:
    explicit TChecker(QByteArrayView AText) : FText(AText.data()), FSize(AText.size()) {}

    qsizetype Run()
    {
        SkipWhitespace();
        if (!Value())
            return FPos;
        SkipWhitespace();
        // For "01" Number stops after the 0, and Run returns 1 because bytes remain.
        return FPos == FSize ? -1 : FPos;
    }

private:
    // Containers are tracked on an explicit stack, so deep nesting cannot overflow the
    // call stack.
    bool Value()
    {
        // open holds '{' or '[' for each unclosed container. Its top decides whether a comma must
        // be followed by a key and which bracket may close.
        std::vector<char> open;
        for (;;) {
            // A value begins here.
            const char c = Peek();
            if (c == '{' || c == '[') {
                ++FPos;
                SkipWhitespace();
                // An empty container closes at once and counts as a finished value.
                if (Peek() == (c == '{' ? '}' : ']')) {
                    ++FPos;
                } else {
                    open.push_back(c);
                    if (c == '{' && !Key())
                        return false;
                    continue;
                }
            } else if (!Scalar()) {
                return false;
            }
            // After a value: close containers or go on to the next element.
            for (;;) {
                if (open.empty())
                    return true;
                SkipWhitespace();
                const char next = Peek();
                if (next == ',') {
                    ++FPos;
                    SkipWhitespace();
                    if (open.back() == '{' && !Key())
                        return false;
                    // After a comma the outer loop expects a value. For [1,] Scalar meets ']',
                    // Number fails, and the offset of that bracket is returned.
                    break;
                }
                // A missing comma fails here. A matching bracket closes the container, and the
                // loop looks again at what follows.
                if (next != (open.back() == '{' ? '}' : ']'))
                    return false;
                ++FPos;
                open.pop_back();
            }
        }
    }

    // A member name and its colon, leaving the position at the member's value.
    bool Key()
    {
        if (!String())
            return false;
        SkipWhitespace();
        if (Peek() != ':')
            return false;
        ++FPos;
        SkipWhitespace();
        return true;
    }

    bool Scalar()
    {
        switch (Peek()) {
        case '"':
            return String();
        case 't':
            return Literal("true");
        case 'f':
            return Literal("false");
        case 'n':
            return Literal("null");
        default:
            return Number();
        }
    }

    bool String()
    {
        if (Peek() != '"')
            return false;
        ++FPos;
        for (;;) {
            // Only a quotation mark or a backslash stops the scan, so raw control bytes pass.
            while (FPos < FSize && FText[FPos] != '"' && FText[FPos] != '\\')
                ++FPos;
            if (FPos == FSize)
                return false;
            if (FText[FPos++] == '"')
                return true;
            if (!Escape())
                return false;
        }
    }

    bool Escape()
    {
        const char c = Peek();
        if (c == '"' || c == '\\' || c == '/' || c == 'b' || c == 'f' || c == 'n' || c == 'r' || c == 't') {
            ++FPos;
            return true;
        }
        if (c != 'u')
            return false;
        ++FPos;
        for (int i = 0; i < 4; ++i, ++FPos) {
            if (!IsHexDigit(Peek()))
                return false;
        }
        return true;
    }

    bool Literal(const char *AWord)
    {
        for (; *AWord; ++AWord, ++FPos) {
            if (Peek() != *AWord)
                return false;
        }
        return true;
    }

    bool Number()
    {
        if (Peek() == '-')
            ++FPos;
        // A leading zero takes no more digits. A fraction or an exponent needs at least one digit,
        // so "1.", "1e" and ".5" fail.
        if (Peek() == '0')
            ++FPos;
        else if (!Digits())
            return false;
        if (Peek() == '.') {
            ++FPos;
            if (!Digits())
                return false;
        }
        if (Peek() == 'e' || Peek() == 'E') {
            ++FPos;
            if (Peek() == '+' || Peek() == '-')
                ++FPos;
            if (!Digits())
                return false;
        }
        return true;
    }

    // One or more digits.
    bool Digits()
    {
        const qsizetype start = FPos;
        while (IsDigit(Peek()))
            ++FPos;
        return FPos > start;
    }

    // Past the end '\0' matches nothing the checks accept, so a text cut short fails at FSize.
    char Peek() const { return FPos < FSize ? FText[FPos] : '\0'; }

    void SkipWhitespace()
    {
        while (FPos < FSize && IsWhitespace(FText[FPos]))
            ++FPos;
    }

    const char *FText;
    qsizetype FSize;
    qsizetype FPos = 0;
};

} // namespace

qsizetype JsonSyntaxError(QByteArrayView AUtf8)
{
    return TChecker(AUtf8).Run();
}
