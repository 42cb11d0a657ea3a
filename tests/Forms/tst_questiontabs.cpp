// The question tabs of the main window and the question commands, the clipboard included.

#include "Common/ImageViewer.h"
#include "Forms/Image.h"
#include "Forms/MainWindowKit.h"
#include "Forms/QuestionTabs.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

using Kit::Action;

namespace {

// Confirmation text for deleting a question; every delete path must show it exactly once.
const QString AskDelete = QStringLiteral("Удалить вопрос?");

// Captions of ACount tabs in the plain numbered form, without the colon a fresh single tab shows;
// e.g. Numbered(2) gives captions numbered 1 and 2.
QStringList Numbered(int ACount)
{
    QStringList captions;
    for (int i = 1; i <= ACount; ++i)
        captions << QStringLiteral("Вопрос %1").arg(i);
    return captions;
}

// The names of the tabs' pages: AQuestions editor frames, then the plus tab.
QStringList Pages(int AQuestions)
{
    // QStringList(n, value) repeats value n times, so Pages(2) gives efrQuestion, efrQuestion,
    // tiPlus.
    return QStringList(AQuestions, QStringLiteral("efrQuestion")) << QStringLiteral("tiPlus");
}

// The texts of the questions in the tabs.
QStringList Questions(const TfmMain &AWindow)
{
    QStringList texts;
    for (int i = 0; i < Kit::QuestionCount(AWindow); ++i)
        texts << Kit::Frame(AWindow, i)->GetQuestion();
    return texts;
}

// The question tabs shown in the bar whose close button is not inside the tab: buttons are
// placed once after many tabs are added, and must not be left where the adding put them.
QList<int> MisplacedCloseButtons(const QTabWidget &ATabs)
{
    QList<int> misplaced;
    const QTabBar *bar = ATabs.tabBar();
    // Stops before the last tab, which is the plus tab and has no close button.
    for (int i = 0; i < bar->count() - 1; ++i) {
        const QRect tab = bar->tabRect(i);
        // The button may sit on either side depending on the style, so the right side is tried
        // first, then the left.
        const QWidget *button = bar->tabButton(i, QTabBar::RightSide) ? bar->tabButton(i, QTabBar::RightSide)
                                                                      : bar->tabButton(i, QTabBar::LeftSide);
        // Only tabs that overlap the visible bar are checked, so tabs scrolled out of view are
        // ignored; a visible tab with no button at all also counts as misplaced.
        if (tab.intersects(bar->rect()) && (!button || !tab.contains(button->geometry())))
            misplaced << i;
    }
    return misplaced;
}

QList<int> MisplacedCloseButtons(const TfmMain &AWindow)
{
    return MisplacedCloseButtons(*Kit::Tabs(AWindow));
}

void PutText(const QString &AText)
{
    QGuiApplication::clipboard()->setText(AText);
}

// A test of ACount questions "q N" with two answers; every tenth has a small picture.
std::unique_ptr<TTest> BigTest(int ACount)
{
    // Odd i gives Single with only the first answer right; even i gives Multi with both right.
    // Each i divisible by 10 also gets a 40x30 picture seeded with i, e.g. i = 10 is Multi, both
    // answers right, with a picture.
    auto test = std::make_unique<TTest>();
    test->SetTitle(QStringLiteral("Big"));
    for (int i = 1; i <= ACount; ++i)
        test->Add(Kit::MakeQuestion(QStringLiteral("q %1").arg(i),
                                    i % 2 ? TAnswersType::Single : TAnswersType::Multi,
                                    {{QStringLiteral("да"), true}, {QStringLiteral("нет"), i % 2 == 0}},
                                    i % 10 == 0 ? Kit::MakePicture(40, 30, quint32(i)) : QImage()));
    return test;
}

QList<int> BuiltFrames(const TfmMain &AWindow)
{
    // Indices of the frames whose Built() is true, used to show that frames are constructed only
    // when needed.
    QList<int> built;
    for (int i = 0; i < Kit::QuestionCount(AWindow); ++i)
        if (Kit::Frame(AWindow, i)->Built())
            built << i;
    return built;
}

bool AllBuilt(const TfmMain &AWindow)
{
    return BuiltFrames(AWindow).size() == Kit::QuestionCount(AWindow);
}

// Every question of AFileName against AExpected: an empty result means the same.
QString CompareFile(const QString &AFileName, const QList<const TQuestion *> &AExpected)
{
    // A wrong question count is reported before any question is compared; otherwise the first
    // difference is returned with a 1-based number, e.g. "question 3: ..." for the third question.
    TTest read;
    if (!read.LoadFromFile(AFileName))
        return QStringLiteral("no file");
    if (read.Count() != AExpected.size())
        return QStringLiteral("%1 questions, not %2").arg(read.Count()).arg(AExpected.size());
    for (int i = 0; i < read.Count(); ++i)
        if (const QString difference = Kit::Difference(*read[i], *AExpected[i]); !difference.isEmpty())
            return QStringLiteral("question %1: %2").arg(i + 1).arg(difference);
    return {};
}

QList<const TQuestion *> Questions(const TTest &ATest)
{
    // The pointers point into ATest and are valid only while it lives; that is why the big tests
    // keep the test OpenBigTest returns.
    QList<const TQuestion *> questions;
    for (int i = 0; i < ATest.Count(); ++i)
        questions << ATest[i];
    return questions;
}

} // namespace

