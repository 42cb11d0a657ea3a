// The takers' page in headless Chromium on a phone-sized screen, against the fake database that
// also serves the page: a test uploaded with examora-cli is taken, its result downloaded and shown
// in the results window.

#include "Common/Dialogs.h"
#include "Data/Model/Testing.h"
#include "Forms/Results.h"
#include "Widgets/ResultsList.h"
#include "WebDriver.h"
#include "fakes/FakeDatabase.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListView>
#include <QProcess>
#include <QTemporaryDir>

#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString Secret = u"Wb4-takers-secret-77"_s;

std::unique_ptr<TQuestion> Question(const QString &AText, TAnswersType AType, const QList<bool> &ARights)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(AText);
    question->SetAnswersType(AType);
    for (qsizetype i = 0; i < ARights.size(); ++i)
        question->Answers().Add(std::make_unique<TAnswer>(u"Ответ %1"_s.arg(i + 1), ARights[i]));
    return question;
}

// A single, a multi and a picture question; the right answers are the first, the first two and
// the second.
void AddThreeQuestions(TTest &ATest)
{
    ATest.SetTitle(u"Проверочная"_s);
    ATest.Add(Question(u"Один ответ"_s, TAnswersType::Single, {true, false, false}));
    ATest.Add(Question(u"Несколько ответов"_s, TAnswersType::Multi, {true, true, false}));
    auto pictured = Question(u"Что на рисунке?"_s, TAnswersType::Single, {false, true});
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    pictured->SetImage(picture);
    ATest.Add(std::move(pictured));
}

} // namespace

class TestTakersPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void takeUploadedTest();
    void unknownTest();
    void resumeAfterReload();
    void failedSendIsRetried();
    void interruptedAttempt();
    void shuffleAndLimit();
    void phoneLayout_data();
    void phoneLayout();

private:
    // Uploads ATest with examora-cli; the ID the database gave, or empty.
    QString Upload(TTest &ATest);
    QByteArray Cli(const QStringList &AArguments);
    void StartAs(const QString &AID, const QString &ASurname);
    // Uploads the three questions and starts taking them; AID gets the test's ID.
    void UploadAndStart(const QString &ASurname, QString &AID);
    // The results of the last uploaded test, as examora-cli download --json gives them.
    QJsonArray Downloaded();
    // Checks the answers with the given positions on the current question, then presses «Далее»
    // or, on the last question, «Завершить».
    void Answer(const QList<int> &APositions, bool ALast = false);

    QTemporaryDir FDir;
    std::unique_ptr<TFakeDatabase> FFake;
    std::unique_ptr<TWebDriver> FBrowser;
    int FFiles = 0;
};

void TestTakersPage::initTestCase()
{
    QVERIFY(FDir.isValid());
    FFake = std::make_unique<TFakeDatabase>(Secret);
    QVERIFY(FFake->Listen());
    FFake->SetOpenAccess(true);
    FFake->SetSiteFolder(QStringLiteral(EXAMORA_WEB_DIR));
    FBrowser = std::make_unique<TWebDriver>();
    QVERIFY2(FBrowser->IsReady(), qPrintable(FBrowser->LastError()));
}

// Each case starts with nothing kept in the browser.
void TestTakersPage::init()
{
    FFake->SetFault(TFakeFault::None);
    FBrowser->Open(FFake->PageUrl(u"-"_s));
    FBrowser->Run(u"localStorage.clear();"_s);
}

QByteArray TestTakersPage::Cli(const QStringList &AArguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"EXAMORA_DATABASE_URL"_s, FFake->RootUrl().toString() + u'/');
    environment.insert(u"EXAMORA_DATABASE_SECRET"_s, Secret);
    environment.insert(u"EXAMORA_LINK_PREFIX"_s, FFake->PageUrl(QString()).toString());
    QProcess process;
    process.setProcessEnvironment(environment);
    QEventLoop loop;
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    process.start(QStringLiteral(EXAMORA_CLI), AArguments);
    if (!process.waitForStarted())
        return {};
    loop.exec(); // the fake answers on this thread
    if (process.exitCode() != 0)
        qWarning("examora-cli: %s", process.readAllStandardError().constData());
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

QString TestTakersPage::Upload(TTest &ATest)
{
    const QString fileName = FDir.filePath(u"test%1.qzt"_s.arg(++FFiles));
    if (!ATest.SaveToFile(fileName))
        return {};
    const QByteArray out = Cli({u"upload"_s, fileName});
    return QString::fromUtf8(out.split('\n').value(0));
}

