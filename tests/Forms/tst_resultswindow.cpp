// The results window against the fake database: the list of day headers and cards, the messages
// that take its place, the search, the CSV export and closing while a download runs.

#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/LoadingIndicator.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Results/ResultsExport.h"
#include "Data/Results/TestingResults.h"
#include "Data/State/ClassroomPlace.h"
#include "Forms/Results.h"
#include "Widgets/ResultsList.h"
#include "fakes/FakeDatabase.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace {

// Long enough to pass for the classroom server's secret too.
const QString CSecret = QStringLiteral("TestSecret1234567890abc");
// The fake database keeps the results for test T1 under CResultsPath, which is the path the window
// asks for.
const QString CTestID = QStringLiteral("T1");
const QString CResultsPath = QStringLiteral("results/T1");
// This is the timeout in milliseconds for every wait on something that comes over the network.
constexpr int CWait = 10000;

// Turns a day and time in March 2024 into the OLE day number that results use for their times; for
// example, At(5, 13, 2, 3) is 5 March, 13:02:03.
double At(int ADay, int AHour, int AMinute = 0, int ASecond = 0)
{
    return DateTimeToOle(QDateTime(QDate(2024, 3, ADay), QTime(AHour, AMinute, ASecond)));
}

// Holds the fields of one result that the tests vary. Started and Ended come from At. A Mark of -1
// is shown as "--", as in the "no mark" row.
struct TResultFields
{
    QString Surname, Name, Group;
    double Started = 0, Ended = 0;
    int Mark = -1;
    bool Aborted = false, Switched = false;
};

// Besides the given fields, every result gets test ID T1, the device "Pixel" and the device ID
// "dev-" plus the surname, so a search on the device line can pick out one person.
std::unique_ptr<TTestResult> MakeResult(const TResultFields &AFields)
{
    auto result = std::make_unique<TTestResult>();
    result->SetSurname(AFields.Surname);
    result->SetName(AFields.Name);
    result->SetGroup(AFields.Group);
    result->SetStarted(AFields.Started);
    result->SetEnded(AFields.Ended);
    result->SetMark(AFields.Mark);
    result->SetAborted(AFields.Aborted);
    result->SetSwitched(AFields.Switched);
    result->SetTestID(CTestID);
    result->SetDevice(QStringLiteral("Pixel"));
    result->SetDeviceID(QStringLiteral("dev-") + AFields.Surname);
    return result;
}