class TestQuestionTabs : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newDocumentHasOneTab();
    void addQuestionGoesToTheEnd();
    void pressOnPlusTabAdds();
    void closeButtonRemovesItsOwnTab();
    void deleteActiveTabRules_data();
    void deleteActiveTabRules();
    void deleteAnsweredNo();
    void textFieldsKeepTheirEditingKeys();
    void lastQuestionIsEmptiedNotRemoved_data();
    void lastQuestionIsEmptiedNotRemoved();
    void duplicateCopiesRightAfter();
    void duplicateLastGoesBeforePlus();
    void plusTabIsNeverAQuestion();
    void popupActsOnClickedTab();
    void copyAndPaste();
    void pasteFollowsTheClipboard();
    void pasteRejectsForeignData();
    void cutMovesTheQuestion();
    void openFillsTheTabs_data();
    void openFillsTheTabs();
    void appendAddsAtTheEnd();
    void batchPlacesTheCloseButtonsAtItsEnd();
    void appendMissingOrBadFile_data();
    void appendMissingOrBadFile();
    void saveWritesTabsInOrder();
    void questionTabsAreNeverReused();
    void clickingThePictureOpensTheViewer();
    void copyAndPasteBetweenInstances();
    void bigTestShowsTheFirstQuestionOnly();
    void switchingShowsAnUnbuiltQuestion();
    void idleBuildingKeepsTheDocument();
    void saveRightAfterOpenKeepsEveryQuestion();
    void commandsAmongUnbuiltQuestions();
    void replacingTheDocumentWhileBuilding();
    void closingWhileBuilding();

private:
    // Opens BigTest(ACount) saved as big.qzt; nothing else has happened since.
    std::unique_ptr<TTest> OpenBigTest(int ACount);

    // Paths inside FDir, which init recreates for each test function.
    QString Path(const QString &AName) const { return FDir->filePath(AName); }
    // A new document of ACount questions named "q1".."qN", not modified.
    void MakeDocument(int ACount);

    // FHome lives for the whole run; FDir and FWindow are recreated by init for each test and
    // dropped by cleanup.
    QTemporaryDir FHome;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TfmMain> FWindow;
};

void TestQuestionTabs::initTestCase()
{
    QVERIFY(FHome.isValid());
    Kit::IsolateUserFolders(FHome);
}

void TestQuestionTabs::init()
{
    // Settings are removed and the hook reset before the window is created, so every window starts
    // from defaults.
    Kit::RemoveSettings();
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FWindow = Kit::ShowWindow();
    // Each test starts from a new document holding one empty question.
    Action(*FWindow, "actNew")->trigger();
}

void TestQuestionTabs::cleanup()
{
    // The window goes first, so the check below also covers messages raised while it is destroyed;
    // FDir is removed only after the window no longer uses its files.
    FWindow.reset();
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
    FDir.reset();
}

void TestQuestionTabs::MakeDocument(int ACount)
{
    // The file holds questions "q 1".."q N" with two answers each, the first right, under the
    // title Doc.
    QVERIFY(Kit::WriteSimpleTest(Path("doc.qzt"), "Doc", "q", ACount));
    FWindow->OpenTest(Path("doc.qzt"));
    QCOMPARE(Kit::QuestionCount(*FWindow), ACount);
    // Opening leaves the document unmodified, which is the baseline for the Edited checks in the
    // tests.
    QVERIFY(!FWindow->Edited());
}

void TestQuestionTabs::newDocumentHasOneTab()
{
    TfmMain &w = *FWindow;
    QCOMPARE(Kit::TabNames(w), Pages(1));
    QCOMPARE(Kit::Captions(w), QStringList{QStringLiteral("Вопрос: 1")});
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 0);
    QVERIFY(Kit::CloseButton(w, 0));
    QVERIFY(!Kit::CloseButton(w, 1)); // the plus tab has none
    // The plus tab carries no caption.
    QCOMPARE(Kit::Tabs(w)->tabText(1), QString());
}

void TestQuestionTabs::addQuestionGoesToTheEnd()
{
    TfmMain &w = *FWindow;
    Action(w, "actAddQuestion")->trigger();
    Kit::Tabs(w)->setCurrentIndex(0);
    // Both the action and Ctrl+Q append at the end even with tab 0 current; the new last question
    // becomes current, here at index 2.
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(Kit::Captions(w), (QStringList{QStringLiteral("Вопрос: 1"), "Вопрос 2", "Вопрос 3"}));
    QCOMPARE(Kit::TabNames(w), Pages(3));
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 2);
    QVERIFY(Kit::Frame(w, 2)->isVisible());
    QVERIFY(w.Edited());
}

void TestQuestionTabs::pressOnPlusTabAdds()
{
    TfmMain &w = *FWindow;
    QTabBar *bar = Kit::Tabs(w)->tabBar();
    // The press on the plus tab, at index 1, is what adds a question; the release lands on the tab
    // the plus tab has moved to, index 2.
    QTest::mousePress(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    QCOMPARE(Kit::QuestionCount(w), 2);
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 1);
    QVERIFY(w.Edited());
    // Any button counts.
    QTest::mousePress(bar, Qt::RightButton, {}, bar->tabRect(2).center());
    QCOMPARE(Kit::QuestionCount(w), 3);
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 2);
}

void TestQuestionTabs::closeButtonRemovesItsOwnTab()
{
    TfmMain &w = *FWindow;
    MakeDocument(3);
    // With "q 3" current, the close button of tab 1 removes "q 2" rather than the current
    // question, and "q 3" stays current at its new index 1.
    Kit::Tabs(w)->setCurrentIndex(2);
    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    QTest::mouseClick(Kit::CloseButton(w, 1), Qt::LeftButton);
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskDelete});
    // The tab goes once the click is over.
    QTRY_COMPARE(Kit::QuestionCount(w), 2);
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 3"}));
    QCOMPARE(Kit::Captions(w), Numbered(2)); // the first tab loses its colon
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 1);
    QCOMPARE(Kit::Frame(w, 1)->GetQuestion(), QStringLiteral("q 3"));
    QVERIFY(w.Edited());
}

