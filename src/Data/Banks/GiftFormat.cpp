#include "Data/Banks/GiftFormat.h"

#include "Data/Banks/Grades.h"
#include "Data/Banks/HtmlText.h"
#include "Data/Banks/ImportedQuestion.h"
#include "Data/Model/Testing.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// ---- reading ----------------------------------------------------------------------------------

struct TBlock
{
    QString Text;
    int Line = 0;
};

// Whether the character at APos is escaped by a backslash (one that is not escaped itself).
bool Escaped(const QString &AText, qsizetype APos)
{
    qsizetype slashes = 0;
    for (qsizetype i = APos - 1; i >= 0 && AText[i] == u'\\'; --i)
        ++slashes;
    return slashes % 2 == 1;
}

// The first unescaped AChar at or after AFrom; -1 for none.
qsizetype FindPlain(const QString &AText, QChar AChar, qsizetype AFrom = 0)
{
    for (qsizetype i = AFrom; i < AText.size(); ++i) {
        if (AText[i] == u'\\') {
            ++i;
            continue;
        }
        if (AText[i] == AChar)
            return i;
    }
    return -1;
}

bool IsCategory(const QString &ATrimmedLine)
{
    return ATrimmedLine.startsWith(u"$CATEGORY:"_s, Qt::CaseInsensitive);
}

// The questions are separated by blank lines, except inside the answers' braces; comment lines
// go before anything else. A category line is a block of its own, blank line after it or not,
// and so is a line after one that closes the answers' braces: teachers leave out blank lines.
// A brace left open does not swallow the rest of the file: when another "{" comes after a blank
// line inside the braces, the block is cut at that blank line and the reader reports it.
QList<TBlock> SplitBlocks(const QString &AText)
{
    QList<TBlock> blocks;
    TBlock current;
    int depth = 0;
    qsizetype blankInside = -1; // the first blank line inside the braces of the current block
    qsizetype blankText = 0;    // the block's text up to that blank line
    bool closed = false;        // the last line ended with the answers' closing brace
    const QStringList lines = AText.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.startsWith(u"//"_s))
            continue;
        if (trimmed.isEmpty()) {
            if (depth == 0) {
                if (!current.Text.isEmpty())
                    blocks.append(std::exchange(current, TBlock()));
            } else if (blankInside < 0) {
                blankInside = n;
                blankText = current.Text.size();
            }
            continue;
        }
        if (depth == 0 && IsCategory(trimmed)) {
            if (!current.Text.isEmpty())
                blocks.append(std::exchange(current, TBlock()));
            blocks.append({trimmed, int(n + 1)});
            closed = false;
            continue;
        }
        if (depth == 0 && closed && !current.Text.isEmpty())
            blocks.append(std::exchange(current, TBlock()));
        bool reopened = false;
        for (qsizetype i = 0, open = depth; i < line.size() && !reopened; ++i) {
            if (line[i] == u'\\')
                ++i;
            else if (line[i] == u'}')
                open = 0;
            else if (line[i] == u'{') {
                reopened = open == 1 && blankInside >= 0;
                open = 1;
            }
        }
        if (reopened) {
            current.Text.truncate(blankText);
            blocks.append(std::exchange(current, TBlock()));
            n = blankInside; // the lines after the blank one are read again
            depth = 0;
            blankInside = -1;
            continue;
        }
        if (current.Text.isEmpty())
            current.Line = int(n + 1);
        else
            current.Text += u'\n';
        current.Text += line;
        for (qsizetype i = 0; i < line.size(); ++i) {
            if (line[i] == u'\\')
                ++i;
            else if (line[i] == u'{')
                depth = 1;
            else if (line[i] == u'}') {
                depth = 0;
                blankInside = -1;
            }
        }
        closed = depth == 0 && trimmed.endsWith(u'}') && !Escaped(trimmed, trimmed.size() - 1);
    }
    if (!current.Text.trimmed().isEmpty())
        blocks.append(current);
    return blocks;
}

QString Unescape(const QString &AText)
{
    QString text;
    text.reserve(AText.size());
    for (qsizetype i = 0; i < AText.size(); ++i) {
        const QChar c = AText[i];
        if (c != u'\\' || i + 1 == AText.size()) {
            text += c;
            continue;
        }
        const QChar next = AText[++i];
        if (next == u'n')
            text += u'\n';
        else if (QStringView(u"~=#{}:\\").contains(next))
            text += next;
        else
            text += c, text += next;
    }
    return text;
}