// The database's shape: one member per result under a generated key.
QByteArray DatabaseJson(const QList<TResultFields> &AList)
{
    QJsonObject root;
    for (int i = 0; i < AList.size(); ++i) {
        // Each result is written out with ToString and parsed back, so the stored member matches
        // the result's own JSON form.
        const QString json = MakeResult(AList.at(i))->ToString();
        root.insert(QStringLiteral("-key%1").arg(i), QJsonDocument::fromJson(json.toUtf8()).object());
    }
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

// Three on 5 March, one on the 4th; the list shows the latest first.
QList<TResultFields> FourResults()
{
    // Start order, newest first, gives Иванов (12:00), Петрова (11:00), Сидоров (10:00) on the
    // 5th, then Кузнецова on the 4th. Сидоров ends when he started, Иванов takes 1:02:03, and
    // Петрова takes a day and 5 seconds.
    return {{QStringLiteral("Сидоров"), QStringLiteral("Иван"), QStringLiteral("11А"), At(5, 10), At(5, 10), 3},
            {QStringLiteral("Иванов"), QStringLiteral("Пётр"), QStringLiteral("10А"), At(5, 12), At(5, 13, 2, 3), 9},
            {QStringLiteral("Петрова"), QStringLiteral("Анна"), QStringLiteral("10Б"), At(5, 11), At(6, 11, 0, 5), 5},
            {QStringLiteral("Кузнецова"), QStringLiteral("Мария"), QStringLiteral("9В"), At(4, 9), At(4, 9, 30), 7}};
}

// What the list shows: the header's date or the card's first line, row by row.
QStringList Shown(const QAbstractItemModel *AModel)
{
    QStringList rows;
    for (int row = 0; row < AModel->rowCount(); ++row)
        rows << AModel->index(row, 0).data().toString();
    return rows;
}

// Types AText key by key; QTest::keyClicks takes Latin-1 letters only.
void TypeText(QWidget *AWidget, const QString &AText)
{
    for (const QChar c : AText)
        QTest::sendKeyEvent(QTest::Click, AWidget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

} // namespace

// Drives a shown TfmResults against the TFakeDatabase started in initTestCase and finds its
// widgets by object name. Each test opens its own window, waits for the list to be enabled or for
// the message to show, and then inspects roles, pixels, dialogs or the server's request count.
class TestResultsWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void headersGroupCardsByDay();
    void markTextAndColour_data();
    void markTextAndColour();
    void markSquareFollowsTheWidth();
    void messages_data();
    void messages();
    void noTestIDMakesNoRequest();
    void emptyResultSetShowsAnEmptyList();
    void search_data();
    void search();
    void saveCsvWritesTheShownCards();
    void closingDuringADownloadIsSafe();
    void classroomServerThatCannotStart();
    void attemptsLine_data();
    void attemptsLine();

private:
    // Makes a parentless window and sets the test ID and title before showing it. The caller owns
    // the window and ends it with reset.
    std::unique_ptr<TfmResults> OpenWindow(const QString &ATestID = CTestID, const QString &ATitle = QString());
    template <typename T> static T *Child(QWidget *AWindow, const char *AName)
    {
        // Looks the widget up by object name. Q_ASSERT halts a debug build if the name is missing.
        auto *child = AWindow->findChild<T *>(QLatin1String(AName));
        Q_ASSERT(child);
        return child;
    }

    // The same fake server serves every test. init puts its fault and stored results back before
    // each one.
    std::unique_ptr<TFakeDatabase> FServer;
    // This folder holds HOME, the QSettings files and the classroom server's folder, so nothing
    // outside it is read or written.
    QTemporaryDir FConfig;
};

void TestResultsWindow::initTestCase()
{
    QVERIFY(FConfig.isValid());
    // The classroom server's folder, with the secret a test writes there, lies in here too.
    qputenv("HOME", FConfig.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    // User-scope INI settings, including the database settings that some tests save, go to
    // FConfig.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FConfig.path());
    // The fake expects this secret, and the same value goes in EXAMORA_DATABASE_SECRET for the
    // client. attemptsLine checks that it arrives as the auth query.
    FServer = std::make_unique<TFakeDatabase>(CSecret);
    QVERIFY(FServer->Listen());
    qputenv("EXAMORA_DATABASE_SECRET", CSecret.toUtf8());
    DialogsTestHook::Enable(true);
}

void TestResultsWindow::init()
{
    // Set again before each test because messages and the classroom tests point the URL elsewhere
    // or unset it.
    qputenv("EXAMORA_DATABASE_URL", FServer->RootUrl().toString().toUtf8());
    FServer->SetFault(TFakeFault::None);
    // Every test starts from the four results unless it stores something else before opening the
    // window.
    FServer->SetValue(CResultsPath, DatabaseJson(FourResults()));
}

void TestResultsWindow::cleanup()
{
    // Clears the queued answers, file names and messages so the next test starts with none.
    DialogsTestHook::Reset();
}

std::unique_ptr<TfmResults> TestResultsWindow::OpenWindow(const QString &ATestID, const QString &ATitle)
{
    auto window = std::make_unique<TfmResults>(nullptr);
    window->SetTestID(ATestID);
    window->SetTestTitle(ATitle);
    window->show();
    return window;
}

void TestResultsWindow::headersGroupCardsByDay()
{
    auto window = OpenWindow();
    auto *list = Child<QListView>(window.get(), "lvResults");
    // The list stays disabled while loading and is enabled once the results are in.
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), CWait);
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Days and cards both go newest first, and the card numbers run on across days: Кузнецова is 4
    // under the second header.
    QCOMPARE(Shown(list->model()), QStringList({"05.03.2024", "1. Иванов Пётр", "2. Петрова Анна",
                                                "3. Сидоров Иван", "04.03.2024", "4. Кузнецова Мария"}));
    QVERIFY(!Child<TLoadingIndicator>(window.get(), "liLoading")->isVisible());
    QVERIFY(!Child<QWidget>(window.get(), "loResultsMessage")->isVisible());
    // After loading, the Close button has the focus.
    QVERIFY(Child<QPushButton>(window.get(), "btnClose")->hasFocus());

    const QAbstractItemModel *model = list->model();
    const auto text = [model](int ARow, int ARole) { return model->index(ARow, 0).data(ARole).toString(); };
    // Row 4 is the 4 March header, and its ResultIndexRole gives 3, which is Кузнецова's position
    // in FourResults.
    QCOMPARE(model->index(4, 0).data(TResultsModel::ResultIndexRole).toInt(), 3);
    QCOMPARE(text(1, TResultsModel::GroupRole), QStringLiteral("Группа: 10А"));
    // 1:02:03; a whole day and 5 seconds shows the 5 seconds; no time when it did not end later.
    QCOMPARE(text(1, TResultsModel::TimeRole), QStringLiteral("Время: 01:02:03"));
    QCOMPARE(text(2, TResultsModel::TimeRole), QStringLiteral("Время: 00:00:05"));
    QCOMPARE(text(3, TResultsModel::TimeRole), QStringLiteral("Время: --:--:--"));
    // The device line joins the device name and its ID.
    QCOMPARE(text(1, TResultsModel::DeviceRole), QStringLiteral("Устройство: Pixel ID: dev-Иванов"));
    QCOMPARE(text(0, TResultsModel::DateRole), QStringLiteral("05.03.2024"));
    // Headers and cards take their heights from the delegate's constants, so a mix of both still
    // lays out as expected.
    QCOMPARE(list->visualRect(model->index(0, 0)).height(), TResultsDelegate::HeaderHeight);
    QCOMPARE(list->visualRect(model->index(1, 0)).height(), TResultsDelegate::CardHeight);
}