void TestQuestionTabs::deleteActiveTabRules_data()
{
    // active and deleted are tab indices in a 4-question document; activeAfter is the text of the
    // question that must be current afterwards.
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<QString>("activeAfter");
    QTest::addColumn<bool>("byCloseButton");
    QTest::newRow("active middle: the one before") << 1 << 1 << "q 1" << false;
    QTest::newRow("active last: the one before") << 3 << 3 << "q 3" << false;
    QTest::newRow("active first: the new first") << 0 << 0 << "q 2" << false;
    QTest::newRow("before the active: same tab") << 2 << 0 << "q 3" << true;
    QTest::newRow("after the active: same tab") << 1 << 3 << "q 2" << true;
}

void TestQuestionTabs::deleteActiveTabRules()
{
    QFETCH(int, active);
    QFETCH(int, deleted);
    QFETCH(QString, activeAfter);
    QFETCH(bool, byCloseButton);
    TfmMain &w = *FWindow;
    MakeDocument(4);
    Kit::Tabs(w)->setCurrentIndex(active);
    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    if (byCloseButton) {
        Kit::CloseButton(w, deleted)->click();
    } else {
        // Ctrl+Delete acts on the current tab only, so rows that use it must have active equal to
        // deleted.
        QCOMPARE(active, deleted);
        QTest::keyClick(&w, Qt::Key_Delete, Qt::ControlModifier);
    }
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskDelete});
    QTRY_COMPARE(Kit::QuestionCount(w), 3);
    QCOMPARE(Kit::Frame(w, Kit::Tabs(w)->currentIndex())->GetQuestion(), activeAfter);
    QCOMPARE(Kit::Captions(w), Numbered(3));
    // The question at index i is "q i+1", so the deleted text must be gone.
    QVERIFY(!Questions(w).contains(QStringLiteral("q %1").arg(deleted + 1)));
}

void TestQuestionTabs::textFieldsKeepTheirEditingKeys()
{
    // Ctrl+Delete in the question or an answer deletes the next word, not the question.
    TfmMain &w = *FWindow;
    MakeDocument(2);
    // The question memo and the first answer field of the first frame.
    auto *memo = Kit::Frame(w, 0)->findChild<QPlainTextEdit *>(QStringLiteral("mmQuestion"));
    auto *answer = Kit::Frame(w, 0)->findChild<QLineEdit *>();
    QVERIFY(memo && answer);
    for (QWidget *field : std::initializer_list<QWidget *>{memo, answer}) {
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        if (field == memo) {
            memo->setPlainText(QStringLiteral("one two"));
            memo->moveCursor(QTextCursor::Start);
        } else {
            answer->setText(QStringLiteral("one two"));
            answer->setCursorPosition(0);
        }
        // From the start of "one two", Ctrl+Delete must remove the word "one" without raising the
        // delete prompt or removing a question.
        QTest::keyClick(field, Qt::Key_Delete, Qt::ControlModifier);
        const QString text = field == memo ? memo->toPlainText() : answer->text();
        QVERIFY2(text.endsWith(QStringLiteral("two")) && !text.contains(QStringLiteral("one")),
                 qPrintable(text));
        QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
        QCOMPARE(Kit::QuestionCount(w), 2);
    }
    // Elsewhere the keys are the command's again.
    Kit::Tabs(w)->setFocus();
    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    QTest::keyClick(&w, Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskDelete});
}

void TestQuestionTabs::deleteAnsweredNo()
{
    TfmMain &w = *FWindow;
    MakeDocument(2);
    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    Kit::CloseButton(w, 0)->click();
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskDelete});
    // Lets any deferred removal run before the questions are checked.
    QCoreApplication::processEvents();
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 2"}));
    QVERIFY(!w.Edited());
}

void TestQuestionTabs::lastQuestionIsEmptiedNotRemoved_data()
{
    QTest::addColumn<bool>("cut");
    QTest::newRow("delete") << false;
    QTest::newRow("cut") << true;
}

void TestQuestionTabs::lastQuestionIsEmptiedNotRemoved()
{
    QFETCH(bool, cut);
    TfmMain &w = *FWindow;
    MakeDocument(1);
    // Held through QPointer to show that the very same frame stays and is emptied, not destroyed
    // and replaced.
    const QPointer<TfrEditorFrame> only = Kit::Frame(w, 0);
    if (cut) {
        Action(w, "actCut")->trigger();
    } else {
        DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
        Action(w, "actDeleteQuestion")->trigger();
        QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskDelete});
    }
    // Edited turns true even though the single tab remains in place.
    QTRY_VERIFY(w.Edited());
    QCOMPARE(Kit::TabNames(w), Pages(1));
    QCOMPARE(Kit::Frame(w, 0), only.data());
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QString());
    QCOMPARE(Kit::Frame(w, 0)->GetAnswersCount(), 0);
}

void TestQuestionTabs::duplicateCopiesRightAfter()
{
    TfmMain &w = *FWindow;
    MakeDocument(2);
    TfrEditorFrame &source = *Kit::Frame(w, 0);
    // Multi type, a third answer and a picture are set through the frame, so the duplicate must
    // copy all of them; expected is read before duplicating.
    source.SetAnswersType(TAnswersType::Multi);
    source.AddAnswer("третий", true);
    const QImage picture = Kit::MakePicture(40, 30, 1);
    source.SetImage(&picture);
    const auto expected = Kit::ReadFrame(source);
    // Two answers from the file plus the one added here.
    QCOMPARE(expected->Answers().Count(), 3);

    Kit::Tabs(w)->setCurrentIndex(0);
    // Ctrl+D inserts the copy right after the current tab and makes it current at index 1; "q 2"
    // moves to index 2.
    QTest::keyClick(&w, Qt::Key_D, Qt::ControlModifier);
    QCOMPARE(Kit::QuestionCount(w), 3);
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 1);
    QCOMPARE(Kit::Difference(*Kit::ReadFrame(*Kit::Frame(w, 1)), *expected), QString());
    QCOMPARE(Kit::Frame(w, 2)->GetQuestion(), QStringLiteral("q 2"));
    QCOMPARE(Kit::Captions(w), Numbered(3));
    QVERIFY(w.Edited());
}

