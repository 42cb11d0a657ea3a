// The document's history: every command undone and redone gives the document's bytes back,
// a long random run of commands unwinds to the opened file, the unsaved mark follows the
// history, and questions are put in order by dragging their tabs or from the Edit menu.

#include "MainWindowKit.h"

#include "Forms/EditCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QMenu>
#include <QTimer>
#include <QUndoStack>

#include <functional>

using namespace Kit;

namespace {

// The document as the window would save it now: the test's own fields and the frames' questions.
QByteArray Document(const TfmMain &AWindow)
{
    // Copies the title, shuffle flag, ID and upload time, then each frame's question in tab order,
    // so the UTF-8 bytes change whenever a command or its undo alters any of these fields or the
    // order of the tabs.
    TTest test;
    test.SetTitle(AWindow.Test().Title());
    test.SetShuffle(AWindow.Test().Shuffle());
    test.SetID(AWindow.Test().ID());
    test.SetUploaded(AWindow.Test().Uploaded());
    for (int i = 0; i < QuestionCount(AWindow); ++i)
        test.Add(Frame(AWindow, i)->ReadQuestion());
    return test.ToString().toUtf8();
}

TfrEditorFrame &Current(const TfmMain &AWindow)
{
    // Every helper below acts on the question whose tab is current, so switching tabs changes
    // where the following commands land.
    return *Frame(AWindow, Tabs(AWindow)->currentIndex());
}

QWidget *Row(const TfmMain &AWindow, int AIndex)
{
    return AnswerRow(Current(AWindow), AIndex);
}

void Click(const TfmMain &AWindow, const char *AButton)
{
    // The button's click() is called directly, with no mouse or key event, so focus and the active
    // window do not matter here.
    Control<QToolButton>(Current(AWindow), AButton)->click();
}

// The answer rows' delete buttons and a tab's close ask later, once their click is over.
void Settle()
{
    // The first round runs the work that the click queued; the second runs anything that work
    // posted in turn, before the test reads the document.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

void EnsureAnswer(TfmMain &AWindow)
{
    // The fixture's current question has three answers, so the single-command test never takes
    // this branch; in the random run an added answer is a step of its own.
    if (Current(AWindow).GetAnswersCount() == 0)
        Click(AWindow, "sbAddAnswer");
}

// Name labels the data row and is what CommandNamed and AddsQuestions match on; Step is compared
// with the text of the Undo and Redo actions; Run gets the folder that holds appended.qzt and
// picture.png.
struct TCommand
{
    const char *Name;
    QString Step; // as the Undo item names it
    std::function<void(TfmMain &AWindow, const QString &AFolder)> Run;
};

// Declared ahead so that CommandNamed and AddsQuestions, defined above the list, can use it.
const std::vector<TCommand> &Commands();

const TCommand &CommandNamed(const char *AName)
{
    // Callers pass only names that are in the list; the result of find_if is dereferenced without
    // an end check.
    const std::vector<TCommand> &commands = Commands();
    return *std::find_if(commands.cbegin(), commands.cend(),
                         [AName](const TCommand &ACommand) { return qstrcmp(ACommand.Name, AName) == 0; });
}

bool AddsQuestions(const TCommand &ACommand)
{
    // These four are the commands that can raise the question count; the random run replaces them
    // once the test grows past twelve questions.
    for (const char *name : {"add question", "duplicate question", "paste question", "append test"})
        if (qstrcmp(ACommand.Name, name) == 0)
            return true;
    return false;
}

const std::vector<TCommand> &Commands()
{
    // Built once on the first call; data rows store an index into this vector, so its order must
    // stay the same between the _data function and the test.
    static const std::vector<TCommand> commands{
        {"add question", QStringLiteral("добавление вопроса"),
         [](TfmMain &W, const QString &) { Action(W, "actAddQuestion")->trigger(); }},
        {"duplicate question", QStringLiteral("дублирование вопроса"),
         [](TfmMain &W, const QString &) { Action(W, "actDublicateQuestion")->trigger(); }},
        {"delete question", QStringLiteral("удаление вопроса"),
         [](TfmMain &W, const QString &) {
             // The confirmation's answer is queued before the action asks for it, so no message
             // box waits for a click; Settle then lets the queued removal run.
             DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
             Action(W, "actDeleteQuestion")->trigger();
             Settle();
         }},
        {"cut question", QStringLiteral("вырезание вопроса"),
         [](TfmMain &W, const QString &) { Action(W, "actCut")->trigger(); }},
        {"paste question", QStringLiteral("вставка вопроса"),
         [](TfmMain &W, const QString &) {
             // Copy puts the current question on the clipboard for the paste;
             // commandUndoneAndRedone expects exactly one step, so copy must add none.
             Action(W, "actCopy")->trigger();
             Action(W, "actPaste")->trigger();
         }},
        {"append test", QStringLiteral("присоединение теста"),
         [](TfmMain &W, const QString &AFolder) {
             // Answers the open-file dialog with the test written in initTestCase.
             DialogsTestHook::PushFileName(AFolder + QStringLiteral("/appended.qzt"));
             Action(W, "actAppend")->trigger();
         }},
        {"move question left", QStringLiteral("перемещение вопроса"),
         [](TfmMain &W, const QString &) { Action(W, "actMoveLeft")->trigger(); }},
        {"move question right", QStringLiteral("перемещение вопроса"),
         [](TfmMain &W, const QString &) { Action(W, "actMoveRight")->trigger(); }},
        {"drag question tab", QStringLiteral("перемещение вопроса"),
         [](TfmMain &W, const QString &) {
             // What a finished drag does to the bar; the mouse drag itself is its own test.
             const int from = Tabs(W)->currentIndex();
             // From the first tab the question goes to the last question's place, otherwise to the
             // first; in the fixture, with tab 1 current, it becomes tab 0. The plus tab's place
             // is never the target here.
             Tabs(W)->tabBar()->moveTab(from, from == 0 ? QuestionCount(W) - 1 : 0);
         }},
        {"type question", QStringLiteral("ввод текста"),
         [](TfmMain &W, const QString &) { TypeQuestion(Current(W), QStringLiteral(" ёж")); }},
        {"type answer", QStringLiteral("ввод текста"),
         [](TfmMain &W, const QString &) {
             EnsureAnswer(W);
             // Appends a character to the first answer's text field, so the step is typing, not a
             // structural change.
             TypeText(Control<QLineEdit>(*Row(W, 0), "edAnswer"), QStringLiteral("ъ"));
         }},
        {"add answer", QStringLiteral("добавление ответа"),
         [](TfmMain &W, const QString &) { Click(W, "sbAddAnswer"); }},
        {"delete answer", QStringLiteral("удаление ответа"),
         [](TfmMain &W, const QString &) {
             EnsureAnswer(W);
             Control<QToolButton>(*Row(W, 0), "sbDelete")->click();
             Settle();
         }},
        {"move answer", QStringLiteral("перемещение ответа"),
         [](TfmMain &W, const QString &) {
             // Lowering needs a second answer; with fewer the command does nothing, which in the
             // random run adds no step.
             if (Current(W).GetAnswersCount() < 2)
                 return;
             // Selecting row 0 makes the lower button move the first answer below the second.
             Control<QListWidget>(Current(W), "lbAnswersList")->setCurrentRow(0);
             Click(W, "sbLowerAnswer");
         }},
        {"clear answers", QStringLiteral("удаление всех ответов"),
         [](TfmMain &W, const QString &) {
             // With the button disabled nothing is pushed, so no answer waits in the queue without
             // a confirmation to take it.
             if (!Control<QToolButton>(Current(W), "sbClearAnswers")->isEnabled())
                 return;
             DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
             Click(W, "sbClearAnswers");
         }},
        {"right answer", QStringLiteral("выбор правильного ответа"),
         [](TfmMain &W, const QString &) {
             EnsureAnswer(W);
             // Clicks the last row's mark: a check box for multi-answer questions, a radio button
             // for single ones. In the fixture's second question the last answer is marked right,
             // so the click clears it.
             const int last = Current(W).GetAnswersCount() - 1;
             if (Current(W).GetAnswerType() == TAnswersType::Multi)
                 Control<QCheckBox>(*Row(W, last), "cbRight")->click();
             else
                 Control<QRadioButton>(*Row(W, last), "rbRight")->click();
         }},
        {"answer type", QStringLiteral("смена типа вопроса"),
         [](TfmMain &W, const QString &) {
             // Clicks the other type's radio button, so the type always flips and the document
             // always changes.
             const bool multi = Current(W).GetAnswerType() == TAnswersType::Multi;
             Control<QRadioButton>(Current(W), multi ? "rbAloneAnswer" : "rbMultiAnswer")->click();
         }},
        {"set picture", QStringLiteral("добавление изображения"),
         [](TfmMain &W, const QString &AFolder) {
             // The 20×20 picture from initTestCase replaces the 40×30 one on the fixture's current
             // question.
             DialogsTestHook::PushFileName(AFolder + QStringLiteral("/picture.png"));
             Click(W, "sbAddImage");
         }},
        {"delete picture", QStringLiteral("удаление изображения"),
         [](TfmMain &W, const QString &) {
             // Like clearing answers, skipped when there is no picture, so no answer is queued
             // without a dialog.
             if (!Control<QToolButton>(Current(W), "sbDeleteImage")->isEnabled())
                 return;
             DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
             Click(W, "sbDeleteImage");
         }},
        {"test properties", QStringLiteral("изменение сведений о тесте"),
         [](TfmMain &W, const QString &) {
             // The dialog's own answer: a new header and the other shuffle choice.
             QTimer::singleShot(0, [] {
                 // Runs once the properties dialog's own modal loop is turning; a failed QVERIFY
                 // only leaves this lambda.
                 auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
                 QVERIFY(dialog);
                 auto *header = Control<QPlainTextEdit>(*dialog, "mmTestHeader");
                 header->setPlainText(header->toPlainText() + QStringLiteral("!"));
                 Control<QCheckBox>(*dialog, "cbShuffle")->click();
                 dialog->accept();
             });
             // trigger returns only after the lambda above accepts the dialog.
             Action(W, "actProperties")->trigger();
         }},
    };
    return commands;
}

} // namespace

class TestHistory : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void commandUndoneAndRedone_data();
    void commandUndoneAndRedone();
    void randomCommandsUnwind();
    void unsavedMarkFollowsHistory();
    void typingMergesPerField();
    void deletedPictureQuestionComesBack();
    void draggedTabSavesNewOrder();
    void plusTabStaysLast();
    void movesFollowOpenedTabs();
    void newDocumentStartsFreshHistory();
    void fieldMenuHasNoUndo_data();
    void fieldMenuHasNoUndo();

private:
    QString Path(const char *AName) const { return FHome.filePath(QLatin1String(AName)); }
    std::unique_ptr<TfmMain> OpenFixture();
    void Type(TfmMain &AWindow, const QString &AText);

