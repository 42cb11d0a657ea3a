// Question banks in the main window: Import opens one as a new untitled test and says what
// came in, Append takes one like a test, Export writes the test in the chosen format.

#include "Data/BankCheck.h"
#include "Data/Banks/BankFile.h"
#include "MainWindowKit.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>

using namespace Qt::StringLiterals;
using Kit::Action;

namespace {

using BankCheck::Lines;

// The title of the modal dialog that AOpen brings up, closed at once; empty when none came.
QString ModalOpenedBy(const std::function<void()> &AOpen)
{
    QString title;
    QTimer poll;
    // The timer fires inside any nested event loop AOpen starts, so a modal dialog is found while
    // AOpen is still blocked in it.
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            title = dialog->windowTitle();
            // Rejecting ends the dialog's loop and lets AOpen return; when no dialog ever appears,
            // the title stays empty.
            dialog->reject();
        }
    });
    poll.start();
    AOpen();
    return title;
}

} // namespace

class TestBanks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void importOpensUntitledTest();
    void importListsTenItems();
    void importOfBadFileKeepsDocument_data();
    void importOfBadFileKeepsDocument();
    void appendTakesBank();
    void exportWrites_data();
    void exportWrites();
    void uploadWarnsOfQuestionsWithoutRightAnswer_data();
    void uploadWarnsOfQuestionsWithoutRightAnswer();

private:
    // Each name resolves inside FDir, which init recreates, so files never carry over between test
    // functions.
    QString Path(const QString &AName) const { return FDir->filePath(AName); }

    QTemporaryDir FHome;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TfmMain> FWindow;
};

void TestBanks::initTestCase()
{
    QVERIFY(FHome.isValid());
    Kit::IsolateUserFolders(FHome);
}

void TestBanks::init()
{
    // Settings left by an earlier test function are removed before the window is created.
    Kit::RemoveSettings();
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FWindow = Kit::ShowWindow();
}

void TestBanks::cleanup()
{
    // The window is destroyed before the messages are checked, so anything it reports while
    // closing is counted too; the folder goes last, once no window uses its files.
    FWindow.reset();
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
    FDir.reset();
}

void TestBanks::importOpensUntitledTest()
{
    TfmMain &w = *FWindow;
    // The bank comes from the fixtures folder named by an environment variable.
    DialogsTestHook::PushFileName(qEnvironmentVariable("EXAMORA_FIXTURES") + u"/banks/bank.gift"_s);
    // This Ok answers the summary box the import shows.
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actImport")->trigger();
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), u"Импорт вопросов"_s);
    // The summary gives imported and skipped counts, each skipped item with its line, then what
    // was not carried over.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList({u"Импортировано вопросов: 5. Пропущено: 1\n"
                                                           u"строка 20: эссе не переносится\n"
                                                           u"Категории не перенесены: 1\n"
                                                           u"Отзывы к ответам не перенесены: 2\n"
                                                           u"Общие отзывы к вопросам не перенесены: 1"_s}));
    QCOMPARE(Kit::QuestionCount(w), 5);
    // Lines writes each question as type, text, then right answers marked + and wrong ones -;
    // index 1 is the second imported question, a multi-answer one.
    QCOMPARE(Lines(w.Test()).at(1), u"M|Какие из чисел простые?|+2|+3|-4"_s);
    QVERIFY(w.Edited());
    // An imported bank gets an untitled name and starts out unsaved.
    QCOMPARE(w.windowTitle(), u"Examora - Тест 1.qzt [не сохранено]"_s);

    // Saving asks for a name: the test has no file yet.
    DialogsTestHook::PushFileName(Path(u"saved.qzt"_s));
    Action(w, "actSave")->trigger();
    TTest saved;
    QVERIFY(saved.LoadFromFile(Path(u"saved.qzt"_s)));
    QCOMPARE(Lines(saved), Lines(w.Test()));
    QCOMPARE(saved.Count(), 5);
}

void TestBanks::importListsTenItems()
{
    QByteArray gift = "Q {=a ~b}\n\n";
    for (int i = 0; i < 12; ++i)
        gift += "Essay " + QByteArray::number(i) + " {}\n\n";
    QVERIFY(Kit::WriteBytes(Path(u"essays.txt"_s), gift));
    DialogsTestHook::PushFileName(Path(u"essays.txt"_s));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(*FWindow, "actImport")->trigger();
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages.first().split(u'\n');
    // 12 lines: the header, ten listed skips and one tail line, so the list stops at ten and the
    // other 2 of the 12 are only counted.
    QCOMPARE(lines.size(), 12);
    QCOMPARE(lines.first(), u"Импортировано вопросов: 1. Пропущено: 12"_s);
    QCOMPARE(lines.at(1), u"строка 3: эссе не переносится"_s);
    QCOMPARE(lines.last(), u"и ещё 2"_s);
    QCOMPARE(Kit::QuestionCount(*FWindow), 1);
}