void TestQuestionTabs::duplicateLastGoesBeforePlus()
{
    TfmMain &w = *FWindow;
    MakeDocument(2);
    Kit::Tabs(w)->setCurrentIndex(1);
    Action(w, "actDublicateQuestion")->trigger();
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 2", "q 2"}));
    QCOMPARE(Kit::TabNames(w).last(), QStringLiteral("tiPlus"));
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 2);
}

void TestQuestionTabs::plusTabIsNeverAQuestion()
{
    TfmMain &w = *FWindow;
    MakeDocument(2);
    PutText("keep");
    // With the plus tab current, each of these commands must do nothing: questions, the clipboard
    // text and Edited all stay unchanged.
    Kit::Tabs(w)->setCurrentIndex(2); // the keyboard can get there
    for (const char *name : {"actDublicateQuestion", "actDeleteQuestion", "actCopy", "actCut"})
        Action(w, name)->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 2"}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("keep"));
    QVERIFY(!w.Edited());
}

void TestQuestionTabs::popupActsOnClickedTab()
{
    TfmMain &w = *FWindow;
    MakeDocument(3);
    Kit::Tabs(w)->setCurrentIndex(0);
    QTabBar *bar = Kit::Tabs(w)->tabBar();
    bool shown = false;
    // Runs inside the popup's own event loop, which sendEvent enters; it records whether pmPopup
    // was shown and closes it so sendEvent returns.
    QTimer::singleShot(0, [&shown] {
        if (QWidget *popup = QApplication::activePopupWidget()) {
            shown = popup->objectName() == QLatin1String("pmPopup");
            popup->close();
        }
    });
    QContextMenuEvent event(QContextMenuEvent::Mouse, bar->tabRect(2).center(),
                            bar->mapToGlobal(bar->tabRect(2).center()));
    QApplication::sendEvent(bar, &event);
    QVERIFY(shown);
    // Right-clicking makes the clicked tab current, so the menu's commands act on that tab.
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 2);
    const QList<QAction *> items = Kit::Control<QMenu>(w, "pmPopup")->actions();
    QCOMPARE(items, (QList<QAction *>{Action(w, "actDublicateQuestion"), Action(w, "actCopy"),
                                      Action(w, "actCut"), Action(w, "actDeleteQuestion")}));
}

void TestQuestionTabs::copyAndPaste()
{
    TfmMain &w = *FWindow;
    MakeDocument(3);
    const QImage picture = Kit::MakePicture(50, 40, 9);
    Kit::Frame(w, 1)->SetImage(&picture);
    const auto expected = Kit::ReadFrame(*Kit::Frame(w, 1));
    PutText("nothing");
    // Plain text on the clipboard leaves Paste disabled.
    QVERIFY(!Action(w, "actPaste")->isEnabled());

    Kit::Tabs(w)->setCurrentIndex(1);
    Kit::Control<QToolButton>(w, "sbCopy")->click();
    QVERIFY(!w.Edited()); // copying changes nothing
    QVERIFY(Action(w, "actPaste")->isEnabled());
    QVERIFY(Kit::Control(w, "sbPaste")->isEnabled());
    // The clipboard carries the question as UTF-8 JSON under a format of the program's own; it
    // must decode to the copied question.
    const QByteArray data = QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("EXAMORA_QST"));
    QCOMPARE(Kit::Difference(*TQuestion::FromJson(QString::fromUtf8(data)), *expected), QString());

    Kit::Tabs(w)->setCurrentIndex(0);
    // Paste appends at the end even with tab 0 current: the copy becomes index 3 and gets caption
    // number 4.
    Kit::Control<QToolButton>(w, "sbPaste")->click();
    QCOMPARE(Kit::QuestionCount(w), 4);
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 3);
    QCOMPARE(Kit::Difference(*Kit::ReadFrame(*Kit::Frame(w, 3)), *expected), QString());
    QCOMPARE(Kit::Captions(w).last(), QStringLiteral("Вопрос 4"));
    QVERIFY(w.Edited());
}

void TestQuestionTabs::pasteFollowsTheClipboard()
{
    TfmMain &w = *FWindow;
    // Copying the new document's empty question enables Paste; plain text put afterwards disables
    // it again, so Paste follows what the clipboard currently holds.
    Action(w, "actCopy")->trigger();
    QVERIFY(Action(w, "actPaste")->isEnabled());
    PutText("plain text");
    QVERIFY(!Action(w, "actPaste")->isEnabled());
    QVERIFY(!Kit::Control(w, "sbPaste")->isEnabled());
    Action(w, "actCopy")->trigger();
    QVERIFY(Kit::Control(w, "sbPaste")->isEnabled());

    // Before the first document the clipboard alone does not enable Paste.
    FWindow.reset();
    FWindow = Kit::ShowWindow();
    QVERIFY(!Action(*FWindow, "actPaste")->isEnabled());
    Action(*FWindow, "actNew")->trigger();
    QVERIFY(Action(*FWindow, "actPaste")->isEnabled());
}

