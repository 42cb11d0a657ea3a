/*
 * Tests the upload dialog TfmUpload against a fake database server that each test starts afresh,
 * with EXAMORA_DATABASE_URL pointing at it while the secret and the link prefix stay fixed for the
 * run. Each test builds a one-question test with MakeTest and opens the dialog on it. It then
 * drives the dialog by clicks and keys, or calls UploadFinish and UploadEvent directly. The checks
 * cover the fake's stored records and request count, the QR code against one computed from Prefix
 * and the ID, and the boxes recorded by DialogsTestHook. Server failures come from SetFault, while
 * file and print dialogs are answered from the hook's queues.
 */
#include "Common/Dialogs.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Cloud/NetworkAddresses.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"
#include "DialogTestKit.h"
#include "Forms/Upload.h"
#include "PdfTools.h"
#include "Widgets/QrCodePanel.h"
#include "fakes/FakeDatabase.h"

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The fake server is built with this same secret, which the dialog reads from the environment. The
// failure tests check that no box ever shows it.
const QString Secret = u"s3cr+t-of-the-fake"_s;
const QString Prefix = u"https://examora.test/t/"_s;
const QString Title = u"Контрольная работа"_s;
constexpr int Wait = 20000; // generous: a local request takes milliseconds

// The three ways a user can close the dialog. Each one must emit finished exactly once, with the
// result the last upload earned.
enum class TClose { Button, Escape, CloseBox };

// Builds a test with one question and one correct answer. An empty AID stands for a test never
// uploaded, sent with POST; a non-empty AID stands for a stored record, sent with PUT, as
// sendsAndShowsTheCode checks.
std::unique_ptr<TTest> MakeTest(const QString &AID, const QString &ATitle = Title)
{
    auto test = std::make_unique<TTest>();
    test->SetTitle(ATitle);
    test->SetID(AID);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(u"Сколько будет 2 + 2?"_s);
    question->Answers().Add(std::make_unique<TAnswer>(u"4"_s, true));
    test->Add(std::move(question));
    return test;
}

// The dialog works on its own WorkingTest. The caller's test keeps its ID after an upload, as
// sendsAndShowsTheCode and closingWhileSending check.
std::unique_ptr<TfmUpload> ShowDialog(const TTest &ATest)
{
    return DialogKit::Show<TfmUpload>(ATest);
}

using DialogKit::Control;

// The expected QR image for an ID, built with the same AccessQrCode functions from the fixed
// Prefix. It is compared pixel for pixel with what the dialog shows.
QImage CodeOf(const QString &AID)
{
    return AccessQrCode::QrImage(AccessQrCode::AccessLink(Prefix, AID));
}

// The bitmap in the imQR widget. For a new test with no ID it is a null QImage.
QImage ShownCode(const TfmUpload &ADialog)
{
    return Control<TQrImage>(ADialog, "imQR")->Bitmap();
}

QPushButton *UploadButton(const TfmUpload &ADialog)
{
    return Control<QPushButton>(ADialog, "btnUpload");
}

// True once the request has ended either way.
bool WaitFinished(const TfmUpload &ADialog)
{
    // The button stays disabled while a request runs. It is hidden after a success and enabled
    // again after a failure, so either state marks the end. The wait gives up after Wait
    // milliseconds and then returns false.
    QPushButton *button = UploadButton(ADialog);
    return QTest::qWaitFor([button] { return button->isHidden() || button->isEnabled(); }, Wait);
}

// The progress row has its own enabled state inside a band that is always drawn disabled.
bool ProgressEnabled(const TfmUpload &ADialog)
{
    // isEnabledTo looks at loUpload's own enabled state up to loUploading, ignoring that ancestor,
    // which is always disabled.
    return Control(ADialog, "loUpload")->isEnabledTo(Control(ADialog, "loUploading"));
}