    QTemporaryDir FHome;
    // Tests move this clock by hand, so whether typed text merges into one step depends only on
    // these advances and never on real time.
    qint64 FNow = 0; // the history's clock
};

void TestHistory::initTestCase()
{
    QVERIFY(FHome.isValid());
    IsolateUserFolders(FHome);
    DialogsTestHook::Enable(true);
    // The history reads its time through FNow from here on, for every test in this class.
    EditCommands::SetClock([this] { return FNow; });

    TTest test;
    test.SetTitle(QStringLiteral("История"));
    // Three questions: the middle one is multi-answer with a picture, so tab 1 has a neighbour on
    // each side and every command has something to act on.
    test.Add(MakeQuestion(QStringLiteral("Первый"), TAnswersType::Single, {{QStringLiteral("а"), true}}));
    test.Add(
        MakeQuestion(QStringLiteral("Второй"), TAnswersType::Multi,
                     {{QStringLiteral("б"), true}, {QStringLiteral("в"), false}, {QStringLiteral("г"), true}},
                     MakePicture(40, 30, 7)));
    test.Add(MakeQuestion(QStringLiteral("Третий"), TAnswersType::Single,
                          {{QStringLiteral("д"), false}, {QStringLiteral("е"), true}}));
    QVERIFY(test.SaveToFile(Path("fixture.qzt")));
    QVERIFY(WriteSimpleTest(Path("appended.qzt"), QStringLiteral("Другой"), QStringLiteral("Чужой"), 2));
    QVERIFY(MakePicture(20, 20, 3).save(Path("picture.png")));
}

