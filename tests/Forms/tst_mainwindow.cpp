// The main window's document lifecycle: start page, new, open, save, close, recent files.

#include "Forms/MainWindowKit.h"
#include "Common/CommonUtils.h"

#include "Forms/RecentFilesView.h"
#include "Widgets/Tile.h"

#include <QApplication>
#include <QListView>
#include <QProcess>
#include <QScopeGuard>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using Kit::Action;

namespace {

// The exact text of the unsaved-changes question; tests compare the whole list of shown messages
// against it, so any other message also fails them.
const QString AskSave = QStringLiteral("В текущем тесте не сохранены изменения. Сохранить?");

// Actions that are off while no document is open and on once one is; startState and
// newDocumentsAreNumbered check the list both ways.
QStringList DocumentCommands()
{
    return {
        "actProperties",        "actPrint",  "actCopy",   "actCut",    "actAddQuestion", "actDeleteQuestion",
        "actDublicateQuestion", "actAppend", "actExport", "actUpload", "actResults", "actExportBank"};
}

// A disabled item gets " (off)" appended, so one list comparison checks both captions and enabled
// state; with no recent files the menu holds a single disabled "Пусто" item.
QStringList RecentMenuCaptions(const TfmMain &AWindow)
{
    QStringList captions;
    for (QAction *item : Kit::Control<QMenu>(AWindow, "miRecent")->actions())
        captions << item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
    return captions;
}

// Reads the model behind the start page's list, one string per row in the given role: FileRole for
// paths, DisplayRole for titles.
QStringList RecentListRows(const TfmMain &AWindow, int ARole)
{
    QStringList rows;
    const QAbstractItemModel *model = Kit::Control<QListView>(AWindow, "lvStartReopen")->model();
    for (int i = 0; i < model->rowCount(); ++i)
        rows << model->index(i, 0).data(ARole).toString();
    return rows;
}

bool SaveEnabled(const TfmMain &AWindow)
{
    // Save, Save As and the toolbar Save button must change together; if they differ the whole run
    // stops with qFatal, so each caller also checks that.
    const bool action = Action(AWindow, "actSave")->isEnabled();
    if (action != Action(AWindow, "actSaveAs")->isEnabled() ||
        action != Kit::Control<QToolButton>(AWindow, "sbSave")->isEnabled())
        qFatal("the Save group disagrees");
    return action;
}

void EditFirstQuestion(TfmMain &AWindow, const QString &AText = QStringLiteral("Сколько?"))
{
    // Typing goes in at the editor's cursor: in a freshly loaded question it lands before the
    // loaded text ("+" before "g 1" gives "+g 1"), and after earlier typing it follows it
    // ("Первый" then "!" gives "Первый!"). Either way the document becomes edited.
    Kit::TypeQuestion(*Kit::Frame(AWindow, 0), AText);
}

} // namespace

// Each test gets cleared settings, a reset dialog hook, a fresh temporary folder and a newly shown
// window; the home folder is shared by the whole run.
class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startState();
    void startTileFillsWhilePressed();
    void newDocumentsAreNumbered();
    void newNumberCountsAcrossOpens();
    void editingMarksTheDocument();
    void saveNewDocumentCancelled();
    void saveNewDocument();
    void saveAsAsksEveryTime();
    void saveFailureKeepsTheMark_data();
    void saveFailureKeepsTheMark();
    void failedSaveStopsTheCommand();
    void unsavedChangesQuestion_data();
    void unsavedChangesQuestion();
    void openRejectedFile_data();
    void openRejectedFile();
    void openUnreadableFile();
    void recentFilesOrder();
    void recentFileMissingIsRemoved();
    void recentListShowsUntitled();
    void recentMenuOpensAfterDelay();
    void recentFilesPersist();
    void commandLine_data();
    void commandLine();
    void relativePathIsRememberedAbsolute();
    void newKeepsShuffleFlag();
    void helpWithoutManual();
    void buildSaveAndReadBack();
    void reopenFromStartPage();
    void startPageFromTheKeyboard();
    void iconsFollowTheScreenScale();
    void windowFitsASmallScreen();
    void pictureLimitHoldsThroughSaving();

private:
    // Every file a test writes or opens lives in this per-test folder, which is removed in
    // cleanup.
    QString Path(const QString &AName) const { return FDir->filePath(AName); }

    // Handed to Kit::IsolateUserFolders once for the whole run.
    QTemporaryDir FHome;
    std::unique_ptr<QTemporaryDir> FDir;
    // Held by pointer so a test can destroy the window and build a new one; destruction is what
    // writes the settings that the next window reads.
    std::unique_ptr<TfmMain> FWindow;
};

void TestMainWindow::initTestCase()
{
    QVERIFY(FHome.isValid());
    Kit::IsolateUserFolders(FHome);
}

void TestMainWindow::init()
{
    // Settings are removed before the window is shown, so its start page begins with an empty
    // recent list.
    Kit::RemoveSettings();
    // Reset comes before Enable, so no answer, file name or message queued by an earlier test
    // reaches this one.
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    FWindow = Kit::ShowWindow();
}

void TestMainWindow::cleanup()
{
    FWindow.reset(); // destruction, not close: no question
    // Every message a test causes must have been taken by then, so an unexpected dialog fails the
    // test that raised it.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
    FDir.reset();
}

