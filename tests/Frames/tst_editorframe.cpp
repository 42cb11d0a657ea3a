// The question editor frame, driven through its real widgets on the offscreen platform.

#include "Common/Dialogs.h"
#include "Data/State/Consts.h"
#include "Frames/AnswerRow.h"
#include "Frames/Editor.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <functional>
#include <memory>

using TStep = std::function<void(TfrEditorFrame &)>;
// Exercises the question editor frame by building a fresh, shown frame before each test and then
// acting on its child widgets by object name, the way a user would, with mouse clicks, key presses
// and focus changes. The helpers in the anonymous namespace find controls, answer rows and their
// marks, and read back texts, right marks and letters so that each test compares the whole answer
// list at once. Every change the frame reports lands in a counter through its change callback, so
// tests can check both what changed and how many reports were made. Confirmation and file dialogs
// go through a test hook: a test queues replies and file names first, and must take every message
// it caused, because cleanup fails on any left over. Registering TStep lets data-driven rows carry
// a step to run on the frame.
Q_DECLARE_METATYPE(TStep)

namespace {

template <typename T> T *Control(const QWidget &AFrame, const char *AName)
{
    // Looks the child up by object name anywhere below the frame, so a control nested in layouts
    // or inner widgets is still found.
    T *control = AFrame.findChild<T *>(QLatin1String(AName));
    // A missing control stops the whole run with qFatal, rather than letting the test go on and
    // dereference a null pointer.
    if (!control)
        qFatal("no control %s", AName);
    return control;
}

QListWidget *List(const TfrEditorFrame &AFrame)
{
    return Control<QListWidget>(AFrame, "lbAnswersList");
}

QToolButton *Button(const TfrEditorFrame &AFrame, const char *AName)
{
    return Control<QToolButton>(AFrame, AName);
}

TAnswerRow *Row(const TfrEditorFrame &AFrame, int AIndex)
{
    QListWidget *list = List(AFrame);
    // Each answer is a list item whose shown widget is the row. The dynamic_cast yields null if
    // that widget is not a TAnswerRow.
    return dynamic_cast<TAnswerRow *>(list->itemWidget(list->item(AIndex)));
}

// Clicks a radio button or check box on its indicator, where a user would.
void ClickMark(QAbstractButton *AButton)
{
    // The option is filled from the button's own state and geometry, so the style returns the
    // indicator rectangle for this button as it is laid out now.
    QStyleOptionButton option;
    option.initFrom(AButton);
    const bool radio = qobject_cast<QRadioButton *>(AButton) != nullptr;
    // Radio buttons and check boxes have different indicator sub-elements, so the button's kind
    // picks which rectangle to ask the style for.
    const QRect indicator = AButton->style()->subElementRect(
        radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, AButton);
    // Clicking at the indicator's centre, not the widget's centre, makes the press land on the
    // mark itself even when the button has a wide label.
    QTest::mouseClick(AButton, Qt::LeftButton, Qt::NoModifier, indicator.center());
}

void Click(QToolButton *AButton)
{
    QTest::mouseClick(AButton, Qt::LeftButton);
}

QList<bool> Rights(const TfrEditorFrame &AFrame)
{
    QList<bool> rights;
    // Reads through the frame's answer accessors rather than the widgets, so the result is
    // whatever the frame itself reports as right.
    for (int i = 0; i < AFrame.GetAnswersCount(); ++i)
        rights.append(AFrame.GetAnswer(i)->Right());
    return rights;
}

QStringList Texts(const TfrEditorFrame &AFrame)
{
    QStringList texts;
    for (int i = 0; i < AFrame.GetAnswersCount(); ++i)
        texts.append(AFrame.GetAnswer(i)->Answer());
    return texts;
}

QStringList Letters(const TfrEditorFrame &AFrame)
{
    QStringList letters;
    // Letters come from each row's letter label, so they show the numbering the frame assigned
    // after adds, moves and deletes.
    for (int i = 0; i < AFrame.GetAnswersCount(); ++i)
        letters.append(Row(AFrame, i)->Letter()->text());
    return letters;
}

QImage Picture(int AWidth, int AHeight)
{
    // A filled picture of a given size; tests tell copies apart by their cacheKey rather than by
    // their pixels.
    QImage image(AWidth, AHeight, QImage::Format_ARGB32);
    image.fill(Qt::darkCyan);
    return image;
}

} // namespace

class TestEditorFrame : public QObject
{
    Q_OBJECT

private:
    // The frame under test, rebuilt in init and destroyed in cleanup; tests may also reset it
    // early.
    std::unique_ptr<TfrEditorFrame> FFrame;
    // Lives as a member so the delete icon the frames are given by pointer outlives every frame
    // made by NewFrame.
    QImage FDeleteIcon = Picture(24, 24);
    // Counts calls of each frame's change callback; init zeroes it, and tests zero it again after
    // setup they do not want counted.
    int FChanges = 0;
    // Holds the picture files written by tests; QTemporaryDir removes the directory when the test
    // object is destroyed.
    QTemporaryDir FDir;

    // A shown frame, as the main window prepares it.
    std::unique_ptr<TfrEditorFrame> NewFrame(const QString &AName)
    {
        // The object name matters: the frame names its button groups after it, as
        // radioGroupsAreNamedPerFrame checks.
        auto frame = std::make_unique<TfrEditorFrame>();
        frame->setObjectName(AName);
        frame->SetDeleteImage(&FDeleteIcon);
        // Every frame built here reports into the same counter, so a test using a second frame
        // counts both.
        frame->ChangeCallback = [this] { ++FChanges; };
        // A fixed size keeps checks that depend on layout, such as the shown width of a picture,
        // the same from run to run.
        frame->resize(700, 600);
        frame->ShowFrame();
        return frame;
    }