void TestHistory::init()
{
    // Each test starts with no stored settings and the clock at zero.
    RemoveSettings();
    FNow = 0;
}

void TestHistory::cleanup()
{
    DialogsTestHook::Enable(true); // drops what a failed test left queued
}

std::unique_ptr<TfmMain> TestHistory::OpenFixture()
{
    // Each test opens the fixture afresh: some save their edits.
    QFile::remove(Path("test.qzt"));
    if (!QFile::copy(Path("fixture.qzt"), Path("test.qzt")))
        qFatal("fixture not copied");
    auto window = ShowWindow();
    window->OpenTest(Path("test.qzt"));
    Tabs(*window)->setCurrentIndex(1); // the question with a picture, with neighbours on both sides
    // Lets the tab change settle before a test starts reading the frame.
    QCoreApplication::processEvents();
    return window;
}

void TestHistory::Type(TfmMain &AWindow, const QString &AText)
{
    // The cursor goes to the end, so each character is appended after the question's text.
    Control<QPlainTextEdit>(Current(AWindow), "mmQuestion")->moveCursor(QTextCursor::End);
    for (const QChar c : AText) {
        // 100 ms per character is shorter than the pause that starts a new step, so "абв" typed
        // here stays one step.
        FNow += 100;
        TypeQuestion(Current(AWindow), QString(c));
    }
}