void TestMainWindow::startState()
{
    TfmMain &w = *FWindow;
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora"));
    QVERIFY(Kit::Control(w, "rctStartup")->isVisible());
    QVERIFY(!Kit::Tabs(w)->isVisible());
    for (const QString &name : DocumentCommands())
        QVERIFY2(!Action(w, name.toLatin1().constData())->isEnabled(), qPrintable(name));
    for (const char *name :
         {"sbProperties", "sbPrint", "sbCopy", "sbCut", "sbPaste", "sbExport", "sbUpload", "sbResults"})
        QVERIFY2(!Kit::Control(w, name)->isEnabled(), name);
    QVERIFY(!Action(w, "actPaste")->isEnabled());
    QVERIFY(!SaveEnabled(w));
    for (const char *name : {"actNew", "actOpen", "actExit", "actHelp", "actAbout"})
        QVERIFY2(Action(w, name)->isEnabled(), name);
    QCOMPARE(RecentMenuCaptions(w), QStringList{QStringLiteral("Пусто (off)")});
    QCOMPARE(Kit::Control<TTile>(w, "rctStartNew")->toolTip(), QStringLiteral("Создать новый тест"));
    QCOMPARE(Kit::Control<TTile>(w, "rctStartOpen")->toolTip(), QStringLiteral("Открыть тест"));

    // With no document, Ctrl+S opens no file dialog and changes nothing.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QString());
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora"));
}

void TestMainWindow::startTileFillsWhilePressed()
{
    auto *tile = Kit::Control<TTile>(*FWindow, "rctStartOpen");
    QTest::mousePress(tile, Qt::LeftButton);
    QVERIFY(tile->isDown());
    // A Leave event cancels the held look; a release outside the tile afterwards is not a click,
    // so no open dialog appears.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(tile, &leave);
    QVERIFY(!tile->isDown());
    // Released outside after leaving: no click, so no open dialog.
    QTest::mouseRelease(tile, Qt::LeftButton, {}, QPoint(-5, -5));
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QString());

    // An empty file name makes the hook act as a cancelled dialog, so the start page stays.
    DialogsTestHook::PushFileName(QString());
    QTest::mouseClick(tile, Qt::LeftButton);
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Открыть тест"));
    QVERIFY(!tile->isDown());
    QVERIFY(Kit::Control(*FWindow, "rctStartup")->isVisible());
}