void TestResultsWindow::markTextAndColour_data()
{
    QTest::addColumn<int>("mark");
    QTest::addColumn<bool>("aborted");
    QTest::addColumn<bool>("switched");
    QTest::addColumn<QString>("text");
    QTest::addColumn<uint>("colour"); // 0: the square keeps no colour
    QTest::addColumn<bool>("small");
    // 4 to 7 are amber, 8 to 10 green and 0 to 3 red. Aborted shows "Прервано" whatever the mark,
    // and a switch with a mark adds a second line. Marks outside 0 to 10 get no colour.
    QTest::newRow("7 amber") << 7 << false << false << "7" << 0xFFFCBE0Eu << false;
    QTest::newRow("4 amber") << 4 << false << false << "4" << 0xFFFCBE0Eu << false;
    QTest::newRow("8 green") << 8 << false << false << "8" << 0xFF8BBF41u << false;
    QTest::newRow("10 green") << 10 << false << false << "10" << 0xFF8BBF41u << false;
    QTest::newRow("3 red") << 3 << false << false << "3" << 0xFFEB5761u << false;
    QTest::newRow("0 red") << 0 << false << false << "0" << 0xFFEB5761u << false;
    QTest::newRow("no mark") << -1 << false << false << "--" << 0xFF999999u << false;
    QTest::newRow("aborted with 9") << 9 << true << false << "Прервано" << 0xFF999999u << true;
    QTest::newRow("aborted and switched") << 5 << true << true << "Прервано" << 0xFF999999u << true;
    QTest::newRow("switched with 5") << 5 << false << true << "5\r\nпрерв." << 0xFF999999u << true;
    QTest::newRow("switched, no mark") << -1 << false << true << "Прервано" << 0xFF999999u << true;
    QTest::newRow("11: no colour") << 11 << false << false << "11" << 0u << false;
    QTest::newRow("-5: no colour") << -5 << false << false << "-5" << 0u << false;
}

