// examora-cli: batch work on test files and results for teachers and scripts.
// Data goes to stdout as UTF-8, messages to stderr. Exit codes: 0 success, 1 bad input
// or a failed write, 2 wrong usage, 3 a failed request to the database server, 4 nothing
// found on the server.

#include "Data/Cloud/AccessQrCode.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestUpload.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Files/DataError.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/LibraryMessages.h"
#include "Data/Printing/TestHtml.h"
#include "Data/Results/ResultsExport.h"
#include "Data/Results/TestingResults.h"
#include "Data/State/Consts.h"
#include "Data/State/FileVersion.h"
#include "Data/State/QtTranslations.h"

#include <QCoreApplication>
#ifdef EXAMORA_PDF
#include "Common/HtmlPdf.h"
#include "Common/HtmlView.h"
#include <QApplication>
#include <memory>
#endif
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMap>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace Qt::StringLiterals;

namespace {

enum TExitCode { ExitOk = 0, ExitBadInput = 1, ExitUsage = 2, ExitRequest = 3, ExitNotFound = 4 };

// A failure that ends the run with its exit code and message.
struct TFailure
{
    TExitCode Code;
    QString Message;
};

[[noreturn]] void FailUsage(const QString &AMessage)
{
    throw TFailure{ExitUsage, AMessage};
}

[[noreturn]] void FailInput(const QString &AMessage)
{
    throw TFailure{ExitBadInput, AMessage};
}

[[noreturn]] void FailRequest(const QString &AMessage)
{
    throw TFailure{ExitRequest, AMessage};
}

[[noreturn]] void FailNotFound(const QString &AMessage)
{
    throw TFailure{ExitNotFound, AMessage};
}

const QString Usage = uR"(Использование:
  examora-cli info ФАЙЛ.qzt
      Сведения о тесте: название, идентификатор, время загрузки на сервер,
      перемешивание и по строке на вопрос (тип, число ответов, буквы верных
      ответов, размер рисунка).
  examora-cli convert ВХОД.qzt ВЫХОД.qzt
      Читает тест и записывает его заново в формате программы. Если тест
      не прочитан, файл ВЫХОД не создаётся и не меняется.
  examora-cli results ФАЙЛ.json [--json | --csv]
      Результаты тестирования, сначала самые новые. Файл: документ результатов
      {"results":[...]} или ответ базы данных, в UTF-8 или UTF-16 с меткой
      порядка байтов либо в UTF-8 без неё.
      Без параметра: таблица для чтения.
      --json  документ результатов одной строкой, без перевода строки в конце.
      --csv   таблица для Excel и LibreOffice Calc: UTF-8 с меткой порядка
              байтов, разделитель «;», строки оканчиваются CR LF.
  examora-cli export ВХОД.qzt ВЫХОД.html [--order-as-is | --shuffle] [--seed N]
                    [--table inline|file|none] [--header ТЕКСТ]
      Тест в HTML для печати, как его сохраняет окно экспорта: UTF-8 с меткой
      порядка байтов. Файлы записываются, только если тест прочитан.
      --order-as-is  вопросы и ответы в порядке теста;
      --shuffle      вопросы и ответы в случайном порядке;
                     без этих параметров порядок случайный, если в тесте
                     включено перемешивание.
      --seed N       число от 0 до 4294967295: с тем же N случайный порядок
                     получается тем же.
      --table file   таблица верных ответов отдельным файлом рядом с ВЫХОД:
                     «Тест.html» → «Тест (ответы).html» (по умолчанию);
      --table inline таблица в том же файле, на отдельной странице;
      --table none   без таблицы.
      --header ТЕКСТ заголовок страницы, по умолчанию - название теста;
                     пустой ТЕКСТ - без заголовка. Текст вставляется как
                     есть, разметка HTML в нём действует. Текст, который
                     начинается с «-», задаётся так: --header=ТЕКСТ.
  examora-cli pdf ВХОД.qzt ВЫХОД.pdf [--order-as-is | --shuffle] [--seed N]
                [--table inline|none] [--header ТЕКСТ] [--variants N]
      Тест в PDF на листах A4, как его печатает окно печати: вопросы, затем
      на отдельной странице таблица верных ответов (--table inline, по
      умолчанию) или без неё (--table none). Порядок, --seed и --header - как
      у export. Экран не нужен.
      --variants N   N вариантов (от 1 до 100), каждый в своём случайном
                     порядке и с новой страницы; к заголовку добавляется
                     «Вариант k», таблица варианта идёт сразу за ним.
  examora-cli qr ВХОД.qzt ВЫХОД.png
      QR-код доступа к загруженному тесту: ссылка для учеников (префикс
      ссылки из настроек сервера и идентификатор теста), PNG. Тест без
      идентификатора (не загружавшийся на сервер) - ошибка.
  examora-cli upload ФАЙЛ.qzt
      Загружает тест на сервер, как окно загрузки: тест без идентификатора -
      новой записью, тест с идентификатором - на место своей записи. Затем
      в файл записываются идентификатор и время загрузки, остальное в нём
      не меняется; при ошибке файл остаётся прежним. Выводит идентификатор
      в первой строке и ссылку доступа для учеников во второй. Ход загрузки
      виден, только когда сообщения идут в терминал.
  examora-cli download ФАЙЛ.qzt [--json | --csv]
      Результаты тестирования с сервера по идентификатору теста, в том же
      виде, что у results.
  examora-cli --help
      Эта справка.
  examora-cli --version
      Версия программы.

Параметр со значением можно записать и одним словом: --seed=5.

Сервер для upload, download и qr: переменные окружения EXAMORA_DATABASE_URL,
EXAMORA_DATABASE_SECRET и EXAMORA_LINK_PREFIX, а без них - настройки сервера
редактора.

Коды завершения: 0 - успешно, 1 - ошибка во входных данных или при записи,
2 - неверный вызов, 3 - запрос к серверу не удался, 4 - на сервере ничего
не найдено.
)"_s;