void TestMainWindow::newDocumentsAreNumbered()
{
    TfmMain &w = *FWindow;
    // New documents are named "Тест N.qzt" with N counting up; a fresh one is not marked edited,
    // so Save stays off.
    QTest::mouseClick(Kit::Control(w, "rctStartNew"), Qt::LeftButton);
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 1.qzt"));
    QVERIFY(!w.Edited());
    QVERIFY(!Kit::Control(w, "rctStartup")->isVisible());
    QVERIFY(Kit::Tabs(w)->isVisible());
    QCOMPARE(Kit::Captions(w), QStringList{QStringLiteral("Вопрос: 1")});
    QVERIFY(!SaveEnabled(w));
    for (const QString &name : DocumentCommands())
        QVERIFY2(Action(w, name.toLatin1().constData())->isEnabled(), qPrintable(name));

    QTest::keyClick(&w, Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 2.qzt"));
    QCOMPARE(w.FileName(), QStringLiteral("Тест 2.qzt"));
}

void TestMainWindow::newNumberCountsAcrossOpens()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A", "a", 1));
    // The counter keeps counting when a file is opened in between: New, open, New gives number 2.
    Action(w, "actNew")->trigger();
    w.OpenTest(Path("a.qzt"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - a.qzt"));
    Action(w, "actNew")->trigger();
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 2.qzt"));
}

void TestMainWindow::editingMarksTheDocument()
{
    TfmMain &w = *FWindow;
    Action(w, "actNew")->trigger();
    EditFirstQuestion(w);
    // Editing appends " [не сохранено]" to the title and turns the Save group on.
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 1.qzt [не сохранено]"));
    QVERIFY(SaveEnabled(w));
}

void TestMainWindow::saveNewDocumentCancelled()
{
    TfmMain &w = *FWindow;
    Action(w, "actNew")->trigger();
    EditFirstQuestion(w);
    // The save dialog proposes the untitled document's name; cancelling it leaves the name, the
    // mark and Save as they were.
    DialogsTestHook::PushFileName(QString());
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Сохранить"));
    QCOMPARE(DialogsTestHook::LastProposedFileName(), QStringLiteral("Тест 1.qzt"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 1.qzt [не сохранено]"));
    QCOMPARE(w.FileName(), QStringLiteral("Тест 1.qzt"));
    QVERIFY(SaveEnabled(w));
}

void TestMainWindow::saveNewDocument()
{
    TfmMain &w = *FWindow;
    Action(w, "actNew")->trigger();
    EditFirstQuestion(w, QStringLiteral("Первый"));
    // The name given has no extension, yet the file is written as saved.qzt.
    DialogsTestHook::PushFileName(Path("saved"));
    Kit::Control<QToolButton>(w, "sbSave")->click();
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - saved.qzt"));
    QVERIFY(!SaveEnabled(w));
    TTest read;
    QVERIFY(read.LoadFromFile(Path("saved.qzt")));
    QCOMPARE(read.Count(), 1);
    QCOMPARE(read[0]->Question(), QStringLiteral("Первый"));
    // Saving does not touch the recent files.
    QCOMPARE(RecentListRows(w, TRecentFilesModel::FileRole), QStringList());

    // A document with a file saves without a dialog.
    EditFirstQuestion(w, QStringLiteral("!"));
    Action(w, "actSave")->trigger();
    QVERIFY(!w.Edited());
    QVERIFY(read.LoadFromFile(Path("saved.qzt")));
    QCOMPARE(read[0]->Question(), QStringLiteral("Первый!"));
}

void TestMainWindow::saveAsAsksEveryTime()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A", "a", 2));
    w.OpenTest(Path("a.qzt"));
    QVERIFY(!SaveEnabled(w)); // nothing changed yet
    EditFirstQuestion(w);
    DialogsTestHook::PushFileName(Path("b.qzt"));
    // Ctrl+Shift+S asks for a name even for a document that already has a file, and the copy keeps
    // the title and both questions.
    QTest::keyClick(&w, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Сохранить как"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - b.qzt"));
    TTest read;
    QVERIFY(read.LoadFromFile(Path("b.qzt")));
    QCOMPARE(read.Count(), 2);
    QCOMPARE(read.Title(), QStringLiteral("A"));
}

void TestMainWindow::saveFailureKeepsTheMark_data()
{
    QTest::addColumn<bool>("untitled");
    QTest::newRow("untitled document") << true;
    QTest::newRow("document with a file") << false;
}

void TestMainWindow::saveFailureKeepsTheMark()
{
    QFETCH(bool, untitled);
    TfmMain &w = *FWindow;
    // The target's folder is missing in both rows, so the write fails: the untitled row never
    // creates it, and the other row opens a file there and then deletes the folder.
    const QString target = Path("gone/x.qzt"); // the folder does not exist
    if (untitled) {
        Action(w, "actNew")->trigger();
        EditFirstQuestion(w);
        DialogsTestHook::PushFileName(target);
    } else {
        QVERIFY(QDir(FDir->path()).mkdir("gone"));
        QVERIFY(Kit::WriteSimpleTest(target, "X", "x", 1));
        w.OpenTest(target);
        EditFirstQuestion(w);
        QVERIFY(QDir(Path("gone")).removeRecursively());
    }
    const QString title = w.windowTitle();
    // Ok closes the error message; it is the only message the failed save shows.
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actSave")->trigger();
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.first().contains(QDir::toNativeSeparators(target)), qPrintable(messages.first()));
    QVERIFY(messages.first().startsWith(QStringLiteral("Не удалось сохранить тест")));
    // The second line says why, or what to check when the writer gives no reason.
    const QStringList lines = messages.first().split(u'\n');
    QVERIFY2(lines.size() >= 2 && !lines.at(1).isEmpty(), qPrintable(messages.first()));
    // After a failed save the document stays edited under its old title with Save on, so the work
    // can be saved again.
    QVERIFY(w.Edited());
    QCOMPARE(w.windowTitle(), title);
    QVERIFY(SaveEnabled(w));
    if (untitled) {
        // Still untitled: the next Save asks for a name again.
        DialogsTestHook::PushFileName(Path("ok.qzt"));
        Action(w, "actSave")->trigger();
        QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Сохранить"));
        QCOMPARE(w.windowTitle(), QStringLiteral("Examora - ok.qzt"));
    }
}

void TestMainWindow::failedSaveStopsTheCommand()
{
    TfmMain &w = *FWindow;
    Action(w, "actNew")->trigger();
    EditFirstQuestion(w, QStringLiteral("keep me"));
    // The queue is consumed in order: Yes to the unsaved-changes question, the file name for the
    // save dialog, then Ok for the save error. Two messages result, and New stops without
    // replacing the document.
    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    DialogsTestHook::PushFileName(Path("gone/x.qzt"));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actNew")->trigger();
    QCOMPARE(DialogsTestHook::TakeMessages().size(), 2);
    QCOMPARE(w.FileName(), QStringLiteral("Тест 1.qzt"));
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QStringLiteral("keep me"));

    // Closing likewise keeps the window.
    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    DialogsTestHook::PushFileName(Path("gone/x.qzt"));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    // close() returns false when the save fails, so the window stays open with its edits.
    QVERIFY(!w.close());
    QCOMPARE(DialogsTestHook::TakeMessages().size(), 2);
    QVERIFY(w.isVisible());
}

void TestMainWindow::unsavedChangesQuestion_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<TMsgAnswer>("answer");
    QTest::addColumn<QString>("saveAs"); // file given to the save dialog; empty: cancelled
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");

    // Each of new, open and close gets four rows: Yes with a save, Yes with a cancelled save
    // dialog, No, and Cancel. goesOn says whether the command completes, and saved whether s.qzt
    // ends up written.
    for (const QString &command : {QStringLiteral("new"), QStringLiteral("open"), QStringLiteral("close")}) {
        const QByteArray c = command.toLatin1();
        QTest::newRow((c + ", yes, saved").constData())
            << command << TMsgAnswer::Yes << "s.qzt" << true << true;
        // The teacher said Yes to keeping the work: a cancelled save dialog keeps it too.
        QTest::newRow((c + ", yes, dialog cancelled").constData())
            << command << TMsgAnswer::Yes << "" << false << false;
        QTest::newRow((c + ", no").constData()) << command << TMsgAnswer::No << "" << true << false;
        QTest::newRow((c + ", cancel").constData()) << command << TMsgAnswer::Cancel << "" << false << false;
    }
}

