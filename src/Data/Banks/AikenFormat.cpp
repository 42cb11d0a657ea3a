#include "Data/Banks/AikenFormat.h"

#include "Data/Banks/ImportedQuestion.h"
#include "Data/Model/Testing.h"

using namespace Qt::StringLiterals;

namespace {

bool IsLetter(QChar AChar)
{
    return AChar >= u'A' && AChar <= u'Z';
}

struct TPending
{
    TImportedQuestion Question;
    QList<QChar> Letters;
    bool Open = false;
};

} // namespace

bool AikenFormat::IsAnswerLine(QStringView ALine)
{
    const QStringView line = ALine.trimmed();
    if (!line.startsWith(u"ANSWER:", Qt::CaseInsensitive))
        return false;
    const QStringView letter = line.mid(7).trimmed();
    return letter.size() == 1 && IsLetter(letter[0].toUpper());
}

bool AikenFormat::IsOptionLine(QStringView ALine)
{
    const QStringView line = ALine.trimmed();
    return line.size() >= 2 && IsLetter(line[0]) && (line[1] == u')' || line[1] == u'.') &&
           (line.size() == 2 || line[2].isSpace());
}

void AikenFormat::Read(const QString &AText, TTest &ATest, TImportReport &AReport)
{
    TPending pending;
    const auto finish = [&](const QString &AProblem) {
        if (!pending.Open)
            return;
        if (!AProblem.isEmpty())
            AReport.Change(pending.Question.Line, AProblem);
        AddImported(ATest, AReport, pending.Question);
        pending = TPending();
    };
    const QStringList lines = AText.split(u'\n');
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const int lineNumber = int(n + 1);
        if (line.isEmpty())
            continue;
        if (pending.Open && IsAnswerLine(line)) {
            const QChar letter = line.mid(7).trimmed()[0].toUpper();
            const qsizetype index = pending.Letters.indexOf(letter);
            if (index < 0)
                AReport.Change(lineNumber, u"в ответе указана буква %1, а такого варианта нет"_s.arg(letter));
            else
                pending.Question.Answers[index].Right = true;
            finish({});
        } else if (pending.Open && IsOptionLine(line)) {
            pending.Letters.append(line[0]);
            pending.Question.Answers.append({line.mid(2).trimmed(), false});
        } else if (pending.Open && pending.Question.Answers.isEmpty()) {
            // A question that goes on over several lines is taken as the teacher meant it.
            pending.Question.Text += u'\n' + line;
        } else if (IsAnswerLine(line)) {
            AReport.Skip(lineNumber, u"строка ответа без вопроса"_s);
        } else {
            finish(u"нет строки «ANSWER:»"_s);
            pending.Open = true;
            pending.Question.Line = lineNumber;
            pending.Question.Text = line;
        }
    }
    finish(u"нет строки «ANSWER:»"_s);
}

QString AikenFormat::Write(const TTest &ATest, TImportReport &AReport)
{
    QString out;
    for (int i = 0; i < ATest.Count(); ++i) {
        const TQuestion &question = *ATest[i];
        const int number = i + 1;
        const TAnswers &answers = question.Answers();
        int right = -1;
        int rights = 0;
        for (int a = 0; a < answers.Count(); ++a)
            if (answers[a]->Right()) {
                right = a;
                ++rights;
            }
        if (question.AnswersType() != TAnswersType::Single || rights > 1)
            AReport.SkipQuestion(number, u"в Aiken нет вопросов с несколькими ответами"_s);
        else if (answers.Count() > MaxAnswers)
            AReport.SkipQuestion(
                number, u"ответов %1, а в Aiken их не больше %2"_s.arg(answers.Count()).arg(MaxAnswers));
        else if (rights == 0)
            AReport.SkipQuestion(number, u"нет верного ответа"_s);
        else {
            if (question.HasImage())
                AReport.ChangeQuestion(number, u"картинка не записана: в Aiken её нет"_s);
            // The format has one line for the question and one for each option.
            const auto oneLine = [](const QString &AText) {
                return QString(AText).replace(u'\r', u' ').replace(u'\n', u' ').trimmed();
            };
            out += oneLine(question.Question()) + u'\n';
            for (int a = 0; a < answers.Count(); ++a)
                out += QChar(u'A' + a) + u") "_s + oneLine(answers[a]->Answer()) + u'\n';
            out += u"ANSWER: "_s + QChar(u'A' + right) + u"\n\n"_s;
            AReport.AddDone();
        }
    }
    return out;
}