enum class TMarkup { Moodle, Html, Markdown, Plain };

// The format mark at the start of a text ("[html]"), taken off; ADefault when there is none.
TMarkup TakeMarkup(QString &AText, TMarkup ADefault)
{
    static const std::pair<QString, TMarkup> marks[] = {{u"[html]"_s, TMarkup::Html},
                                                        {u"[markdown]"_s, TMarkup::Markdown},
                                                        {u"[plain]"_s, TMarkup::Plain},
                                                        {u"[moodle]"_s, TMarkup::Moodle}};
    for (const auto &[mark, markup] : marks)
        if (AText.startsWith(mark, Qt::CaseInsensitive)) {
            AText = AText.mid(mark.size());
            return markup;
        }
    return ADefault;
}

struct TGiftText
{
    TMarkup Markup = TMarkup::Moodle;
    bool Cut = false;

    QString Plain(const QString &ARaw) { return Plain(ARaw, Markup); }
    QString Plain(const QString &ARaw, TMarkup AMarkup)
    {
        const QString text = Unescape(ARaw.trimmed());
        if (AMarkup != TMarkup::Html)
            return text.trimmed();
        bool cut = false;
        QString plain = HtmlText::ToPlain(text, &cut);
        Cut = Cut || cut;
        return plain;
    }
};

struct TRawAnswer
{
    QChar Kind; // '=' or '~'
    QString Text;
    std::optional<QString> Feedback;
};

struct TRawAnswers
{
    QList<TRawAnswer> Answers;
    bool GeneralFeedback = false;
    bool Stray = false; // text before the first answer
};

TRawAnswers SplitAnswers(const QString &APart)
{
    TRawAnswers result;
    for (qsizetype i = 0; i < APart.size(); ++i) {
        const QChar c = APart[i];
        QString *field = nullptr;
        if (!result.Answers.isEmpty()) {
            TRawAnswer &last = result.Answers.last();
            field = last.Feedback ? &*last.Feedback : &last.Text;
        }
        if (c == u'\\') {
            if (field) {
                *field += c;
                if (i + 1 < APart.size())
                    *field += APart[i + 1];
            }
            ++i;
        } else if (c == u'~' || c == u'=') {
            result.Answers.append({c, QString(), std::nullopt});
        } else if (c == u'#' && QStringView(APart).mid(i).startsWith(u"####")) {
            result.GeneralFeedback = true;
            break;
        } else if (c == u'#' && !result.Answers.isEmpty() && !result.Answers.last().Feedback) {
            result.Answers.last().Feedback = QString();
        } else if (field) {
            *field += c;
        } else if (!c.isSpace()) {
            result.Stray = true;
        }
    }
    return result;
}

class TGiftReader
{
public:
    TGiftReader(TTest &ATest, TImportReport &AReport) : FTest(ATest), FReport(AReport) {}

    void ReadBlock(const TBlock &ABlock);

private:
    void ReadTrueFalse(int ALine, const QString &AText, const QString &AAnswer);
    void ReadChoice(int ALine, const QString &AText, TGiftText &AMarkup, const TRawAnswers &AAnswers);

    TTest &FTest;
    TImportReport &FReport;
};