void TestTakersPage::StartAs(const QString &AID, const QString &ASurname)
{
    FBrowser->Open(FFake->PageUrl(AID));
    QVERIFY(QTest::qWaitFor([this] { return !FBrowser->Text(u"#start"_s).isEmpty(); }, 20000));
    QCOMPARE(FBrowser->Run(u"return document.querySelector('#start').disabled;"_s).toBool(), true);
    QVERIFY(FBrowser->Type(u"#surname"_s, ASurname));
    QVERIFY(FBrowser->Type(u"#name"_s, u"Анна"_s));
    QVERIFY(FBrowser->Type(u"#group"_s, u"7Б"_s));
    QVERIFY(FBrowser->Click(u"#start"_s));
    QVERIFY(QTest::qWaitFor([this] { return FBrowser->Text(u"#counter"_s).startsWith(u"Вопрос 1 из"_s); },
                            20000));
}

void TestTakersPage::UploadAndStart(const QString &ASurname, QString &AID)
{
    TTest test;
    AddThreeQuestions(test);
    AID = Upload(test);
    QVERIFY(!AID.isEmpty());
    StartAs(AID, ASurname);
}

QJsonArray TestTakersPage::Downloaded()
{
    const QString fileName = FDir.filePath(u"test%1.qzt"_s.arg(FFiles));
    const QByteArray out = Cli({u"download"_s, fileName, u"--json"_s});
    return QJsonDocument::fromJson(out).object().value(u"results"_s).toArray();
}

void TestTakersPage::Answer(const QList<int> &APositions, bool ALast)
{
    const QString before = FBrowser->Text(u"#counter"_s);
    for (const int position : APositions)
        QVERIFY(FBrowser->Click(u".answer:nth-of-type(%1) input"_s.arg(position + 1)));
    QCOMPARE(FBrowser->Text(u"#next"_s), ALast ? u"Завершить"_s : u"Далее"_s);
    QVERIFY(FBrowser->Click(u"#next"_s));
    if (!ALast)
        QVERIFY(QTest::qWaitFor([&] { return FBrowser->Text(u"#counter"_s) != before; }, 20000));
}

void TestTakersPage::takeUploadedTest()
{
    QString id;
    UploadAndStart(u"Иванова"_s, id);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(FBrowser->Text(u"legend"_s), u"Выберите один ответ"_s);
    Answer({0});
    QCOMPARE(FBrowser->Text(u"legend"_s), u"Выберите один или несколько ответов"_s);
    Answer({0}); // one of the two right answers: wrong
    QVERIFY(FBrowser->Run(u"return document.querySelector('.picture img').naturalWidth;"_s).toInt() == 40);
    Answer({1}, true);
    QVERIFY(FBrowser->WaitForText(u"#send-status"_s, u"Результат отправлен учителю."_s));
    QCOMPARE(FBrowser->Text(u"#mark"_s), u"Оценка: 7"_s); // 2 of 3
    QCOMPARE(FBrowser->Text(u"#summary"_s), u"Вы правильно ответили на 2 вопроса из 3."_s);

    const QJsonArray results = Downloaded();
    QCOMPARE(results.size(), 1);
    const QJsonObject result = results[0].toObject();
    QCOMPARE(result.value(u"surname"_s).toString(), u"Иванова"_s);
    QCOMPARE(result.value(u"name"_s).toString(), u"Анна"_s);
    QCOMPARE(result.value(u"group"_s).toString(), u"7Б"_s);
    QCOMPARE(result.value(u"mark"_s).toInt(), 7);
    QCOMPARE(result.value(u"tid"_s).toString(), id);
    QCOMPARE(result.value(u"aborted"_s).toBool(), false);

    // The stored record: under its own key, with the answers in the uploaded order.
    const QString rid = result.value(u"rid"_s).toString();
    QCOMPARE(rid.size(), 20);
    const QJsonObject stored =
        QJsonDocument::fromJson(FFake->Value(u"results/%1/%2"_s.arg(id, rid))).object();
    const QJsonArray expected{QJsonObject{{u"q"_s, 0}, {u"a"_s, QJsonArray{0}}},
                              QJsonObject{{u"q"_s, 1}, {u"a"_s, QJsonArray{0}}},
                              QJsonObject{{u"q"_s, 2}, {u"a"_s, QJsonArray{1}}}};
    QCOMPARE(stored.value(u"answers"_s).toArray(), expected);

    // The teacher's results window shows the attempt's card with the page's mark.
    qputenv("EXAMORA_DATABASE_URL", (FFake->RootUrl().toString() + u'/').toUtf8());
    qputenv("EXAMORA_DATABASE_SECRET", Secret.toUtf8());
    DialogsTestHook::Enable(true); // an error box would fail the run instead of waiting
    TfmResults window(nullptr);
    window.SetTestID(id);
    window.show();
    auto *list = window.findChild<QListView *>(u"lvResults"_s);
    QVERIFY(list);
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled() && list->model()->rowCount() == 2, 10000);
    const QModelIndex card = list->model()->index(1, 0);
    QCOMPARE(card.data(TResultsModel::NumSurnameNameRole).toString(), u"1. Иванова Анна"_s);
    QCOMPARE(card.data(TResultsModel::GroupRole).toString(), u"Группа: 7Б"_s);
    QCOMPARE(card.data(TResultsModel::MarkRole).toString(), u"7"_s);
    DialogsTestHook::Enable(false);
}