void TestQuestionTabs::pasteRejectsForeignData()
{
    TfmMain &w = *FWindow;
    auto data = std::make_unique<QMimeData>();
    // The right format with broken JSON: Paste is enabled on the format alone, and triggering it
    // must show one error and add nothing.
    data->setData(QStringLiteral("EXAMORA_QST"), "{\"question\": [no json");
    QGuiApplication::clipboard()->setMimeData(data.release());
    QVERIFY(Action(w, "actPaste")->isEnabled());
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actPaste")->trigger();
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().startsWith(QStringLiteral("В буфере обмена нет вопроса теста")));
    QCOMPARE(Kit::QuestionCount(w), 1);
    QVERIFY(!w.Edited());
}

void TestQuestionTabs::cutMovesTheQuestion()
{
    TfmMain &w = *FWindow;
    MakeDocument(3);
    Kit::Tabs(w)->setCurrentIndex(0);
    // Cutting "q 1" leaves "q 2" current at index 0; the paste below appends the cut question at
    // the end.
    Kit::Control<QToolButton>(w, "sbCut")->click();
    QCOMPARE(Questions(w), (QStringList{"q 2", "q 3"}));
    QCOMPARE(Kit::Captions(w), Numbered(2));
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 0);
    Action(w, "actPaste")->trigger();
    QCOMPARE(Questions(w), (QStringList{"q 2", "q 3", "q 1"}));
}

void TestQuestionTabs::openFillsTheTabs_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("one question") << 1;
    QTest::newRow("three questions") << 3;
    // With no questions the document still shows one empty tab; 40 tabs exceed the bar, which
    // tests that scrolled-out tabs still get their buttons placed.
    QTest::newRow("no questions") << 0;
    QTest::newRow("more than the bar shows") << 40;
}

void TestQuestionTabs::openFillsTheTabs()
{
    QFETCH(int, count);
    TfmMain &w = *FWindow;
    // A document with more tabs before: the open starts from one cleared tab.
    Action(w, "actAddQuestion")->trigger();
    Action(w, "actAddQuestion")->trigger();
    Kit::TypeQuestion(*Kit::Frame(w, 0), "old");
    QVERIFY(Kit::WriteSimpleTest(Path("n.qzt"), "N", "n", count));
    w.OpenTest(Path("n.qzt"));
    // qMax(count, 1): e.g. count 0 still gives one tab, whose question is empty.
    QCOMPARE(Kit::QuestionCount(w), qMax(count, 1));
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 0);
    QVERIFY(Kit::Tabs(w)->updatesEnabled()); // building the tabs did not leave them frozen
    QVERIFY(Kit::Frame(w, 0)->updatesEnabled());
    QVERIFY(!w.Edited());
    QCOMPARE(MisplacedCloseButtons(w), QList<int>());
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), count ? QStringLiteral("n 1") : QString());
    for (int i = 0; i < count; ++i) {
        QCOMPARE(Kit::Frame(w, i)->GetAnswersCount(), 2);
        QVERIFY(Kit::Frame(w, i)->GetAnswer(0)->Right());
    }
}

void TestQuestionTabs::appendAddsAtTheEnd()
{
    TfmMain &w = *FWindow;
    MakeDocument(3);
    QVERIFY(Kit::WriteSimpleTest(Path("more.qzt"), "More", "m", 2));
    Kit::Tabs(w)->setCurrentIndex(0);
    DialogsTestHook::PushFileName(Path("more.qzt"));
    // Append adds the chosen file's questions after the last tab and makes the last added one
    // current, index 4, whatever was current before.
    Action(w, "actAppend")->trigger();
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Присоединить тест"));
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 2", "q 3", "m 1", "m 2"}));
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 4);
    QCOMPARE(MisplacedCloseButtons(w), QList<int>());
    QVERIFY(w.Edited());
    QCOMPARE(w.Test().Title(), QStringLiteral("Doc")); // only the questions come over
}

void TestQuestionTabs::batchPlacesTheCloseButtonsAtItsEnd()
{
    // Placement is checked both for a shown widget and for one that was never shown.
    for (const bool shown : {true, false}) {
        TQuestionTabWidget tabs{TQuestionTabsLook{}};
        tabs.resize(600, 300);
        if (shown) {
            tabs.show();
            QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        }
        {
            // Two nested batches: the buttons must still be placed correctly once the outer one
            // ends at the closing brace.
            const TQuestionTabWidget::TBatch outer(tabs);
            const TQuestionTabWidget::TBatch inner(tabs);
            for (int i = 0; i < 30; ++i)
                tabs.AddQuestion();
        }
        // The two tabs the widget starts with, plus the 30 added.
        QCOMPARE(tabs.count(), 32);
        QCOMPARE(MisplacedCloseButtons(tabs), QList<int>());
    }
}

void TestQuestionTabs::appendMissingOrBadFile_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<bool>("error");
    QTest::newRow("missing file") << QByteArray() << false;
    QTest::newRow("not a test") << QByteArray("{\"questions\": 5") << true;
}

void TestQuestionTabs::appendMissingOrBadFile()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, error);
    TfmMain &w = *FWindow;
    MakeDocument(2);
    // The missing-file row writes nothing, so x.qzt does not exist.
    if (!content.isEmpty())
        QVERIFY(Kit::WriteBytes(Path("x.qzt"), content));
    DialogsTestHook::PushFileName(Path("x.qzt"));
    if (error)
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actAppend")->trigger();
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), error ? 1 : 0);
    if (error)
        QVERIFY(messages.first().contains(QDir::toNativeSeparators(Path("x.qzt"))));
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 2"}));
    QCOMPARE(w.Edited(), !error); // a missing file appends nothing, yet marks the document
}