// Escape goes to the dialog as a key press. CloseBox calls close(), as the window's title-bar
// button would.
void Close(TfmUpload &ADialog, TClose AMeans)
{
    switch (AMeans) {
    case TClose::Button:
        QTest::mouseClick(Control<QPushButton>(ADialog, "btnCancelOrClose"), Qt::LeftButton);
        break;
    case TClose::Escape:
        QTest::keyClick(&ADialog, Qt::Key_Escape);
        break;
    case TClose::CloseBox:
        ADialog.close();
        break;
    }
}

} // namespace

// Needed so that TClose and TFakeFault can serve as data columns in QTest::addColumn.
Q_DECLARE_METATYPE(TClose)
Q_DECLARE_METATYPE(TFakeFault)

class tst_Upload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensInItsState_data();
    void opensInItsState();
    void classroomLink_data();
    void classroomLink();
    void sendsAndShowsTheCode_data();
    void sendsAndShowsTheCode();
    void enterStartsTheRequest();
    void failedRequestCanBeRetried_data();
    void failedRequestCanBeRetried();
    void refusedRequestIsAFailure();
    void successWithoutIdentifier();
    void closingGivesTheLastOutcome_data();
    void closingGivesTheLastOutcome();
    void closingWhileSending_data();
    void closingWhileSending();
    void progress_data();
    void progress();
    void savesTheCode_data();
    void savesTheCode();
    void printsTheCode_data();
    void printsTheCode();

private:
    // HOME points here for the whole run, so anything written under the home folder lands in a
    // temporary folder.
    QTemporaryDir FHome;
    // A new fake server for each test. cleanup destroys it before the next init starts another.
    std::unique_ptr<TFakeDatabase> FServer;
};

// The secret and the prefix stay the same for the whole run. The URL is set in init, because each
// fake server has its own root URL.
void tst_Upload::initTestCase()
{
    QVERIFY(FHome.isValid());
    qputenv("HOME", FHome.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("EXAMORA_DATABASE_SECRET", Secret.toUtf8());
    qputenv("EXAMORA_LINK_PREFIX", Prefix.toUtf8());
}

// Listen must succeed before the URL is published. The dialog then sends its requests to this
// test's fake server.
void tst_Upload::init()
{
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
    FServer = std::make_unique<TFakeDatabase>(Secret);
    QVERIFY(FServer->Listen());
    qputenv("EXAMORA_DATABASE_URL", FServer->RootUrl().toString().toUtf8());
}

// The server goes first. The hook is then reset, so an answer queued but never used cannot reach
// the next test.
void tst_Upload::cleanup()
{
    FServer.reset();
    DialogsTestHook::Reset();
}

// A test without an ID opens as a new upload ("Загрузить"), and one with an ID opens as an update
// ("Обновить").
void tst_Upload::opensInItsState_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("button");
    QTest::newRow("new") << QString() << u"Загрузка теста на сервер"_s << u"Загрузить"_s;
    QTest::newRow("existing") << u"K1"_s << u"Обновление теста на сервере"_s << u"Обновить"_s;
}

// The dialog opens at a fixed 465 by 570 pixels. Upload is the default button, and QTRY waits for
// the focus to reach it. The progress band is disabled while its row is enabled, at 0 of 100 with
// "0%". Opening sends nothing.
void tst_Upload::opensInItsState()
{
    QFETCH(QString, id);
    QFETCH(QString, caption);
    QFETCH(QString, button);
    const auto test = MakeTest(id);
    const auto dialog = ShowDialog(*test);
    const bool existing = !id.isEmpty();

    QCOMPARE(dialog->size(), QSize(465, 570));
    QCOMPARE(dialog->windowTitle(), caption);
    QPushButton *upload = UploadButton(*dialog);
    QCOMPARE(upload->text(), button);
    QVERIFY(upload->isEnabled() && upload->isVisible() && upload->isDefault());
    QTRY_COMPARE(QApplication::focusWidget(), upload);
    QCOMPARE(Control<QPushButton>(*dialog, "btnCancelOrClose")->text(), u"Отмена"_s);

    QVERIFY(!Control(*dialog, "loUploading")->isEnabled());
    QVERIFY(ProgressEnabled(*dialog));
    QCOMPARE(Control<QProgressBar>(*dialog, "pbProgress")->value(), 0);
    QCOMPARE(Control<QProgressBar>(*dialog, "pbProgress")->maximum(), 100);
    QCOMPARE(Control<QLabel>(*dialog, "lbPercents")->text(), u"0%"_s);

    // The code of a stored test is there at once, to save or print without sending.
    QCOMPARE(Control(*dialog, "loQR")->isEnabled(), existing);
    QCOMPARE(Control<QToolButton>(*dialog, "sbQRSave")->isEnabled(), existing);
    QCOMPARE(ShownCode(*dialog), existing ? CodeOf(id) : QImage());
    QCOMPARE(Control<QLabel>(*dialog, "lbQRLink")->text(), existing ? Prefix + id : QString());
    QVERIFY(!Control(*dialog, "lbNoNetwork")->isVisible());
    QCOMPARE(FServer->RequestCount(), 0);
}