void TestHistory::commandUndoneAndRedone_data()
{
    QTest::addColumn<int>("command");
    // One row per command, named after it and carrying its index in the list.
    for (size_t i = 0; i < Commands().size(); ++i)
        QTest::newRow(Commands()[i].Name) << int(i);
}

void TestHistory::commandUndoneAndRedone()
{
    QFETCH(int, command);
    const TCommand &c = Commands()[size_t(command)];
    auto window = OpenFixture();
    QAction *undo = Action(*window, "actUndo");
    QAction *redo = Action(*window, "actRedo");
    QVERIFY(!undo->isEnabled());
    QVERIFY(!redo->isEnabled());

    const QByteArray before = Document(*window);
    c.Run(*window, FHome.path());
    const QByteArray after = Document(*window);
    QVERIFY(after != before);
    // Exactly one step: helper actions inside Run, such as copy, must not add steps of their own.
    QCOMPARE(window->History()->count(), 1);
    QVERIFY(undo->isEnabled());
    QCOMPARE(undo->text(), QStringLiteral("Отменить: ") + c.Step);

    undo->trigger();
    QCOMPARE(Document(*window), before);
    QVERIFY(!undo->isEnabled());
    QCOMPARE(redo->text(), QStringLiteral("Повторить: ") + c.Step);
    // Undoing the only step brings the history back to its clean point, so the unsaved mark
    // clears.
    QVERIFY(!Modified(*window));

    redo->trigger();
    QCOMPARE(Document(*window), after);
    QVERIFY(Modified(*window));
    undo->trigger();
    QCOMPARE(Document(*window), before);
}