void TestMainWindow::unsavedChangesQuestion()
{
    QFETCH(QString, command);
    QFETCH(TMsgAnswer, answer);
    QFETCH(QString, saveAs);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("other.qzt"), "Other", "o", 3));
    Action(w, "actNew")->trigger();
    EditFirstQuestion(w, QStringLiteral("edited"));

    DialogsTestHook::PushAnswer(answer);
    // Only a Yes leads to a save dialog, so only then is a save name queued; an empty one cancels
    // it.
    if (answer == TMsgAnswer::Yes)
        DialogsTestHook::PushFileName(saveAs.isEmpty() ? QString() : Path(saveAs));
    bool closed = false;
    if (command == QLatin1String("new")) {
        Action(w, "actNew")->trigger();
    } else if (command == QLatin1String("open")) {
        // The open dialog's name is queued after the save name and only when the command goes on;
        // otherwise it would stay queued unused.
        if (goesOn)
            DialogsTestHook::PushFileName(Path("other.qzt"));
        Action(w, "actOpen")->trigger();
    } else {
        closed = w.close();
    }
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskSave});
    // s.qzt exists only in the Yes rows whose save dialog got a name.
    QCOMPARE(QFileInfo::exists(Path("s.qzt")), saved);

    if (!goesOn) {
        QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 1.qzt [не сохранено]"));
        QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QStringLiteral("edited"));
        QVERIFY(!closed);
        return;
    }
    if (command == QLatin1String("new")) {
        QCOMPARE(w.windowTitle(), QStringLiteral("Examora - Тест 2.qzt"));
        QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QString());
    } else if (command == QLatin1String("open")) {
        QCOMPARE(w.windowTitle(), QStringLiteral("Examora - other.qzt"));
        QCOMPARE(Kit::QuestionCount(w), 3);
    } else {
        QVERIFY(closed);
    }
}

void TestMainWindow::openRejectedFile_data()
{
    // Each row holds file contents the loader must refuse.
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("not JSON") << QByteArray("\xEF\xBB\xBFthis is no test");
    QTest::newRow("JSON array") << QByteArray("[1,2,3]");
    QTest::newRow("truncated") << QByteArray("{\"title\":\"x\",\"questions\":[{\"question\":\"a");
    QTest::newRow("not UTF-8 text") << QByteArray("\xFF\xFE\x00\x01\x02", 5);
}

void TestMainWindow::openRejectedFile()
{
    QFETCH(QByteArray, content);
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("good.qzt"), "Good", "g", 2));
    QVERIFY(Kit::WriteBytes(Path("bad.qzt"), content));
    w.OpenTest(Path("good.qzt"));
    EditFirstQuestion(w, QStringLiteral("+"));
    const QStringList recent = RecentListRows(w, TRecentFilesModel::FileRole);

    // good.qzt already has a file, so the Yes answer saves it without a dialog. The queued name
    // therefore goes to the open dialog, and Ok closes the refusal: the question plus the error
    // make two messages.
    DialogsTestHook::PushAnswer(TMsgAnswer::Yes); // unsaved changes: save them
    DialogsTestHook::PushFileName(Path("bad.qzt"));
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Action(w, "actOpen")->trigger();
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 2);
    QVERIFY2(messages.last().contains(QDir::toNativeSeparators(Path("bad.qzt"))),
             qPrintable(messages.last()));

    // The refused file changes nothing: the saved good.qzt stays open without the mark, its edit
    // is kept, and the recent list is the same.
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - good.qzt"));
    QCOMPARE(Kit::QuestionCount(w), 2);
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QStringLiteral("+g 1"));
    QCOMPARE(RecentListRows(w, TRecentFilesModel::FileRole), recent);
}

void TestMainWindow::openUnreadableFile()
{
    // The superuser reads the file even without permissions, so the check cannot fail there.
    if (::geteuid() == 0)
        QSKIP("the superuser reads every file");
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("locked.qzt"), "L", "l", 1));
    // Empty permissions make the file unreadable to its owner, so opening it shows one message
    // naming it and the start page stays.
    QFile::setPermissions(Path("locked.qzt"), QFileDevice::Permissions());
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    w.OpenTest(Path("locked.qzt"));
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY(messages.first().contains(QStringLiteral("locked.qzt")));
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora"));
    QVERIFY(Kit::Control(w, "rctStartup")->isVisible());
}

void TestMainWindow::recentFilesOrder()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A", "a", 1));
    QVERIFY(Kit::WriteSimpleTest(Path("b.qzt"), "B", "b", 1));
    w.OpenTest(Path("a.qzt"));
    w.OpenTest(Path("b.qzt"));
    // The newest file is first, both in the start page list and in the menu, whose captions are
    // full paths.
    QCOMPARE(RecentListRows(w, TRecentFilesModel::FileRole), (QStringList{Path("b.qzt"), Path("a.qzt")}));
    QCOMPARE(RecentMenuCaptions(w), (QStringList{Path("b.qzt"), Path("a.qzt")}));

    // Reopening moves the entry to the top and takes the title the file has now.
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A2", "a", 1));
    w.OpenTest(Path("a.qzt"));
    QCOMPARE(RecentListRows(w, TRecentFilesModel::FileRole), (QStringList{Path("a.qzt"), Path("b.qzt")}));
    QCOMPARE(RecentListRows(w, Qt::DisplayRole), (QStringList{"A2", "B"}));
}