const QString DateTimeFormat = u"hh:mm:ss dd.MM.yyyy"_s;

// ---- output ---------------------------------------------------------------------------

void Write(std::FILE *AStream, const QByteArray &ABytes)
{
    std::fwrite(ABytes.constData(), 1, static_cast<size_t>(ABytes.size()), AStream);
    std::fflush(AStream);
}

void Print(const QString &AText)
{
    Write(stdout, AText.toUtf8());
}

void PrintError(const QString &AText)
{
    Write(stderr, (u"examora-cli: "_s + AText + u'\n').toUtf8());
}

// ---- arguments ------------------------------------------------------------------------

struct TArguments
{
    QString Command;
    QStringList Files;
    QStringList Options;           // options without a value, as given
    QMap<QString, QString> Values; // options with a value, by name
};

// Options that take a value, given as "--name VALUE" or "--name=VALUE".
const QStringList ValueOptions{u"--seed"_s, u"--table"_s, u"--header"_s, u"--variants"_s};

bool IsOption(const QString &AArgument)
{
    return AArgument.startsWith(u'-') && AArgument.size() > 1;
}

// Options start with '-'; after "--" everything is a file name. A value that begins with '-'
// would read as an option, so it is given after '='.
TArguments SplitArguments(const QStringList &AArguments)
{
    TArguments result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < AArguments.size(); ++i) {
        const QString &argument = AArguments[i];
        if (!optionsEnded && argument == u"--"_s) {
            optionsEnded = true;
        } else if (!optionsEnded && IsOption(argument)) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (equals < 0 && !ValueOptions.contains(name)) {
                result.Options << argument;
                continue;
            }
            if (result.Values.contains(name))
                FailUsage(u"параметр «%1» указан дважды"_s.arg(name));
            if (equals >= 0) {
                result.Values.insert(name, argument.mid(equals + 1));
            } else if (i + 1 < AArguments.size() && !IsOption(AArguments[i + 1])) {
                result.Values.insert(name, AArguments[++i]);
            } else {
                FailUsage(
                    u"у параметра «%1» нет значения (значение, начинающееся с «-», пишется так: %1=ЗНАЧЕНИЕ)"_s
                        .arg(name));
            }
        } else if (result.Command.isEmpty()) {
            result.Command = argument;
        } else {
            result.Files << argument;
        }
    }
    return result;
}