void TestResultsWindow::markTextAndColour()
{
    QFETCH(int, mark);
    QFETCH(bool, aborted);
    QFETCH(bool, switched);
    QFETCH(QString, text);
    QFETCH(uint, colour);
    QFETCH(bool, small);
    TTestResults results;
    TResultFields fields{QStringLiteral("А"), QStringLiteral("Б"), QStringLiteral("1"), At(5, 10), At(5, 11), mark};
    fields.Aborted = aborted;
    fields.Switched = switched;
    results.Add(MakeResult(fields));
    TResultsModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.SetResults(results);
    // Row 0 is the day header, so the only card is row 1.
    const QModelIndex card = model.index(1, 0);
    QCOMPARE(card.data(TResultsModel::MarkRole).toString(), text);
    const QVariant shownColour = card.data(TResultsModel::MarkColorRole);
    // An invalid colour variant counts as 0 so it can be compared with the table's "no colour"
    // value.
    QCOMPARE(shownColour.isValid() ? shownColour.value<QColor>().rgba() : 0u, colour);
    QCOMPARE(card.data(TResultsModel::MarkSmallRole).toBool(), small);
}

// The square's left edge stays 56 plus the scroll bar's width from the list's right edge.
void TestResultsWindow::markSquareFollowsTheWidth()
{
    QList<TResultFields> many;
    // These are ten cards on one day, one minute apart, all with the green mark 8, which is enough
    // to need a scroll bar.
    for (int i = 0; i < 10; ++i)
        many.append({QStringLiteral("Фамилия%1").arg(i), QStringLiteral("Имя"), QStringLiteral("1"),
                     At(5, 10, i), At(5, 11), 8});
    FServer->SetValue(CResultsPath, DatabaseJson(many));
    auto window = OpenWindow();
    auto *list = Child<QListView>(window.get(), "lvResults");
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), CWait);
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    for (const int width : {800, 1100}) {
        window->resize(width, 600);
        // The layout has settled once the viewport and the scroll bar together fill the list's
        // width.
        QTRY_COMPARE(list->viewport()->width() + (FindScrollBar(list) ? list->verticalScrollBar()->width() : 0),
                     list->width());
        const QScrollBar *bar = FindScrollBar(list);
        QVERIFY(bar); // ten cards need more than the window's height
        // The square's left edge is measured from the list's right edge, leaving room for the
        // scroll bar.
        const int markLeft = list->width() - TResultsDelegate::MarkRight - bar->width();
        const QImage image = list->viewport()->grab().toImage();
        // 40 pixels below a card's top is inside the mark square.
        const int y = list->visualRect(list->model()->index(1, 0)).top() + 40;
        // Pixels 2 and 45 to the right of the edge are green, while 2 to the left and 50 to the
        // right are not, so the square starts at markLeft and ends between 45 and 50.
        QCOMPARE(image.pixelColor(markLeft + 2, y).rgb(), QColor(0xFF8BBF41).rgb());
        QCOMPARE(image.pixelColor(markLeft + 45, y).rgb(), QColor(0xFF8BBF41).rgb());
        QVERIFY(image.pixelColor(markLeft - 2, y).rgb() != QColor(0xFF8BBF41).rgb());
        QVERIFY(image.pixelColor(markLeft + 50, y).rgb() != QColor(0xFF8BBF41).rgb());
    }
}

void TestResultsWindow::messages_data()
{
    QTest::addColumn<TFakeFault>("fault");
    QTest::addColumn<QByteArray>("stored"); // empty: the four results
    QTest::addColumn<bool>("closedPort");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("image");
    const QString notFound = QStringLiteral("Результаты выполнения теста не найдены");
    const QString error = QStringLiteral("Во время загрузки результатов произошла ошибка. Повторите попытку");
    // A null body means no results were stored, so it gets the "not found" message. Every other
    // failure below gets the general error with the warning picture.
    QTest::newRow("null: not found") << TFakeFault::NullBody << QByteArray() << false << notFound << "NO_RESULTS";
    QTest::newRow("status 500") << TFakeFault::Status500 << QByteArray() << false << error << "WARNING";
    QTest::newRow("not JSON") << TFakeFault::NotJson << QByteArray() << false << error << "WARNING";
    // Valid JSON whose members are not results still counts as a failed load.
    QTest::newRow("JSON but no results") << TFakeFault::None << QByteArray(R"({"a":5})") << false << error
                                         << "WARNING";
    QTest::newRow("bad start time") << TFakeFault::None << QByteArray(R"({"a":{"started":"soon"}})") << false
                                    << error << "WARNING";
    // The client reports a failed connection as an error; it never produces NoConnection.
    QTest::newRow("closed port") << TFakeFault::None << QByteArray() << true << error << "WARNING";
}