void TestMainWindow::recentFileMissingIsRemoved()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A", "a", 1));
    QVERIFY(Kit::WriteSimpleTest(Path("b.qzt"), "B", "b", 2));
    w.OpenTest(Path("a.qzt"));
    w.OpenTest(Path("b.qzt"));
    QVERIFY(QFile::remove(Path("a.qzt")));
    // A recent file that no longer exists is dropped from the list without a message, and the open
    // document stays.
    w.OpenTest(Path("a.qzt")); // no message
    QCOMPARE(RecentListRows(w, TRecentFilesModel::FileRole), QStringList{Path("b.qzt")});
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - b.qzt"));
    QCOMPARE(Kit::QuestionCount(w), 2);

    QVERIFY(QFile::remove(Path("b.qzt")));
    w.OpenTest(Path("b.qzt"));
    // Once the last entry is gone, the menu falls back to its disabled placeholder and the list is
    // empty.
    QCOMPARE(RecentMenuCaptions(w), QStringList{QStringLiteral("Пусто (off)")});
    QCOMPARE(Kit::Control<QListView>(w, "lvStartReopen")->model()->rowCount(), 0);
}

void TestMainWindow::recentListShowsUntitled()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("no title & co.qzt"), QString(), "n", 1));
    w.OpenTest(Path("no title & co.qzt"));
    // A test with no title is listed under "< Без названия >".
    QCOMPARE(RecentListRows(w, Qt::DisplayRole), QStringList{QStringLiteral("< Без названия >")});
    // The submenu shows the path only; '&' stays a character.
    QAction *item = Kit::Control<QMenu>(w, "miRecent")->actions().value(0);
    QVERIFY(item);
    // Qt menus treat a single '&' as a mnemonic mark, so the caption doubles it to show the
    // character.
    QCOMPARE(item->text(), QString(Path("no title & co.qzt")).replace("&", "&&"));
    // Rows are sized by the delegate's fixed RowHeight.
    QCOMPARE(Kit::Control<QListView>(w, "lvStartReopen")->sizeHintForRow(0), TRecentFileDelegate::RowHeight);
}

void TestMainWindow::recentMenuOpensAfterDelay()
{
    TfmMain &w = *FWindow;
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A", "a", 1));
    QVERIFY(Kit::WriteSimpleTest(Path("b.qzt"), "B", "b", 3));
    w.OpenTest(Path("a.qzt"));
    w.OpenTest(Path("b.qzt"));
    // Edits are not thrown away: the recent file asks first, and "Отмена" keeps them.
    EditFirstQuestion(w, QStringLiteral("edited"));
    DialogsTestHook::PushAnswer(TMsgAnswer::Cancel);
    // Item 1 is a.qzt, since b.qzt, opened last, sits on top.
    Kit::Control<QMenu>(w, "miRecent")->actions().at(1)->trigger();
    QStringList messages; // the question comes after the menu's delay
    // QTRY_VERIFY reruns the expression until it holds or times out; the += collects messages
    // across the polls so that none taken early is lost.
    QTRY_VERIFY(!(messages += DialogsTestHook::TakeMessages()).isEmpty());
    QCOMPARE(messages, QStringList{AskSave});
    QCOMPARE(w.windowTitle(), QStringLiteral("Examora - b.qzt [не сохранено]"));
    QCOMPARE(Kit::Frame(w, 0)->GetQuestion(), QStringLiteral("editedb 1"));

    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    Kit::Control<QMenu>(w, "miRecent")->actions().at(1)->trigger();
    // With No, a.qzt opens without saving and moves back to the top of the list.
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Examora - a.qzt"));
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{AskSave});
    QCOMPARE(Kit::QuestionCount(w), 1);
    QCOMPARE(RecentListRows(w, TRecentFilesModel::FileRole), (QStringList{Path("a.qzt"), Path("b.qzt")}));
}

void TestMainWindow::recentFilesPersist()
{
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "Тест А", "a", 1));
    FWindow->OpenTest(Path("a.qzt"));
    // Destroying the window writes the settings file, and the next window reads the recent list
    // back from it.
    FWindow.reset(); // saves the settings
    QVERIFY(QFileInfo::exists(TSettings::DefaultFileName()));
    FWindow = Kit::ShowWindow();
    QCOMPARE(RecentListRows(*FWindow, TRecentFilesModel::FileRole), QStringList{Path("a.qzt")});
    QCOMPARE(RecentListRows(*FWindow, Qt::DisplayRole), QStringList{QStringLiteral("Тест А")});
}

void TestMainWindow::commandLine_data()
{
    QTest::addColumn<int>("arguments");
    QTest::addColumn<QString>("title");
    QTest::newRow("one file") << 1 << QStringLiteral("Examora - cmd.qzt");
    QTest::newRow("two files") << 2 << QStringLiteral("Examora");
}

void TestMainWindow::commandLine()
{
    QFETCH(int, arguments);
    QFETCH(QString, title);
    QVERIFY(Kit::WriteSimpleTest(Path("cmd.qzt"), "C", "c", 2));
    FWindow.reset();
    // The file path is repeated once or twice; with two arguments nothing is opened.
    QStringList args(arguments, Path("cmd.qzt"));
    FWindow = Kit::ShowWindow(args);
    // The start page comes first; the file follows a moment later.
    QCOMPARE(FWindow->windowTitle(), QStringLiteral("Examora"));
    QVERIFY(Kit::Control(*FWindow, "rctStartup")->isVisible());
    if (arguments == 1) {
        QTRY_COMPARE(FWindow->windowTitle(), title);
        QCOMPARE(Kit::QuestionCount(*FWindow), 2);
    } else {
        // 300 ms gives a delayed opening time to happen, so its absence is meaningful.
        QTest::qWait(300);
        QCOMPARE(FWindow->windowTitle(), title);
        QVERIFY(Kit::Control(*FWindow, "rctStartup")->isVisible());
    }
}

