/*
 * Parses Aiken text line by line into a TPending item and appends each completed one to the test;
 * also writes a test back as Aiken text. Reading folds Cyrillic look-alikes to Latin through
 * Folded, so AnswerTail recognises both spellings of the answer word and OptionIndex matches an
 * answer letter across alphabets. Writing checks each question against the format's limits first.
 */
#include "Data/Banks/AikenFormat.h"

#include "Data/Banks/ImportedQuestion.h"
#include "Data/Model/Testing.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Cyrillic letters that look like Latin ones, as a Russian keyboard types "A", "B", "C".
constexpr std::pair<char16_t, char16_t> LookAlikes[] = {
    {u'А', u'A'}, {u'В', u'B'}, {u'С', u'C'}, {u'Е', u'E'}, {u'Н', u'H'}, {u'К', u'K'},
    {u'М', u'M'}, {u'О', u'O'}, {u'Р', u'P'}, {u'Т', u'T'}, {u'Х', u'X'}};

QChar Folded(QChar AChar)
{
    for (const auto &[cyrillic, latin] : LookAlikes)
        if (AChar == QChar(cyrillic))
            return QChar(latin);
    return AChar;
}

// An option's letter: Latin A–Z or a capital of the Russian alphabet.
bool IsLetter(QChar AChar)
{
    // Ё is tested separately because it lies outside the А–Я range.
    return (AChar >= u'A' && AChar <= u'Z') || (AChar >= u'А' && AChar <= u'Я') || AChar == u'Ё';
}

// "ANSWER:" or "ОТВЕТ:", in either alphabet or a mix of look-alikes: the text after the colon.
std::optional<QStringView> AnswerTail(QStringView ALine)
{
    const QStringView line = ALine.trimmed();
    const qsizetype colon = line.indexOf(u':');
    // The colon must fall at index 10 or earlier, so a long sentence that merely contains a colon
    // is never taken for an answer line.
    if (colon < 0 || colon > 10)
        return std::nullopt;
    QString word;
    for (const QChar c : line.left(colon).trimmed())
        word += Folded(c.toUpper());
    // Folding maps the Cyrillic word onto the Latin string compared here: "Ответ: Б" upper-cases
    // to ОТВЕТ, folds letter by letter to OTBET, and leaves "Б" as the tail.
    if (word != u"ANSWER"_s && word != u"OTBET"_s)
        return std::nullopt;
    return line.mid(colon + 1).trimmed();
}

// The letter of "ANSWER: B" ("B)" and "B." too); nothing when it names no single letter.
std::optional<QChar> AnswerLetter(QStringView ATail)
{
    QStringView tail = ATail;
    // "b)" loses its mark and becomes "B"; "AB" or an empty tail yields nothing.
    if (tail.size() == 2 && (tail[1] == u')' || tail[1] == u'.'))
        tail.chop(1);
    if (tail.size() != 1 || !IsLetter(tail[0].toUpper()))
        return std::nullopt;
    return tail[0].toUpper();
}

struct TPending
{
    TImportedQuestion Question;
    // The letters the options were typed with, in step with Question.Answers.
    QList<QChar> Letters;
    bool Open = false;
    bool BlankAfterText = false; // a blank line after the question's text, before any option
};

// The option AAnswer names: its own letter first, else the same letter in the other alphabet.
qsizetype OptionIndex(const QList<QChar> &ALetters, QChar AAnswer)
{
    // With options typed as Cyrillic "А)" and "Б)", a Latin answer "A" misses here and matches
    // index 0 after folding.
    const qsizetype exact = ALetters.indexOf(AAnswer);
    if (exact >= 0)
        return exact;
    for (qsizetype i = 0; i < ALetters.size(); ++i)
        if (Folded(ALetters[i]) == Folded(AAnswer))
            return i;
    return -1;
}

} // namespace

bool AikenFormat::IsAnswerLine(QStringView ALine)
{
    const std::optional<QStringView> tail = AnswerTail(ALine);
    return tail && AnswerLetter(*tail);
}

bool AikenFormat::IsOptionLine(QStringView ALine)
{
    const QStringView line = ALine.trimmed();
    // The first character is not upper-cased, so "b) text" is not an option; a doubled mark such
    // as "A.." is rejected too.
    return line.size() >= 2 && IsLetter(line[0]) && (line[1] == u')' || line[1] == u'.') &&
           (line.size() == 2 || line[2] != line[1]);
}