void TestHistory::randomCommandsUnwind()
{
    auto window = OpenFixture();
    // A limit of zero means no limit in QUndoStack, so every step can be undone back to the opened
    // file.
    window->History()->setUndoLimit(0); // a thousand steps outgrow the window's own limit
    const QByteArray opened = Document(*window);
    // A fixed seed makes the thousand commands the same on every run.
    QRandomGenerator random(19);
    for (int i = 0; i < 1000; ++i) {
        // Mostly short pauses, so typing merges; now and then a long one.
        FNow += random.bounded(10) == 0 ? 2000 : 300;
        const TCommand *c = &Commands()[random.bounded(quint32(Commands().size()))];
        // A test that only grew would make each step slower than the last: past a dozen
        // questions, a command that adds some deletes one instead.
        if (QuestionCount(*window) > 12 && AddsQuestions(*c))
            c = &CommandNamed("delete question");
        c->Run(*window, FHome.path());
        // One time in eight another tab becomes current, so commands spread over different
        // questions.
        if (random.bounded(8) == 0)
            Tabs(*window)->setCurrentIndex(int(random.bounded(quint32(QuestionCount(*window)))));
    }
    const QByteArray edited = Document(*window);
    QVERIFY(edited != opened);
    // More than a hundred steps remain, so merging has not folded the whole run into a few steps.
    QVERIFY(window->History()->count() > 100);

    // With no limit, undoing until nothing is left reaches the state just after opening.
    while (window->History()->canUndo())
        Action(*window, "actUndo")->trigger();
    QCOMPARE(Document(*window), opened);
    QVERIFY(!Modified(*window));
    while (window->History()->canRedo())
        Action(*window, "actRedo")->trigger();
    QCOMPARE(Document(*window), edited);
}

void TestHistory::unsavedMarkFollowsHistory()
{
    auto window = OpenFixture();
    QVERIFY(!Modified(*window));
    Type(*window, QStringLiteral("x"));
    QVERIFY(Modified(*window));
    Action(*window, "actUndo")->trigger();
    QVERIFY(!Modified(*window));
    Action(*window, "actRedo")->trigger();
    QVERIFY(Modified(*window));

    // Saving marks the current step as clean, so undo leaves it and redo returns to it.
    Action(*window, "actSave")->trigger();
    QVERIFY(!Modified(*window));
    // Saving removes the recovery file.
    QVERIFY(QFileInfo::exists(window->RecoveryFile()) == false);
    Action(*window, "actUndo")->trigger(); // away from the saved state
    QVERIFY(Modified(*window));
    Action(*window, "actRedo")->trigger(); // and back
    QVERIFY(!Modified(*window));
    QVERIFY(!Action(*window, "actSave")->isEnabled());

    // Typed and erased at once: no step, and the saved state is back.
    const int steps = window->History()->count();
    Type(*window, QStringLiteral("y"));
    QVERIFY(Modified(*window));
    FNow += 100;
    QTest::keyClick(Control<QPlainTextEdit>(Current(*window), "mmQuestion"), Qt::Key_Backspace);
    QCOMPARE(window->History()->count(), steps);
    QVERIFY(!Modified(*window));
}