void TestMainWindow::relativePathIsRememberedAbsolute()
{
    QVERIFY(QDir().mkpath(Path("sub")));
    QVERIFY(Kit::WriteSimpleTest(Path("sub/t.qzt"), "T", "t", 1));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(FDir->path()));
    // The guard restores the working folder on every exit, including a failed check that returns
    // early.
    const auto back = qScopeGuard([&previous] { QDir::setCurrent(previous); });

    FWindow.reset();
    FWindow = Kit::ShowWindow({QStringLiteral("sub/t.qzt")});
    QTRY_COMPARE(FWindow->windowTitle(), QStringLiteral("Examora - t.qzt"));
    FWindow.reset(); // quitting saves the list

    TSettings settings(TSettings::DefaultFileName());
    QVERIFY(settings.LoadFromFile());
    QCOMPARE(settings.Count(), 1);
    // The relative argument is stored resolved against the working folder at start, as a cleaned
    // absolute path.
    QCOMPARE(settings[0]->File(), QDir::cleanPath(Path("sub/t.qzt")));
}

void TestMainWindow::newKeepsShuffleFlag()
{
    TTest test;
    test.SetTitle("Shuffled");
    test.SetShuffle(true);
    test.SetID("abc");
    test.Add(Kit::MakeQuestion("q", TAnswersType::Single, {{"a", true}}));
    QVERIFY(test.SaveToFile(Path("s.qzt")));
    TfmMain &w = *FWindow;
    w.OpenTest(Path("s.qzt"));
    QVERIFY(w.Test().Shuffle());
    // New keeps the shuffle flag of the test it replaces, while title, ID and questions start
    // empty.
    Action(w, "actNew")->trigger();
    QVERIFY(w.Test().Shuffle());
    QCOMPARE(w.Test().Title(), QString());
    QCOMPARE(w.Test().ID(), QString());
    QCOMPARE(w.Test().Count(), 0);
}

void TestMainWindow::helpWithoutManual()
{
    // The check only holds when no Manual.pdf lies beside the program.
    if (QFileInfo::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Manual.pdf")))
        QSKIP("a manual lies beside the test program");
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QTest::keyClick(FWindow.get(), Qt::Key_F1);
    QCOMPARE(DialogsTestHook::TakeMessages(),
             QStringList{QStringLiteral("Не найден файл справки Manual.pdf")});
}

void TestMainWindow::buildSaveAndReadBack()
{
    TfmMain &w = *FWindow;
    const QImage picture = Kit::MakePicture(320, 200, 7);
    QVERIFY(picture.save(Path("picture.png")));
    // Clicking the start tile creates the document, so its first question frame exists for the
    // steps below.
    QTest::mouseClick(Kit::Control(w, "rctStartNew"), Qt::LeftButton);

    // First question: several right answers and a picture.
    TfrEditorFrame &first = *Kit::Frame(w, 0);
    Kit::TypeQuestion(first, QStringLiteral("Какие числа чётные?"));
    // Choosing multiple answers must come before the answers are added, so the two right ones can
    // both stay marked.
    Kit::Control<QRadioButton>(first, "rbMultiAnswer")->click();
    Kit::AddAnswerByHand(first, QStringLiteral("2"), true);
    Kit::AddAnswerByHand(first, QStringLiteral("3"), false);
    Kit::AddAnswerByHand(first, QStringLiteral("4"), true);
    DialogsTestHook::PushFileName(Path("picture.png"));
    QTest::mouseClick(Kit::Control<QToolButton>(first, "sbAddImage"), Qt::LeftButton);

    // Second question: one right answer, and an answer left empty.
    QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(Kit::QuestionCount(w), 2);
    TfrEditorFrame &second = *Kit::Frame(w, 1);
    Kit::TypeQuestion(second, QStringLiteral("Столица Франции?"));
    Kit::AddAnswerByHand(second, QStringLiteral("Лион"), false);
    Kit::AddAnswerByHand(second, QStringLiteral("Париж"), true);
    // An empty answer is kept and saved like any other.
    Kit::AddAnswerByHand(second, QString(), false);
    QVERIFY(w.Edited());

    DialogsTestHook::PushFileName(Path("built.qzt"));
    Action(w, "actSave")->trigger();
    QVERIFY(!w.Edited());

    TTest read;
    QVERIFY(read.LoadFromFile(Path("built.qzt")));
    QCOMPARE(read.Count(), 2);
    const auto expectedFirst = Kit::MakeQuestion(QStringLiteral("Какие числа чётные?"), TAnswersType::Multi,
                                                 {{"2", true}, {"3", false}, {"4", true}}, picture);
    const auto expectedSecond = Kit::MakeQuestion(QStringLiteral("Столица Франции?"), TAnswersType::Single,
                                                  {{"Лион", false}, {"Париж", true}, {"", false}});
    // Difference returns an empty string when the questions match, and otherwise text describing
    // what differs.
    QCOMPARE(Kit::Difference(*read[0], *expectedFirst), QString());
    QCOMPARE(Kit::Difference(*read[1], *expectedSecond), QString());
}

void TestMainWindow::reopenFromStartPage()
{
    TTest test;
    test.SetTitle(QStringLiteral("Повторно"));
    test.Add(Kit::MakeQuestion("one", TAnswersType::Multi, {{"x", true}, {"y", true}, {"z", false}},
                               Kit::MakePicture(64, 48, 3)));
    test.Add(Kit::MakeQuestion("two", TAnswersType::Single, {{"p", false}, {"q", true}}));
    QVERIFY(test.SaveToFile(Path("again.qzt")));
    FWindow->OpenTest(Path("again.qzt"));
    FWindow.reset();

    FWindow = Kit::ShowWindow();
    auto *list = Kit::Control<QListView>(*FWindow, "lvStartReopen");
    // The row has no valid rectangle until the list is laid out, so the test waits for it before
    // clicking its centre.
    QTRY_VERIFY(list->visualRect(list->model()->index(0, 0)).isValid());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualRect(list->model()->index(0, 0)).center());
    QTRY_COMPARE(FWindow->windowTitle(), QStringLiteral("Examora - again.qzt"));
    // A test reopened from the start page is not marked edited and shows its first question.
    QVERIFY(!FWindow->Edited());
    QCOMPARE(Kit::QuestionCount(*FWindow), 2);
    QCOMPARE(Kit::Tabs(*FWindow)->currentIndex(), 0);
    for (int i = 0; i < 2; ++i)
        QCOMPARE(Kit::Difference(*Kit::ReadFrame(*Kit::Frame(*FWindow, i)), *test[i]), QString());
}

