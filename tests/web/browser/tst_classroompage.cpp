// A lesson with the classroom server, end to end: the teacher uploads a test from the upload
// dialog, which starts the built examora-server with the teacher's bound of one attempt per
// device; a phone-sized headless Chromium opens the QR code's link (its host put back to
// 127.0.0.1), starts an attempt, takes the test in the server's order of questions and shows the
// mark the server gave; a second start is refused; the results window then shows the attempt's
// card with that mark and the count of attempts. One server and one browser serve every case.

#include "../../Classroom/ClassroomKit.h"
#include "../../Forms/DialogTestKit.h"
#include "Common/Dialogs.h"
#include "Data/Cloud/NetworkAddresses.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Model/Testing.h"
#include "Forms/Results.h"
#include "Forms/Upload.h"
#include "WebDriver.h"
#include "Widgets/ResultsList.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>

#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using DialogKit::Control;

namespace {

const QString Address = u"192.168.77.5"_s;
const QString RefusedStart =
    u"Попытки пройти тест с этого устройства закончились (разрешено: 1). Обратитесь к учителю."_s;

// Stands in for the network in the page: the next request that matches APattern is held until
// window.releaseHeld() fails it as a lost connection; any other goes through. window.issued keeps
// the last answer to a start of an attempt.
const QString HoldScript = uR"(
  const real = window.realFetch || window.fetch;
  window.realFetch = real;
  let held = arguments[0];
  window.fetch = (url, init) => {
    if (held && new RegExp(held).test(String(url))) {
      held = "";
      return new Promise((resolve, reject) => { window.releaseHeld = () => reject(new TypeError("offline")); });
    }
    return real(url, init).then((response) => {
      if (/\/attempts\//.test(String(url)) && response.ok) response.clone().json().then((body) => { window.issued = body; });
      return response;
    });
  };)"_s;

// The next PUT of a result is answered with AStatus and the body ABody, without the server.
const QString AnswerPutScript = uR"(
  const real = window.realFetch || window.fetch;
  window.realFetch = real;
  const status = arguments[0], body = arguments[1];
  window.fetch = (url, init) => {
    if (init && init.method === "PUT") {
      window.fetch = real;
      return Promise.resolve(new Response(body, { status, headers: { "Content-Type": "application/json" } }));
    }
    return real(url, init);
  };)"_s;

std::unique_ptr<TQuestion> Question(const QString &AText, TAnswersType AType, const QList<bool> &ARights)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(AText);
    question->SetAnswersType(AType);
    for (qsizetype i = 0; i < ARights.size(); ++i)
        question->Answers().Add(std::make_unique<TAnswer>(u"Ответ %1"_s.arg(i + 1), ARights[i]));
    return question;
}

} // namespace

class TestClassroomPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lessonWithTheClassroomServer();
    void serverChoosesTheQuestions();
    void refusedResultShowsItsReason();

private:
    void Answer(TWebDriver &ABrowser, int APosition, bool ALast = false);
    // Uploads ATest from the upload dialog; the page's link at 127.0.0.1, empty on failure.
    QUrl Upload(const TTest &ATest);
    // The same with the editor's client on the running server, maxqsts kept: the dialog's copy of
    // a test keeps only what the editor edits.
    QUrl UploadWhole(const TTest &ATest);
    bool Start(const QUrl &APage, const QString &ASurname);

    QTemporaryDir FHome;
    quint16 FPort = 0;
    std::unique_ptr<TWebDriver> FPhone;
};

void TestClassroomPage::initTestCase()
{
    QVERIFY(FHome.isValid());
    FPort = ClassroomKit::FreePort();
    QVERIFY(ClassroomKit::Prepare(FHome, FPort));
    // The server the upload dialog starts lets one attempt per test from a device.
    TDatabaseSettings settings = TDatabaseSettings::LoadFromFile();
    settings.SetClassroomAttempts(1);
    QVERIFY(TDatabaseSettings::SaveToFile(settings));
    NetworkAddresses::SetCandidatesForTest(QStringList{Address});
    DialogsTestHook::Enable(true);
    FPhone = std::make_unique<TWebDriver>();
    QVERIFY2(FPhone->IsReady(), qPrintable(FPhone->LastError()));
}