void tst_Upload::classroomLink_data()
{
    QTest::addColumn<QStringList>("candidates");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("warned");
    QTest::newRow("network") << QStringList{u"192.168.3.4"_s, u"10.1.1.1"_s}
                             << u"http://192.168.3.4:8737/t/K1"_s << false;
    // The teacher can still try the link on this computer.
    QTest::newRow("no network") << QStringList() << u"http://127.0.0.1:8737/t/K1"_s << true;
}

void tst_Upload::classroomLink()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, link);
    QFETCH(bool, warned);
    // The classroom server is the default: without the variables and the file, it is in use.
    qunsetenv("EXAMORA_DATABASE_URL");
    qunsetenv("EXAMORA_LINK_PREFIX");
    NetworkAddresses::SetCandidatesForTest(candidates);
    // Restores the prefix and the real address lookup (nullopt) even when a failed check returns
    // early. The URL is not restored here, because init sets it for each test.
    const auto restore = qScopeGuard([] {
        qputenv("EXAMORA_LINK_PREFIX", Prefix.toUtf8());
        NetworkAddresses::SetCandidatesForTest(std::nullopt);
    });

    const auto test = MakeTest(u"K1"_s);
    const auto dialog = ShowDialog(*test);
    QCOMPARE(Control<QLabel>(*dialog, "lbQRLink")->text(), link);
    // The link label can be selected with the mouse, and the code shown encodes exactly that link.
    QVERIFY(Control<QLabel>(*dialog, "lbQRLink")->textInteractionFlags() & Qt::TextSelectableByMouse);
    QCOMPARE(ShownCode(*dialog), AccessQrCode::QrImage(link));
    const auto *warning = Control<QLabel>(*dialog, "lbNoNetwork");
    QCOMPARE(warning->isVisible(), warned);
    QCOMPARE(warning->text(), u"Компьютер не подключён к сети: ученики не смогут открыть тест."_s);
    // Everything is inside the dialog's fixed size.
    QVERIFY(Control(*dialog, "lbQRLink")
                ->mapTo(dialog.get(), QPoint(0, Control(*dialog, "lbQRLink")->height()))
                .y() <= Control<QPushButton>(*dialog, "btnUpload")->mapTo(dialog.get(), QPoint()).y());
    QVERIFY(!warned || warning->mapTo(dialog.get(), QPoint(0, warning->height())).y() <=
                           Control<QPushButton>(*dialog, "btnUpload")->mapTo(dialog.get(), QPoint()).y());
    QCOMPARE(FServer->RequestCount(), 0);
}

// A test without an ID creates a record with POST, and one with ID K1 replaces the stored record
// with PUT.
void tst_Upload::sendsAndShowsTheCode_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("method");
    QTest::newRow("new record") << QString() << u"POST"_s;
    QTest::newRow("stored record") << u"K1"_s << u"PUT"_s;
}