void TestResultsWindow::messages()
{
    QFETCH(TFakeFault, fault);
    QFETCH(QByteArray, stored);
    QFETCH(bool, closedPort);
    QFETCH(QString, text);
    QFETCH(QString, image);
    FServer->SetFault(fault);
    if (!stored.isEmpty())
        FServer->SetValue(CResultsPath, stored);
    if (closedPort) {
        // This takes a free loopback port. The listener closes when the block ends, so nothing
        // answers on that port.
        QTcpServer unused;
        QVERIFY(unused.listen(QHostAddress::LocalHost));
        qputenv("EXAMORA_DATABASE_URL", QStringLiteral("http://127.0.0.1:%1/").arg(unused.serverPort()).toUtf8());
    }
    auto window = OpenWindow();
    auto *message = Child<QWidget>(window.get(), "loResultsMessage");
    QTRY_VERIFY_WITH_TIMEOUT(message->isVisible(), CWait);
    QCOMPARE(Child<QLabel>(window.get(), "lbMessage")->text(), text);
    // The logo must be the named bitmap at the window's scale.
    QCOMPARE(Child<QLabel>(window.get(), "imMessageLogo")->pixmap().toImage().convertToFormat(QImage::Format_ARGB32),
             LoadScaledBitmap(image, ScaleSuffix(window.get())).convertToFormat(QImage::Format_ARGB32));
    // While the message is shown, the list, the loading indicator and the CSV button all stay off.
    QVERIFY(!Child<QListView>(window.get(), "lvResults")->isEnabled());
    QVERIFY(!Child<TLoadingIndicator>(window.get(), "liLoading")->isVisible());
    QVERIFY(!Child<QPushButton>(window.get(), "btnSaveCsv")->isEnabled());

    // "Обновить" retries and shows the results once the server answers.
    FServer->SetFault(TFakeFault::None);
    FServer->SetValue(CResultsPath, DatabaseJson(FourResults()));
    qputenv("EXAMORA_DATABASE_URL", FServer->RootUrl().toString().toUtf8());
    if (closedPort)
        return; // the client keeps the address it was made with
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnUpdate"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(Child<QListView>(window.get(), "lvResults")->isEnabled(), CWait);
    QVERIFY(!message->isVisible());
    // Six rows means two day headers and four cards.
    QCOMPARE(Child<QListView>(window.get(), "lvResults")->model()->rowCount(), 6);
}

void TestResultsWindow::noTestIDMakesNoRequest()
{
    const int requests = FServer->RequestCount();
    // With no test ID, the message is set at once, with no wait.
    auto window = OpenWindow(QString());
    QVERIFY(Child<QWidget>(window.get(), "loResultsMessage")->isVisible());
    QCOMPARE(Child<QLabel>(window.get(), "lbMessage")->text(),
             QStringLiteral("Результатов нет, т.к. тест не был загружен на сервер"));
    QVERIFY(!Child<QWidget>(window.get(), "rctResults")->isEnabled());
    // "Обновить" without a test ID starts no load: there is no indicator, the request count stays
    // the same, and the message stays.
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnUpdate"), Qt::LeftButton);
    QVERIFY(!Child<TLoadingIndicator>(window.get(), "liLoading")->isVisible());
    QTest::qWait(100);
    QCOMPARE(FServer->RequestCount(), requests);
    QVERIFY(Child<QWidget>(window.get(), "loResultsMessage")->isVisible());
}

void TestResultsWindow::emptyResultSetShowsAnEmptyList()
{
    // An empty object is an empty result set, not a failure. Unlike "null", it shows an empty list
    // with no message.
    FServer->SetValue(CResultsPath, QByteArrayLiteral("{}"));
    auto window = OpenWindow();
    auto *list = Child<QListView>(window.get(), "lvResults");
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), CWait);
    QCOMPARE(list->model()->rowCount(), 0);
    QVERIFY(!Child<QWidget>(window.get(), "loResultsMessage")->isVisible());
    // With no cards there is nothing to export, so saving stays off.
    QVERIFY(!Child<QPushButton>(window.get(), "btnSaveCsv")->isEnabled());
}