void TestClassroomPage::cleanupTestCase()
{
    FPhone.reset();
    QVERIFY(ClassroomKit::Stop(ClassroomLauncher::LastStartedPid(), FPort));
}

QUrl TestClassroomPage::Upload(const TTest &ATest)
{
    const auto dialog = DialogKit::Show<TfmUpload>(ATest);
    auto *upload = Control<QPushButton>(*dialog, "btnUpload");
    QTest::mouseClick(upload, Qt::LeftButton);
    if (!QTest::qWaitFor([upload] { return upload->isHidden() || upload->isEnabled(); }, 20000))
        return {};
    const QStringList boxes = DialogsTestHook::TakeMessages();
    if (!boxes.isEmpty()) {
        qWarning("%s", qPrintable(boxes.join(u'\n')));
        return {};
    }
    QUrl page(Control<QLabel>(*dialog, "lbQRLink")->text());
    if (page != QUrl(u"http://%1:%2/t/%3"_s.arg(Address).arg(FPort).arg(dialog->WorkingTest().ID())))
        return {};
    // A student's phone follows the link: here on this computer's loopback.
    page.setHost(u"127.0.0.1"_s);
    return page;
}

QUrl TestClassroomPage::UploadWhole(const TTest &ATest)
{
    const std::unique_ptr<TFirebaseTest> client = TDatabaseSettings::Load().CreateClient();
    QString id;
    bool done = false;
    client->SetOnFinish([&](TFirebaseTest *, TFirebaseTestResult AResult, const QString &AData) {
        done = true;
        if (AResult == TFirebaseTestResult::OK)
            id = AData;
    });
    if (!client->Upload(ATest) || !QTest::qWaitFor([&done] { return done; }, 20000) || id.isEmpty())
        return {};
    return QUrl(u"http://127.0.0.1:%1/t/%2"_s.arg(FPort).arg(id));
}

// Opens the page and fills in the start form; the click on «Начать» is the caller's.
bool TestClassroomPage::Start(const QUrl &APage, const QString &ASurname)
{
    FPhone->Open(APage);
    return QTest::qWaitFor([this] { return !FPhone->Text(u"#start"_s).isEmpty(); }, 20000) &&
           FPhone->Type(u"#surname"_s, ASurname) && FPhone->Type(u"#name"_s, u"Ольга"_s) &&
           FPhone->Type(u"#group"_s, u"8А"_s);
}

void TestClassroomPage::Answer(TWebDriver &ABrowser, int APosition, bool ALast)
{
    const QString before = ABrowser.Text(u"#counter"_s);
    QVERIFY(ABrowser.Click(u".answer:nth-of-type(%1) input"_s.arg(APosition + 1)));
    QVERIFY(ABrowser.Click(u"#next"_s));
    if (!ALast)
        QVERIFY(QTest::qWaitFor([&] { return ABrowser.Text(u"#counter"_s) != before; }, 20000));
}