void tst_Upload::sendsAndShowsTheCode()
{
    QFETCH(QString, id);
    QFETCH(QString, method);
    // Seeds tests/K1 with an old title, so in the PUT row the title check proves the record was
    // overwritten.
    FServer->SetValue(u"tests/K1"_s, QByteArrayLiteral("{\"title\":\"Старый\"}"));
    const auto test = MakeTest(id);
    const auto dialog = ShowDialog(*test);
    const QString caption = dialog->windowTitle();
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    // Uploaded() must fall between the two NowOle readings taken around the request.
    const double before = NowOle();
    QTest::mouseClick(UploadButton(*dialog), Qt::LeftButton);
    QVERIFY(WaitFinished(*dialog));
    const double after = NowOle();

    QVERIFY(dialog->Uploaded());
    QCOMPARE(FServer->LastMethod(), method);
    const QString newId = dialog->WorkingTest().ID();
    QVERIFY(!newId.isEmpty());
    if (!id.isEmpty())
        QCOMPARE(newId, id);
    const QJsonObject stored = QJsonDocument::fromJson(FServer->Value(u"tests/"_s + newId)).object();
    QCOMPARE(stored.value(u"title"_s).toString(), Title);
    QVERIFY(dialog->WorkingTest().Uploaded() >= before && dialog->WorkingTest().Uploaded() <= after);
    QCOMPARE(test->ID(), id); // the caller's test is the caller's to change

    // After a success, the code of the new ID is shown and the progress row is disabled. The
    // upload button is hidden, Close is the default button and holds the focus, and the caption
    // does not change.
    QCOMPARE(ShownCode(*dialog), CodeOf(newId));
    QVERIFY(Control(*dialog, "loQR")->isEnabled());
    QVERIFY(!ProgressEnabled(*dialog));
    QVERIFY(UploadButton(*dialog)->isHidden());
    auto *close = Control<QPushButton>(*dialog, "btnCancelOrClose");
    QCOMPARE(close->text(), u"Закрыть"_s);
    QVERIFY(close->isDefault());
    QCOMPARE(QApplication::focusWidget(), close);
    QCOMPARE(dialog->windowTitle(), caption);

    // Return now triggers Close, the default button, which finishes with Accepted and raises no
    // box.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
}

// Return starts the upload because Upload is the default button. After the single request, the
// dialog stays open.
void tst_Upload::enterStartsTheRequest()
{
    const auto test = MakeTest(QString());
    const auto dialog = ShowDialog(*test);
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QVERIFY(WaitFinished(*dialog));
    QVERIFY(dialog->Uploaded());
    QCOMPARE(FServer->RequestCount(), 1);
    QVERIFY(dialog->isVisible());
}

void tst_Upload::failedRequestCanBeRetried_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("message");
    QTest::newRow("new") << QString() << u"Не удалось загрузить тест на сервер."_s;
    QTest::newRow("existing") << u"K1"_s << u"Не удалось обновить тест на сервере."_s;
}

// With a 500 status, exactly one box appears: the new or existing headline, a line break, then
// details, and never the secret.
void tst_Upload::failedRequestCanBeRetried()
{
    QFETCH(QString, id);
    QFETCH(QString, message);
    FServer->SetFault(TFakeFault::Status500);
    const auto test = MakeTest(id);
    const auto dialog = ShowDialog(*test);
    QPushButton *upload = UploadButton(*dialog);
    const QString text = upload->text();

    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QTest::mouseClick(upload, Qt::LeftButton);
    QVERIFY(WaitFinished(*dialog));

    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).startsWith(message + u'\n'), qPrintable(messages.at(0)));
    QVERIFY(!messages.at(0).contains(Secret));
    // A failure leaves everything as before: the button visible, enabled and with the same text,
    // the same ID, Uploaded() at 0.0, and the QR enabled only for an ID that was already stored.
    QVERIFY(!dialog->Uploaded());
    QVERIFY(upload->isVisible() && upload->isEnabled());
    QCOMPARE(upload->text(), text);
    QVERIFY(!ProgressEnabled(*dialog));
    QCOMPARE(dialog->WorkingTest().ID(), id);
    QCOMPARE(dialog->WorkingTest().Uploaded(), 0.0);
    QCOMPARE(Control(*dialog, "loQR")->isEnabled(), !id.isEmpty());

    // A retry in the same dialog succeeds. A count of 2 shows that the failed attempt did reach
    // the server.
    FServer->SetFault(TFakeFault::None);
    QTest::mouseClick(upload, Qt::LeftButton);
    QVERIFY(WaitFinished(*dialog));
    QVERIFY(dialog->Uploaded());
    QCOMPARE(FServer->RequestCount(), 2);
}