void TestQuestionTabs::saveWritesTabsInOrder()
{
    TfmMain &w = *FWindow;
    MakeDocument(2);
    TfrEditorFrame &first = *Kit::Frame(w, 0);
    // Adds an empty answer row to "q 1", which must be saved as a third answer with empty text.
    QTest::mouseClick(Kit::Control<QToolButton>(first, "sbAddAnswer"), Qt::LeftButton); // an empty row
    Kit::Tabs(w)->setCurrentIndex(1);
    Action(w, "actDublicateQuestion")->trigger();
    // The document already has a file, so Save writes doc.qzt without asking for a name.
    Action(w, "actSave")->trigger();
    TTest read;
    QVERIFY(read.LoadFromFile(Path("doc.qzt")));
    QCOMPARE(read.Count(), 3);
    QCOMPARE(read[0]->Answers().Count(), 3);
    QCOMPARE(read[0]->Answers()[2]->Answer(), QString());
    QCOMPARE(read[1]->Question(), QStringLiteral("q 2"));
    QCOMPARE(read[2]->Question(), QStringLiteral("q 2"));
    QCOMPARE(read.Title(), QStringLiteral("Doc"));
}

void TestQuestionTabs::questionTabsAreNeverReused()
{
    TfmMain &w = *FWindow;
    const QPointer<TfrEditorFrame> first = Kit::Frame(w, 0);
    Action(w, "actAddQuestion")->trigger();
    Action(w, "actAddQuestion")->trigger();
    const QPointer<TfrEditorFrame> second = Kit::Frame(w, 1), third = Kit::Frame(w, 2);
    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    // The prompt actNew raises for the changed document is answered No; its text is taken and
    // discarded.
    Action(w, "actNew")->trigger();
    DialogsTestHook::TakeMessages();
    // The first tab stays; the others are gone for good.
    QCOMPARE(Kit::TabNames(w), Pages(1));
    QCOMPARE(Kit::Frame(w, 0), first.data());
    // The extra frames are deleted, not kept hidden for reuse.
    QVERIFY(!second && !third);
    Action(w, "actAddQuestion")->trigger();
    const QPointer<TfrEditorFrame> added = Kit::Frame(w, 1);
    MakeDocument(3);
    QCOMPARE(Kit::TabNames(w), Pages(3));
    QCOMPARE(Kit::Frame(w, 0), first.data());
    // Opening a document also keeps the first frame and deletes the frame added after actNew.
    QVERIFY(!added);
}

void TestQuestionTabs::clickingThePictureOpensTheViewer()
{
    TfmMain &w = *FWindow;
    MakeDocument(2);
    const QImage picture = Kit::MakePicture(64, 48, 4);
    TfrEditorFrame &frame = *Kit::Frame(w, 1);
    frame.SetImage(&picture);
    Kit::Tabs(w)->setCurrentIndex(1);
    QSize shown;
    // Runs inside the viewer's modal loop; it records the shown image size only when the viewer
    // belongs to this window, then rejects it so the click returns.
    QTimer::singleShot(0, this, [&shown, &w] {
        if (auto *viewer = qobject_cast<TfmImage *>(QApplication::activeModalWidget())) {
            if (viewer->parent() == &w)
                shown = Kit::Control<TImageViewer>(*viewer, "ivImageViewer")->Image().size();
            viewer->reject();
        }
    });
    QTest::mouseClick(Kit::Control<QLabel>(frame, "imImage"), Qt::LeftButton);
    QCOMPARE(shown, picture.size());
    // The viewer is destroyed once closed, so no TfmImage child remains.
    QCOMPARE(w.findChildren<TfmImage *>().size(), 0); // destroyed once closed
    // The same cacheKey shows the frame still holds its own image data, untouched by viewing.
    QCOMPARE(frame.GetImage()->cacheKey(), picture.cacheKey());
    QVERIFY(!w.Edited());
}

// --- Two running copies of the program --------------------------------------------------------