void TestClassroomPage::lessonWithTheClassroomServer()
{
    TTest test;
    test.SetTitle(u"Урок в классе"_s);
    test.Add(Question(u"Один ответ"_s, TAnswersType::Single, {true, false, false}));
    test.Add(Question(u"Несколько ответов"_s, TAnswersType::Multi, {true, true, false}));
    test.Add(Question(u"Ещё один"_s, TAnswersType::Single, {false, true}));

    // The teacher uploads; the dialog starts the server.
    const QUrl page = Upload(test);
    QVERIFY(page.isValid());
    const QString id = page.fileName();
    TWebDriver &phone = *FPhone;
    QVERIFY(Start(page, u"Смирнова"_s));
    QVERIFY(phone.Click(u"#start"_s));
    QVERIFY(phone.WaitForText(u"#counter"_s, u"Вопрос 1 из 3"_s));
    Answer(phone, 0);    // right
    Answer(phone, 0);    // one of the two right answers: wrong
    Answer(phone, 1, true); // right

    // The phone never had the key, so the mark it shows is the server's.
    QVERIFY2(phone.WaitForText(u"#send-status"_s, u"Результат отправлен учителю."_s),
             qPrintable(phone.Text(u"main"_s)));
    QVERIFY(phone.WaitForText(u"#mark"_s, u"Оценка: 7"_s));
    QCOMPARE(phone.Text(u"#summary"_s), u"Вы правильно ответили на 2 вопроса из 3."_s);
    const QJsonValue rights = phone.Run(
        u"return JSON.stringify(JSON.parse(localStorage.getItem('examora.attempt.' + arguments[0])).rights);"_s,
        {id});
    QCOMPARE(rights.toString(), u"{\"0\":[],\"1\":[],\"2\":[]}"_s);

    // Once more from the same phone: past the teacher's bound, the server's reason is shown and
    // the typed names stay for whatever the teacher decides.
    QVERIFY(phone.Click(u"#again"_s));
    QVERIFY(QTest::qWaitFor([&phone] { return !phone.Text(u"#start"_s).isEmpty(); }, 20000));
    QVERIFY(phone.Type(u"#surname"_s, u"Смирнова"_s));
    QVERIFY(phone.Type(u"#name"_s, u"Ольга"_s));
    QVERIFY(phone.Click(u"#start"_s));
    QVERIFY2(phone.WaitForText(u"#start-status"_s, RefusedStart), qPrintable(phone.Text(u"main"_s)));
    QCOMPARE(phone.Run(u"return document.querySelector('#surname').value;"_s).toString(), u"Смирнова"_s);
    QCOMPARE(phone.Text(u"#start"_s), u"Начать"_s);
    QCOMPARE(phone.Run(u"return document.querySelector('#start').disabled;"_s).toBool(), false);
    QCOMPARE(phone.Run(u"return document.querySelector('#start-status').getAttribute('role');"_s).toString(),
             u"status"_s);

    // The teacher's results window reads the same server, with the count of attempts.
    TfmResults results(nullptr);
    results.SetTestID(id);
    results.show();
    auto *list = Control<QListView>(results, "lvResults");
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled() && list->model()->rowCount() == 2, 20000);
    const QModelIndex card = list->model()->index(1, 0);
    QCOMPARE(card.data(TResultsModel::NumSurnameNameRole).toString(), u"1. Смирнова Ольга"_s);
    QCOMPARE(card.data(TResultsModel::MarkRole).toString(), u"7"_s);
    auto *attempts = Control<QLabel>(results, "lbAttempts");
    QTRY_VERIFY_WITH_TIMEOUT(attempts->isVisible(), 20000);
    QCOMPARE(attempts->text(),
             u"Начато попыток: 1, не завершено: 0. Отклонено попыток сверх разрешённых: 1."_s);
}

void TestClassroomPage::serverChoosesTheQuestions()
{
    // Three of five, shuffled: the server draws them, the page presents them as drawn.
    TTest drafted;
    drafted.SetTitle(u"Выборка"_s);
    drafted.SetShuffle(true);
    for (int i = 0; i < 5; ++i)
        drafted.Add(Question(u"Вопрос номер %1"_s.arg(i), TAnswersType::Single, {true, false}));
    TTest test;
    QVERIFY(test.LoadFromString(drafted.ToString().replace(u"\"maxqsts\":-1"_s, u"\"maxqsts\":3"_s)));
    QCOMPARE(test.MaxQuestions(), 3);
    const QUrl page = UploadWhole(test);
    QVERIFY(page.isValid());
    TWebDriver &phone = *FPhone;
    QVERIFY(Start(page, u"Петрова"_s));
    QCOMPARE(phone.Text(u"main p"_s), u"Вопросов: 3"_s);

    // While the start is on its way the button waits; a lost connection offers to try again
    // with the names kept.
    phone.Run(HoldScript, {u"/attempts/"_s});
    QVERIFY(phone.Click(u"#start"_s));
    QVERIFY(phone.WaitForText(u"#start-status"_s, u"Начинаем тест…"_s));
    QCOMPARE(phone.Run(u"return document.querySelector('#start').disabled;"_s).toBool(), true);
    phone.Run(u"window.releaseHeld();"_s);
    QVERIFY(phone.WaitForText(u"#start-status"_s, u"Не удалось начать тест: нет связи с сервером."_s));
    QCOMPARE(phone.Text(u"#start"_s), u"Повторить"_s);
    QCOMPARE(phone.Run(u"return document.querySelector('#name').value;"_s).toString(), u"Ольга"_s);
    QVERIFY(phone.Click(u"#start"_s));
    QVERIFY(phone.WaitForText(u"#counter"_s, u"Вопрос 1 из 3"_s));

    QVERIFY(QTest::qWaitFor([&phone] { return phone.Run(u"return !!window.issued;"_s).toBool(); }, 5000));
    const QJsonArray issued = phone.Run(u"return window.issued.questions;"_s).toArray();
    QCOMPARE(issued.size(), 3);
    QCOMPARE(phone.Run(u"return attempt.order;"_s).toArray(), issued);
    QCOMPARE(phone.Run(u"return attempt.key;"_s).toString(),
             phone.Run(u"return window.issued.key;"_s).toString());
    for (int position = 0; position < 3; ++position) {
        QCOMPARE(phone.Text(u"h1.question"_s), u"Вопрос номер %1"_s.arg(issued.at(position).toInt()));
        Answer(phone, 0, position == 2);
    }
    // The server takes answers to its own questions only: the result is stored, the mark its
    // (the answers were shuffled, so which of them was right is the server's to say).
    QVERIFY2(phone.WaitForText(u"#send-status"_s, u"Результат отправлен учителю."_s),
             qPrintable(phone.Text(u"main"_s)));
    QVERIFY(phone.Text(u"#mark"_s).startsWith(u"Оценка: "_s));
}