    void AddRows(const QStringList &ATexts, const QList<bool> &ARights)
    {
        // QList::value gives false past the end of ARights, so passing an empty list adds every
        // answer as not right.
        for (qsizetype i = 0; i < ATexts.size(); ++i)
            FFrame->AddAnswer(ATexts.at(i), ARights.value(i));
    }

    QString WritePng(const QString &AName, const QImage &AImage)
    {
        const QString path = FDir.filePath(AName);
        // A failed write stops the run, since tests that load the file would otherwise fail with a
        // misleading dialog error.
        if (!AImage.save(path, "PNG"))
            qFatal("cannot write %s", qUtf8Printable(path));
        return path;
    }

private slots:
    void initTestCase()
    {
        // Test mode keeps QStandardPaths locations apart from the user's real ones during the run.
        QStandardPaths::setTestModeEnabled(true);
        QVERIFY(FDir.isValid());
        DialogsTestHook::Enable(true);
    }

    void init()
    {
        // The hook is reset before each test so queued replies or messages from an earlier test
        // cannot leak into this one.
        DialogsTestHook::Reset();
        DialogsTestHook::Enable(true);
        FChanges = 0;
        FFrame = NewFrame(QStringLiteral("efrti1"));
        // Waiting for exposure gives the widgets real geometry and visibility, which the
        // visibility checks and the clicks at computed points depend on.
        QVERIFY(QTest::qWaitForWindowExposed(FFrame.get()));
    }

    void cleanup()
    {
        // The frame is destroyed before the message check, so anything shown while it is torn down
        // is also caught.
        FFrame.reset();
        // Every test must take the messages it caused; an unexpected dialog makes the test fail
        // here.
        QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
    }

    void createdHiddenUntilShown()
    {
        // A local frame with no delete image and no change callback, built only to check that
        // construction alone shows nothing.
        TfrEditorFrame frame;
        QVERIFY(frame.isHidden());
        frame.setObjectName(QStringLiteral("efrti9"));
        frame.ShowFrame();
        QVERIFY(!frame.isHidden());
    }

    void newFrameAfterShowFrame()
    {
        const TfrEditorFrame &frame = *FFrame;
        // A new, shown frame starts as single answer with no answers, no picture and empty
        // question text, and the list-dependent buttons stay off until rows exist.
        QVERIFY(Control<QRadioButton>(frame, "rbAloneAnswer")->isChecked());
        QVERIFY(!Control<QRadioButton>(frame, "rbMultiAnswer")->isChecked());
        QCOMPARE(frame.GetAnswerType(), TAnswersType::Single);
        QVERIFY(Button(frame, "sbAddAnswer")->isEnabled());
        QVERIFY(!Button(frame, "sbUpperAnswer")->isEnabled());
        QVERIFY(!Button(frame, "sbLowerAnswer")->isEnabled());
        QVERIFY(!Button(frame, "sbClearAnswers")->isEnabled());
        QVERIFY(Control<QLabel>(frame, "imNoImage")->isVisible());
        QVERIFY(!Control<QLabel>(frame, "imImage")->isVisible());
        QVERIFY(!Button(frame, "sbDeleteImage")->isEnabled());
        QVERIFY(Button(frame, "sbAddImage")->isEnabled());
        QCOMPARE(frame.GetImage(), nullptr);
        QCOMPARE(frame.GetAnswersCount(), 0);
        QCOMPARE(frame.GetQuestion(), QString());
        // Showing and preparing the frame must not count as an edit.
        QCOMPARE(FChanges, 0);
    }

    void texts()
    {
        const TfrEditorFrame &frame = *FFrame;
        QCOMPARE(Control<QLabel>(frame, "lbQuestion")->text(), QStringLiteral("Вопрос:"));
        QCOMPARE(Control<QLabel>(frame, "lbAnswersType")->text(), QStringLiteral("Тип вопроса:"));
        QCOMPARE(Control<QLabel>(frame, "lbImageTitle")->text(), QStringLiteral("Изображение:"));
        QCOMPARE(Control<QLabel>(frame, "lbAnswers")->text(), QStringLiteral("Варианты ответов:"));
        QCOMPARE(Control<QRadioButton>(frame, "rbAloneAnswer")->text(), QStringLiteral("Один ответ"));
        QCOMPARE(Control<QRadioButton>(frame, "rbMultiAnswer")->text(), QStringLiteral("Мультивыбор"));
        QCOMPARE(Button(frame, "sbAddAnswer")->toolTip(), QStringLiteral("Добавить вариант ответа"));
        QCOMPARE(Button(frame, "sbUpperAnswer")->toolTip(),
                 QStringLiteral("Переместить выбранный вариант ответа выше"));
        QCOMPARE(Button(frame, "sbLowerAnswer")->toolTip(),
                 QStringLiteral("Переместить выбранный вариант ответа ниже"));
        QCOMPARE(Button(frame, "sbClearAnswers")->toolTip(), QStringLiteral("Удалить все варианты ответа"));
        QCOMPARE(Button(frame, "sbAddImage")->toolTip(), QStringLiteral("Добавить изображение к вопросу"));
        QCOMPARE(Button(frame, "sbDeleteImage")->toolTip(), QStringLiteral("Удалить изображение из вопроса"));
        FFrame->AddAnswer(QStringLiteral("x"), false);
        QCOMPARE(Row(frame, 0)->DeleteButton()->toolTip(), QStringLiteral("Удалить ответ"));
        // QTRY_COMPARE because the row's height is settled by the list's layout, which may run
        // after AddAnswer returns.
        QTRY_COMPARE(Row(frame, 0)->height(), 50);
    }

    void radioGroupsAreNamedPerFrame()
    {
        QStringList names;
        // The frame is expected to own exactly two button groups, one for the answer type and one
        // for the answers' right marks, each named after the frame.
        for (const QButtonGroup *group : FFrame->findChildren<QButtonGroup *>())
            names.append(group->objectName());
        names.sort();
        // With the frame named efrti1, the names carry that prefix; per-frame names keep two
        // frames from sharing one group.
        QCOMPARE(names, QStringList({QStringLiteral("efrti1_Answer"), QStringLiteral("efrti1_AnswerType")}));
    }