void TestMainWindow::startPageFromTheKeyboard()
{
    QVERIFY(Kit::WriteSimpleTest(Path("a.qzt"), "A", "a", 1));
    QVERIFY(Kit::WriteSimpleTest(Path("b.qzt"), "B", "b", 2));
    FWindow->OpenTest(Path("a.qzt"));
    FWindow->OpenTest(Path("b.qzt"));
    FWindow.reset();
    FWindow = Kit::ShowWindow();
    TfmMain &w = *FWindow;
    auto *tileNew = Kit::Control<QWidget>(w, "rctStartNew");
    auto *tileOpen = Kit::Control<QWidget>(w, "rctStartOpen");
    auto *list = Kit::Control<QListView>(w, "lvStartReopen");

    // Tab walks the two tiles, then the list.
    tileNew->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tileNew->hasFocus());
    // Keys go to whichever widget has focus, so the chain is tile, tile, list.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(tileOpen->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(list->hasFocus());

    // The arrows choose the second file, Enter opens it.
    QCOMPARE(list->currentIndex().row(), 0);
    // The second row is a.qzt, the older of the two files.
    QTest::keyClick(list, Qt::Key_Down);
    QCOMPARE(list->currentIndex().row(), 1);
    QTest::keyClick(list, Qt::Key_Return);
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Examora - a.qzt"));

    // Space on a tile acts like a button: held look while down, the command when it comes up.
    FWindow.reset();
    FWindow = Kit::ShowWindow();
    auto *tile = Kit::Control<TTile>(*FWindow, "rctStartNew");
    tile->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tile->hasFocus());
    // The tile shows its held look while Space is down and runs New only when it comes up.
    QTest::keyPress(tile, Qt::Key_Space);
    QVERIFY(tile->isDown());
    QTest::keyRelease(tile, Qt::Key_Space);
    QVERIFY(!tile->isDown());
    QCOMPARE(FWindow->windowTitle(), QStringLiteral("Examora - Тест 1.qzt"));
    FWindow.reset();
    FWindow = Kit::ShowWindow();
    tile = Kit::Control<TTile>(*FWindow, "rctStartNew");
    tile->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(tile->hasFocus());
    // Enter on a focused tile runs the command at once.
    QTest::keyClick(tile, Qt::Key_Enter);
    QCOMPARE(FWindow->windowTitle(), QStringLiteral("Examora - Тест 1.qzt"));
}

// The same binary, run again on a 150 % screen, compares what the window shows with the
// images of the scale (see main()).
void TestMainWindow::iconsFollowTheScreenScale()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child runs this same program under a 1.5 screen scale and prints the scale suffix and a
    // verdict for each of two icons; "15 same same" means suffix 15 and both icons match their 1.5
    // images.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--report-icons")});
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("15 same same"));
}

// At a screen scale of 2 the offscreen screen (800 x 800) has 400 x 400 units: the window and
// its minimum size are cut to that, and it sits on the screen.
void TestMainWindow::windowFitsASmallScreen()
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // At scale 2 the child prints "fits" or the geometry it found.
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--report-fit")});
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()).trimmed(), QStringLiteral("fits"));
}