void TestResultsWindow::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("clearWithButton");
    QTest::addColumn<QStringList>("shown");
    const QStringList all{"05.03.2024", "1. Иванов Пётр", "2. Петрова Анна", "3. Сидоров Иван", "04.03.2024",
                          "4. Кузнецова Мария"};
    // Search ignores case and keeps a day's header only while a card under it matches.
    QTest::newRow("lower case finds capitals") << "иванов" << false << QStringList{"05.03.2024", "1. Иванов Пётр"};
    // Every card has a line starting with "Группа:", so this word matches them all.
    QTest::newRow("group word keeps all") << "группа" << false << all;
    QTest::newRow("one day hides the other header")
        << "кузнецова" << false << QStringList{"04.03.2024", "4. Кузнецова Мария"};
    // The device line is searched too: "dev-Петрова" matches in upper case.
    QTest::newRow("device line") << "DEV-ПЕТРОВА" << false << QStringList{"05.03.2024", "2. Петрова Анна"};
    // Only Иванов's time line, 01:02:03, contains "01:02".
    QTest::newRow("time line") << "01:02" << false << QStringList{"05.03.2024", "1. Иванов Пётр"};
    // "7" is found only in Кузнецова's mark, so only her day's header stays.
    QTest::newRow("mark") << "7" << false << QStringList{"04.03.2024", "4. Кузнецова Мария"};
    QTest::newRow("nothing") << "нет такого" << false << QStringList();
    // The clear button brings back the whole list after a search has narrowed it.
    QTest::newRow("cleared") << "кузнецова" << true << all;
}

void TestResultsWindow::search()
{
    QFETCH(QString, typed);
    QFETCH(bool, clearWithButton);
    QFETCH(QStringList, shown);
    auto window = OpenWindow();
    auto *list = Child<QListView>(window.get(), "lvResults");
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), CWait);
    QAbstractItemModelTester tester(list->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *search = Child<QLineEdit>(window.get(), "edSearch");
    QCOMPARE(search->placeholderText(), QStringLiteral("Поиск"));
    TypeText(search, typed);
    if (clearWithButton)
        QTest::mouseClick(Child<QToolButton>(window.get(), "sbClear"), Qt::LeftButton);
    QCOMPARE(Shown(list->model()), shown);
    // Saving is on only while at least one card is shown.
    QCOMPARE(Child<QPushButton>(window.get(), "btnSaveCsv")->isEnabled(), !shown.isEmpty());
    // Enter in the field does not close the window through the default button.
    QTest::keyClick(search, Qt::Key_Return);
    QVERIFY(window->isVisible());
}

void TestResultsWindow::saveCsvWritesTheShownCards()
{
    auto window = OpenWindow(CTestID, QStringLiteral("Контрольная: 1/2"));
    auto *list = Child<QListView>(window.get(), "lvResults");
    auto *save = Child<QPushButton>(window.get(), "btnSaveCsv");
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled(), CWait);
    // "10" matches the groups 10А and 10Б, which leaves Иванов and Петрова under the 5 March
    // header.
    TypeText(Child<QLineEdit>(window.get(), "edSearch"), QStringLiteral("10"));
    QCOMPARE(Shown(list->model()), QStringList({"05.03.2024", "1. Иванов Пётр", "2. Петрова Анна"}));

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("out.csv"));
    DialogsTestHook::PushFileName(file);
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Сохранение результатов"));
    // The proposed name is the title with ":" and "/" turned into "_": "Контрольная: 1/2" becomes
    // "Контрольная_ 1_2.csv".
    QCOMPARE(DialogsTestHook::LastProposedFileName(), QStringLiteral("Контрольная_ 1_2.csv"));
    TTestResults expected;
    // The file must equal the export of the window's results 0 and 1, the two shown cards, copied
    // with Assign.
    for (const int index : {0, 1}) {
        auto result = std::make_unique<TTestResult>();
        result->Assign(*window->Results().Items(index));
        expected.Add(std::move(result));
    }
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), ResultsExport::Csv(expected));

    // A file that cannot be written is reported with its reason.
    DialogsTestHook::PushFileName(dir.filePath(QStringLiteral("missing/out.csv")));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QTest::mouseClick(save, Qt::LeftButton);
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.at(0).startsWith(QStringLiteral("Не удалось сохранить результаты в файл")));

    // Without a title the file is named after the results.
    window->SetTestTitle(QString());
    // An empty name stands for a cancelled dialog. Only the proposed name is checked here.
    DialogsTestHook::PushFileName(QString());
    QTest::mouseClick(save, Qt::LeftButton);
    QCOMPARE(DialogsTestHook::LastProposedFileName(), QStringLiteral("Результаты.csv"));
}