void ExpectFiles(const TArguments &AArguments, qsizetype ACount)
{
    if (AArguments.Files.size() < ACount)
        FailUsage(u"команде %1 не хватает имени файла"_s.arg(AArguments.Command));
    if (AArguments.Files.size() > ACount)
        FailUsage(u"лишний аргумент «%1»"_s.arg(AArguments.Files.at(ACount)));
}

// AAllowed: options without a value, of which at most one may be given; AValues: options
// with a value.
void ExpectOptions(const TArguments &AArguments, const QStringList &AAllowed, const QStringList &AValues = {})
{
    for (const QString &option : AArguments.Options)
        if (!AAllowed.contains(option))
            FailUsage(u"неизвестный параметр «%1»"_s.arg(option));
    for (const QString &name : AArguments.Values.keys()) {
        if (AAllowed.contains(name))
            FailUsage(u"параметр «%1» задаётся без значения"_s.arg(name));
        if (!AValues.contains(name))
            FailUsage(u"неизвестный параметр «%1»"_s.arg(name));
    }
    if (AArguments.Options.size() > 1)
        FailUsage(u"параметры %1 несовместимы"_s.arg(AArguments.Options.join(u", "_s)));
}

// ---- tests ----------------------------------------------------------------------------

// The reader's message, prefixed with the file's name unless it names the file already.
QString InputMessage(const QString &AFileName, const QString &AMessage)
{
    if (AMessage.contains(u"«%1»"_s.arg(QDir::toNativeSeparators(AFileName))))
        return AMessage;
    return u"файл «%1»: %2"_s.arg(AFileName, AMessage);
}

// Reads a test file; a missing or unreadable file, a folder or a pipe in its place ends the run
// with exit code 1.
void LoadTest(TTest &ATest, const QString &AFileName)
{
    try {
        if (!ATest.LoadFromFile(AFileName))
            FailInput(u"файл «%1» не найден"_s.arg(AFileName));
    } catch (const EDataError &error) {
        FailInput(InputMessage(AFileName, error.Message()));
    }
}

QString YesNo(bool AValue)
{
    return AValue ? u"да"_s : u"нет"_s;
}

QString RightLetters(const TQuestion &AQuestion)
{
    QStringList letters;
    for (int i = 0; i < AQuestion.Answers().Count(); ++i)
        if (AQuestion.Answers()[i]->Right())
            // Answers past the last letter have none; their number stands in.
            letters << (i < Consts::AnswerLetters.size() ? QString(Consts::AnswerLetters.at(i))
                                                         : u"№%1"_s.arg(i + 1));
    return letters.isEmpty() ? u"нет"_s : letters.join(u", "_s);
}

QString QuestionLine(int ANumber, const TQuestion &AQuestion)
{
    // The size is known without decoding the picture.
    const QSize size = AQuestion.ImageSize();
    return u"%1. %2; ответов: %3; верные: %4; рисунок: %5\n"_s.arg(
        QString::number(ANumber),
        AQuestion.AnswersType() == TAnswersType::Multi ? u"Мультивыбор"_s : u"Один ответ"_s,
        QString::number(AQuestion.Answers().Count()), RightLetters(AQuestion),
        AQuestion.HasImage() ? u"%1x%2"_s.arg(size.width()).arg(size.height()) : u"нет"_s);
}

int RunInfo(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {});
    ExpectFiles(AArguments, 1);
    TTest test;
    LoadTest(test, AArguments.Files[0]);

    QString text = u"Название: %1\n"_s.arg(test.Title());
    text += u"Идентификатор: %1\n"_s.arg(test.ID());
    text += test.ID().isEmpty()
                ? u"Загружен: тест не загружался на сервер\n"_s
                : u"Загружен: %1\n"_s.arg(OleToDateTime(test.Uploaded()).toString(DateTimeFormat));
    text += u"Перемешивать вопросы и ответы: %1\n"_s.arg(YesNo(test.Shuffle()));
    text += u"Вопросов: %1\n"_s.arg(test.Count());
    for (int i = 0; i < test.Count(); ++i)
        text += QuestionLine(i + 1, *test[i]);
    Print(text);
    return ExitOk;
}