void TestBanks::importOfBadFileKeepsDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: the test file itself
    QTest::addColumn<QString>("reason");
    QTest::newRow("broken xml") << u"bad.xml"_s << "<quiz><question>"_ba << u"ошибка в записи XML"_s;
    // An empty content column makes this row import the test file written at 712 itself.
    QTest::newRow("a test") << u"doc.qzt"_s << QByteArray() << u"это тест Examora, а не банк вопросов"_s;
    QTest::newRow("words") << u"words.txt"_s << "just words"_ba << u"формат файла не распознан"_s;
}

void TestBanks::importOfBadFileKeepsDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path(u"doc.qzt"_s), u"Doc"_s, u"q"_s, 2));
    w.OpenTest(Path(u"doc.qzt"_s));
    // For the test-file row nothing more is written; the file already exists.
    if (!content.isEmpty())
        QVERIFY(Kit::WriteBytes(Path(name), content));
    DialogsTestHook::PushFileName(Path(name));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actImport")->trigger();
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    // Only the start is checked: the path in native separators and the reason; more detail may
    // follow.
    QVERIFY2(messages.first().startsWith(u"Не удалось импортировать вопросы из файла «%1».\n%2"_s.arg(
                 QDir::toNativeSeparators(Path(name)), reason)),
             qPrintable(messages.first()));
    // A failed import leaves the open document as it was: same questions, same file, not edited.
    QCOMPARE(Kit::QuestionCount(w), 2);
    QCOMPARE(w.FileName(), Path(u"doc.qzt"_s));
    QVERIFY(!w.Edited());
}

void TestBanks::appendTakesBank()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path(u"doc.qzt"_s), u"Doc"_s, u"q"_s, 1));
    w.OpenTest(Path(u"doc.qzt"_s));
    // Aiken text: options lettered A and B, and the ANSWER line marks A as right.
    QVERIFY(Kit::WriteBytes(Path(u"aiken.txt"_s), "Столица?\nA) Париж\nB) Лион\nANSWER: A\n"));
    DialogsTestHook::PushFileName(Path(u"aiken.txt"_s));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actAppend")->trigger();
    // Append reports its result in the same summary form as Import.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{u"Импортировано вопросов: 1. Пропущено: 0"_s});
    QCOMPARE(Kit::QuestionCount(w), 2);
    QVERIFY(w.Edited());
    DialogsTestHook::PushFileName(Path(u"doc.qzt"_s));
    Action(w, "actSave")->trigger();
    TTest saved;
    QVERIFY(saved.LoadFromFile(Path(u"doc.qzt"_s)));
    // The appended question follows the existing one, so the saved order is the old test first.
    QCOMPARE(Lines(saved), QStringList({u"S|q 1|+да|-нет"_s, u"S|Столица?|+Париж|-Лион"_s}));
}

void TestBanks::exportWrites_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("messages"); // the summary box, when something was left out
    QTest::addColumn<int>("questionsBack");

    // Moodle XML keeps the picture, so no summary box appears and no answer is queued for one.
    QTest::newRow("moodle xml keeps everything") << u"out.xml"_s << QStringList() << 2;
    QTest::newRow("gift has no pictures")
        << u"out.gift"_s
        << QStringList{u"Записано вопросов: 2. Пропущено: 0\nвопрос 1: картинка не записана: в GIFT её нет"_s}
        << 2;
    // A name with no extension is written as GIFT, the first type offered, and gets .gift added,
    // as 792 expects.
    QTest::newRow("no extension: the first type")
        << u"out"_s
        << QStringList{u"Записано вопросов: 2. Пропущено: 0\nвопрос 1: картинка не записана: в GIFT её нет"_s}
        << 2;
    // Aiken cannot hold the multi-answer question, so only the first one is written and comes
    // back.
    QTest::newRow("aiken has one answer only")
        << u"out.txt"_s
        << QStringList{u"Записано вопросов: 1. Пропущено: 1\nвопрос 1: картинка не записана: в Aiken её нет\n"
                       u"вопрос 2: в Aiken нет вопросов с несколькими ответами"_s}
        << 1;
}