void TestResultsWindow::closingDuringADownloadIsSafe()
{
    // NoAnswer keeps the request waiting, so the window stays in its loading state.
    FServer->SetFault(TFakeFault::NoAnswer);
    const int requests = FServer->RequestCount();
    auto window = OpenWindow();
    // The wait goes on until the window's single request has reached the server.
    QTRY_COMPARE_WITH_TIMEOUT(FServer->RequestCount(), requests + 1, CWait);
    auto *indicator = Child<TLoadingIndicator>(window.get(), "liLoading");
    QVERIFY(indicator->isVisible());
    QVERIFY(indicator->IsAnimating());
    QVERIFY(!Child<QListView>(window.get(), "lvResults")->isEnabled());
    QVERIFY(!Child<QPushButton>(window.get(), "btnSaveCsv")->isEnabled());
    // A second "Обновить" while the answer is awaited starts nothing new.
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnUpdate"), Qt::LeftButton);
    QTest::qWait(100);
    QCOMPARE(FServer->RequestCount(), requests + 1);
    QVERIFY(indicator->isVisible());

    // Closing while the answer is awaited stops the indicator. The wait below checks that no late
    // message appears.
    Child<QPushButton>(window.get(), "btnClose")->click();
    QVERIFY(!window->isVisible());
    QVERIFY(!indicator->IsAnimating());
    QTest::qWait(100);
    QVERIFY(!Child<QWidget>(window.get(), "loResultsMessage")->isVisible());
    window.reset();

    // Destroyed while loading, without closing first.
    window = OpenWindow();
    QVERIFY(Child<TLoadingIndicator>(window.get(), "liLoading")->isVisible());
    window.reset();
    QTest::qWait(100);
}

void TestResultsWindow::classroomServerThatCannotStart()
{
    // The classroom server, on a port nobody answers on, with no program to start.
    qunsetenv("EXAMORA_DATABASE_URL");
    // Points the server program at a file that does not exist in FConfig. The scope guard unsets
    // it even when a check fails.
    qputenv("EXAMORA_SERVER_PROGRAM", QFile::encodeName(FConfig.filePath(QStringLiteral("no-such-server"))));
    const auto restore = qScopeGuard([] { qunsetenv("EXAMORA_SERVER_PROGRAM"); });
    // Takes a free loopback port and closes it, so the saved classroom port has nothing listening.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    TDatabaseSettings settings = TDatabaseSettings::Defaults();
    settings.SetClassroomPort(probe.serverPort());
    probe.close();
    // With no database URL set, the window uses these saved settings and so turns to the classroom
    // server.
    QVERIFY(TDatabaseSettings::SaveToFile(settings));

    const int requests = FServer->RequestCount();
    auto window = OpenWindow();
    QTRY_VERIFY_WITH_TIMEOUT(Child<QWidget>(window.get(), "loResultsMessage")->isVisible(), CWait);
    QCOMPARE(Child<QLabel>(window.get(), "lbMessage")->text(),
             QStringLiteral("Не удалось запустить сервер класса: программа examora-server не найдена."));
    QVERIFY(!Child<QListView>(window.get(), "lvResults")->isEnabled());
    // The fake database gets no request, because the failure comes from the classroom server not
    // starting.
    QCOMPARE(FServer->RequestCount(), requests);
}