int RunConvert(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {});
    ExpectFiles(AArguments, 2);
    // The output is written only after the whole input has been read.
    TTest test;
    LoadTest(test, AArguments.Files[0]);
    QString reason;
    if (!test.SaveToFile(AArguments.Files[1], &reason))
        FailInput(u"не удалось записать файл «%1»: %2"_s.arg(AArguments.Files[1], reason));
    return ExitOk;
}

// ---- export ---------------------------------------------------------------------------

// A seed is what the generator takes: 0..4294967295, in decimal digits.
std::optional<quint32> SeedValue(const TArguments &AArguments)
{
    const auto value = AArguments.Values.constFind(u"--seed"_s);
    if (value == AArguments.Values.constEnd())
        return std::nullopt;
    const bool digits =
        !value->isEmpty() && value->size() <= 10 &&
        std::all_of(value->begin(), value->end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    const qulonglong seed = value->toULongLong();
    if (!digits || seed > 0xFFFFFFFFu)
        FailUsage(u"значение --seed «%1» должно быть целым числом от 0 до 4294967295"_s.arg(*value));
    return static_cast<quint32>(seed);
}

TestHtml::TAnswersTable TableValue(const TArguments &AArguments)
{
    static const std::map<QString, TestHtml::TAnswersTable> tables{
        {u"file"_s, TestHtml::TAnswersTable::File},
        {u"inline"_s, TestHtml::TAnswersTable::Inline},
        {u"none"_s, TestHtml::TAnswersTable::None}};
    const QString value = AArguments.Values.value(u"--table"_s, u"file"_s);
    const auto table = tables.find(value);
    if (table == tables.end())
        FailUsage(u"значение --table «%1» должно быть inline, file или none"_s.arg(value));
    return table->second;
}

// The order the print and export dialogs start with: shuffled exactly when the test's flag is
// set, unless an option says otherwise.
void ArrangeQuestions(TTest &ATest, const TArguments &AArguments, std::optional<quint32> ASeed)
{
    const bool shuffle = AArguments.Options.contains(u"--shuffle"_s) ||
                         (ATest.Shuffle() && !AArguments.Options.contains(u"--order-as-is"_s));
    // Constructing a test reseeds the generator from the clock, so the seed comes after it.
    if (ASeed)
        SharedRandom().seed(*ASeed);
    if (shuffle)
        ATest.ShuffleQuestions(true);
}

// The export dialog's defaults: the test's own order or a shuffled one as its flag says, the
// table in a file of its own, the title as the header.
int RunExport(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {u"--order-as-is"_s, u"--shuffle"_s}, ValueOptions);
    ExpectFiles(AArguments, 2);
    const std::optional<quint32> seed = SeedValue(AArguments);
    const TestHtml::TAnswersTable table = TableValue(AArguments);

    TTest test;
    LoadTest(test, AArguments.Files[0]);
    ArrangeQuestions(test, AArguments, seed);
    const QString header = AArguments.Values.value(u"--header"_s, test.Title());

    QString failedFile;
    QString reason;
    if (!TestHtml::ExportTestHtml(test, header, table, AArguments.Files[1], &failedFile, &reason))
        FailInput(u"не удалось записать файл «%1»: %2"_s.arg(failedFile, reason));
    return ExitOk;
}

// ---- pdf ------------------------------------------------------------------------------

#ifdef EXAMORA_PDF
constexpr int MaxVariants = 100;

// 0 when no variants are asked for.
int VariantsValue(const TArguments &AArguments)
{
    const auto value = AArguments.Values.constFind(u"--variants"_s);
    if (value == AArguments.Values.constEnd())
        return 0;
    bool number = false;
    const int count = value->toInt(&number);
    if (!number || count < 1 || count > MaxVariants)
        FailUsage(
            u"значение --variants «%1» должно быть целым числом от 1 до %2"_s.arg(*value).arg(MaxVariants));
    return count;
}

