// The upload dialog with the classroom server: the server started on the first upload, the test
// stored there, and the link to this computer's network address shown and coded, which the
// server answers (followed here on 127.0.0.1); the results window then asks the same server.

#include "../Forms/DialogTestKit.h"
#include "ClassroomKit.h"
#include "Common/Dialogs.h"
#include "Data/Cloud/NetworkAddresses.h"
#include "Data/Model/Testing.h"
#include "Forms/Results.h"
#include "Forms/Upload.h"
#include "Widgets/QrCodePanel.h"

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "QrDecode.h"

#include <memory>

using namespace Qt::StringLiterals;
using DialogKit::Control;

namespace {

const QString Address = u"192.168.77.5"_s;

std::unique_ptr<TTest> MakeTest()
{
    auto test = std::make_unique<TTest>();
    test->SetTitle(u"Контрольная в классе"_s);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(u"Сколько будет 2 + 2?"_s);
    question->Answers().Add(std::make_unique<TAnswer>(u"4"_s, true));
    question->Answers().Add(std::make_unique<TAnswer>(u"5"_s, false));
    test->Add(std::move(question));
    return test;
}

} // namespace

class TestClassroomUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void uploadsToTheClassroomServer();

private:
    QTemporaryDir FHome;
    quint16 FPort = 0;
};

void TestClassroomUpload::initTestCase()
{
    QVERIFY(FHome.isValid());
    FPort = ClassroomKit::FreePort();
    QVERIFY(ClassroomKit::Prepare(FHome, FPort));
    NetworkAddresses::SetCandidatesForTest(QStringList{Address});
    DialogsTestHook::Enable(true);
}

void TestClassroomUpload::cleanupTestCase()
{
    // Started by the dialog, as the launcher reports.
    QVERIFY(ClassroomKit::Stop(ClassroomLauncher::LastStartedPid(), FPort));
}

void TestClassroomUpload::uploadsToTheClassroomServer()
{
    QVERIFY(!ClassroomLauncher::Answers(FPort));
    const auto test = MakeTest();
    const auto dialog = DialogKit::Show<TfmUpload>(*test);
    QVERIFY(!Control(*dialog, "lbNoNetwork")->isVisible());
    auto *upload = Control<QPushButton>(*dialog, "btnUpload");
    QTest::mouseClick(upload, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([upload] { return upload->isHidden() || upload->isEnabled(); }, 20000));
    const QStringList boxes = DialogsTestHook::TakeMessages();
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
    QVERIFY(dialog->Uploaded());
    QVERIFY(ClassroomLauncher::LastStartedPid() > 0);

    const QString id = dialog->WorkingTest().ID();
    QVERIFY(!id.isEmpty());
    const QString link = u"http://%1:%2/t/%3"_s.arg(Address).arg(FPort).arg(id);
    QCOMPARE(Control<QLabel>(*dialog, "lbQRLink")->text(), link);
    QCOMPARE(QrDecode::Text(Control<TQrImage>(*dialog, "imQR")->Bitmap()), link);

    // The takers' page of the link, on this computer's loopback.
    QUrl page(link);
    page.setHost(u"127.0.0.1"_s);
    QCOMPARE(ClassroomKit::Get(page), 200);

    // Nobody has taken the test yet: no results, and no failure either.
    TfmResults results(nullptr);
    results.SetTestID(id);
    results.show();
    auto *message = Control<QLabel>(results, "lbMessage");
    auto *list = Control<QListView>(results, "lvResults");
    QVERIFY(QTest::qWaitFor([message, list] { return message->isVisible() || list->isEnabled(); }, 20000));
    if (message->isVisible())
        QCOMPARE(message->text(), u"Результаты выполнения теста не найдены"_s);
    else
        QCOMPARE(list->model()->rowCount(), 0);
}

QTEST_MAIN(TestClassroomUpload)
#include "tst_classroomupload.moc"
