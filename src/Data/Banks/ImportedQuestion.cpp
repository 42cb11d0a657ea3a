#include "Data/Banks/ImportedQuestion.h"

#include "Data/State/Consts.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// The editor's answer is one line.
QString OneLine(const QString &AText)
{
    QString text = AText;
    text.replace(u"\r\n"_s, u" "_s).replace(u'\n', u' ').replace(u'\r', u' ');
    return text.trimmed();
}

} // namespace

void AddImported(TTest &ATest, TImportReport &AReport, const TImportedQuestion &AQuestion)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(AQuestion.Text);
    // A picture may be the whole question.
    if (AQuestion.Text.trimmed().isEmpty() && AQuestion.Image.isNull())
        AReport.Change(AQuestion.Line, u"пустой текст вопроса"_s);

    // An answer with no text cannot be told from another; the platforms drop it too.
    QList<TImportedAnswer> answers;
    int blanks = 0;
    for (const TImportedAnswer &answer : AQuestion.Answers) {
        if (OneLine(answer.Text).isEmpty())
            ++blanks;
        else
            answers.append(answer);
    }
    if (blanks == 1)
        AReport.Change(AQuestion.Line, u"пустой ответ не перенесён"_s);
    else if (blanks > 1)
        AReport.Change(AQuestion.Line, u"пустые ответы не перенесены: %1"_s.arg(blanks));
    if (answers.size() > Consts::MaxAnswers) {
        AReport.Change(AQuestion.Line,
                       u"ответов %1, взяты первые %2"_s.arg(answers.size()).arg(Consts::MaxAnswers));
        answers.resize(Consts::MaxAnswers);
    }
    const auto rights = std::count_if(answers.begin(), answers.end(),
                                      [](const TImportedAnswer &AAnswer) { return AAnswer.Right; });
    TAnswersType type = AQuestion.Type;
    if (answers.isEmpty())
        AReport.Change(AQuestion.Line, u"нет ответов"_s);
    else if (rights == 0)
        AReport.Change(AQuestion.Line, u"нет верного ответа"_s);
    else if (type == TAnswersType::Single && rights > 1) {
        AReport.Change(AQuestion.Line, u"верных ответов несколько: вопрос с выбором нескольких ответов"_s);
        type = TAnswersType::Multi;
    }
    question->SetAnswersType(type);
    for (const TImportedAnswer &answer : answers)
        question->Answers().Add(std::make_unique<TAnswer>(OneLine(answer.Text), answer.Right));
    if (!AQuestion.Image.isNull())
        question->SetImage(AQuestion.Image);
    ATest.Add(std::move(question));
    AReport.AddDone();
}
