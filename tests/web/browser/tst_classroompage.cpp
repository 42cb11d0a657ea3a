// A lesson with the classroom server, end to end: the teacher uploads a test from the upload
// dialog, which starts the built examora-server; a phone-sized headless Chromium opens the QR
// code's link (its host put back to 127.0.0.1), takes the test and shows the mark the server
// gave; the results window then shows the attempt's card with that mark.

#include "../../Classroom/ClassroomKit.h"
#include "../../Forms/DialogTestKit.h"
#include "Common/Dialogs.h"
#include "Data/Cloud/NetworkAddresses.h"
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

using namespace Qt::StringLiterals;
using DialogKit::Control;

namespace {

const QString Address = u"192.168.77.5"_s;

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

private:
    void Answer(TWebDriver &ABrowser, int APosition, bool ALast = false);

    QTemporaryDir FHome;
    quint16 FPort = 0;
};

void TestClassroomPage::initTestCase()
{
    QVERIFY(FHome.isValid());
    FPort = ClassroomKit::FreePort();
    QVERIFY(ClassroomKit::Prepare(FHome, FPort));
    NetworkAddresses::SetCandidatesForTest(QStringList{Address});
    DialogsTestHook::Enable(true);
}

void TestClassroomPage::cleanupTestCase()
{
    QVERIFY(ClassroomKit::Stop(ClassroomLauncher::LastStartedPid(), FPort));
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
    const auto dialog = DialogKit::Show<TfmUpload>(test);
    auto *upload = Control<QPushButton>(*dialog, "btnUpload");
    QTest::mouseClick(upload, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([upload] { return upload->isHidden() || upload->isEnabled(); }, 20000));
    const QStringList boxes = DialogsTestHook::TakeMessages();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    const QString id = dialog->WorkingTest().ID();
    const QString link = Control<QLabel>(*dialog, "lbQRLink")->text();
    QCOMPARE(link, u"http://%1:%2/t/%3"_s.arg(Address).arg(FPort).arg(id));

    // A student's phone follows the link: here on this computer's loopback.
    QUrl page(link);
    page.setHost(u"127.0.0.1"_s);
    TWebDriver phone;
    QVERIFY2(phone.IsReady(), qPrintable(phone.LastError()));
    phone.Open(page);
    QVERIFY(QTest::qWaitFor([&phone] { return !phone.Text(u"#start"_s).isEmpty(); }, 20000));
    QVERIFY(phone.Type(u"#surname"_s, u"Смирнова"_s));
    QVERIFY(phone.Type(u"#name"_s, u"Ольга"_s));
    QVERIFY(phone.Type(u"#group"_s, u"8А"_s));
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

    // The teacher's results window reads the same server.
    TfmResults results(nullptr);
    results.SetTestID(id);
    results.show();
    auto *list = Control<QListView>(results, "lvResults");
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled() && list->model()->rowCount() == 2, 20000);
    const QModelIndex card = list->model()->index(1, 0);
    QCOMPARE(card.data(TResultsModel::NumSurnameNameRole).toString(), u"1. Смирнова Ольга"_s);
    QCOMPARE(card.data(TResultsModel::MarkRole).toString(), u"7"_s);
}

QTEST_MAIN(TestClassroomPage)
#include "tst_classroompage.moc"