void TestClassroomPage::refusedResultShowsItsReason()
{
    TTest test;
    test.SetTitle(u"Отказ"_s);
    test.Add(Question(u"Единственный"_s, TAnswersType::Single, {true, false}));
    const QUrl page = Upload(test);
    QVERIFY(page.isValid());
    const QString id = page.fileName();
    TWebDriver &phone = *FPhone;
    QVERIFY(Start(page, u"Кузнецова"_s));
    QVERIFY(phone.Click(u"#start"_s));
    QVERIFY(phone.WaitForText(u"#counter"_s, u"Вопрос 1 из 1"_s));

    // A full disk on the teacher's computer: its reason, and the result kept to send again.
    const QString full = u"На компьютере учителя нет места: результат не сохранён."_s;
    phone.Run(AnswerPutScript,
              {507, QString::fromUtf8(QJsonDocument(QJsonObject{{u"error"_s, full}}).toJson())});
    Answer(phone, 0, true);
    QVERIFY2(phone.WaitForText(u"#send-status"_s, full), qPrintable(phone.Text(u"main"_s)));
    QVERIFY(!phone.Text(u"#resend"_s).isEmpty());
    const QString stored =
        u"return JSON.parse(localStorage.getItem('examora.attempt.' + arguments[0])).state;"_s;
    QCOMPARE(phone.Run(stored, {id}).toString(), u"pending"_s);

    // The real server refuses a result under a key it never issued: its reason, not «нет связи».
    const QString key = phone.Run(u"return attempt.key;"_s).toString();
    phone.Run(u"attempt.result.rid = arguments[0];"_s, {u"-AAAAAAAAAAAAAAAAAAA"_s});
    QVERIFY(phone.Click(u"#resend"_s));
    QVERIFY2(phone.WaitForText(u"#send-status"_s, u"Попытка не найдена: начните тест заново."_s),
             qPrintable(phone.Text(u"main"_s)));
    QVERIFY(phone.Text(u"#resend"_s).isEmpty());
    QVERIFY(!phone.Text(u"#again"_s).isEmpty());
    QCOMPARE(phone.Run(stored, {id}).toString(), u"pending"_s);

    // Kept on the phone, it goes out at the next opening once it is right again.
    phone.Run(u"const k = 'examora.attempt.' + arguments[0], a = JSON.parse(localStorage.getItem(k));"
              u"a.result.rid = arguments[1]; localStorage.setItem(k, JSON.stringify(a));"_s,
              {id, key});
    phone.Open(page);
    QVERIFY2(phone.WaitForText(u"#send-status"_s, u"Результат отправлен учителю."_s),
             qPrintable(phone.Text(u"main"_s)));
    QVERIFY(phone.WaitForText(u"#mark"_s, u"Оценка: 10"_s));
}

QTEST_MAIN(TestClassroomPage)
#include "tst_classroompage.moc"