void tst_Upload::refusedRequestIsAFailure()
{
    // The client refuses a key the database cannot hold, before anything is sent.
    const auto test = MakeTest(u"bad/key"_s);
    const auto dialog = ShowDialog(*test);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QTest::mouseClick(UploadButton(*dialog), Qt::LeftButton);

    // No wait is needed, because the box is recorded during the click itself. The key's ID is
    // non-empty, so the headline is the update one, followed by one non-empty line of reason. The
    // request count stays 0.
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages.at(0).split(u'\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0), u"Не удалось обновить тест на сервере."_s);
    QVERIFY(!lines.at(1).isEmpty());
    QVERIFY(UploadButton(*dialog)->isEnabled());
    QVERIFY(!ProgressEnabled(*dialog));
    QCOMPARE(FServer->RequestCount(), 0);

    dialog->close();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
}

// After a real success, UploadFinish is called directly with OK and an empty identifier. This
// disables the QR and empties the working ID. Closing still gives Accepted.
void tst_Upload::successWithoutIdentifier()
{
    const auto test = MakeTest(QString());
    const auto dialog = ShowDialog(*test);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(UploadButton(*dialog), Qt::LeftButton);
    QVERIFY(WaitFinished(*dialog));
    dialog->UploadFinish(nullptr, TFirebaseTestResult::OK, QString());

    QVERIFY(!Control(*dialog, "loQR")->isEnabled());
    QVERIFY(dialog->WorkingTest().ID().isEmpty());
    dialog->close();
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
}

void tst_Upload::closingGivesTheLastOutcome_data()
{
    QTest::addColumn<TFakeFault>("fault");
    QTest::addColumn<TClose>("means");
    QTest::addColumn<int>("result");
    // Each closing means is paired with three outcomes, nine rows in all. A result of -1 marks a
    // row where no request is made, and the test then expects Rejected.
    const std::pair<const char *, TClose> means[] = {
        {"button", TClose::Button}, {"Esc", TClose::Escape}, {"close box", TClose::CloseBox}};
    for (const auto &[name, close] : means) {
        QTest::addRow("%s after success", name) << TFakeFault::None << close << int(QDialog::Accepted);
        QTest::addRow("%s after failure", name) << TFakeFault::Status500 << close << int(QDialog::Rejected);
        QTest::addRow("%s before any request", name) << TFakeFault::None << close << -1;
    }
}

void tst_Upload::closingGivesTheLastOutcome()
{
    QFETCH(TFakeFault, fault);
    QFETCH(TClose, means);
    QFETCH(int, result);
    FServer->SetFault(fault);
    const auto test = MakeTest(u"K1"_s);
    const auto dialog = ShowDialog(*test);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // An Ok answer is queued only for the failure's box, so a success must record none.
    if (result >= 0) {
        if (fault != TFakeFault::None)
            DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
        QTest::mouseClick(UploadButton(*dialog), Qt::LeftButton);
        QVERIFY(WaitFinished(*dialog));
        QCOMPARE(DialogsTestHook::TakeMessages().size(), fault == TFakeFault::None ? 0 : 1);
    } else {
        result = QDialog::Rejected;
    }

    Close(*dialog, means);
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    QVERIFY(!dialog->isVisible());
}

// Destroying the dialog with a request still pending must stay quiet, whether or not the dialog
// was closed first.
void tst_Upload::closingWhileSending_data()
{
    QTest::addColumn<bool>("closeFirst");
    QTest::newRow("closed, then destroyed") << true;
    QTest::newRow("destroyed") << false;
}

void tst_Upload::closingWhileSending()
{
    QFETCH(bool, closeFirst);
    // NoAnswer keeps the request open. The test waits until the fake has received it, and the
    // button is then still disabled.
    FServer->SetFault(TFakeFault::NoAnswer);
    const auto test = MakeTest(QString());
    auto dialog = ShowDialog(*test);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    QTest::mouseClick(UploadButton(*dialog), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(FServer->RequestCount(), 1, Wait);
    QVERIFY(!UploadButton(*dialog)->isEnabled());

    if (closeFirst) {
        dialog->close();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Rejected));
        QVERIFY(dialog->WorkingTest().ID().isEmpty());
        // The dropped request reports nothing: an error box here would end the run.
        QCoreApplication::processEvents();
    }
    // The events are processed after destruction so that any reply arriving late would run now. No
    // box may appear, and the caller's test gets no ID.
    dialog.reset();
    QCoreApplication::processEvents();
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
    QVERIFY(test->ID().isEmpty());
}

