// convert: a test read and written again in the program's own form, or a question bank of
// another platform (GIFT, Aiken, Moodle XML) turned into a test and back.

#include "Arguments.h"
#include "CommandTable.h"
#include "Data/Banks/BankFile.h"
#include "Data/Model/Testing.h"
#include "Failure.h"
#include "Output.h"
#include "TestInput.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace {

// The format an option names, else the file's extension; where that says nothing (.txt), the
// input's content decides.
TBankFormat ChosenFormat(const TArguments &AArguments, const QString &AOption, const QString &AFileName,
                         bool AIsInput)
{
    if (AArguments.Values.contains(AOption)) {
        const QString name = AArguments.Values.value(AOption);
        const TBankFormat format = BankFormat::FromName(name);
        if (format == TBankFormat::Unknown)
            FailUsage(u"значение %1 «%2» должно быть одним из: %3"_s.arg(AOption, name,
                                                                         BankFormat::Names().join(u", "_s)));
        return format;
    }
    TBankFormat format = BankFormat::FromSuffix(AFileName);
    if (format == TBankFormat::Unknown && AIsInput) {
        // What is of no bank format is refused as a test would be, with the test reader's words.
        format = BankFile::DetectFile(AFileName);
        return format == TBankFormat::Unknown ? TBankFormat::Qzt : format;
    }
    // A .txt may be GIFT or Aiken; any other name a test was always written to stays a test.
    if (format == TBankFormat::Unknown && !AIsInput && QFileInfo(AFileName).suffix().toLower() != u"txt"_s)
        return TBankFormat::Qzt;
    if (format == TBankFormat::Unknown && !AIsInput)
        FailUsage(u"по имени файла «%1» не понять формат: укажите %2 (%3)"_s.arg(
            AFileName, AOption, BankFormat::Names().join(u", "_s)));
    return format;
}

void ReadInput(TTest &ATest, const QString &AFileName, TBankFormat AFormat, TImportReport &AReport)
{
    if (AFormat == TBankFormat::Qzt) {
        LoadTest(ATest, AFileName);
        AReport.AddDone(ATest.Count());
        return;
    }
    QString error;
    if (!BankFile::Read(AFileName, AFormat, ATest, AReport, &error))
        FailInput(InputMessage(AFileName, error));
}

void RunConvert(const TArguments &AArguments)
{
    const QString &input = AArguments.Files[0];
    const QString &output = AArguments.Files[1];
    const TBankFormat from = ChosenFormat(AArguments, u"--from"_s, input, true);
    const TBankFormat to = ChosenFormat(AArguments, u"--to"_s, output, false);

    // The output is written only after the whole input has been read.
    TTest test;
    TImportReport read;
    ReadInput(test, input, from, read);
    QString reason;
    TImportReport written;
    if (to == TBankFormat::Qzt) {
        if (!test.SaveToFile(output, &reason))
            FailWrite(output, reason);
    } else if (!BankFile::Write(output, to, test, written, &reason)) {
        FailWrite(output, reason);
    }
    if (from == TBankFormat::Qzt && to == TBankFormat::Qzt)
        return;

    if (from != TBankFormat::Qzt)
        Write(stderr, (read.ImportSummary() + u'\n').toUtf8());
    if (to != TBankFormat::Qzt)
        Write(stderr, (written.ExportSummary() + u'\n').toUtf8());
    if (!read.Complete() || !written.Complete())
        throw TFailure{ExitSkipped, QString()};
}

} // namespace

TCommand ConvertCommand()
{
    return {.Name = u"convert"_s,
            .Files = {u"ВХОД"_s, u"ВЫХОД"_s},
            .Usage = {u"[--from ФОРМАТ] [--to ФОРМАТ]"_s},
            .Description = {u"Читает тест или банк вопросов и записывает в формате, который говорит"_s,
                            u"расширение: .gift (GIFT), .xml (Moodle XML), .qzt и другие (тест);"_s,
                            u"формат ВХОД с расширением .txt узнаётся по содержимому. Что не"_s,
                            u"перенесено, выводится в stderr с номером строки; тогда код выхода 5,"_s,
                            u"а ВЫХОД всё же записан. Если ВХОД не прочитан, файл ВЫХОД не"_s,
                            u"создаётся и не меняется."_s},
            .Options = {{u"--from"_s, true}, {u"--to"_s, true}},
            .OptionHelp = {{u"--from ФОРМАТ"_s, {u"формат ВХОД: gift, aiken, moodle-xml или qzt;"_s}},
                           {u"--to ФОРМАТ"_s, {u"формат ВЫХОД; для .txt обязателен (aiken или gift)."_s}}},
            .TermWidth = 15,
            .Run = RunConvert};
}