void TestHistory::typingMergesPerField()
{
    auto window = OpenFixture();
    QUndoStack *history = window->History();
    Type(*window, QStringLiteral("абв"));
    QCOMPARE(history->count(), 1);
    // 1500 ms is long enough for a new step: "абв" and "г" become two.
    FNow += 1500; // a pause starts a new step
    Type(*window, QStringLiteral("г"));
    QCOMPARE(history->count(), 2);
    // Another field starts one as well, however soon.
    TypeText(Control<QLineEdit>(*Row(*window, 0), "edAnswer"), QStringLiteral("д"));
    QCOMPARE(history->count(), 3);
    QCOMPARE(Action(*window, "actUndo")->text(), QStringLiteral("Отменить: ввод текста"));

    // Ctrl+Z in a text field undoes the document's last step, not the field's own typing.
    auto *memo = Control<QPlainTextEdit>(Current(*window), "mmQuestion");
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    memo->setFocus();
    // Index 3 goes to 2 and the answer's "д" is gone, although the focus was in the question's
    // field.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(history->index(), 2);
    QCOMPARE(Control<QLineEdit>(*Row(*window, 0), "edAnswer")->text(), QStringLiteral("б"));
    // The answer's field has the focus and its row is the selected one.
    QCOMPARE(QApplication::focusWidget(), Control<QLineEdit>(*Row(*window, 0), "edAnswer"));
    QCOMPARE(Control<QListWidget>(Current(*window), "lbAnswersList")->currentRow(), 0);
    // The second Ctrl+Z takes back only "г", the later of the two typed steps.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(Current(*window).GetQuestion(), QStringLiteral("Второйабв"));
    // The step's field has the focus again.
    QCOMPARE(QApplication::focusWidget(), memo);
    // Ctrl+Shift+Z and Ctrl+Y both redo: first "г", then the answer's "д", back to index 3.
    QTest::keyClick(memo, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(Current(*window).GetQuestion(), QStringLiteral("Второйабвг"));
    QTest::keyClick(memo, Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(history->index(), 3);
}

void TestHistory::deletedPictureQuestionComesBack()
{
    auto window = OpenFixture();
    // The pointer is kept to check that undo brings back this very object, not an equal one.
    const auto picture = Frame(*window, 1)->ReadQuestion()->StoredPicture();
    QVERIFY(picture);
    // Saving first makes the restored document equal to the saved one, so the mark is clear at the
    // end.
    Action(*window, "actSave")->trigger();

    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    Action(*window, "actDeleteQuestion")->trigger();
    Settle();
    QCOMPARE(QuestionCount(*window), 2);
    QVERIFY(Modified(*window));

    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(QuestionCount(*window), 3);
    QCOMPARE(Tabs(*window)->currentIndex(), 1);
    QCOMPARE(Current(*window).GetQuestion(), QStringLiteral("Второй"));
    // The very picture, shared by the history, not a copy of it.
    QCOMPARE(Frame(*window, 1)->ReadQuestion()->StoredPicture(), picture);
    QVERIFY(Current(*window).GetImage());
    QCOMPARE(Captions(*window), (QStringList{QStringLiteral("Вопрос 1"), QStringLiteral("Вопрос 2"),
                                             QStringLiteral("Вопрос 3")}));
    QVERIFY(!Modified(*window));
}

void TestHistory::draggedTabSavesNewOrder()
{
    auto window = OpenFixture();
    QTabBar *bar = Tabs(*window)->tabBar();
    // Drags from the third tab to just inside the first tab's left edge; ten moves let the bar see
    // a drag, not a click.
    const QPoint start = bar->tabRect(2).center();
    const QPoint target = bar->tabRect(0).topLeft() + QPoint(4, bar->tabRect(0).height() / 2);
    QTest::mousePress(bar, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step)
        QTest::mouseMove(bar, start + (target - start) * step / 10);
    QTest::mouseRelease(bar, Qt::LeftButton, {}, target);
    // Waits, since the reorder may finish after the release; captions are renumbered for the new
    // order.
    QTRY_COMPARE(Frame(*window, 0)->GetQuestion(), QStringLiteral("Третий"));
    QCOMPARE(Captions(*window), (QStringList{QStringLiteral("Вопрос 1"), QStringLiteral("Вопрос 2"),
                                             QStringLiteral("Вопрос 3")}));
    QCOMPARE(Action(*window, "actUndo")->text(), QStringLiteral("Отменить: перемещение вопроса"));

    Action(*window, "actSave")->trigger();
    TTest saved;
    QVERIFY(saved.LoadFromFile(Path("test.qzt")));
    QCOMPARE(saved.Count(), 3);
    // The saved order follows the tabs, and the picture travels with its question.
    QCOMPARE(saved[0]->Question(), QStringLiteral("Третий"));
    QCOMPARE(saved[1]->Question(), QStringLiteral("Первый"));
    QCOMPARE(saved[2]->Question(), QStringLiteral("Второй"));
    QVERIFY(saved[2]->HasImage());
}

void TestHistory::plusTabStaysLast()
{
    auto window = OpenFixture();
    // A question dropped on the plus tab's place goes just before it.
    Tabs(*window)->tabBar()->moveTab(0, 3);
    QCOMPARE(TabNames(*window).last(), QStringLiteral("tiPlus"));
    QCOMPARE(Frame(*window, 2)->GetQuestion(), QStringLiteral("Первый"));
    Action(*window, "actUndo")->trigger();
    QCOMPARE(Frame(*window, 0)->GetQuestion(), QStringLiteral("Первый"));
    QCOMPARE(TabNames(*window).last(), QStringLiteral("tiPlus"));

    Tabs(*window)->setCurrentIndex(0);
    // The first question cannot move left, the last cannot move right, and the last can still move
    // left.
    QVERIFY(!Action(*window, "actMoveLeft")->isEnabled());
    Tabs(*window)->setCurrentIndex(2);
    QVERIFY(!Action(*window, "actMoveRight")->isEnabled());
    QVERIFY(Action(*window, "actMoveLeft")->isEnabled());
}

void TestHistory::movesFollowOpenedTabs()
{
    // The first tab is current before the others come: moving right needs them counted.
    auto window = ShowWindow();
    // Opened without OpenFixture, so the current tab stays the first one.
    window->OpenTest(Path("fixture.qzt"));
    QCOMPARE(Tabs(*window)->currentIndex(), 0);
    QVERIFY(!Action(*window, "actMoveLeft")->isEnabled());
    QVERIFY(Action(*window, "actMoveRight")->isEnabled());
}

void TestHistory::newDocumentStartsFreshHistory()
{
    auto window = OpenFixture();
    // Without a change by the test, the limit is the editor's own.
    QCOMPARE(window->History()->undoLimit(), EditCommands::UndoLimit);
    Type(*window, QStringLiteral("x"));
    // Answers "No" to saving before the new document, so the typed change is dropped, not saved.
    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    Action(*window, "actNew")->trigger();
    QCOMPARE(window->History()->count(), 0);
    QVERIFY(!Action(*window, "actUndo")->isEnabled());
    // With no steps, the action's text has no step name after it.
    QCOMPARE(Action(*window, "actUndo")->text(), QStringLiteral("Отменить"));
    QVERIFY(!Modified(*window));
}

void TestHistory::fieldMenuHasNoUndo_data()
{
    QTest::addColumn<bool>("question");
    QTest::newRow("answer") << false;
    QTest::newRow("question") << true;
}

void TestHistory::fieldMenuHasNoUndo()
{
    QFETCH(bool, question);
    auto window = OpenFixture();
    // The question's menu is asked for by its viewport, as a mouse click does.
    QWidget *target = question ? Control<QPlainTextEdit>(Current(*window), "mmQuestion")->viewport()
                               : static_cast<QWidget *>(Control<QLineEdit>(*Row(*window, 0), "edAnswer"));
    QStringList items;
    // The context menu runs its own loop inside sendEvent; this fires in that loop, reads the
    // items and closes the menu.
    QTimer::singleShot(0, [&items] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (const QAction *action : menu->actions())
                items << action->text();
            menu->close();
        }
    });
    const QPoint inside = target->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, inside, target->mapToGlobal(inside));
    QCoreApplication::sendEvent(target, &event);
    const auto withKey = [&items](QKeySequence::StandardKey AKey) {
        // A menu item's text ends with a tab and its shortcut in native form, so items are matched
        // by that ending.
        const QString key = QLatin1Char('\t') + QKeySequence(AKey).toString(QKeySequence::NativeText);
        return std::count_if(items.cbegin(), items.cend(),
                             [&key](const QString &AText) { return AText.endsWith(key); });
    };
    // The field's menu keeps one Paste item and no Undo or Redo item.
    QCOMPARE(withKey(QKeySequence::Paste), 1);
    QCOMPARE(withKey(QKeySequence::Undo), 0);
    QCOMPARE(withKey(QKeySequence::Redo), 0);
    // Separators have empty text, so an empty first item would mean a separator left on top.
    QVERIFY(!items.first().isEmpty()); // no separator left on top
}

QTEST_MAIN(TestHistory)
#include "tst_history.moc"