void TestTakersPage::unknownTest()
{
    FBrowser->Open(FFake->PageUrl(u"-NoSuchTest000000000"_s));
    QVERIFY(FBrowser->WaitForText(u".status"_s, u"Тест не найден"_s));
}

void TestTakersPage::resumeAfterReload()
{
    QString id;
    UploadAndStart(u"Петров"_s, id);
    if (QTest::currentTestFailed())
        return;
    Answer({0});
    FBrowser->Reload();
    QVERIFY(FBrowser->WaitForText(u"#counter"_s, u"Вопрос 2 из 3"_s));
    QVERIFY(
        FBrowser
            ->Run(
                u"return document.querySelector('.strip li:first-child button').classList.contains('answered');"_s)
            .toBool());
    QVERIFY(FBrowser->Click(u"#back"_s));
    QVERIFY(FBrowser->WaitForText(u"#counter"_s, u"Вопрос 1 из 3"_s));
    QVERIFY(
        FBrowser->Run(u"return document.querySelector('.answer:nth-of-type(1) input').checked;"_s).toBool());
}

// A send whose answer is lost is kept and sent again under the same key: one record in the end.
void TestTakersPage::failedSendIsRetried()
{
    QString id;
    UploadAndStart(u"Сидоров"_s, id);
    if (QTest::currentTestFailed())
        return;
    Answer({0});
    Answer({0, 1});
    FFake->SetFault(TFakeFault::CutMidBody); // stored, but the answer breaks off
    Answer({}, true);
    QVERIFY(FBrowser->WaitForText(u"#confirm-text"_s, u"Остались вопросы без ответа: 1. Завершить тест?"_s));
    QVERIFY(FBrowser->Click(u"#confirm-yes"_s));
    QVERIFY(FBrowser->WaitForText(u"#send-status"_s, u"Результат не отправлен: нет связи."_s));
    QCOMPARE(FBrowser->Text(u"#mark"_s), u"Оценка: 7"_s);
    FFake->SetFault(TFakeFault::None);
    QVERIFY(FBrowser->Click(u"#resend"_s));
    QVERIFY(FBrowser->WaitForText(u"#send-status"_s, u"Результат отправлен учителю."_s));
    // After a reload the page shows the sent result and sends nothing more.
    FBrowser->Reload();
    QVERIFY(FBrowser->WaitForText(u"#again"_s, u"Пройти ещё раз"_s));
    const QJsonArray downloaded = Downloaded();
    QCOMPARE(downloaded.size(), 1);
    QCOMPARE(downloaded[0].toObject().value(u"surname"_s).toString(), u"Сидоров"_s);
}

void TestTakersPage::interruptedAttempt()
{
    QString id;
    UploadAndStart(u"Козлов"_s, id);
    if (QTest::currentTestFailed())
        return;
    Answer({0});
    QVERIFY(FBrowser->Click(u"#abort"_s));
    QVERIFY(FBrowser->WaitForText(u"#confirm-text"_s, u"Прервать тест? Учитель увидит, что тест прерван."_s));
    QVERIFY(FBrowser->Click(u"#confirm-yes"_s));
    QVERIFY(FBrowser->WaitForText(u"#send-status"_s, u"Результат отправлен учителю."_s));
    const QJsonArray downloaded = Downloaded();
    QCOMPARE(downloaded.size(), 1);
    QCOMPARE(downloaded[0].toObject().value(u"aborted"_s).toBool(), true);
    QCOMPARE(downloaded[0].toObject().value(u"mark"_s).toInt(), -1);
}