void TGiftReader::ReadBlock(const TBlock &ABlock)
{
    QString rest = ABlock.Text.trimmed();
    const int line = ABlock.Line;
    if (IsCategory(rest)) {
        FReport.Note(u"Категории"_s);
        return;
    }
    if (rest.startsWith(u"::"_s)) {
        qsizetype end = 2;
        while ((end = rest.indexOf(u"::"_s, end)) >= 0 && Escaped(rest, end))
            ++end;
        if (end < 0)
            return FReport.Skip(line, u"название вопроса не закрыто знаками «::»"_s);
        rest = rest.mid(end + 2);
    }
    const qsizetype open = FindPlain(rest, u'{');
    if (open < 0)
        return FReport.Skip(line, u"нет ответов в фигурных скобках (описание без вопроса)"_s);
    const qsizetype close = FindPlain(rest, u'}', open + 1);
    const qsizetype reopen = FindPlain(rest, u'{', open + 1);
    if (close < 0 || (reopen >= 0 && reopen < close))
        return FReport.Skip(line, u"не закрыта фигурная скобка"_s);
    // Text after the answers: a missing word, whose place the answers take as a blank.
    const QString after = rest.mid(close + 1).trimmed();
    QString text = rest.left(open);
    if (!after.isEmpty())
        text += u"_____"_s + rest.mid(close + 1);
    text = text.trimmed();
    const QString answerPart = rest.mid(open + 1, close - open - 1).trimmed();
    if (answerPart.isEmpty())
        return FReport.Skip(line, NotCarriedReason(u"essay"_s));
    if (answerPart.startsWith(u'#'))
        return FReport.Skip(line, NotCarriedReason(u"numerical"_s));

    TGiftText markup;
    markup.Markup = TakeMarkup(text, TMarkup::Moodle);
    const QString head = answerPart.left(FindPlain(answerPart, u'#')).trimmed().toUpper();
    if (head == u"T"_s || head == u"TRUE"_s || head == u"F"_s || head == u"FALSE"_s) {
        ReadTrueFalse(line, markup.Plain(text), answerPart);
        return;
    }
    const TRawAnswers answers = SplitAnswers(answerPart);
    if (answers.Answers.isEmpty() || answers.Stray)
        return FReport.Skip(line, u"ответы не начинаются со знаков «=» или «~»"_s);
    // Matching and short-answer questions have "=" answers only.
    bool wrongs = false;
    bool pairs = false;
    for (const TRawAnswer &answer : answers.Answers) {
        wrongs = wrongs || answer.Kind == u'~';
        pairs = pairs || answer.Text.contains(u"->"_s);
    }
    if (!wrongs && pairs)
        return FReport.Skip(line, NotCarriedReason(u"match"_s));
    if (!wrongs)
        return FReport.Skip(line, NotCarriedReason(u"shortanswer"_s));
    if (answers.GeneralFeedback)
        FReport.Note(u"Общие отзывы к вопросам"_s);
    ReadChoice(line, text, markup, answers);
}

void TGiftReader::ReadTrueFalse(int ALine, const QString &AText, const QString &AAnswer)
{
    const bool truth = AAnswer.trimmed().startsWith(u'T', Qt::CaseInsensitive);
    // "{T#feedback for a wrong choice#feedback for the right one####general feedback}"
    const qsizetype general = AAnswer.indexOf(u"####"_s);
    const QString marks = general < 0 ? AAnswer : AAnswer.left(general);
    if (const int feedback = int(marks.count(u'#')); feedback > 0)
        FReport.Note(u"Отзывы к ответам"_s, feedback);
    if (general >= 0)
        FReport.Note(u"Общие отзывы к вопросам"_s);
    TImportedQuestion question;
    question.Line = ALine;
    question.Text = AText;
    question.Answers = {{u"Верно"_s, truth}, {u"Неверно"_s, !truth}};
    AddImported(FTest, FReport, question);
}

void TGiftReader::ReadChoice(int ALine, const QString &AText, TGiftText &AMarkup, const TRawAnswers &AAnswers)
{
    struct TWeighed
    {
        QString Text;
        double Weight;
    };
    QList<TWeighed> weighed;
    bool equals = false;
    int feedback = 0;
    for (const TRawAnswer &answer : AAnswers.Answers) {
        QString text = answer.Text.trimmed();
        double weight = answer.Kind == u'=' ? 100 : 0;
        if (text.startsWith(u'%')) {
            const qsizetype end = text.indexOf(u'%', 1);
            if (end < 0 || !Grades::Parse(text.mid(1, end - 1), weight))
                return FReport.Skip(ALine, u"неверный вес ответа «%1»"_s.arg(text.left(20)));
            text = text.mid(end + 1);
        }
        equals = equals || answer.Kind == u'=';
        feedback += answer.Feedback ? 1 : 0;
        // An answer's own format mark; without one it is in the question's format.
        text = text.trimmed();
        const TMarkup markup = TakeMarkup(text, AMarkup.Markup);
        weighed.append({AMarkup.Plain(text, markup), weight});
    }
    if (feedback > 0)
        FReport.Note(u"Отзывы к ответам"_s, feedback);

    // "=" marks a single-answer question, as Moodle writes one; weights alone, several answers.
    bool positive = false;
    for (const TWeighed &answer : weighed)
        positive = positive || answer.Weight > 0;
    TImportedQuestion question;
    question.Line = ALine;
    question.Type = !equals && positive ? TAnswersType::Multi : TAnswersType::Single;
    for (const TWeighed &answer : weighed) {
        bool right = answer.Weight > 0;
        if (question.Type == TAnswersType::Single && right && answer.Weight < 99.999) {
            FReport.Change(ALine,
                           u"частичный балл ответа «%1» не сохранён: ответ неверный"_s.arg(answer.Text));
            right = false;
        }
        question.Answers.append({answer.Text, right});
    }
    question.Text = AMarkup.Plain(AText);
    if (AMarkup.Cut)
        FReport.Change(ALine, u"текст HTML длиннее %1 знаков обрезан"_s.arg(HtmlText::MaxHtmlChars));
    AddImported(FTest, FReport, question);
}