    void framesDoNotShareRightMarks()
    {
        auto other = NewFrame(QStringLiteral("efrti2"));
        // If the groups were shared, marking b in the other frame would clear a's mark here, since
        // a radio group keeps only one checked.
        FFrame->AddAnswer(QStringLiteral("a"), true);
        other->AddAnswer(QStringLiteral("b"), true);
        FFrame->AddAnswer(QStringLiteral("c"), false);
        QCOMPARE(Rights(*FFrame), QList<bool>({true, false}));
        QCOMPARE(Rights(*other), QList<bool>({true}));
    }

    void addButtonStopsAt31()
    {
        QToolButton *add = Button(*FFrame, "sbAddAnswer");
        // Thirty clicks make thirty rows, one under the limit, so the button is still enabled.
        for (int i = 0; i < 30; ++i)
            Click(add);
        QVERIFY(add->isEnabled());
        Click(add);
        QCOMPARE(FFrame->GetAnswersCount(), 31);
        // The 31st row fills the list and switches the add button off.
        QVERIFY(!add->isEnabled());
        QCOMPARE(Row(*FFrame, 30)->Letter()->text(), QStringLiteral("я)"));
        // A click on the disabled button adds nothing, so the count of changes stays at 31, one
        // per real add.
        Click(add);
        QCOMPARE(FFrame->GetAnswersCount(), 31);
        QCOMPARE(FChanges, 31);

        // Freeing one slot turns the add button back on.
        FFrame->DeleteAnswer(0);
        QVERIFY(add->isEnabled());
    }

    void ownerRowsPast31AreLabelledParen()
    {
        // AddAnswer as the owner calls it is not held to the limit the add button keeps, so 33
        // rows can be loaded.
        for (int i = 0; i < 33; ++i)
            FFrame->AddAnswer(QString::number(i), false);
        const QStringList letters = Letters(*FFrame);
        QCOMPARE(letters.first(), QStringLiteral("а)"));
        QCOMPARE(letters.at(30), QStringLiteral("я)"));
        // Rows past the 31st have no letter of their own and are labelled with the closing bracket
        // alone.
        QCOMPARE(letters.at(31), QStringLiteral(")"));
        QCOMPARE(letters.at(32), QStringLiteral(")"));
        QVERIFY(!Button(*FFrame, "sbAddAnswer")->isEnabled());
        // Loading answers through AddAnswer is not counted as an edit.
        QCOMPARE(FChanges, 0);
    }