// The bar's value is start plus read and its maximum is the length. For example, start 100, read
// 50 and length 200 give 150 of 200, shown as "75% ". Percentages round half to even: 1 of 8 is
// 12.5, shown as 12, and 3 of 8 is 37.5, shown as 38. A length of 2^40 does not fit the bar's int,
// so only the text is checked. With nothing read, no time elapsed, or an unknown or zero length,
// the bar shows 0 of 100 and "0%", without the trailing space.
void tst_Upload::progress_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("time");
    QTest::addColumn<int>("maximum"); // -1: not checked
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("a quarter") << 0LL << 200LL << 50LL << 10LL << 200 << 50 << u"25% "_s;
    QTest::newRow("12.5 rounds down to even") << 0LL << 8LL << 1LL << 10LL << 8 << 1 << u"12% "_s;
    QTest::newRow("37.5 rounds up to even") << 0LL << 8LL << 3LL << 10LL << 8 << 3 << u"38% "_s;
    QTest::newRow("the answer after the body") << 100LL << 200LL << 50LL << 10LL << 200 << 150 << u"75% "_s;
    QTest::newRow("beyond the bar's int") << 0LL << (1LL << 40) << (1LL << 38) << 10LL << -1 << -1 << u"25% "_s;
    QTest::newRow("nothing read") << 0LL << 200LL << 0LL << 10LL << 100 << 0 << u"0%"_s;
    QTest::newRow("no time elapsed") << 0LL << 200LL << 50LL << 0LL << 100 << 0 << u"0%"_s;
    QTest::newRow("unknown length") << 0LL << -1LL << 50LL << 10LL << 100 << 0 << u"0%"_s;
    QTest::newRow("zero length") << 0LL << 0LL << 50LL << 10LL << 100 << 0 << u"0%"_s;
}

void tst_Upload::progress()
{
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(qint64, read);
    QFETCH(qint64, time);
    QFETCH(int, maximum);
    QFETCH(int, value);
    QFETCH(QString, text);
    const auto test = MakeTest(QString());
    // The dialog is built on the stack and never shown. UploadEvent is called directly, without a
    // sender, and must not ask to abort.
    TfmUpload dialog(nullptr, *test);
    bool abort = false;
    dialog.UploadEvent(nullptr, start, -1, length, read, time, abort);

    auto *bar = Control<QProgressBar>(dialog, "pbProgress");
    if (maximum >= 0) {
        QCOMPARE(bar->maximum(), maximum);
        QCOMPARE(bar->value(), value);
    }
    QCOMPARE(Control<QLabel>(dialog, "lbPercents")->text(), text);
    QVERIFY(!abort);
}

// The proposed name is the title plus ".png", or "qrcode.png" without a title. Characters a file
// name cannot hold are passed through as they are. An answer without an extension is saved with
// .png added. A missing folder gives one box that names the native path.
void tst_Upload::savesTheCode_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("answer"); // relative to a fresh folder; empty: cancelled
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<bool>("failure");
    QTest::newRow("titled") << Title << u"code.png"_s << Title + u".png"_s << false;
    QTest::newRow("untitled") << QString() << u"code.png"_s << u"qrcode.png"_s << false;
    QTest::newRow("title not allowed in file names")
        << u"a/b:c*?\"<>|"_s << u"code.png"_s << u"a/b:c*?\"<>|.png"_s << false;
    QTest::newRow("name without extension") << Title << u"code"_s << Title + u".png"_s << false;
    QTest::newRow("cancelled") << Title << QString() << Title + u".png"_s << false;
    QTest::newRow("folder missing") << Title << u"missing/code.png"_s << Title + u".png"_s << true;
}