// What the print dialog prints with its defaults: the questions without zoom and the answer
// table on a page of its own.
int RunPdf(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {u"--order-as-is"_s, u"--shuffle"_s}, ValueOptions);
    ExpectFiles(AArguments, 2);
    const std::optional<quint32> seed = SeedValue(AArguments);
    const QString table = AArguments.Values.value(u"--table"_s, u"inline"_s);
    if (table != u"inline"_s && table != u"none"_s)
        FailUsage(u"значение --table «%1» для pdf должно быть inline или none"_s.arg(table));
    const int variants = VariantsValue(AArguments);
    if (variants > 0 && AArguments.Options.contains(u"--order-as-is"_s))
        FailUsage(u"параметры --variants и --order-as-is несовместимы: варианты всегда перемешиваются"_s);

    TTest test;
    LoadTest(test, AArguments.Files[0]);
    const QString header = AArguments.Values.value(u"--header"_s, test.Title());
    const TestHtml::TOptions options{.WithTable = table == u"inline"_s};
    QString html;
    if (variants > 0) {
        html = TestHtml::GetVariantsHtml(test, header, variants, options, seed);
    } else {
        ArrangeQuestions(test, AArguments, seed);
        html = TestHtml::GetTestHtml(test, header, options);
    }
    QString reason;
    if (!HtmlToPdf(html, AArguments.Files[1], &reason))
        FailInput(u"не удалось записать файл «%1»: %2"_s.arg(AArguments.Files[1], reason));
    return ExitOk;
}

// The command is known before the application object exists, and only pdf needs the page
// engine, which must be prepared first and wants a GUI application.
bool AsksForPdf(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        if (argument == "--")
            return i + 1 < argc && QByteArray(argv[i + 1]) == "pdf";
        if (!argument.startsWith('-') || argument.size() == 1)
            return argument == "pdf";
        if (!argument.contains('=') && ValueOptions.contains(QString::fromLatin1(argument)))
            ++i; // its value
    }
    return false;
}
#endif

// ---- server ---------------------------------------------------------------------------

void CheckKey(const QString &AID)
{
    if (!TFirebaseTest::IsValidKey(AID))
        FailInput(u"идентификатор теста «%1» не годится для сервера"_s.arg(AID));
}

// The identifier the test got from its last upload.
void ExpectServerID(const TTest &ATest, const QString &AFileName)
{
    if (ATest.ID().isEmpty())
        FailInput(u"у теста «%1» нет идентификатора: он не загружался на сервер"_s.arg(AFileName));
    CheckKey(ATest.ID());
}