// A picture too big for a saved test to read back is refused when it is inserted; one within
// the limit comes back from the saved file.
void TestMainWindow::pictureLimitHoldsThroughSaving()
{
    const QImage before = Kit::MakePicture(64, 48, 5);
    TTest test;
    test.Add(Kit::MakeQuestion("with", TAnswersType::Single, {{"a", true}}, before));
    test.Add(Kit::MakeQuestion("without", TAnswersType::Single, {{"b", true}}));
    QVERIFY(test.SaveToFile(Path("pictures.qzt")));
    // 108 megapixels in 13 KB: one bit a point, all of them alike.
    QImage huge(12000, 9000, QImage::Format_Mono);
    huge.fill(0);
    QVERIFY(huge.save(Path("huge.png")));
    const QImage accepted = Kit::MakePicture(640, 480, 9);
    QVERIFY(accepted.save(Path("accepted.png")));
    const QString refusal = QStringLiteral("Изображение «huge.png» слишком велико: 12000 × 9000 точек. Можно вставить "
                                           "изображение не больше 64 мегапикселей (например, 8192 × 8192 точек).");

    TfmMain &w = *FWindow;
    w.OpenTest(Path("pictures.qzt"));
    // The picture is refused both on the question that already has one and on the one without,
    // each time with exactly the refusal message.
    for (int i = 0; i < 2; ++i) {
        Kit::Tabs(w)->setCurrentIndex(i);
        DialogsTestHook::PushFileName(Path("huge.png"));
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
        QTest::mouseClick(Kit::Control<QToolButton>(*Kit::Frame(w, i), "sbAddImage"), Qt::LeftButton);
        QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{refusal});
    }
    // A refused picture leaves the document unedited, the first question keeps its picture, and
    // the second still has none.
    QVERIFY(!w.Edited());
    QCOMPARE(Kit::Difference(*Kit::ReadFrame(*Kit::Frame(w, 0)), *test[0]), QString());
    QCOMPARE(Kit::Frame(w, 1)->GetImage(), nullptr);

    DialogsTestHook::PushFileName(Path("accepted.png"));
    QTest::mouseClick(Kit::Control<QToolButton>(*Kit::Frame(w, 1), "sbAddImage"), Qt::LeftButton);
    QVERIFY(w.Edited());
    // The document has a file, so Save writes it without a dialog.
    Action(w, "actSave")->trigger();
    QVERIFY(!w.Edited());

    // A fresh window reads the file back, so both pictures are checked as stored, not as held in
    // memory.
    FWindow.reset();
    FWindow = Kit::ShowWindow();
    FWindow->OpenTest(Path("pictures.qzt"));
    QCOMPARE(FWindow->windowTitle(), QStringLiteral("Examora - pictures.qzt"));
    QCOMPARE(Kit::QuestionCount(*FWindow), 2);
    const QImage *first = Kit::Frame(*FWindow, 0)->GetImage();
    const QImage *second = Kit::Frame(*FWindow, 1)->GetImage();
    QVERIFY(first && second);
    QVERIFY(Kit::SamePicture(*first, before));
    QVERIFY(Kit::SamePicture(*second, accepted));
}

namespace {

QImage Resource(const QString &AName)
{
    // A failed load leaves the image null, which SameAs reports as "differs".
    QImage image;
    LoadBitmapFromResource(AName, &image);
    // Both images are converted to the same premultiplied format, so equality compares pixels, not
    // storage formats.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QString SameAs(const QIcon &AIcon, int ALogicalSize, const QString &AName)
{
    const QImage expected = Resource(AName);
    // The pixmap is asked for at the logical size with a device pixel ratio of 1.5, so a 24 icon
    // is drawn at 36 x 36 pixels and compared with the resource of that scale.
    const QImage shown =
        AIcon.pixmap(QSize(ALogicalSize, ALogicalSize), 1.5).toImage().convertToFormat(expected.format());
    return !expected.isNull() && shown == expected ? QStringLiteral("same") : QStringLiteral("differs");
}

// Run under QT_SCALE_FACTOR=1.5 by iconsFollowTheScreenScale.
int ReportIcons(int argc, char **argv)
{
    // This mode builds its own application and user folders, and the test scale comes only from
    // the environment the parent set.
    QApplication app(argc, argv);
    QTemporaryDir home;
    Kit::IsolateUserFolders(home);
    TfmMain window;
    window.show();
    const auto *sbNew = Kit::Control<QToolButton>(window, "sbNew");
    const auto *actSave = Kit::Action(window, "actSave");
    std::printf("%d %s %s\n", ScaleSuffix(&window), qPrintable(SameAs(sbNew->icon(), 24, u"NEW_24_15"_qs)),
                qPrintable(SameAs(actSave->icon(), 16, u"SAVE_16_15"_qs)));
    return 0;
}

// Run on a screen scaled so far that the window cannot have its size: it must still fit.
int ReportFit(int argc, char **argv)
{
    // Run under QT_SCALE_FACTOR=2 by windowFitsASmallScreen; on failure it prints position, size,
    // minimum and free area instead of "fits".
    QApplication app(argc, argv);
    QTemporaryDir home;
    Kit::IsolateUserFolders(home);
    TfmMain window;
    window.show();
    const QRect free = window.screen()->availableGeometry();
    // The title bar and the menu are on the screen; the size is cut to the free area (the frame
    // the window manager adds is not known before the window is shown).
    const bool fits = free.contains(window.frameGeometry().topLeft()) && window.width() <= free.width()
                      && window.height() <= free.height() && window.minimumWidth() <= free.width()
                      && window.minimumHeight() <= free.height();
    std::printf("%s\n", fits ? "fits" : qPrintable(QStringLiteral("%1,%2 %3x%4 min %5x%6 on %7x%8")
                                                        .arg(window.frameGeometry().x()).arg(window.frameGeometry().y())
                                                        .arg(window.frameGeometry().width()).arg(window.frameGeometry().height())
                                                        .arg(window.minimumWidth()).arg(window.minimumHeight())
                                                        .arg(free.width()).arg(free.height())));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The report modes are checked before any application exists, since each builds its own; they
    // apply only with exactly one argument.
    if (argc == 2 && qstrcmp(argv[1], "--report-icons") == 0)
        return ReportIcons(argc, argv);
    if (argc == 2 && qstrcmp(argv[1], "--report-fit") == 0)
        return ReportFit(argc, argv);
    // Without a report flag the arguments go to QTest::qExec as usual.
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    TestMainWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mainwindow.moc"