void TestTakersPage::shuffleAndLimit()
{
    TTest test;
    test.SetTitle(u"Пять вопросов"_s);
    test.SetShuffle(true);
    for (int i = 0; i < 5; ++i)
        test.Add(
            Question(u"Вопрос номер %1"_s.arg(i + 1), TAnswersType::Single, {true, false, false, false}));
    // The editor keeps no limit of its own (an upload sends none), so the document is stored as
    // another tool would have left it.
    const QString id = u"-LimitedTest00000001"_s;
    FFake->SetValue(u"tests/"_s + id,
                    test.ToString().replace(u"\"maxqsts\":-1"_s, u"\"maxqsts\":2"_s).toUtf8());
    FBrowser->Open(FFake->PageUrl(id));
    QVERIFY2(FBrowser->WaitForText(u"main p"_s, u"Вопросов: 2"_s), qPrintable(FBrowser->Text(u"main"_s)));
    StartAs(id, u"Кузнецова"_s);
    QCOMPARE(FBrowser->Text(u"#counter"_s), u"Вопрос 1 из 2"_s);
    const QJsonValue order = FBrowser->Run(
        u"const a = JSON.parse(localStorage.getItem('examora.attempt.' + arguments[0])); return a.order;"_s,
        {id});
    const QJsonArray presented = order.toArray();
    QCOMPARE(presented.size(), 2);
    QVERIFY(presented[0].toInt() != presented[1].toInt());
    // The order survives a reload.
    FBrowser->Reload();
    QVERIFY(FBrowser->WaitForText(u"#counter"_s, u"Вопрос 1 из 2"_s));
    QCOMPARE(
        FBrowser->Run(u"return JSON.parse(localStorage.getItem('examora.attempt.' + arguments[0])).order;"_s,
                      {id}),
        order);
    QCOMPARE(FBrowser->Text(u"h1.question"_s), u"Вопрос номер %1"_s.arg(presented[0].toInt() + 1));
}

void TestTakersPage::phoneLayout_data()
{
    QTest::addColumn<int>("fontSize");
    QTest::newRow("normal text") << 16;
    QTest::newRow("text at 200 %") << 32;
}

// Nothing wider than a small phone and every control a finger's size, on the start screen and
// on a question with a picture; a check box or radio button counts by its whole answer line.
void TestTakersPage::phoneLayout()
{
    QFETCH(int, fontSize);
    TTest test;
    AddThreeQuestions(test);
    const QString id = Upload(test);
    QVERIFY(!id.isEmpty());
    TWebDriver phone(360, 640, fontSize);
    QVERIFY2(phone.IsReady(), qPrintable(phone.LastError()));
    const QString fits = uR"(
        const small = [...document.querySelectorAll('button, input:not([type=radio]):not([type=checkbox]), label.answer')]
            .filter((e) => e.offsetParent && Math.min(e.offsetWidth, e.offsetHeight) < 44)
            .map((e) => e.id || e.textContent);
        const wide = document.documentElement.scrollWidth > innerWidth ? ['page'] : [];
        return wide.concat(small).join(', ');)"_s;

    phone.Open(FFake->PageUrl(id));
    QVERIFY(QTest::qWaitFor([&phone] { return !phone.Text(u"#start"_s).isEmpty(); }, 20000));
    QCOMPARE(phone.Run(fits).toString(), QString());
    QVERIFY(phone.Type(u"#surname"_s, u"Орлова"_s));
    QVERIFY(phone.Type(u"#name"_s, u"Вера"_s));
    QVERIFY(phone.Click(u"#start"_s));
    QVERIFY(phone.WaitForText(u"#counter"_s, u"Вопрос 1 из 3"_s));
    QVERIFY(phone.Click(u".strip li:last-child button"_s));
    QVERIFY(phone.WaitForText(u"#counter"_s, u"Вопрос 3 из 3"_s));
    QCOMPARE(phone.Run(fits).toString(), QString());
}

QTEST_MAIN(TestTakersPage)
#include "tst_takerspage.moc"