bool StderrIsTerminal()
{
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// One line "Загрузка: 45%" rewritten in place, and wiped before anything else is printed.
// Only on a terminal: a script reading the messages gets no control characters.
class TProgressLine
{
public:
    explicit TProgressLine(const QString &ATitle) : FTitle(ATitle), FOn(StderrIsTerminal()) {}
    TProgressLine(const TProgressLine &) = delete;
    TProgressLine &operator=(const TProgressLine &) = delete;
    ~TProgressLine()
    {
        if (FShown > 0)
            Write(stderr, (u'\r' + QString(FShown, u' ') + u'\r').toUtf8());
    }

    // The client's progress: (start + read) of length; an unknown length shows nothing.
    void Show(qint64 AStartPosition, qint64 AContentLength, qint64 AReadCount)
    {
        if (!FOn || AContentLength <= 0)
            return;
        const qint64 done = std::max<qint64>(AStartPosition, 0) + AReadCount;
        const int percent = int(std::clamp<qint64>(done * 100 / AContentLength, 0, 100));
        if (percent == FPercent)
            return;
        FPercent = percent;
        const QString text = u"%1: %2%"_s.arg(FTitle).arg(percent);
        FShown = std::max(FShown, text.size());
        Write(stderr, (u'\r' + text).toUtf8());
    }

private:
    QString FTitle;
    bool FOn;
    int FPercent = -1;
    qsizetype FShown = 0;
};

struct TOutcome
{
    TFirebaseTestResult Result = TFirebaseTestResult::None;
    QString Data;
    QString ErrorText;
};

// Starts one request through AStart and runs the events until its outcome arrives. A request
// the client refuses to send (bad server address, oversized picture) is bad input.
TOutcome RunRequest(TFirebaseTest &AClient, const QString &AProgressTitle,
                    const std::function<bool()> &AStart)
{
    TProgressLine progress(AProgressTitle);
    AClient.SetOnProgress([&progress](TFirebaseTest *, qint64 AStartPosition, qint64, qint64 AContentLength,
                                      qint64 AReadCount, qint64,
                                      bool &) { progress.Show(AStartPosition, AContentLength, AReadCount); });
    QEventLoop loop;
    TOutcome outcome;
    // Only records: a failure must not be thrown through the event loop.
    AClient.SetOnFinish(
        [&outcome, &loop](TFirebaseTest *ASender, TFirebaseTestResult AResult, const QString &AData) {
            outcome = TOutcome{AResult, AData, ASender->ErrorText()};
            loop.quit();
        });
    if (!AStart())
        FailInput(AClient.ErrorText());
    loop.exec();
    // The handlers point into this frame.
    AClient.SetOnProgress({});
    AClient.SetOnFinish({});
    return outcome;
}

// Any outcome but OK ends the run; AWhat says what failed.
void ExpectSuccess(const TOutcome &AOutcome, const QString &AWhat, const QString &ANotFound)
{
    switch (AOutcome.Result) {
    case TFirebaseTestResult::OK:
        return;
    case TFirebaseTestResult::NotFound:
        FailNotFound(ANotFound);
    default:
        FailRequest(AOutcome.ErrorText.isEmpty() ? AWhat : u"%1. %2"_s.arg(AWhat, AOutcome.ErrorText));
    }
}

// The upload dialog's upload: a new record for a test without an identifier, its own record
// otherwise; then the file takes the identifier and the upload time.
int RunUpload(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {});
    ExpectFiles(AArguments, 1);
    const QString fileName = AArguments.Files[0];
    TTest test;
    LoadTest(test, fileName);
    if (!test.ID().isEmpty())
        CheckKey(test.ID());

    // A copy is sent, so the file keeps its own update flag.
    TTest sent;
    sent.Assign(test);
    const TDatabaseSettings settings = TDatabaseSettings::Load();
    const std::unique_ptr<TFirebaseTest> client = settings.CreateClient();
    const TOutcome outcome =
        RunRequest(*client, u"Загрузка"_s, [&client, &sent] { return TestUpload::Start(*client, sent); });
    ExpectSuccess(outcome, u"не удалось загрузить тест «%1» на сервер"_s.arg(fileName),
                  u"сервер не вернул запись теста «%1»"_s.arg(fileName));

    TestUpload::Stamp(test, outcome.Data);
    QString reason;
    if (!test.SaveToFile(fileName, &reason))
        FailInput(
            u"тест загружен на сервер с идентификатором «%1», но записать файл «%2» не удалось: %3"_s.arg(
                outcome.Data, fileName, reason));
    Print(outcome.Data + u'\n' + AccessQrCode::AccessLink(settings.LinkPrefix(), outcome.Data) + u'\n');
    return ExitOk;
}

// ---- qr -------------------------------------------------------------------------------

// The code the upload dialog shows for the test, saved as the dialog saves it.
int RunQr(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {});
    ExpectFiles(AArguments, 2);
    TTest test;
    LoadTest(test, AArguments.Files[0]);
    ExpectServerID(test, AArguments.Files[0]);
    const QString link = AccessQrCode::AccessLink(TDatabaseSettings::Load().LinkPrefix(), test.ID());
    const QImage image = AccessQrCode::QrImage(link);
    if (image.isNull())
        FailInput(u"ссылка «%1» не помещается в QR-код"_s.arg(link));
    QString reason;
    if (!AccessQrCode::SavePng(image, AArguments.Files[1], &reason))
        FailInput(u"не удалось записать файл «%1»: %2"_s.arg(AArguments.Files[1], reason));
    return ExitOk;
}

// ---- results --------------------------------------------------------------------------

// In the format the one option of AArguments asks for: --json, --csv or a table.
void PrintResults(const TTestResults &AResults, const TArguments &AArguments)
{
    const QString format = AArguments.Options.value(0);
    if (format == u"--json"_s)
        Print(AResults.ToString());
    else if (format == u"--csv"_s)
        Write(stdout, ResultsExport::Csv(AResults));
    else
        Print(ResultsExport::Table(AResults));
}