void tst_Upload::savesTheCode()
{
    QFETCH(QString, title);
    QFETCH(QString, answer);
    QFETCH(QString, proposed);
    QFETCH(bool, failure);
    QTemporaryDir folder;
    const QString file = answer.isEmpty() ? QString() : folder.filePath(answer);
    const auto test = MakeTest(u"K1"_s, title);
    const auto dialog = ShowDialog(*test);

    // An empty name answers the file dialog as cancelled, so nothing is written and no box
    // appears.
    DialogsTestHook::PushFileName(file);
    if (failure)
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QTest::mouseClick(Control<QToolButton>(*dialog, "sbQRSave"), Qt::LeftButton);

    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), u"Сохранение QR-кода"_s);
    QCOMPARE(DialogsTestHook::LastProposedFileName(), proposed);
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), failure ? 1 : 0);
    if (failure)
        QVERIFY2(messages.at(0).contains(QDir::toNativeSeparators(file)), qPrintable(messages.at(0)));

    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    const bool saved = !file.isEmpty() && !failure;
    QCOMPARE(written.size(), saved ? 1 : 0);
    if (saved) {
        QCOMPARE(written.at(0), u"code.png"_s); // the default extension is added
        // The saved PNG, converted to RGB32, must match the expected code exactly. No request is
        // made, because saving works from the stored ID alone.
        QImage png(folder.filePath(written.at(0)), "png");
        QCOMPARE(png.convertToFormat(QImage::Format_RGB32), CodeOf(u"K1"_s));
    }
    QCOMPARE(FServer->RequestCount(), 0);
}

void tst_Upload::printsTheCode_data()
{
    QTest::addColumn<QString>("answer"); // relative to a fresh folder; empty: cancelled
    QTest::addColumn<bool>("failure");
    QTest::newRow("to a PDF file") << u"code.pdf"_s << false;
    QTest::newRow("cancelled") << QString() << false;
    QTest::newRow("folder missing") << u"missing/code.pdf"_s << true;
}

void tst_Upload::printsTheCode()
{
    QFETCH(QString, answer);
    QFETCH(bool, failure);
    QTemporaryDir folder;
    const QString file = answer.isEmpty() ? QString() : folder.filePath(answer);
    const auto test = MakeTest(u"K1"_s);
    const auto dialog = ShowDialog(*test);

    // The print dialog is answered as printing to this PDF file, and an empty name means
    // cancelled. A missing folder gives one box that names the native path.
    DialogsTestHook::PushPrintToFile(file);
    if (failure)
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QTest::mouseClick(Control<QToolButton>(*dialog, "sbQRPrint"), Qt::LeftButton);

    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), failure ? 1 : 0);
    if (failure)
        QVERIFY2(messages.at(0).contains(QDir::toNativeSeparators(file)), qPrintable(messages.at(0)));
    const bool printed = !file.isEmpty() && !failure;
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), printed ? 1 : 0);
    if (!printed)
        return;
    // Without poppler-utils, the PDF's contents cannot be inspected, so the test is skipped after
    // the file count is checked.
    if (!PdfTools::Available())
        QSKIP("poppler-utils are not installed");
    // The PDF must have one page holding a single image with exactly the code's pixel size, and no
    // text.
    QCOMPARE(PdfTools::PageCount(file), 1);
    // The bitmap itself goes onto the page, nothing else.
    const QSize code = CodeOf(u"K1"_s).size();
    QCOMPARE(PdfTools::ImageSizes(file), QStringList{u"%1x%2"_s.arg(code.width()).arg(code.height())});
    QCOMPARE(PdfTools::PageTexts(file).value(0).trimmed(), QString());
}

QTEST_MAIN(tst_Upload)
#include "tst_upload.moc"
