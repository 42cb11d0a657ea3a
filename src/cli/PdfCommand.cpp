// pdf: a test on A4 pages as the print dialog prints it. Only a build with the editor's page
// engine can run it; the help lists it in every build.

#include "Arguments.h"
#include "CommandTable.h"
#include "PaperOptions.h"

#ifdef EXAMORA_PDF
#include "Common/HtmlPdf.h"
#include "Data/Model/Testing.h"
#include "Data/Printing/TestHtml.h"
#include "Failure.h"
#include "TestInput.h"
#endif

using namespace Qt::StringLiterals;

namespace {

#ifdef EXAMORA_PDF
// Upper bound of --variants, also quoted in its error message.
constexpr int MaxVariants = 100;

// 0 when no variants are asked for.
int VariantsValue(const TArguments &AArguments)
{
    const auto value = AArguments.Values.constFind(u"--variants"_s);
    if (value == AArguments.Values.constEnd())
        return 0;
    bool number = false;
    // "12abc" and "" are not numbers; "0" and "101" are numbers but out of range; each case ends
    // the run as wrong usage.
    const int count = value->toInt(&number);
    if (!number || count < 1 || count > MaxVariants)
        FailUsage(
            u"значение --variants «%1» должно быть целым числом от 1 до %2"_s.arg(*value).arg(MaxVariants));
    return count;
}

// What the print dialog prints with its defaults: the questions without zoom and the answer
// table on a page of its own.
void RunPdf(const TArguments &AArguments)
{
    // Every option is checked before the test is read, so a wrong call exits as wrong usage even
    // when the input file is missing.
    const std::optional<quint32> seed = SeedValue(AArguments);
    // Without --table the answer table is included.
    const QString table = AArguments.Values.value(u"--table"_s, u"inline"_s);
    if (table != u"inline"_s && table != u"none"_s)
        FailUsage(u"значение --table «%1» для pdf должно быть inline или none"_s.arg(table));
    const int variants = VariantsValue(AArguments);
    // Variants are always shuffled, so asking for the stored order together with them is refused
    // rather than ignored.
    if (variants > 0 && AArguments.Options.contains(u"--order-as-is"_s))
        FailUsage(u"параметры --variants и --order-as-is несовместимы: варианты всегда перемешиваются"_s);

    TTest test;
    LoadTest(test, AArguments.Files[0]);
    const QString header = HeaderValue(test, AArguments);
    const TestHtml::TOptions options{.WithTable = table == u"inline"_s};
    QString html;
    // With variants the seed goes to GetVariantsHtml and ArrangeQuestions is not called, so
    // --shuffle changes nothing there.
    if (variants > 0) {
        html = TestHtml::GetVariantsHtml(test, header, variants, options, seed);
    } else {
        // After LoadTest, because constructing the test reseeds the generator.
        ArrangeQuestions(test, AArguments, seed);
        html = TestHtml::GetTestHtml(test, header, options);
    }
    QString reason;
    // A failed conversion ends the run through FailWrite with the output path and the converter's
    // reason.
    if (!HtmlToPdf(html, AArguments.Files[1], &reason))
        FailWrite(AArguments.Files[1], reason);
}
#endif

} // namespace

TCommand PdfCommand()
{
    // Run is set only in a build with EXAMORA_PDF; NeedsPageEngine makes main create a GUI
    // application for this command. TermWidth 15 leaves room after "--variants N".
    return {.Name = u"pdf"_s,
            .Files = {u"ВХОД.qzt"_s, u"ВЫХОД.pdf"_s},
            .Usage = {u"[--order-as-is | --shuffle] [--seed N]"_s,
                      u"                [--table inline|none] [--header ТЕКСТ] [--variants N]"_s},
            .Description = {u"Тест в PDF на листах A4, как его печатает окно печати: вопросы, затем"_s,
                            u"на отдельной странице таблица верных ответов (--table inline, по"_s,
                            u"умолчанию) или без неё (--table none). Порядок, --seed и --header - как"_s,
                            u"у export. Экран не нужен."_s},
            .Options = PaperOptions(),
            .OptionHelp = {{u"--variants N"_s,
                            {u"N вариантов (от 1 до 100), каждый в своём случайном"_s,
                             u"порядке и с новой страницы; к заголовку добавляется"_s,
                             u"«Вариант k», таблица варианта идёт сразу за ним."_s}}},
            .TermWidth = 15,
#ifdef EXAMORA_PDF
            .Run = RunPdf,
#endif
            .NeedsPageEngine = true};
}