int RunResults(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {u"--json"_s, u"--csv"_s});
    ExpectFiles(AArguments, 1);
    const QString fileName = AArguments.Files[0];
    if (!QFileInfo::exists(fileName))
        FailInput(u"файл «%1» не найден"_s.arg(fileName));

    TTestResults results;
    try {
        results.LoadFromFile(fileName);
    } catch (const EDataError &error) {
        FailInput(InputMessage(fileName, error.Message()));
    }

    PrintResults(results, AArguments);
    return ExitOk;
}

// The results window's download, printed as results prints a file.
int RunDownload(const TArguments &AArguments)
{
    ExpectOptions(AArguments, {u"--json"_s, u"--csv"_s});
    ExpectFiles(AArguments, 1);
    TTest test;
    LoadTest(test, AArguments.Files[0]);
    ExpectServerID(test, AArguments.Files[0]);

    const std::unique_ptr<TFirebaseTest> client = TDatabaseSettings::Load().CreateClient();
    const TOutcome outcome = RunRequest(*client, u"Получение результатов"_s, [&client, &test] {
        return client->Download(TFirebaseDownloadContentType::Results, test.ID());
    });
    ExpectSuccess(outcome, u"не удалось получить результаты теста с сервера"_s,
                  u"Результаты выполнения теста не найдены"_s);

    TTestResults results;
    try {
        results.ParseFromData(outcome.Data);
    } catch (const EDataError &error) {
        FailRequest(u"ответ сервера - не результаты теста: %1"_s.arg(error.Message()));
    }
    PrintResults(results, AArguments);
    return ExitOk;
}

// ---- entry ----------------------------------------------------------------------------

int Run(const QStringList &AArguments)
{
    const TArguments arguments = SplitArguments(AArguments);
    if (arguments.Options.contains(u"--help"_s) || arguments.Options.contains(u"-h"_s)) {
        Print(Usage);
        return ExitOk;
    }
    if (arguments.Options.contains(u"--version"_s)) {
        TFileVersion version;
        if (!ReadFileVersion(QCoreApplication::applicationFilePath(), version))
            FailInput(u"версия программы не записана в её файле"_s);
        Print(u"examora-cli "_s + FileVersionToStr(version) + u'\n');
        return ExitOk;
    }
    static const std::map<QString, std::function<int(const TArguments &)>> commands{
        {u"info"_s, RunInfo},         {u"convert"_s, RunConvert}, {u"results"_s, RunResults},
        {u"export"_s, RunExport},     {u"qr"_s, RunQr},           {u"upload"_s, RunUpload},
        {u"download"_s, RunDownload},
#ifdef EXAMORA_PDF
        {u"pdf"_s, RunPdf},
#endif
    };
    if (arguments.Command.isEmpty())
        FailUsage(u"не указана команда"_s);
    const auto command = commands.find(arguments.Command);
    if (command == commands.end())
        FailUsage(u"неизвестная команда «%1»"_s.arg(arguments.Command));
    return command->second(arguments);
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // CSV lines end in CR LF of their own; the console shows UTF-8.
    _setmode(_fileno(stdout), _O_BINARY);
    SetConsoleOutputCP(CP_UTF8);
#endif
    QuietLibraryMessages();
#ifdef EXAMORA_PDF
    std::unique_ptr<QCoreApplication> application;
    if (AsksForPdf(argc, argv)) {
        // Nothing is shown: the page is laid out off screen, with or without a display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        PrepareHtmlEngine();
        application = std::make_unique<QApplication>(argc, argv);
    } else {
        application = std::make_unique<QCoreApplication>(argc, argv);
    }
    const QCoreApplication &app = *application;
#else
    QCoreApplication app(argc, argv);
#endif
    LoadQtTranslations();
    try {
        return Run(app.arguments().mid(1));
    } catch (const TFailure &failure) {
        PrintError(failure.Message);
        if (failure.Code == ExitUsage)
            Write(stderr, u"Справка: examora-cli --help\n"_s.toUtf8());
        return failure.Code;
    } catch (const std::exception &error) {
        PrintError(u"непредвиденная ошибка: %1"_s.arg(QString::fromLocal8Bit(error.what())));
        return ExitBadInput;
    }
}