void AikenFormat::Read(const QString &AText, TTest &ATest, TImportReport &AReport)
{
    TPending pending;
    // An item left unfinished is reported with its first line and never joins its neighbour.
    const auto drop = [&](const QString &AReason) {
        if (pending.Open)
            AReport.Skip(pending.Question.Line, AReason);
        pending = TPending();
    };
    const auto start = [&](int ALine, const QString &AText) {
        pending.Open = true;
        pending.Question.Line = ALine;
        pending.Question.Text = AText;
    };
    const QString noAnswerLine = u"нет строки «ANSWER:»"_s;
    const QStringList lines = AText.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        // Trimming also strips the carriage return that Windows line ends leave after splitting on
        // the newline.
        const QString line = lines[n].trimmed();
        const int lineNumber = int(n + 1);
        if (line.isEmpty()) {
            // Only a blank right after open question text, with no option yet, ends continuation;
            // any other blank clears the mark.
            pending.BlankAfterText = pending.Open && pending.Question.Answers.isEmpty();
            continue;
        }
        if (const std::optional<QStringView> tail = AnswerTail(line)) {
            const std::optional<QChar> letter = AnswerLetter(*tail);
            const qsizetype index = letter ? OptionIndex(pending.Letters, *letter) : -1;
            // Every answer line closes the pending item, whether it is added, dropped or reported
            // on its own line.
            if (!pending.Open)
                AReport.Skip(lineNumber, u"строка ответа без вопроса"_s);
            else if (pending.Question.Answers.size() < 2)
                drop(u"вариантов ответа меньше двух"_s);
            else if (!letter)
                drop(u"в строке «ANSWER:» нет буквы варианта"_s);
            else if (index < 0)
                drop(u"в строке «ANSWER:» буква %1, а такого варианта нет"_s.arg(*letter));
            else {
                // Only the named option is marked right; the others keep the false they were
                // appended with.
                pending.Question.Answers[index].Right = true;
                AddImported(ATest, AReport, pending.Question);
            }
            pending = TPending();
        } else if (pending.Open && IsOptionLine(line)) {
            pending.Letters.append(line[0]);
            pending.Question.Answers.append({line.mid(2).trimmed(), false});
            pending.BlankAfterText = false;
        } else if (pending.Open && pending.Question.Answers.isEmpty() && !pending.BlankAfterText) {
            // A question that goes on over several lines is taken as the teacher meant it.
            pending.Question.Text += u'\n' + line;
        } else {
            // Any other line starts a new question, so an item lacking its answer line is dropped
            // here rather than absorbing the next question's text.
            if (pending.Open)
                drop(pending.Question.Answers.isEmpty() ? u"нет вариантов ответа"_s : noAnswerLine);
            start(lineNumber, line);
        }
    }
    // An item still open at the end of the text is reported the same way.
    if (pending.Open)
        drop(pending.Question.Answers.isEmpty() ? u"нет вариантов ответа"_s : noAnswerLine);
}

QString AikenFormat::Write(const TTest &ATest, TImportReport &AReport)
{
    QString out;
    for (int i = 0; i < ATest.Count(); ++i) {
        const TQuestion &question = *ATest[i];
        const int number = i + 1;
        const TAnswers &answers = question.Answers();
        // right keeps the index of the last right answer, and rights counts them, so several right
        // answers are caught.
        int right = -1;
        int rights = 0;
        for (int a = 0; a < answers.Count(); ++a)
            if (answers[a]->Right()) {
                right = a;
                ++rights;
            }
        // The format has one line for the question and one for each option.
        const auto oneLine = [](const QString &AText) {
            // Line breaks become spaces so the text stays on its single line.
            return QString(AText).replace(u'\r', u' ').replace(u'\n', u' ').trimmed();
        };
        const QString text = oneLine(question.Question());
        // The checks run in this order, and only the first failure is reported for the question.
        if (question.AnswersType() != TAnswersType::Single || rights > 1)
            AReport.SkipQuestion(number, u"в Aiken нет вопросов с несколькими ответами"_s);
        else if (answers.Count() > MaxAnswers)
            AReport.SkipQuestion(
                number, u"ответов %1, а в Aiken их не больше %2"_s.arg(answers.Count()).arg(MaxAnswers));
        else if (answers.Count() < 2)
            AReport.SkipQuestion(number, u"ответов меньше двух, а в Aiken их не меньше двух"_s);
        else if (rights == 0)
            AReport.SkipQuestion(number, u"нет верного ответа"_s);
        else if (text.isEmpty())
            AReport.SkipQuestion(number, u"пустой текст вопроса: в Aiken без него нельзя"_s);
        else if (AnswerTail(text))
            AReport.SkipQuestion(number, u"текст вопроса читается в Aiken как строка «ANSWER:»"_s);
        else {
            if (question.HasImage())
                AReport.ChangeQuestion(number, u"картинка не записана: в Aiken её нет"_s);
            out += text + u'\n';
            for (int a = 0; a < answers.Count(); ++a)
                out += QChar(u'A' + a) + u") "_s + oneLine(answers[a]->Answer()) + u'\n';
            // The blank line after ANSWER separates items when the file is read back.
            out += u"ANSWER: "_s + QChar(u'A' + right) + u"\n\n"_s;
            AReport.AddDone();
        }
    }
    return out;
}
