// info: what a test holds, a line per question.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"
#include "Data/State/Consts.h"
#include "Output.h"
#include "TestInput.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

namespace {

const QString DateTimeFormat = u"hh:mm:ss dd.MM.yyyy"_s;

QString YesNo(bool AValue)
{
    return AValue ? u"да"_s : u"нет"_s;
}

QString RightLetters(const TQuestion &AQuestion)
{
    QStringList letters;
    // Letters follow the answers' positions: right answers at indices 0 and 2 give the letters at
    // positions 0 and 2 of Consts::AnswerLetters, joined by ", ".
    for (int i = 0; i < AQuestion.Answers().Count(); ++i)
        if (AQuestion.Answers()[i]->Right())
            // Answers past the last letter have none; their number stands in.
            letters << (i < Consts::AnswerLetters.size() ? QString(Consts::AnswerLetters.at(i))
                                                         : u"№%1"_s.arg(i + 1));
    // Also "нет" for a question with no answers at all.
    return letters.isEmpty() ? u"нет"_s : letters.join(u", "_s);
}

QString QuestionLine(int ANumber, const TQuestion &AQuestion)
{
    // The size is known without decoding the picture.
    const QSize size = AQuestion.ImageSize();
    // Every answers type other than Multi is reported as one answer.
    return u"%1. %2; ответов: %3; верные: %4; рисунок: %5\n"_s.arg(
        QString::number(ANumber),
        AQuestion.AnswersType() == TAnswersType::Multi ? u"Мультивыбор"_s : u"Один ответ"_s,
        QString::number(AQuestion.Answers().Count()), RightLetters(AQuestion),
        AQuestion.HasImage() ? u"%1x%2"_s.arg(size.width()).arg(size.height()) : u"нет"_s);
}

void RunInfo(const TArguments &AArguments)
{
    TTest test;
    LoadTest(test, AArguments.Files[0]);

    QString text = u"Название: %1\n"_s.arg(test.Title());
    text += u"Идентификатор: %1\n"_s.arg(test.ID());
    // The upload time is shown only when the test has an identifier; the stored OLE time is
    // converted and formatted with DateTimeFormat.
    text += test.ID().isEmpty()
                ? u"Загружен: тест не загружался на сервер\n"_s
                : u"Загружен: %1\n"_s.arg(OleToDateTime(test.Uploaded()).toString(DateTimeFormat));
    text += u"Перемешивать вопросы и ответы: %1\n"_s.arg(YesNo(test.Shuffle()));
    text += u"Вопросов: %1\n"_s.arg(test.Count());
    // Questions are numbered from 1 in the file's order; info never shuffles them.
    for (int i = 0; i < test.Count(); ++i)
        text += QuestionLine(i + 1, *test[i]);
    // The report goes out in one write at the end, so a test that fails to load leaves stdout
    // empty.
    Print(text);
}

} // namespace

TCommand InfoCommand()
{
    return {.Name = u"info"_s,
            .Files = {u"ФАЙЛ.qzt"_s},
            .Description = {u"Сведения о тесте: название, идентификатор, время загрузки на сервер,"_s,
                            u"перемешивание и по строке на вопрос (тип, число ответов, буквы верных"_s,
                            u"ответов, размер рисунка)."_s},
            .Run = RunInfo};
}
