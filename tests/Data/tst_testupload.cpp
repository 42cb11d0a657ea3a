// A test sent to the fake database on 127.0.0.1 the way the upload dialog and examora-cli upload
// send it, by a client made from the settings as every caller makes it.

#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/TestUpload.h"
#include "Data/Cloud/TestingFirebase.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"
#include "fakes/FakeDatabase.h"

#include <QStandardPaths>
#include <QTest>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// The same value starts FFake and goes into the environment, so the server and the settings the
// client is built from carry the same secret.
const QString Secret = u"Up-distinctive-secret-52"_s;
constexpr int EventWait = 20000; // generous: nothing here should take near this long

// Holds what the client passed to its finish callback, so the test can inspect it after the event
// loop has delivered it.
struct TFinish
{
    TFirebaseTestResult Result;
    QString Data;
};

// A one-question test with NeedUpdateAtFirebase false, so any change Start makes to that flag is
// visible.
std::unique_ptr<TTest> SmallTest(const QString &AID)
{
    auto test = std::make_unique<TTest>();
    test->SetTitle(u"Дроби"_s);
    test->SetID(AID);
    test->SetNeedUpdateAtFirebase(false);
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(u"Сколько будет 1/2 + 1/4?"_s);
    test->Add(std::move(question));
    return test;
}

} // namespace

class TestTestUpload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void sendsThenStamps_data();
    void sendsThenStamps();
    void refusedKeySendsNothing();

private:
    // The client the settings name: the fake, through the environment.
    std::unique_ptr<TFirebaseTest> NewClient() const;

    // Rebuilt in init for each test function; clients reach its root URL and secret only through
    // the environment variables.
    std::unique_ptr<TFakeDatabase> FFake;
};

void TestTestUpload::initTestCase()
{
    // Test mode points QStandardPaths at separate locations, so nothing read or written during the
    // run touches the user's real ones.
    QStandardPaths::setTestModeEnabled(true);
}

void TestTestUpload::init()
{
    // A new listening server per test function keeps RequestCount, LastMethod and LastPath
    // specific to that function.
    FFake = std::make_unique<TFakeDatabase>(Secret);
    QVERIFY(FFake->Listen());
    qputenv("EXAMORA_DATABASE_URL", FFake->RootUrl().toString().toUtf8());
    qputenv("EXAMORA_DATABASE_SECRET", Secret.toUtf8());
}

std::unique_ptr<TFirebaseTest> TestTestUpload::NewClient() const
{
    // Loads the settings, which now name FFake through the environment, and creates the client
    // from them, as real callers do.
    return TDatabaseSettings::Load().CreateClient();
}

// An empty id is sent with POST to /tests.json and the server-made key comes back in the finish
// data. A given id is written with PUT to /tests/<id>.json, and only then does Start leave the
// test marked for update.
void TestTestUpload::sendsThenStamps_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("markedForUpdate");
    QTest::newRow("new record") << QString() << u"POST"_s << false;
    QTest::newRow("its own record") << u"-NexAmPle00000000001"_s << u"PUT"_s << true;
}

void TestTestUpload::sendsThenStamps()
{
    QFETCH(QString, id);
    QFETCH(QString, method);
    QFETCH(bool, markedForUpdate);
    const auto client = NewClient();
    std::optional<TFinish> finish;
    client->SetOnFinish([&finish](TFirebaseTest *, TFirebaseTestResult AResult, const QString &AData) {
        finish = TFinish{AResult, AData};
    });
    const auto test = SmallTest(id);

    QVERIFY2(TestUpload::Start(*client, *test), qPrintable(client->ErrorText()));
    QCOMPARE(test->NeedUpdateAtFirebase(), markedForUpdate);
    // The finish callback runs from the event loop; QTRY keeps processing events until it fires or
    // 20 seconds pass.
    QTRY_VERIFY_WITH_TIMEOUT(finish.has_value(), EventWait);
    QCOMPARE(finish->Result, TFirebaseTestResult::OK);
    QCOMPARE(FFake->RequestCount(), 1);
    QCOMPARE(FFake->LastMethod(), method);
    const QString record = finish->Data;
    if (!id.isEmpty())
        QCOMPARE(record, id);
    QCOMPARE(FFake->LastPath(), id.isEmpty() ? u"/tests.json"_s : u"/tests/%1.json"_s.arg(id));
    // The stored record is parsed back into a TTest to show the whole test arrived under that key,
    // not just a request.
    QCOMPARE(TTest(QString::fromUtf8(FFake->Value(u"tests/"_s + record))).Title(), u"Дроби"_s);

    // Stamp must set ID to the record key and Uploaded to the current time as NowOle gives it, so
    // the time falls between the readings taken before and after.
    const double before = NowOle();
    TestUpload::Stamp(*test, record);
    const double after = NowOle();
    QCOMPARE(test->ID(), record);
    QVERIFY(test->Uploaded() >= before && test->Uploaded() <= after);
}

// An id containing a slash is refused as a key. Start fails with an error text, no request is
// made, no finish callback runs and the test keeps its id.
void TestTestUpload::refusedKeySendsNothing()
{
    const auto client = NewClient();
    bool finished = false;
    client->SetOnFinish(
        [&finished](TFirebaseTest *, TFirebaseTestResult, const QString &) { finished = true; });
    const auto test = SmallTest(u"a/b"_s);

    QVERIFY(!TestUpload::Start(*client, *test));
    QVERIFY(!client->ErrorText().isEmpty());
    // Marked for update before the key was judged, as the client's Update does.
    QVERIFY(test->NeedUpdateAtFirebase());
    // One pass of the event loop gives any queued callback a chance to run before finished is
    // checked.
    QCoreApplication::processEvents();
    QVERIFY(!finished);
    QCOMPARE(FFake->RequestCount(), 0);
    QCOMPARE(test->ID(), u"a/b"_s);
}

QTEST_GUILESS_MAIN(TestTestUpload)
#include "tst_testupload.moc"