void TestBanks::exportWrites()
{
    QFETCH(QString, name);
    QFETCH(QStringList, messages);
    QFETCH(int, questionsBack);
    TfmMain &w = *FWindow;
    TTest test;
    test.Add(Kit::MakeQuestion(u"Что на картинке?"_s, TAnswersType::Single,
                               {{u"кот"_s, true}, {u"пёс"_s, false}}, Kit::MakePicture(40, 30, 7)));
    test.Add(Kit::MakeQuestion(u"Простые?"_s, TAnswersType::Multi,
                               {{u"2"_s, true}, {u"3"_s, true}, {u"4"_s, false}}));
    QVERIFY(test.SaveToFile(Path(u"pictures.qzt"_s)));
    w.OpenTest(Path(u"pictures.qzt"_s));

    DialogsTestHook::PushFileName(Path(name));
    // One Ok is queued for each summary box the row expects.
    for (qsizetype i = 0; i < messages.size(); ++i)
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actExportBank")->trigger();
    // The proposed name is always the test's own name with .gift, whichever file is then chosen.
    QCOMPARE(DialogsTestHook::LastProposedFileName(), Path(u"pictures.gift"_s));
    QCOMPARE(DialogsTestHook::TakeMessages(), messages);
    // Exporting does not mark the test as edited.
    QVERIFY(!w.Edited());

    const QString written = QFileInfo(name).suffix().isEmpty() ? Path(name + u".gift"_s) : Path(name);
    TTest back;
    TImportReport report;
    QString error;
    QVERIFY2(BankFile::Read(written, TBankFormat::Unknown, back, report, &error), qPrintable(error));
    // Only the first questionsBack questions are compared, since Aiken drops the second.
    QCOMPARE(Lines(back), Lines(w.Test()).mid(0, questionsBack));
    // Only Moodle XML carries the picture, so only there is it compared.
    if (name.endsWith(u".xml"_s))
        QVERIFY(Kit::SamePicture(back[0]->Image(), w.Test()[0]->Image()));
}

void TestBanks::uploadWarnsOfQuestionsWithoutRightAnswer_data()
{
    QTest::addColumn<QByteArray>("gift");
    QTest::addColumn<QList<TMsgAnswer>>("answers"); // to the warning, when one is expected
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<bool>("uploadOpens");

    // Q2 and Q4 list only wrong options (marked ~), so the warning names questions 2 and 4.
    const QByteArray twoWithout = "Q1 {=a ~b}\n\nQ2 {~a ~b}\n\nQ3 {=a ~b}\n\nQ4 {~x ~y}\n";
    const QString warning = u"Вопросы без правильного ответа: 2, 4. Загрузить всё равно?"_s;
    QTest::newRow("no: nothing is uploaded")
        << twoWithout << QList<TMsgAnswer>{TMsgAnswer::No} << QStringList{warning} << false;
    QTest::newRow("yes: the upload opens")
        << twoWithout << QList<TMsgAnswer>{TMsgAnswer::Yes} << QStringList{warning} << true;
    // Closing the box (Cancel) is treated like No.
    QTest::newRow("closed box: nothing is uploaded")
        << twoWithout << QList<TMsgAnswer>{TMsgAnswer::Cancel} << QStringList{warning} << false;
    // With a right answer everywhere no warning appears and no answer is queued.
    QTest::newRow("every question has a right answer: no warning")
        << "Q1 {=a ~b}\n\nQ2 {~a =b}\n"_ba << QList<TMsgAnswer>() << QStringList() << true;
}

// Imported questions may have no right answer; Ctrl+U names them before anything is sent.
void TestBanks::uploadWarnsOfQuestionsWithoutRightAnswer()
{
    QFETCH(QByteArray, gift);
    QFETCH(QList<TMsgAnswer>, answers);
    QFETCH(QStringList, warnings);
    QFETCH(bool, uploadOpens);
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteBytes(Path(u"bank.gift"_s), gift));
    DialogsTestHook::PushFileName(Path(u"bank.gift"_s));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actImport")->trigger();
    // The import summary is dropped so the check at 838 sees only what the upload produces.
    DialogsTestHook::TakeMessages();

    for (const TMsgAnswer answer : answers)
        DialogsTestHook::PushAnswer(answer);
    // The upload dialog is modal; ModalOpenedBy records its title and rejects it at once.
    const QString opened = ModalOpenedBy([&w] { Action(w, "actUpload")->trigger(); });
    QCOMPARE(DialogsTestHook::TakeMessages(), warnings);
    QCOMPARE(opened, uploadOpens ? u"Загрузка теста на сервер"_s : QString());
    // The test's ID stays empty in every row.
    QVERIFY(w.Test().ID().isEmpty());
}

QTEST_MAIN(TestBanks)
#include "tst_banks.moc"