namespace {

// Limit for each wait of a role; the parent process allows 90 s for the whole exchange.
constexpr int RoleTimeoutMs = 30000;

// Polls the condition, handling events for up to 50 ms between 20 ms sleeps, so the window keeps
// answering clipboard requests while waiting; returns false after the limit.
bool WaitFor(const std::function<bool()> &ACondition)
{
    QElapsedTimer timer;
    timer.start();
    while (!ACondition()) {
        if (timer.elapsed() > RoleTimeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

bool Marker(const QString &ADir, const QString &AName)
{
    // Marker files in the shared folder are the only channel between the two processes; only
    // paste-enabled's content is read.
    return QFileInfo::exists(QDir(ADir).filePath(AName));
}

void SetMarker(const QString &ADir, const QString &AName, const QByteArray &AContent = "1")
{
    Kit::WriteBytes(QDir(ADir).filePath(AName), AContent);
}

// One copy of the program on a shared X display: "copy" puts the question of source.qzt on the
// clipboard and serves it; "paste" waits for Paste to come on by itself, pastes and saves.
int RunClipboardRole(int argc, char **argv, const QString &ARole)
{
    QApplication app(argc, argv);
    QTemporaryDir home;
    Kit::IsolateUserFolders(home);
    DialogsTestHook::Enable(true);
    const QString dir = qEnvironmentVariable("EXAMORA_CLIPBOARD_DIR");
    TfmMain window;
    window.show();
    Action(window, "actNew")->trigger();
    // The copy role waits for ready, opens source.qzt, copies, writes copied, then stays alive
    // until done, since it serves the clipboard data the other process pastes. Exit codes 2 and 3
    // name the wait that ran out.
    if (ARole == QLatin1String("copy")) {
        if (!WaitFor([&] { return Marker(dir, "ready"); }))
            return 2;
        window.OpenTest(QDir(dir).filePath("source.qzt"));
        Action(window, "actCopy")->trigger();
        SetMarker(dir, "copied");
        return WaitFor([&] { return Marker(dir, "done"); }) ? 0 : 3;
    }
    // The paste role announces ready, waits for copied (exit 4 if it never comes), then waits for
    // Paste to enable by itself without any action here, and records yes or no.
    SetMarker(dir, "ready");
    if (!WaitFor([&] { return Marker(dir, "copied"); }))
        return 4;
    const bool enabled = WaitFor([&] { return Action(window, "actPaste")->isEnabled(); });
    SetMarker(dir, "paste-enabled", enabled ? "yes" : "no");
    Action(window, "actPaste")->trigger();
    // The new document has no file name, so Save asks for one and gets this queued name.
    DialogsTestHook::PushFileName(QDir(dir).filePath("pasted.qzt"));
    Action(window, "actSave")->trigger();
    SetMarker(dir, "done");
    return 0;
}

} // namespace

void TestQuestionTabs::copyAndPasteBetweenInstances()
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty())
        QSKIP("xvfb-run is not installed: no shared display for two copies");
    TTest source;
    source.Add(Kit::MakeQuestion(QStringLiteral("Где мост?"), TAnswersType::Multi,
                                 {{"здесь", true}, {"там", false}, {"везде", true}},
                                 Kit::MakePicture(120, 90, 5)));
    QVERIFY(source.SaveToFile(Path("source.qzt")));

    QProcess run;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("EXAMORA_CLIPBOARD_DIR", FDir->path());
    run.setProcessEnvironment(env);
    run.setProcessChannelMode(QProcess::MergedChannels);
    // The shell starts this same binary ($0) twice on one display, copy in the background and
    // paste in the foreground, then waits for the copy; the exit code is the sum of both, so it is
    // nonzero if either fails.
    run.start(xvfb,
              {"-a", "sh", "-c",
               "EXAMORA_CLIPBOARD_ROLE=copy \"$0\" & EXAMORA_CLIPBOARD_ROLE=paste \"$0\"; r=$?; wait $!; "
               "exit $(( r + $? ))",
               QCoreApplication::applicationFilePath()});
    QVERIFY(run.waitForStarted());
    // On timeout the output so far becomes the failure message.
    QVERIFY2(run.waitForFinished(90000), run.readAll().constData());
    const QByteArray output = run.readAll();
    // A failure with no ready marker means the paste role never ran; it is taken as no display and
    // skipped rather than failed.
    if (!Marker(FDir->path(), "ready") && run.exitCode() != 0)
        QSKIP(qPrintable("no X display could be started: " + QString::fromLocal8Bit(output)));
    QVERIFY2(run.exitCode() == 0, output.constData());

    QFile enabled(Path("paste-enabled"));
    QVERIFY(enabled.open(QIODevice::ReadOnly));
    QCOMPARE(enabled.readAll(), QByteArray("yes"));
    TTest pasted;
    QVERIFY(pasted.LoadFromFile(Path("pasted.qzt")));
    QCOMPARE(pasted.Count(), 2); // the new document's empty question, then the pasted one
    QCOMPARE(Kit::Difference(*pasted[1], *source[0]), QString());
}

int main(int argc, char **argv)
{
    // The role variable is set only for the child processes started above, which run one role
    // instead of the tests.
    const QString role = qEnvironmentVariable("EXAMORA_CLIPBOARD_ROLE");
    if (!role.isEmpty())
        return RunClipboardRole(argc, argv, role);
    QApplication app(argc, argv);
    TestQuestionTabs test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_questiontabs.moc"

// Returns the test so callers can compare frames and the saved file with its questions; it uses
// qFatal because QVERIFY cannot return from a function that returns a value.
std::unique_ptr<TTest> TestQuestionTabs::OpenBigTest(int ACount)
{
    auto test = BigTest(ACount);
    if (!test->SaveToFile(Path("big.qzt")))
        qFatal("big.qzt not written");
    FWindow->OpenTest(Path("big.qzt"));
    return test;
}

void TestQuestionTabs::bigTestShowsTheFirstQuestionOnly()
{
    TfmMain &w = *FWindow;
    OpenBigTest(200);
    QCOMPARE(Kit::QuestionCount(w), 200);
    // Every tab has its caption and close button even though its frame is not built.
    QCOMPARE(Kit::Tabs(w)->tabText(199), QStringLiteral("Вопрос 200")); // every caption is there
    QVERIFY(Kit::CloseButton(w, 199));
    // Only the first frame is made, plus the next one.
    QCOMPARE(BuiltFrames(w), (QList<int>{0, 1})); // the next question is made ready as well
    QVERIFY(Kit::Frame(w, 0)->isVisible());
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QStringLiteral("q 1"));
    QVERIFY(!w.Edited());
}

void TestQuestionTabs::switchingShowsAnUnbuiltQuestion()
{
    TfmMain &w = *FWindow;
    const auto test = OpenBigTest(200);
    // Index 149 holds "q 150"; 150 is divisible by 10, so it has a picture.
    TfrEditorFrame &frame = *Kit::Frame(w, 149); // "q 150", with a picture
    QVERIFY(!frame.Built());
    // Switching to the tab builds its frame on demand, picture included.
    Kit::Tabs(w)->setCurrentIndex(149);
    QVERIFY(frame.Built());
    QVERIFY(frame.isVisible());
    QVERIFY(!Kit::Control<QLabel>(frame, "imImage")->pixmap().isNull());
    QVERIFY(Kit::Control<QLabel>(frame, "imImage")->isVisible());
    QCOMPARE(Kit::Difference(*Kit::ReadFrame(frame), *(*test)[149]), QString());
    QVERIFY(!w.Edited());
}

// Frames made while the program is idle hold their questions, leave their pictures to the
// first show and report no change.
void TestQuestionTabs::idleBuildingKeepsTheDocument()
{
    TfmMain &w = *FWindow;
    const auto test = OpenBigTest(60);
    // Idle building fills in all 60 frames over time; QTRY keeps the event loop running until it
    // is done.
    QTRY_VERIFY(AllBuilt(w));
    QVERIFY(!w.Edited());
    TfrEditorFrame &frame = *Kit::Frame(w, 49); // with a picture
    // Index 49 is "q 50", with a picture; built while idle, its label stays empty until the tab is
    // shown.
    QVERIFY(Kit::Control<QLabel>(frame, "imImage")->pixmap().isNull());
    Kit::Tabs(w)->setCurrentIndex(49);
    QVERIFY(!Kit::Control<QLabel>(frame, "imImage")->pixmap().isNull());
    for (int i = 0; i < test->Count(); ++i)
        QCOMPARE(Kit::Difference(*Kit::ReadFrame(*Kit::Frame(w, i)), *(*test)[i]), QString());
    QVERIFY(!w.Edited());
}

void TestQuestionTabs::saveRightAfterOpenKeepsEveryQuestion()
{
    TfmMain &w = *FWindow;
    const auto test = OpenBigTest(200);
    Kit::TypeQuestion(*Kit::Frame(w, 0), QStringLiteral("!")); // Save needs a change
    Action(w, "actSave")->trigger();
    QVERIFY(!w.Edited());
    // Saving takes the unbuilt questions from the document without building their frames.
    QCOMPARE(BuiltFrames(w), (QList<int>{0, 1})); // saving made no frame
    QList<const TQuestion *> expected = Questions(*test);
    // "q 1" is odd, so it is Single with only the first answer right; the typed "!" comes before
    // its text.
    const auto first = Kit::MakeQuestion(QStringLiteral("!q 1"), TAnswersType::Single,
                                         {{QStringLiteral("да"), true}, {QStringLiteral("нет"), false}});
    expected[0] = first.get();
    QCOMPARE(CompareFile(Path("big.qzt"), expected), QString());
}

// Delete through the close button of a tab never shown, duplicate and cut next to such tabs:
// the saved test has every question where it belongs.
void TestQuestionTabs::commandsAmongUnbuiltQuestions()
{
    TfmMain &w = *FWindow;
    const auto test = OpenBigTest(200);
    QList<const TQuestion *> expected = Questions(*test);

    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    QVERIFY(!Kit::Frame(w, 120)->Built());
    // Tab 120 was never shown, so its frame is unbuilt when its close button removes it.
    QTest::mouseClick(Kit::CloseButton(w, 120), Qt::LeftButton);
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskDelete});
    QTRY_COMPARE(Kit::QuestionCount(w), 199);
    expected.removeAt(120);

    Kit::Tabs(w)->setCurrentIndex(99);
    QVERIFY(!Kit::Frame(w, 101)->Built());
    Action(w, "actDublicateQuestion")->trigger();
    // Index 99 comes before the removal at 120, so the original test's question 99 is still the
    // one duplicated; the copy goes to index 100, next to the unbuilt frame at 101.
    expected.insert(100, (*test)[99]);
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 100);

    Kit::Tabs(w)->setCurrentIndex(49); // "q 50", with a picture: moved to the end
    // After the duplicate there are 200 questions again; cutting "q 50" and pasting moves it to
    // index 199, with caption number 200.
    Action(w, "actCut")->trigger();
    Action(w, "actPaste")->trigger();
    expected.append(expected.takeAt(49));
    QCOMPARE(Kit::Tabs(w)->currentIndex(), 199);
    QCOMPARE(Kit::Tabs(w)->tabText(199), QStringLiteral("Вопрос 200"));

    // Frame 150 is still unbuilt at the save, so its question must be written from the document's
    // data.
    QVERIFY(!Kit::Frame(w, 150)->Built());
    Action(w, "actSave")->trigger();
    QVERIFY(!w.Edited());
    QCOMPARE(CompareFile(Path("big.qzt"), expected), QString());
}