    void moveButtonsFollowSelection_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<bool>("lower");
        QTest::addColumn<bool>("clear");
        // Columns: number of rows, selected row (-1 for none), and whether the up, down and clear
        // buttons are then enabled.
        QTest::newRow("three, top") << 3 << 0 << false << true << true;
        QTest::newRow("three, middle") << 3 << 1 << true << true << true;
        QTest::newRow("three, bottom") << 3 << 2 << true << false << true;
        // The clear button depends only on there being rows, not on a selection.
        QTest::newRow("three, none") << 3 << -1 << false << false << true;
        QTest::newRow("one, selected") << 1 << 0 << false << false << true;
        QTest::newRow("one, none") << 1 << -1 << false << false << true;
    }

    void moveButtonsFollowSelection()
    {
        QFETCH(int, rows);
        QFETCH(int, selected);
        for (int i = 0; i < rows; ++i)
            FFrame->AddAnswer(QString::number(i), false);
        List(*FFrame)->setCurrentRow(selected);
        // setCurrentRow(-1) alone may leave a selection, so it is cleared too to cover the
        // no-selection case.
        if (selected < 0)
            List(*FFrame)->clearSelection();
        QTEST(Button(*FFrame, "sbUpperAnswer")->isEnabled(), "upper");
        QTEST(Button(*FFrame, "sbLowerAnswer")->isEnabled(), "lower");
        QTEST(Button(*FFrame, "sbClearAnswers")->isEnabled(), "clear");
    }

    void clickingALetterSelectsItsRow()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {});
        // Rows are 50 pixels high, so row 2 settles at y 100; waiting for that keeps the click
        // from landing before the row is placed.
        QTRY_COMPARE(Row(*FFrame, 2)->y(), 100);
        // Clicking the letter label, not the list item, must still make the row current; being the
        // bottom row it enables up and disables down.
        QTest::mouseClick(Row(*FFrame, 2)->Letter(), Qt::LeftButton);
        QCOMPARE(List(*FFrame)->currentRow(), 2);
        QVERIFY(Button(*FFrame, "sbUpperAnswer")->isEnabled());
        QVERIFY(!Button(*FFrame, "sbLowerAnswer")->isEnabled());
    }

    void focusingAnAnswerSelectsItsRow()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {});
        // Focus only takes effect in an active window, so the test activates the frame and waits
        // before moving focus.
        FFrame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FFrame.get()));
        Row(*FFrame, 1)->Edit()->setFocus();
        // Focus reaches the row without a click, so the frame has to follow focus into the row to
        // select it; the wait covers any delay in focus handling.
        QTRY_COMPARE(List(*FFrame)->currentRow(), 1);
        QVERIFY(Button(*FFrame, "sbUpperAnswer")->isEnabled());
        QVERIFY(Button(*FFrame, "sbLowerAnswer")->isEnabled());
        // Selecting or focusing a row is not counted as an edit.
        QCOMPARE(FChanges, 0);
    }

    void keyboardWalksTheAnswers()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b")}, {});
        FFrame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FFrame.get()));
        Row(*FFrame, 0)->Edit()->setFocus();
        // Waits for focus to settle so the Tab below starts from the first answer.
        QTRY_VERIFY(Row(*FFrame, 0)->Edit()->hasFocus());

        // Tab: from one answer's text to the next one's, past the marks and the delete button.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY(Row(*FFrame, 1)->Edit()->hasFocus());
        QCOMPARE(List(*FFrame)->currentRow(), 1);
        // Shift+Tab: the row's right mark, then the answer before.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        // Only one of the two marks is shown, the radio for a single answer and the check box for
        // multiple, so the test expects focus on whichever is visible.
        QWidget *mark = Row(*FFrame, 1)->RightCheck()->isVisible()
                            ? static_cast<QWidget *>(Row(*FFrame, 1)->RightCheck())
                            : static_cast<QWidget *>(Row(*FFrame, 1)->RightRadio());
        QVERIFY(mark->hasFocus());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(Row(*FFrame, 0)->Edit()->hasFocus());
        // The delete button takes no focus, which is why Tab skips it.
        QCOMPARE(Row(*FFrame, 0)->DeleteButton()->focusPolicy(), Qt::NoFocus);

        // Enter in the middle does nothing; in the last answer it adds one and moves into it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // Return in a row that is not the last adds nothing.
        QCOMPARE(FFrame->GetAnswersCount(), 2);
        Row(*FFrame, 1)->Edit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(FFrame->GetAnswersCount(), 3);
        QVERIFY(Row(*FFrame, 2)->Edit()->hasFocus());
        // The Return in the last row accounts for the one change; moving focus and Tab are not
        // counted.
        QCOMPARE(FChanges, 1);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("c"));
        // Typing right after the add goes into the new row, which shows the new row has the focus.
        QCOMPARE(Row(*FFrame, 2)->Answer(), QStringLiteral("c"));

        // No room past 31 answers: Enter adds nothing.
        while (FFrame->GetAnswersCount() < Consts::MaxAnswers)
            FFrame->AddAnswer(QString(), false);
        // AddAnswer is not held to the limit, so the loop can fill the list up to the maximum
        // before Return is pressed in the last row.
        Row(*FFrame, Consts::MaxAnswers - 1)->Edit()->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCOMPARE(FFrame->GetAnswersCount(), Consts::MaxAnswers);
    }

    void addButtonGivesTheNewAnswerTheFocus()
    {
        auto *memo = Control<QPlainTextEdit>(*FFrame, "mmQuestion");
        memo->setPlainText(QStringLiteral("Самая длинная река в России?"));
        FFrame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(FFrame.get()));
        memo->setFocus();
        // Focus starts in the question memo, so the test shows the add button moves focus away
        // from it.
        QTRY_VERIFY(memo->hasFocus());

        Click(Button(*FFrame, "sbAddAnswer"));
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Amur"));
        // The typed text landing in the last row, and the memo keeping its text, show focus went
        // to the new answer.
        QCOMPARE(Row(*FFrame, FFrame->GetAnswersCount() - 1)->Answer(), QStringLiteral("Amur"));
        QCOMPARE(memo->toPlainText(), QStringLiteral("Самая длинная река в России?"));
    }

    void moveExchangesNeighbours_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("selected");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("rights");
        QTest::addColumn<int>("newSelected");
        // Starting rows a, b, c with only c marked right; each row gives the texts and marks after
        // one move, and the row left selected.
        QTest::newRow("bottom up") << "sbUpperAnswer" << 2 << QStringList({"a", "c", "b"})
                                   << QList<bool>({false, true, false}) << 1;
        QTest::newRow("middle up") << "sbUpperAnswer" << 1 << QStringList({"b", "a", "c"})
                                   << QList<bool>({false, false, true}) << 0;
        QTest::newRow("top down") << "sbLowerAnswer" << 0 << QStringList({"b", "a", "c"})
                                  << QList<bool>({false, false, true}) << 1;
        QTest::newRow("middle down") << "sbLowerAnswer" << 1 << QStringList({"a", "c", "b"})
                                     << QList<bool>({false, true, false}) << 2;
    }

    void moveExchangesNeighbours()
    {
        QFETCH(QString, button);
        QFETCH(int, selected);
        QFETCH(int, newSelected);
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {false, false, true});
        // Selecting the row enables the matching move button for the click below.
        List(*FFrame)->setCurrentRow(selected);
        Click(Button(*FFrame, qPrintable(button)));
        QTEST(Texts(*FFrame), "texts");
        QTEST(Rights(*FFrame), "rights");
        // Letters are tied to position, not to the answer, so after any swap they still read in
        // order from the first letter.
        QCOMPARE(Letters(*FFrame),
                 QStringList({QStringLiteral("а)"), QStringLiteral("б)"), QStringLiteral("в)")}));
        QCOMPARE(List(*FFrame)->currentRow(), newSelected);
        QVERIFY(List(*FFrame)->item(newSelected)->isSelected());
        QCOMPARE(Button(*FFrame, "sbUpperAnswer")->isEnabled(), newSelected > 0);
        QCOMPARE(Button(*FFrame, "sbLowerAnswer")->isEnabled(), newSelected < 2);
        // One move is one reported change.
        QCOMPARE(FChanges, 1);
        // The moved row keeps its own widgets, so it is still shown and usable.
        QTRY_VERIFY(Row(*FFrame, newSelected)->isVisible());
        // The moved row, 50 pixels high, ends at y equal to its new index times 50 once the list
        // lays it out again.
        QTRY_COMPARE(Row(*FFrame, newSelected)->y(), newSelected * 50);
    }

    void deleteButtonDefersAndReletters()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {false, false, true});
        // QPointer becomes null once the row widget is destroyed, which is checked after the
        // deferred deletion.
        QPointer<TAnswerRow> second = Row(*FFrame, 1);
        Click(second->DeleteButton());
        // The row is still there right after the click: deletion is put off until control returns
        // to the event loop, so the button is not destroyed inside its own click handler.
        QCOMPARE(FFrame->GetAnswersCount(), 3); // not inside the button's own click
        QTRY_COMPARE(FFrame->GetAnswersCount(), 2);
        QCOMPARE(Texts(*FFrame), QStringList({QStringLiteral("a"), QStringLiteral("c")}));
        QCOMPARE(Letters(*FFrame), QStringList({QStringLiteral("а)"), QStringLiteral("б)")}));
        // The right mark stays with c as it moves from row 2 to row 1.
        QCOMPARE(Rights(*FFrame), QList<bool>({false, true}));
        QCOMPARE(FChanges, 1);
        QTRY_VERIFY(second.isNull());
    }

    void deleteClickedTwiceDeletesOneRow()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b")}, {});
        QToolButton *button = Row(*FFrame, 0)->DeleteButton();
        Click(button);
        // The second click comes before the queued deletion has run, so the test checks it does
        // not delete a second row.
        Click(button);
        QTRY_COMPARE(FFrame->GetAnswersCount(), 1);
        // Runs any events still pending after the first deletion, to show that no second deletion
        // is queued.
        QCoreApplication::processEvents();
        QCOMPARE(Texts(*FFrame), QStringList({QStringLiteral("b")}));
        QCOMPARE(FChanges, 1);
    }

    void frameGoneBeforeTheQueuedDeletion()
    {
        AddRows({QStringLiteral("a")}, {});
        Click(Row(*FFrame, 0)->DeleteButton());
        // Destroys the frame while its row deletion is still queued.
        FFrame.reset();
        QCoreApplication::processEvents();
        // Flushes deferred deletions as well, since plain processEvents may not handle them here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The queued deletion must not report to the callback once the frame is gone.
        QCOMPARE(FChanges, 0);
    }

    void deleteAnswerWithoutRowStillReports()
    {
        AddRows({QStringLiteral("a")}, {});
        // Indexes past the end and below zero delete nothing.
        FFrame->DeleteAnswer(5);
        FFrame->DeleteAnswer(-1);
        QCOMPARE(FFrame->GetAnswersCount(), 1);
        // Each call still reports a change, even though nothing was removed.
        QCOMPARE(FChanges, 2);
        QCOMPARE(FFrame->GetAnswer(1), nullptr);
        // GetAnswer returns null for an index outside the list, on both sides.
        QCOMPARE(FFrame->GetAnswer(-1), nullptr);
    }

    void typeSwitchKeepsBothMarks()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {false, true, false});
        auto *alone = Control<QRadioButton>(*FFrame, "rbAloneAnswer");
        auto *multi = Control<QRadioButton>(*FFrame, "rbMultiAnswer");
        // Marking c then b leaves only b marked, since a radio group keeps one checked button.
        ClickMark(Row(*FFrame, 2)->RightRadio());
        ClickMark(Row(*FFrame, 1)->RightRadio()); // back to b: the group keeps one mark
        QCOMPARE(Rights(*FFrame), QList<bool>({false, true, false}));

        // Switching to multiple answers shows check boxes that start unchecked here, so the
        // single-answer marks are not shown in multi mode.
        ClickMark(multi);
        QCOMPARE(FFrame->GetAnswerType(), TAnswersType::Multi);
        QVERIFY(Row(*FFrame, 0)->RightRadio()->isHidden());
        QVERIFY(!Row(*FFrame, 0)->RightCheck()->isHidden());
        QCOMPARE(Rights(*FFrame), QList<bool>({false, false, false}));
        ClickMark(Row(*FFrame, 0)->RightCheck());
        ClickMark(Row(*FFrame, 2)->RightCheck());
        // Check boxes are independent, so a and c can both be right.
        QCOMPARE(Rights(*FFrame), QList<bool>({true, false, true}));

        ClickMark(alone);
        QVERIFY(!Row(*FFrame, 0)->RightRadio()->isHidden());
        QVERIFY(Row(*FFrame, 0)->RightCheck()->isHidden());
        // Back to a single answer, the radio marks come back as they were, b alone; each type
        // keeps its own marks.
        QCOMPARE(Rights(*FFrame), QList<bool>({false, true, false}));

        // SetAnswersType switches the same way as clicking the type buttons, bringing back each
        // type's saved marks.
        FFrame->SetAnswersType(TAnswersType::Multi);
        QCOMPARE(Rights(*FFrame), QList<bool>({true, false, true}));
        FFrame->SetAnswersType(TAnswersType::Single);
        QCOMPARE(Rights(*FFrame), QList<bool>({false, true, false}));
    }

    void loadedRightsFollowTheType_data()
    {
        // Whether the frame is set to a single or to multiple answers before the rows are loaded.
        QTest::addColumn<TAnswersType>("type");
        QTest::addColumn<QList<bool>>("rights");
        // With a and c both loaded as right under a single answer, the radio group keeps the later
        // one, so only c stays marked.
        QTest::newRow("single keeps the last")
            << TAnswersType::Single << QList<bool>({false, false, true, false});
        QTest::newRow("multi keeps all") << TAnswersType::Multi << QList<bool>({true, false, true, false});
    }

    void loadedRightsFollowTheType()
    {
        QFETCH(TAnswersType, type);
        FFrame->SetAnswersType(type);
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")},
                {true, false, true, false});
        QTEST(Rights(*FFrame), "rights");
        QCOMPARE(Texts(*FFrame), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                              QStringLiteral("d")}));
    }

    void getQuestion_data()
    {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<QString>("question");
        // The memo's lines are joined with one space for each line break and the ends trimmed: "
        // a", "", "b  " becomes "  a  b  ", then "a  b".
        QTest::newRow("three lines") << QStringLiteral("  a\n\nb  ") << QStringLiteral("a  b");
        QTest::newRow("empty") << QString() << QString();
        // "\n \n" becomes three spaces, which trim to nothing.
        QTest::newRow("blank lines") << QStringLiteral("\n \n") << QString();
        QTest::newRow("one line") << QStringLiteral("Сколько?") << QStringLiteral("Сколько?");
        // Trimming removes control characters at the ends as well as spaces, while the space
        // between x and y stays.
        QTest::newRow("controls at the ends") << QStringLiteral("\t\x01x y\x1f ") << QStringLiteral("x y");
        QTest::newRow("inner tab kept") << QStringLiteral("x\ty") << QStringLiteral("x\ty");
        // A no-break space is not dropped at the start, so the trimming does not treat every
        // Unicode space as blank.
        QTest::newRow("no-break space is not trimmed")
            << QStringLiteral("\u00a0x") << QStringLiteral("\u00a0x");
    }

    void getQuestion()
    {
        QFETCH(QString, memo);
        Control<QPlainTextEdit>(*FFrame, "mmQuestion")->setPlainText(memo);
        QTEST(FFrame->GetQuestion(), "question");
    }

    void typedLinesBecomeSpaces()
    {
        auto *memo = Control<QPlainTextEdit>(*FFrame, "mmQuestion");
        QTest::keyClicks(memo, QStringLiteral("  a"));
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClick(memo, Qt::Key_Return);
        QTest::keyClicks(memo, QStringLiteral("b  "));
        QCOMPARE(FFrame->GetQuestion(), QStringLiteral("a  b"));
        // Three, two and three keystrokes make eight; the test only asks for at least that many
        // reports, since one line break may report twice.
        QVERIFY(FChanges >= 8); // every keystroke reports; the memo may report a new line twice
    }

    void setQuestionReplacesTheText()
    {
        auto *memo = Control<QPlainTextEdit>(*FFrame, "mmQuestion");
        QTest::keyClicks(memo, QStringLiteral("old"));
        // Zeroed after typing so only SetQuestion is counted.
        FChanges = 0;
        FFrame->SetQuestion(QStringLiteral(" Новый вопрос "));
        // The memo shows the text exactly as given; only GetQuestion trims it.
        QCOMPARE(memo->toPlainText(), QStringLiteral(" Новый вопрос "));
        QCOMPARE(FFrame->GetQuestion(), QStringLiteral("Новый вопрос"));
        QCOMPARE(FChanges, 0);
    }

    void setImageStates()
    {
        auto *image = Control<QLabel>(*FFrame, "imImage");
        auto *noImage = Control<QLabel>(*FFrame, "imNoImage");
        // An indexed picture with a single colour, so the test can check the frame keeps the
        // format it was given rather than converting it.
        QImage picture(300, 100, QImage::Format_Indexed8);
        picture.setColorTable({qRgb(10, 20, 30)});
        picture.fill(0);
        FFrame->SetImage(&picture);
        QVERIFY(image->isVisible());
        QVERIFY(!noImage->isVisible());
        QVERIFY(Button(*FFrame, "sbDeleteImage")->isEnabled());
        QCOMPARE(image->cursor().shape(), Qt::PointingHandCursor);
        // The owner's picture itself, neither converted nor scaled.
        QVERIFY(FFrame->GetImage());
        // The same cacheKey means GetImage returns the very picture given, neither converted nor
        // scaled.
        QCOMPARE(FFrame->GetImage()->cacheKey(), picture.cacheKey());
        QCOMPARE(FFrame->GetImage()->format(), QImage::Format_Indexed8);
        // Only the shown copy is fitted to the frame.
        const QSize shown = image->pixmap().deviceIndependentSize().toSize();
        // The 300 by 100 picture is fitted to the frame's layout; for a 700 by 600 frame the shown
        // width is expected between 160 and 169.
        QVERIFY2(shown.width() <= 169 && shown.width() >= 160, qPrintable(QString::number(shown.width())));
        // The shown copy keeps the 3:1 aspect: a width of 165 gives a height near 55, within three
        // pixels.
        QVERIFY(qAbs(shown.width() - 3 * shown.height()) <= 3);

        const QImage empty;
        // A null QImage counts as no picture, just like a null pointer.
        FFrame->SetImage(&empty);
        QCOMPARE(FFrame->GetImage(), nullptr);
        QVERIFY(!image->isVisible());
        QVERIFY(noImage->isVisible());
        QVERIFY(!Button(*FFrame, "sbDeleteImage")->isEnabled());
        // The hand cursor is only shown while there is a picture to click.
        QCOMPARE(image->cursor().shape(), Qt::ArrowCursor);

        FFrame->SetImage(&picture);
        FFrame->SetImage(nullptr);
        QCOMPARE(FFrame->GetImage(), nullptr);
        // Setting and removing the picture through the setter is not counted as an edit.
        QCOMPARE(FChanges, 0);
    }

    void declinedConfirmationChangesNothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // Each row gives the button to press and the one confirmation message the frame is
        // expected to show for it.
        QTest::newRow("clear answers") << "sbClearAnswers" << QStringLiteral("Удалить все варианты ответов?");
        QTest::newRow("delete picture") << "sbDeleteImage" << QStringLiteral("Удалить изображение?");
    }

    void declinedConfirmationChangesNothing()
    {
        QFETCH(QString, button);
        QFETCH(QString, message);
        const QImage picture = Picture(40, 40);
        FFrame->SetImage(&picture);
        AddRows({QStringLiteral("a"), QStringLiteral("b")}, {false, true});
        // Queues a No for the next confirmation, so the click is declined.
        DialogsTestHook::PushAnswer(TMsgAnswer::No);
        Click(Button(*FFrame, qPrintable(button)));
        // Taking the messages here also keeps the cleanup check from failing.
        QCOMPARE(DialogsTestHook::TakeMessages(), QStringList({message}));
        QCOMPARE(Texts(*FFrame), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
        QCOMPARE(Rights(*FFrame), QList<bool>({false, true}));
        QVERIFY(FFrame->GetImage());
        // The picture kept after a declined delete is still the owner's own copy.
        QCOMPARE(FFrame->GetImage()->cacheKey(), picture.cacheKey());
        QCOMPARE(FChanges, 0);
    }

    void confirmedClearEmptiesTheList()
    {
        AddRows({QStringLiteral("a"), QStringLiteral("b")}, {false, true});
        List(*FFrame)->setCurrentRow(1);
        DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
        // The clear runs with the Yes queued just above.
        Click(Button(*FFrame, "sbClearAnswers"));
        QCOMPARE(DialogsTestHook::TakeMessages(),
                 QStringList({QStringLiteral("Удалить все варианты ответов?")}));
        QCOMPARE(FFrame->GetAnswersCount(), 0);
        QVERIFY(!Button(*FFrame, "sbClearAnswers")->isEnabled());
        QVERIFY(!Button(*FFrame, "sbUpperAnswer")->isEnabled());
        QVERIFY(Button(*FFrame, "sbAddAnswer")->isEnabled());
        // The clear counts two changes, as the trailing comment explains.
        QCOMPARE(FChanges, 2); // the clear itself, and the confirmed command once more
        // A fresh right row is the only one marked.
        FFrame->AddAnswer(QStringLiteral("c"), true);
        // Adding a right answer after the clear leaves just that one marked; no mark from the
        // cleared rows remains.
        QCOMPARE(Rights(*FFrame), QList<bool>({true}));
    }

    void clearAllRestoresTheInitialContent()
    {
        FFrame->SetQuestion(QStringLiteral("q"));
        FFrame->SetAnswersType(TAnswersType::Multi);
        const QImage picture = Picture(10, 10);
        FFrame->SetImage(&picture);
        AddRows({QStringLiteral("a")}, {true});
        FChanges = 0;
        FFrame->ClearAll();
        QCOMPARE(FFrame->GetQuestion(), QString());
        QCOMPARE(FFrame->GetAnswerType(), TAnswersType::Single);
        QCOMPARE(FFrame->GetImage(), nullptr);
        QCOMPARE(FFrame->GetAnswersCount(), 0);
        // ClearAll reports at least one change; the exact number is not fixed here.
        QVERIFY(FChanges > 0);
    }

    void changeReporting_data()
    {
        QTest::addColumn<TStep>("step");
        QTest::addColumn<int>("changes");
        // Rows use row 1's editor, which exists because the test function adds three rows before
        // running the step.
        const auto answerEdit = [](TfrEditorFrame &AFrame) { return Row(AFrame, 1)->Edit(); };
        QTest::newRow("typing in the memo") << TStep([](TfrEditorFrame &AFrame) {
            QTest::keyClicks(Control<QPlainTextEdit>(AFrame, "mmQuestion"), QStringLiteral("ab"));
        }) << 2;
        QTest::newRow("typing an answer") << TStep([answerEdit](TfrEditorFrame &AFrame) {
            QTest::keyClicks(answerEdit(AFrame), QStringLiteral("xyz"));
        }) << 3;
        QTest::newRow("flipping the type") << TStep([](TfrEditorFrame &AFrame) {
            ClickMark(Control<QRadioButton>(AFrame, "rbMultiAnswer"));
        }) << 1;
        // Clicking the type already checked changes nothing, so nothing is reported.
        QTest::newRow("clicking the checked type") << TStep([](TfrEditorFrame &AFrame) {
            ClickMark(Control<QRadioButton>(AFrame, "rbAloneAnswer"));
        }) << 0;
        // Row 1 is marked from setup, so moving the mark to row 0 is one change.
        QTest::newRow("marking a right answer")
            << TStep([](TfrEditorFrame &AFrame) { ClickMark(Row(AFrame, 0)->RightRadio()); }) << 1;
        QTest::newRow("adding an answer")
            << TStep([](TfrEditorFrame &AFrame) { Click(Button(AFrame, "sbAddAnswer")); }) << 1;
        QTest::newRow("moving up") << TStep([](TfrEditorFrame &AFrame) {
            Click(Button(AFrame, "sbUpperAnswer"));
        }) << 1;
        QTest::newRow("moving down") << TStep([](TfrEditorFrame &AFrame) {
            Click(Button(AFrame, "sbLowerAnswer"));
        }) << 1;
        QTest::newRow("deleting an answer") << TStep([](TfrEditorFrame &AFrame) {
            Click(Row(AFrame, 0)->DeleteButton());
            // The deletion is deferred, so the step waits for it before the counter is read.
            QTRY_COMPARE(AFrame.GetAnswersCount(), 2);
        }) << 1;
        QTest::newRow("clearing the answers") << TStep([](TfrEditorFrame &AFrame) {
            DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
            Click(Button(AFrame, "sbClearAnswers"));
            // The message is taken inside the step so the cleanup check does not see it.
            DialogsTestHook::TakeMessages();
        }) << 2;
        QTest::newRow("deleting the picture") << TStep([](TfrEditorFrame &AFrame) {
            DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
            Click(Button(AFrame, "sbDeleteImage"));
            DialogsTestHook::TakeMessages();
        }) << 1;
        // Loading through the setters, including setting the type the frame already has, reports
        // nothing.
        QTest::newRow("loading setters") << TStep([](TfrEditorFrame &AFrame) {
            AFrame.SetQuestion(QStringLiteral("loaded"));
            AFrame.SetAnswersType(TAnswersType::Single);
            const QImage picture = Picture(5, 5);
            AFrame.SetImage(&picture);
            AFrame.SetImage(nullptr);
            AFrame.AddAnswer(QStringLiteral("loaded"), true);
            AFrame.ShowFrame();
        }) << 0;
        // Unlike the loading case, SetAnswersType to a type that differs from the current one
        // reports one change.
        QTest::newRow("setting the other type")
            << TStep([](TfrEditorFrame &AFrame) { AFrame.SetAnswersType(TAnswersType::Multi); }) << 1;
    }

    void changeReporting()
    {
        QFETCH(TStep, step);
        const QImage picture = Picture(20, 20);
        // A picture and three rows with row 1 selected give every step something to act on: both
        // move buttons enabled, a picture to delete and rows to clear.
        FFrame->SetImage(&picture);
        AddRows({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {false, true, false});
        List(*FFrame)->setCurrentRow(1);
        // Waits until the last row is shown so clicks and key presses reach placed widgets.
        QTRY_VERIFY(Row(*FFrame, 2)->isVisible());
        // Zeroed after setup so only the step itself is counted.
        FChanges = 0;
        step(*FFrame);
        QTEST(FChanges, "changes");
    }

    void addPictureThroughTheDialog()
    {
        const QString path = WritePng(QStringLiteral("photo.png"), Picture(400, 200));
        // Queues the path the file dialog returns on its next use.
        DialogsTestHook::PushFileName(path);
        Click(Button(*FFrame, "sbAddImage"));
        QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Открыть изображение"));
        QVERIFY(FFrame->GetImage());
        // The full 400 by 200 picture is kept; only the shown copy is scaled.
        QCOMPARE(FFrame->GetImage()->size(), QSize(400, 200));
        QVERIFY(Control<QLabel>(*FFrame, "imImage")->isVisible());
        QVERIFY(!Control<QLabel>(*FFrame, "imNoImage")->isVisible());
        QVERIFY(Button(*FFrame, "sbDeleteImage")->isEnabled());
        QCOMPARE(Control<QLabel>(*FFrame, "imImage")->cursor().shape(), Qt::PointingHandCursor);
        // Any busy cursor shown while loading must be removed again.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QCOMPARE(FChanges, 1);
    }

    void bigPhotoLoads()
    {
        // Decoded, this is more than Qt's default allocation limit for image readers.
        QImage photo(6000, 6000, QImage::Format_RGB32);
        // 6000 by 6000 pixels at four bytes each is 144,000,000 bytes once decoded.
        photo.fill(Qt::gray);
        const QString path = WritePng(QStringLiteral("big.png"), photo);
        // Frees the source image so only the frame's loaded copy stays in memory.
        photo = QImage();
        // Read before loading, so the check after the load shows the limit was put back.
        const int limit = QImageReader::allocationLimit();
        DialogsTestHook::PushFileName(path);
        Click(Button(*FFrame, "sbAddImage"));
        QVERIFY(FFrame->GetImage());
        QCOMPARE(FFrame->GetImage()->size(), QSize(6000, 6000));
        QCOMPARE(QImageReader::allocationLimit(), limit); // raised for this read only
        QCOMPARE(FChanges, 1);
    }

    void cancelledDialogChangesNothing()
    {
        // An empty file name stands for a cancelled dialog.
        DialogsTestHook::PushFileName(QString());
        Click(Button(*FFrame, "sbAddImage"));
        QCOMPARE(FFrame->GetImage(), nullptr);
        QCOMPARE(FChanges, 0);
    }

    void undecodablePictureShowsAnError_data()
    {
        QTest::addColumn<bool>("hadPicture");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text, no picture before")
            << false << QStringLiteral("notes.png") << QByteArray("not an image");
        QTest::newRow("text, picture kept")
            << true << QStringLiteral("notes.png") << QByteArray("not an image");
        // The file holds just the eight bytes given and nothing after them, so reading it as PNG
        // fails.
        QTest::newRow("truncated png")
            << true << QStringLiteral("cut.png") << QByteArray("\x89PNG\r\n\x1a\n", 8);
        QTest::newRow("empty file") << false << QStringLiteral("empty.jpg") << QByteArray();
    }

    void undecodablePictureShowsAnError()
    {
        QFETCH(bool, hadPicture);
        QFETCH(QString, fileName);
        QFETCH(QByteArray, content);
        const QImage picture = Picture(30, 30);
        if (hadPicture)
            FFrame->SetImage(&picture);
        QFile file(FDir.filePath(fileName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();

        DialogsTestHook::PushFileName(file.fileName());
        // Queues an Ok for the error message the failed load is expected to show.
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
        Click(Button(*FFrame, "sbAddImage"));
        const QStringList messages = DialogsTestHook::TakeMessages();
        QCOMPARE(messages.size(), 1);
        // Only the start is checked, with the file name in it; the reason after the colon comes
        // from the image reader and can vary.
        QVERIFY2(messages.first().startsWith(
                     QStringLiteral("Не удалось открыть изображение «%1»: ").arg(fileName)),
                 qPrintable(messages.first()));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        // A failed load is not counted as an edit.
        QCOMPARE(FChanges, 0);
        if (hadPicture) {
            QVERIFY(FFrame->GetImage());
            // A failed load keeps the previous picture unchanged.
            QCOMPARE(FFrame->GetImage()->cacheKey(), picture.cacheKey());
            QVERIFY(Button(*FFrame, "sbDeleteImage")->isEnabled());
        } else {
            QCOMPARE(FFrame->GetImage(), nullptr);
            QVERIFY(Control<QLabel>(*FFrame, "imNoImage")->isVisible());
        }
    }

    void clickingThePictureReportsIt()
    {
        const QImage picture = Picture(64, 48);
        FFrame->SetImage(&picture);
        QList<qint64> clicked;
        // The callback gets the frame's picture; recording its cacheKey shows which image was
        // passed.
        FFrame->ImageClickCallback = [&clicked](const QImage &AImage) { clicked.append(AImage.cacheKey()); };
        QTest::mouseClick(Control<QLabel>(*FFrame, "imImage"), Qt::LeftButton);
        // Exactly one click was reported, carrying the picture that was set.
        QCOMPARE(clicked, QList<qint64>{picture.cacheKey()});
        QCOMPARE(FFrame->GetImage()->cacheKey(), picture.cacheKey());
        QCOMPARE(FChanges, 0);

        // Without a picture there is nothing to show.
        FFrame->SetImage(nullptr);
        // The placeholder label shown when there is no picture must not call the callback.
        QTest::mouseClick(Control<QLabel>(*FFrame, "imNoImage"), Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }
};

// QTEST_MAIN creates the QApplication the widgets need and runs every private slot as a test,
// calling init and cleanup around each.
QTEST_MAIN(TestEditorFrame)
#include "tst_editorframe.moc"