// ---- writing ----------------------------------------------------------------------------------

QString Escape(const QString &AText)
{
    QString text;
    text.reserve(AText.size() + 8);
    for (const QChar c : AText) {
        if (c == u'\n')
            text += u"\\n"_s;
        else if (c == u'\r')
            continue;
        else {
            if (QStringView(u"~=#{}:\\").contains(c))
                text += u'\\';
            text += c;
        }
    }
    return text;
}

// An answer that begins with "[" would read as a format mark ("[html]"): it is marked plain.
QString AnswerText(const QString &AText)
{
    return (AText.startsWith(u'[') ? u"[plain]"_s : QString()) + Escape(AText);
}

// A name only where Moodle's own, the text's start, would be poor: a long or many-line text.
QString Title(const QString &AText)
{
    constexpr qsizetype MaxTitle = 40;
    const QString firstLine = AText.section(u'\n', 0, 0).trimmed();
    if (firstLine == AText.trimmed() && firstLine.size() <= MaxTitle)
        return {};
    return u"::"_s +
           Escape(firstLine.size() > MaxTitle ? firstLine.left(MaxTitle).trimmed() + u'…' : firstLine) +
           u"::"_s;
}

} // namespace

void GiftFormat::Read(const QString &AText, TTest &ATest, TImportReport &AReport)
{
    TGiftReader reader(ATest, AReport);
    for (const TBlock &block : SplitBlocks(AText))
        reader.ReadBlock(block);
}

QString GiftFormat::Write(const TTest &ATest, TImportReport &AReport)
{
    QString out;
    for (int i = 0; i < ATest.Count(); ++i) {
        const TQuestion &question = *ATest[i];
        const int number = i + 1;
        const TAnswers &answers = question.Answers();
        if (answers.IsEmpty()) {
            AReport.SkipQuestion(number, u"нет ответов"_s);
            continue;
        }
        if (question.HasImage())
            AReport.ChangeQuestion(number, u"картинка не записана: в GIFT её нет"_s);
        int rights = 0;
        for (const auto &answer : answers)
            rights += answer->Right() ? 1 : 0;
        if (rights == 0)
            AReport.ChangeQuestion(number, u"нет верного ответа"_s);

        // Text that looks like markup is marked plain, so Moodle shows it as it is; so is text
        // whose start would read as a comment, a category or a markup mark.
        const QString text = question.Question().trimmed();
        const bool plain = text.contains(u'<') || text.contains(u'&') || text.startsWith(u"//"_s) ||
                           text.startsWith(u'$') || text.startsWith(u'[');
        out += Title(text) + (plain ? u"[plain]"_s : QString()) + Escape(text) + u" {\n"_s;
        if (question.AnswersType() == TAnswersType::Single && rights < answers.Count()) {
            for (const auto &answer : answers) {
                // An answer that begins with "%" would read as a weight: it gets one of its own.
                const QString weight = !answer->Answer().startsWith(u'%') ? QString()
                                       : answer->Right()                  ? u"%100%"_s
                                                                          : u"%0%"_s;
                out += (answer->Right() ? u"\t="_s : u"\t~"_s) + weight + AnswerText(answer->Answer()) +
                       u'\n';
            }
        } else {
            // Weights: the right answers share 100 %, the wrong ones take it back.
            if (question.AnswersType() == TAnswersType::Single)
                AReport.ChangeQuestion(number, u"все ответы верные: записан с весами"_s);
            const QList<double> rightWeights = Grades::RightWeights(rights);
            const double wrongWeight = Grades::WrongWeight(answers.Count() - rights);
            int r = 0;
            for (const auto &answer : answers) {
                const double weight = answer->Right() ? rightWeights[r++] : wrongWeight;
                out += u"\t~%"_s + Grades::Format(weight) + u'%' + AnswerText(answer->Answer()) + u'\n';
            }
        }
        out += u"}\n\n"_s;
        AReport.AddDone();
    }
    return out;
}