void TestQuestionTabs::replacingTheDocumentWhileBuilding()
{
    TfmMain &w = *FWindow;
    OpenBigTest(200);
    Kit::Tabs(w)->setCurrentIndex(30);
    // One round of events builds some frames but not all, so the document is replaced while
    // building is still under way.
    QCoreApplication::processEvents();
    QVERIFY(!AllBuilt(w));
    const QPointer<TfrEditorFrame> unbuilt = Kit::Frame(w, 180);
    MakeDocument(3);
    // Opening another document deletes even the frames not built yet.
    QVERIFY(!unbuilt);
    QCOMPARE(Questions(w), (QStringList{"q 1", "q 2", "q 3"}));
    QTRY_VERIFY(AllBuilt(w));
    QVERIFY(!w.Edited());

    OpenBigTest(50);
    // The document is unmodified, so actNew raises no prompt; it must leave one empty question and
    // let building finish.
    Action(w, "actNew")->trigger();
    QCOMPARE(Kit::QuestionCount(w), 1);
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QString());
    QTRY_VERIFY(AllBuilt(w));
}

void TestQuestionTabs::closingWhileBuilding()
{
    OpenBigTest(200);
    const QPointer<QWidget> tabs = Kit::Tabs(*FWindow);
    FWindow.reset();
    // Destroying the window takes the tab widget with it.
    QVERIFY(!tabs);
    QCoreApplication::processEvents(); // no slice of building is left over
    // A fresh window, since cleanup expects FWindow to hold one.
    FWindow = Kit::ShowWindow();
}