void TestResultsWindow::attemptsLine_data()
{
    // The classroom server's answer to attempts/T1 (empty: none stored), its results, and the
    // line under the list (empty: no line).
    QTest::addColumn<bool>("classroom");
    QTest::addColumn<QByteArray>("counts");
    QTest::addColumn<bool>("withResults");
    QTest::addColumn<QString>("line");
    // 7 started and 4 finished gives "не завершено: 3". A nonzero "refused" adds a second
    // sentence.
    const QByteArray some = R"({"started":7,"finished":4,"refused":0})";
    QTest::newRow("none refused") << true << some << true
                                  << QStringLiteral("Начато попыток: 7, не завершено: 3.");
    QTest::newRow("some refused")
        << true << QByteArray(R"({"started":3,"finished":3,"refused":5})") << true
        << QStringLiteral("Начато попыток: 3, не завершено: 0. Отклонено попыток сверх разрешённых: 5.");
    QTest::newRow("started, no result yet")
        << true << QByteArray(R"({"started":2,"finished":0,"refused":0})") << false
        << QStringLiteral("Начато попыток: 2, не завершено: 2.");
    // With no counts stored, the fake answers null and no line is shown. A non-numeric count also
    // shows no line.
    QTest::newRow("no counts") << true << QByteArray() << true << QString();
    QTest::newRow("not counts") << true << QByteArray(R"({"started":"many"})") << true << QString();
    // With the cloud database, the counts are never asked for, even though the fake holds them.
    QTest::newRow("cloud") << false << some << true << QString();
}

void TestResultsWindow::attemptsLine()
{
    QFETCH(bool, classroom);
    QFETCH(QByteArray, counts);
    QFETCH(bool, withResults);
    QFETCH(QString, line);
    // The fake answers as the classroom server would: on loopback, with the secret kept in the
    // server's folder.
    if (classroom) {
        // Without a database URL, the saved classroom port is used, and it points at the fake.
        qunsetenv("EXAMORA_DATABASE_URL");
        TDatabaseSettings settings = TDatabaseSettings::Defaults();
        settings.SetClassroomPort(quint16(FServer->RootUrl().port()));
        QVERIFY(TDatabaseSettings::SaveToFile(settings));
        const QString folder = TDatabaseSettings::ClassroomDataFolder();
        QVERIFY(folder.startsWith(FConfig.path()));
        QVERIFY(ClassroomPlace::PrepareFolder(folder));
        QFile secret(ClassroomPlace::SecretFileName(folder));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write(CSecret.toLatin1());
    }
    // Removes the saved settings after each row so the classroom port does not carry into later
    // rows or tests.
    const auto restore = qScopeGuard([] { QFile::remove(TDatabaseSettings::FileName()); });
    // An empty counts value is stored as JSON null.
    FServer->SetValue(QStringLiteral("attempts/T1"), counts.isEmpty() ? QByteArray("null") : counts);
    if (!withResults)
        FServer->SetValue(CResultsPath, "null");

    auto window = OpenWindow();
    auto *label = Child<QLabel>(window.get(), "lbAttempts");
    const auto *message = Child<QWidget>(window.get(), "loResultsMessage");
    const auto *list = Child<QListView>(window.get(), "lvResults");
    // Either outcome ends the wait: the list or the message.
    QTRY_VERIFY_WITH_TIMEOUT(list->isEnabled() || message->isVisible(), CWait);
    QCOMPARE(message->isVisible(), !withResults);
    if (line.isEmpty()) {
        // The request and its answer have come and gone: the last one asked for the counts.
        if (classroom)
            QTRY_COMPARE_WITH_TIMEOUT(FServer->LastPath(), QStringLiteral("/attempts/T1.json"), CWait);
        QTest::qWait(100);
        QVERIFY(!label->isVisible());
        if (!classroom)
            QVERIFY(FServer->LastPath() != QStringLiteral("/attempts/T1.json"));
        return;
    }
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), CWait);
    QCOMPARE(label->text(), line);
    // The counts request carries the secret read from the classroom folder as its only query.
    QCOMPARE(FServer->LastRawQuery(), "auth=" + CSecret.toLatin1());
    // The line sits under the list, and a refresh takes it away until the counts come again.
    QVERIFY(label->geometry().top() >= Child<QWidget>(window.get(), "rctResults")->geometry().bottom());
    // After "Обновить", the same line comes back once the counts arrive again.
    QTest::mouseClick(Child<QPushButton>(window.get(), "btnUpdate"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(label->isVisible(), CWait);
    QCOMPARE(label->text(), line);
}

QTEST_MAIN(TestResultsWindow)
#include "tst_resultswindow.moc"
