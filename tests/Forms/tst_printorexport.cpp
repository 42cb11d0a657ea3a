/*
 * Drives the print/export dialog end to end: it opens the dialog in print or export mode over
 * generated tests, works its controls, and answers its file, print and message dialogs through
 * DialogsTestHook. The checks cover the preview page, the HTML files written, the pages of the
 * printed PDF, and what the main window takes back afterwards. Helpers poll state instead of
 * sleeping: WaitPreview waits until the web preview shows exactly the TestHtml output for the
 * dialog's working test and header, and Start waits until the dialog is no longer busy. Hook
 * answers are pushed before the click or key that makes the dialog ask for them, and init resets
 * the hook before every test.
 */
#include "Common/Dialogs.h"
#include "Common/HtmlView.h"
#include "Data/Files/TextFile.h"
#include "Data/Printing/TestHtml.h"
#include "Forms/MainWindowKit.h"
#include "Forms/PrintOrExport.h"
#include "PdfTools.h"
#include "WebEngineTest.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTimer>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Default title of MakeTest; the dialog's header field starts with it, as opensByMode checks.
const QString Header = u"Контрольная работа"_s;

// ACount questions "Вопрос N" with three answers "ответ N.1" (right) .. "ответ N.3".
std::unique_ptr<TTest> MakeTest(int ACount, bool AShuffle, const QString &ATitle = Header)
{
    // The right answer is always listed first. An unshuffled test therefore prints "а) ответ N.1"
    // first, which printShowsTableOnLaterPage relies on.
    auto test = std::make_unique<TTest>();
    test->SetTitle(ATitle);
    test->SetShuffle(AShuffle);
    for (int i = 1; i <= ACount; ++i) {
        const auto answer = [i](int AIndex) { return u"ответ %1.%2"_s.arg(i).arg(AIndex); };
        test->Add(Kit::MakeQuestion(u"Вопрос %1"_s.arg(i), TAnswersType::Single,
                                    {{answer(1), true}, {answer(2), false}, {answer(3), false}}));
    }
    return test;
}

// Questions and their answers in order, one line per question.
QStringList Order(const TTest &ATest)
{
    // Gives one line per question, such as "Вопрос 1: ответ 1.1, ответ 1.2, ответ 1.3". Comparing
    // two of these lists detects any reordering of questions or of answers.
    QStringList lines;
    for (int i = 0; i < ATest.Count(); ++i) {
        QStringList answers;
        for (const auto &answer : ATest[i]->Answers())
            answers << answer->Answer();
        lines << ATest[i]->Question() + u": "_s + answers.join(u", "_s);
    }
    return lines;
}

std::unique_ptr<TfmPrintOrExport> ShowDialog(const TTest &ATest, TDialogMode AMode)
{
    // The dialog has no parent and is owned by the returned pointer. If the window never becomes
    // active, only a warning is written; tests that need focus then fail at their own checks.
    auto dialog = std::make_unique<TfmPrintOrExport>(nullptr, ATest, AMode);
    dialog->show();
    if (!QTest::qWaitForWindowActive(dialog.get()))
        qWarning("dialog not active");
    return dialog;
}

// Looks up a dialog child by object name through Kit::Control, typed as QWidget unless a type is
// given.
template <typename T = QWidget> T *Control(const TfmPrintOrExport &ADialog, const char *AName)
{
    return Kit::Control<T>(ADialog, AName);
}

THtmlView *Preview(const TfmPrintOrExport &ADialog)
{
    return Control<THtmlView>(ADialog, "hpnPreview");
}

// The zoomed document of the dialog's working order and header, with or without the table.
QString PreviewHtml(const TfmPrintOrExport &ADialog, bool AWithTable)
{
    return TestHtml::GetTestHtml(
        ADialog.WorkingTest(), ADialog.TestHeader(),
        {.Zoom = true, .WithTable = AWithTable, .PictureAddress = &THtmlPage::PictureAddress});
}

// True once the preview has loaded exactly what the dialog's state gives.
bool WaitPreview(const TfmPrintOrExport &ADialog, bool AWithTable)
{
    // The expected HTML is rebuilt on every poll from the dialog's current state. The wait
    // therefore ends only after the load for the latest change has finished, and it gives up after
    // 60 s.
    const THtmlPage *page = Preview(ADialog)->HtmlPage();
    return QTest::qWaitFor(
        [&] { return !page->Busy() && page->ShownHtml() == PreviewHtml(ADialog, AWithTable); }, 60000);
}


// Clicks the button; true once printing or exporting has ended (or never began).
bool Start(TfmPrintOrExport &ADialog)
{
    // Returns false if the dialog is still busy after 120 s, so a hung print or export fails the
    // test instead of blocking it.
    QTest::mouseClick(Control<QPushButton>(ADialog, "btnPrintOrExport"), Qt::LeftButton);
    return QTest::qWaitFor([&] { return !ADialog.Busy(); }, 120000);
}

QByteArray ReadAll(const QString &AFileName)
{
    QFile file(AFileName);
    // An unreadable file gives an empty array, so the comparison with the expected content fails
    // instead of the test aborting.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Takes the paths the desktop is asked to open.
class TOpenCatcher : public QObject
{
    Q_OBJECT
public:
    // Local paths in the order the desktop was asked to open them.
    QStringList Opened;
public slots:
    void Open(const QUrl &AUrl) { Opened << AUrl.toLocalFile(); }
};

// Runs ADrive on the print/export dialog once it is shown modally.
void WhenDialogShown(const std::function<void(TfmPrintOrExport &)> &ADrive)
{
    // The timer polls every 20 ms because the command that shows the dialog blocks in its modal
    // loop; the timer keeps firing inside that loop. It stops and schedules its own deletion
    // before ADrive runs, so ADrive runs only once. If no visible dialog ever appears, the timer
    // keeps polling.
    auto *timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, ADrive] {
        auto *dialog = qobject_cast<TfmPrintOrExport *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        ADrive(*dialog);
    });
    timer->start();
}

} // namespace

class tst_PrintOrExport : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void opensByMode_data();
    void opensByMode();
    void enterStartsAndRefusedDialogClosesWithOk_data();
    void enterStartsAndRefusedDialogClosesWithOk();
    void shuffleFlagChoosesOrder_data();
    void shuffleFlagChoosesOrder();
    void uncheckingMixRestoresCallersOrder();
    void tableOptions();
    void typingInHeaderRefreshesPreview();
    void fastTypingOnBigTestLoadsLittle();
    void proposedExportName_data();
    void proposedExportName();
    void enterTwiceExportsBesideTheTest();
    void exportWritesFiles_data();
    void exportWritesFiles();
    void exportFailureKeepsDialogOpen_data();
    void exportFailureKeepsDialogOpen();
    void printShowsTableOnLaterPage_data();
    void printShowsTableOnLaterPage();
    void printFailureKeepsDialogOpen();
    void questionMarkupCannotRunOrReachOut();
    void mainWindowTakesBackHeaderAndShuffle_data();
    void mainWindowTakesBackHeaderAndShuffle();

private:
    // A path inside FDir, which is shared by the tests of this class.
    QString Path(const QString &AName) const { return FDir.filePath(AName); }

    // Holds the redirected user folders for the whole run.
    QTemporaryDir FHome;
    // Files written here stay between tests. Tests that need an empty folder make their own
    // temporary folder instead.
    QTemporaryDir FDir;
};

void tst_PrintOrExport::initTestCase()
{
    Kit::IsolateUserFolders(FHome);
    QVERIFY(FDir.isValid());
    // PdfTools calls external poppler programs, so the suite stops at once if they are missing.
    QVERIFY2(PdfTools::Available(), "pdftotext, pdfinfo and pdfimages (poppler-utils) are needed");
}

void tst_PrintOrExport::init()
{
    // Clears whatever a previous test pushed or recorded before this test turns the hook on.
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
}

void tst_PrintOrExport::opensByMode_data()
{
    QTest::addColumn<TDialogMode>("mode");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("exportOptions");

    QTest::newRow("print") << TDialogMode::Print << u"Печать теста"_s << u"Печать"_s << false;
    QTest::newRow("export") << TDialogMode::Export << u"Экспорт теста в HTML"_s << u"Экспорт"_s << true;
}

void tst_PrintOrExport::opensByMode()
{
    QFETCH(TDialogMode, mode);
    QFETCH(QString, caption);
    QFETCH(QString, button);
    QFETCH(bool, exportOptions);

    const auto test = MakeTest(3, false);
    const auto dialog = ShowDialog(*test, mode);
    auto *btnPrintOrExport = Control<QPushButton>(*dialog, "btnPrintOrExport");
    QCOMPARE(dialog->windowTitle(), caption);
    QCOMPARE(btnPrintOrExport->text(), button);
    QCOMPARE(Control<QPushButton>(*dialog, "btnCancel")->text(), u"Отмена"_s);
    // Focus must rest on the default button, so that pressing Enter starts printing or exporting.
    QTRY_COMPARE(QApplication::focusWidget(), btnPrintOrExport);
    QVERIFY(btnPrintOrExport->isDefault());

    QCOMPARE(Control<QCheckBox>(*dialog, "cbTableAsFile")->isVisible(), exportOptions);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbOpenAfterExport")->isVisible(), exportOptions);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbMix")->text(),
             u"Перемешать вопросы и ответы в случайном порядке"_s);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbTable")->text(),
             u"Сформировать таблицу с правильными ответами"_s);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbTableAsFile")->text(), u"Сохранить ответы отдельным файлом"_s);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbOpenAfterExport")->text(),
             u"Открыть документ после сохранения"_s);
    QCOMPARE(Control<QLabel>(*dialog, "lbTestHeader")->text(), u"Заголовок теста:"_s);
    QCOMPARE(Control<QLabel>(*dialog, "lbPreview")->text(), u"Предосмотр:"_s);
    QVERIFY(!Control<QLabel>(*dialog, "imActionLogo")->pixmap().isNull());
    QCOMPARE(Control<QPlainTextEdit>(*dialog, "mmTestHeader")->toPlainText(), Header);

    // The layout: a fixed client area, the logo column, the two boxes and the buttons' band. The
    // area is 774 x 496, wider only where this platform's font needs room for the check boxes.
    QCOMPARE(dialog->height(), 496);
    // Everything to the right of the settings box shifts by this extra width. For example, a
    // dialog 790 wide gives extra = 16, which puts the preview box at x = 483 and the Cancel
    // button at x = 702.
    const int extra = dialog->width() - 774;
    QVERIFY(extra >= 0);
    // Equal minimum and maximum sizes mean the dialog cannot be resized.
    QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
    for (const char *name : {"cbMix", "cbTable"}) {
        const QWidget *box = Control(*dialog, name);
        QVERIFY2(box->width() >= box->sizeHint().width(), name);
    }
    const auto geometry = [&](const char *AName) {
        QWidget *control = Control(*dialog, AName);
        return QRect(control->mapTo(dialog.get(), QPoint(0, 0)), control->size());
    };
    // Each control's rectangle is measured in dialog coordinates through mapTo, so nesting inside
    // group boxes does not matter.
    QCOMPARE(geometry("imActionLogo"), QRect(8, 8, 73, 64));
    QCOMPARE(geometry("rctExportSettings"), QRect(89, 8, 370 + extra, 440));
    QCOMPARE(geometry("rctPreview"), QRect(467 + extra, 8, 299, 440));
    QCOMPARE(geometry("btnCancel"), QRect(686 + extra, 456, 80, 32));
    QCOMPARE(geometry("btnPrintOrExport"), QRect(598 + extra, 456, 80, 32));
    QCOMPARE(Control(*dialog, "rctTestHeaderField")->height(), 64);
    // Export starts with the answer table going to a file of its own, so its preview has no table;
    // print shows the table.
    QVERIFY(WaitPreview(*dialog, !exportOptions));
}

void tst_PrintOrExport::enterStartsAndRefusedDialogClosesWithOk_data()
{
    QTest::addColumn<TDialogMode>("mode");
    QTest::newRow("print") << TDialogMode::Print;
    QTest::newRow("export") << TDialogMode::Export;
}

void tst_PrintOrExport::enterStartsAndRefusedDialogClosesWithOk()
{
    QFETCH(TDialogMode, mode);
    const auto test = MakeTest(2, false);
    const auto dialog = ShowDialog(*test, mode);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // The user refuses the print or save dialog that Enter brings up.
    if (mode == TDialogMode::Print)
        DialogsTestHook::PushPrintToFile(QString());
    else
        DialogsTestHook::PushFileName(QString());
    QTRY_VERIFY(QApplication::focusWidget());
    // Return goes to the focused default button and starts the action, which asks for a file or a
    // printer.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(finished.size(), 1);
    // Refusing the file or print dialog still closes this dialog with Accepted.
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    if (mode == TDialogMode::Export)
        QCOMPARE(DialogsTestHook::LastFileDialogTitle(), u"Экспорт теста в HTML"_s);
    // FDir is still empty at this point because the test slots run in declaration order, and only
    // later tests write into it. The check shows that nothing was written.
    QCOMPARE(QDir(FDir.path()).entryList(QDir::Files), QStringList());
}

void tst_PrintOrExport::shuffleFlagChoosesOrder_data()
{
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<TDialogMode>("mode");
    QTest::newRow("off, print") << false << TDialogMode::Print;
    QTest::newRow("on, print") << true << TDialogMode::Print;
    QTest::newRow("off, export") << false << TDialogMode::Export;
    QTest::newRow("on, export") << true << TDialogMode::Export;
}

void tst_PrintOrExport::shuffleFlagChoosesOrder()
{
    QFETCH(bool, shuffle);
    QFETCH(TDialogMode, mode);
    // 12 questions of 3 answers: a shuffle that leaves all in place is too unlikely to matter.
    const auto test = MakeTest(12, shuffle);
    const QStringList callers = Order(*test);
    const auto dialog = ShowDialog(*test, mode);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbMix")->isChecked(), shuffle);
    // With shuffling on, the working order must differ from the caller's; with it off, it must be
    // identical.
    QCOMPARE(Order(dialog->WorkingTest()) != callers, shuffle);
    QCOMPARE(Order(*test), callers); // the caller's test is never touched
    QVERIFY(WaitPreview(*dialog, mode == TDialogMode::Print));
}

void tst_PrintOrExport::uncheckingMixRestoresCallersOrder()
{
    const auto test = MakeTest(12, true);
    const QStringList callers = Order(*test);
    const auto dialog = ShowDialog(*test, TDialogMode::Print);
    auto *cbMix = Control<QCheckBox>(*dialog, "cbMix");
    QStringList previous = Order(dialog->WorkingTest());
    // Each of three rounds checks two things. Unchecking gives back the caller's order exactly.
    // Checking again gives an order that differs both from the caller's and from the previous
    // shuffle.
    for (int round = 0; round < 3; ++round) {
        cbMix->click();
        QVERIFY(!cbMix->isChecked());
        QCOMPARE(Order(dialog->WorkingTest()), callers);
        QVERIFY(WaitPreview(*dialog, true));
        cbMix->click();
        QVERIFY(cbMix->isChecked());
        const QStringList shuffled = Order(dialog->WorkingTest());
        QVERIFY(shuffled != callers);
        QVERIFY(shuffled != previous); // a new order every time
        previous = shuffled;
    }
    QVERIFY(WaitPreview(*dialog, true));
}

void tst_PrintOrExport::tableOptions()
{
    const auto test = MakeTest(3, false);
    const auto dialog = ShowDialog(*test, TDialogMode::Export);
    auto *cbTable = Control<QCheckBox>(*dialog, "cbTable");
    auto *cbTableAsFile = Control<QCheckBox>(*dialog, "cbTableAsFile");
    // Both checked: the table goes to a file of its own, the preview shows none.
    QVERIFY(WaitPreview(*dialog, false));
    QVERIFY(!Preview(*dialog)->HtmlPage()->ShownHtml().contains(u"<th>Вопрос</th>"_s));

    // With the table kept inline, the preview gains the table's header row. The second click
    // restores the default.
    cbTableAsFile->click();
    QVERIFY(WaitPreview(*dialog, true));
    QVERIFY(Preview(*dialog)->HtmlPage()->ShownHtml().contains(u"<th>Вопрос</th>"_s));
    cbTableAsFile->click();

    // Turning the table off disables the as-file option but keeps it checked. Turning the table on
    // again therefore gives back the earlier choice, and the preview again has no table.
    cbTable->click();
    QVERIFY(!cbTableAsFile->isEnabled());
    QVERIFY(cbTableAsFile->isChecked());
    QVERIFY(WaitPreview(*dialog, false));
    cbTable->click();
    QVERIFY(cbTableAsFile->isEnabled());
    QVERIFY(cbTableAsFile->isChecked());
    QVERIFY(WaitPreview(*dialog, false));

    // Printing keeps the table in the document, whatever the hidden option holds.
    const auto printing = ShowDialog(*test, TDialogMode::Print);
    // In print mode the option is hidden but still checked, and the table is printed anyway.
    QVERIFY(Control<QCheckBox>(*printing, "cbTableAsFile")->isChecked());
    QVERIFY(WaitPreview(*printing, true));
    QVERIFY(Preview(*printing)->HtmlPage()->ShownHtml().contains(u"<th>Вопрос</th>"_s));
}

void tst_PrintOrExport::typingInHeaderRefreshesPreview()
{
    // An empty title makes the preview start without a header paragraph.
    const auto test = MakeTest(2, false, QString());
    const auto dialog = ShowDialog(*test, TDialogMode::Print);
    auto *mmTestHeader = Control<QPlainTextEdit>(*dialog, "mmTestHeader");
    QVERIFY(WaitPreview(*dialog, true));
    QVERIFY(!Preview(*dialog)->HtmlPage()->ShownHtml().contains(u"<p align=\"center\">"_s));

    // The typed header appears as a centered bold paragraph. DomOf checks the rendered page as
    // well as the HTML that was sent.
    Kit::TypeText(mmTestHeader, u"Зачёт"_s);
    QVERIFY(WaitPreview(*dialog, true));
    QVERIFY(Preview(*dialog)->HtmlPage()->ShownHtml().contains(u"<p align=\"center\"><b>Зачёт</b></p>"_s));
    QVERIFY(DomOf(Preview(*dialog)->page()).contains(u"Зачёт"_s));

    // Clearing the field removes the paragraph from both the source and the rendered page.
    mmTestHeader->clear();
    QVERIFY(WaitPreview(*dialog, true));
    QVERIFY(!Preview(*dialog)->HtmlPage()->ShownHtml().contains(u"<p align=\"center\">"_s));
    QVERIFY(!DomOf(Preview(*dialog)->page()).contains(u"Зачёт"_s));
}

void tst_PrintOrExport::fastTypingOnBigTestLoadsLittle()
{
    // About 15 MB of pictures, far over what a page's text may hold.
    TTest test;
    // There are 20 pictures of 500 x 500. Each uses a different seed, so no two are alike.
    for (int i = 1; i <= 20; ++i)
        test.Add(Kit::MakeQuestion(u"Вопрос %1"_s.arg(i), TAnswersType::Single, {{u"да"_s, true}},
                                   Kit::MakePicture(500, 500, quint32(i))));
    const auto dialog = ShowDialog(test, TDialogMode::Print);
    QVERIFY(WaitPreview(*dialog, true));
    // The pictures come by address, not as text in the page; every one of them is shown.
    const THtmlPage *page = Preview(*dialog)->HtmlPage();
    // The page text stays under 64 KiB, which shows that the pictures are not inlined into it.
    QVERIFY(page->ShownHtml().size() < 64 * 1024);
    QVERIFY(page->ShownHtml().contains(THtmlPage::PictureAddress(dialog->WorkingTest()[0]->Image())));
    // The wait ends only when all 20 pictures have been served to the page.
    QVERIFY(QTest::qWaitFor([page] { return page->ServedPictures() >= 20; }, 60000));

    // The spy is created after the first load, so it counts only the loads caused by the typing.
    QSignalSpy loads(Preview(*dialog)->page(), &QWebEnginePage::loadStarted);
    const QString typed = u"Итоговая контрольная работа по физике"_s;
    Kit::TypeText(Control(*dialog, "mmTestHeader"), typed);
    QVERIFY(WaitPreview(*dialog, true));
    QVERIFY(Preview(*dialog)->HtmlPage()->ShownHtml().contains(typed));
    // One load for what was there when the typing began, one for its end.
    QVERIFY2(loads.size() <= 2, qPrintable(QString::number(loads.size())));
}

void tst_PrintOrExport::proposedExportName_data()
{
    QTest::addColumn<QString>("file"); // the test's; relative: in FDir
    QTest::addColumn<bool>("untitled");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("proposed"); // relative: in FDir
    QTest::newRow("saved") << u"geo.qzt"_s << false << u"География"_s << u"geo.html"_s;
    QTest::newRow("points in the name") << u"контрольная.7.qzt"_s << false << QString()
                                        << u"контрольная.7.html"_s;
    // For an untitled test the name comes from its title. Outer whitespace is trimmed, and ':' and
    // '/' become '_'. A blank title falls back to the file's base name, "Тест 2". A leading '/' in
    // the expected value marks a bare name with no folder.
    QTest::newRow("untitled: its title") << u"Тест 2.qzt"_s << true << u"  Дроби: 1/2\t"_s
                                         << u"/Дроби_ 1_2.html"_s;
    QTest::newRow("untitled without title") << u"Тест 2.qzt"_s << true << u" "_s << u"/Тест 2.html"_s;
}

void tst_PrintOrExport::proposedExportName()
{
    QFETCH(QString, file);
    QFETCH(bool, untitled);
    QFETCH(QString, title);
    QFETCH(QString, proposed);
    const auto test = MakeTest(1, false);
    test->SetTitle(title);
    TfmPrintOrExport dialog(nullptr, *test, TDialogMode::Export);
    // An untitled test passes a bare name; a saved test passes its full path inside FDir.
    dialog.SetTestFileName(untitled ? file : FDir.filePath(file), untitled);
    // An untitled test has no folder yet: the save dialog opens where it opens.
    QCOMPARE(dialog.ProposedExportName(), proposed.startsWith(u'/') ? proposed.mid(1) : FDir.filePath(proposed));
}

void tst_PrintOrExport::enterTwiceExportsBesideTheTest()
{
    TOpenCatcher catcher;
    // Opening after export lands in the catcher instead of the desktop; the guard removes the
    // handler on every exit.
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "Open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });
    const auto test = MakeTest(2, false);
    const auto dialog = ShowDialog(*test, TDialogMode::Export);
    dialog->SetTestFileName(FDir.filePath(u"geo.qzt"_s), false);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // Enter in the save dialog takes the name it proposes.
    DialogsTestHook::PushFileName(FDir.filePath(u"geo.html"_s));
    QTRY_VERIFY(QApplication::focusWidget());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(DialogsTestHook::LastProposedFileName(), FDir.filePath(u"geo.html"_s));
    QVERIFY(QFileInfo(FDir.filePath(u"geo.html"_s)).size() > 0);
}

void tst_PrintOrExport::exportWritesFiles_data()
{
    QTest::addColumn<QString>("chosen"); // as the user types it in the save dialog
    QTest::addColumn<bool>("table");
    QTest::addColumn<bool>("asFile");
    QTest::addColumn<bool>("open");
    QTest::addColumn<QString>("questionsFile");
    QTest::addColumn<QString>("answersFile"); // empty: none

    QTest::newRow("table in a file of its own")
        << u"Тест.html"_s << true << true << true << u"Тест.html"_s << u"Тест (ответы).html"_s;
    QTest::newRow("table after the questions")
        << u"Тест.html"_s << true << false << false << u"Тест.html"_s << QString();
    QTest::newRow("no table") << u"Тест.html"_s << false << true << true << u"Тест.html"_s << QString();
    QTest::newRow("name without extension")
        << u"Тест"_s << true << true << false << u"Тест.html"_s << u"Тест (ответы).html"_s;
    QTest::newRow("dot in the folder") << u"вариант.2/Тест"_s << true << true << false
                                       << u"вариант.2/Тест.html"_s << u"вариант.2/Тест (ответы).html"_s;
}

void tst_PrintOrExport::exportWritesFiles()
{
    QFETCH(QString, chosen);
    QFETCH(bool, table);
    QFETCH(bool, asFile);
    QFETCH(bool, open);
    QFETCH(QString, questionsFile);
    QFETCH(QString, answersFile);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkpath(u"вариант.2"_s));
    TOpenCatcher catcher;
    QDesktopServices::setUrlHandler(u"file"_s, &catcher, "Open");
    const auto unset = qScopeGuard([] { QDesktopServices::unsetUrlHandler(u"file"_s); });

    // The test is shuffled, so the files are compared against the dialog's working test, not the
    // caller's.
    const auto test = MakeTest(3, true);
    const auto dialog = ShowDialog(*test, TDialogMode::Export);
    // Each box is clicked only if its state differs from the row, which brings all three to the
    // requested state.
    if (Control<QCheckBox>(*dialog, "cbTable")->isChecked() != table)
        Control<QCheckBox>(*dialog, "cbTable")->click();
    if (Control<QCheckBox>(*dialog, "cbTableAsFile")->isChecked() != asFile)
        Control<QCheckBox>(*dialog, "cbTableAsFile")->click();
    if (Control<QCheckBox>(*dialog, "cbOpenAfterExport")->isChecked() != open)
        Control<QCheckBox>(*dialog, "cbOpenAfterExport")->click();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    DialogsTestHook::PushFileName(dir.filePath(chosen));
    QVERIFY(Start(*dialog));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));

    const TTest &written = dialog->WorkingTest();
    // The table goes into the questions file only when it is wanted but not as a file of its own.
    const bool inline_ = table && !asFile;
    QCOMPARE(ReadAll(dir.filePath(questionsFile)),
             Utf8Bom + TestHtml::GetTestHtml(written, Header, {.WithTable = inline_}).toUtf8());
    if (!answersFile.isEmpty())
        QCOMPARE(ReadAll(dir.filePath(answersFile)),
                 Utf8Bom +
                     TestHtml::GetAnswersTableHtml(written, Header, TestHtml::TTableForm::Page).toUtf8());
    // The folder must hold exactly these files. The names are sorted to match entryList's name
    // order.
    QStringList expectedFiles{QFileInfo(questionsFile).fileName()};
    if (!answersFile.isEmpty())
        expectedFiles << QFileInfo(answersFile).fileName();
    expectedFiles.sort();
    QCOMPARE(QDir(QFileInfo(dir.filePath(questionsFile)).path()).entryList(QDir::Files, QDir::Name),
             expectedFiles);
    // Only the questions file is opened, and only when the option is on.
    QCOMPARE(catcher.Opened, open ? QStringList{dir.filePath(questionsFile)} : QStringList());
    QVERIFY(DialogsTestHook::TakeMessages().isEmpty());
}

void tst_PrintOrExport::exportFailureKeepsDialogOpen_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("failing"); // the file the message names
    QTest::addColumn<QString>("reason");  // part of the message

    QTest::newRow("questions file") << u"нет папки/Тест.html"_s << u"нет папки/Тест.html"_s
                                    << u"не существует"_s;
    // A folder stands where the answers file would go.
    QTest::newRow("answers file") << u"Тест.html"_s << u"Тест (ответы).html"_s << u"тоже не записан"_s;
}

void tst_PrintOrExport::exportFailureKeepsDialogOpen()
{
    QFETCH(QString, chosen);
    QFETCH(QString, failing);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    // A folder takes the answers file's name in both rows. In the first row it has no effect,
    // because the questions file already fails to be written.
    QVERIFY(QDir(dir.path()).mkpath(u"Тест (ответы).html"_s));
    const auto test = MakeTest(3, false);
    const auto dialog = ShowDialog(*test, TDialogMode::Export);
    Control<QCheckBox>(*dialog, "cbOpenAfterExport")->setChecked(false);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    DialogsTestHook::PushFileName(dir.filePath(chosen));
    // Ok answers the error message, after which the dialog stays open.
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QVERIFY(Start(*dialog));

    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains(QDir::toNativeSeparators(dir.filePath(failing))),
             qPrintable(messages.at(0)));
    QVERIFY2(messages.at(0).contains(reason), qPrintable(messages.at(0)));
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.size(), 0);
    // In both rows no questions file is left behind, even when only the answers file could not be
    // written.
    QVERIFY(!QFile::exists(dir.filePath(u"Тест.html"_s)));
    QVERIFY(Control(*dialog, "btnPrintOrExport")->isEnabled());
    QTRY_COMPARE(QApplication::focusWidget(), Control(*dialog, "btnPrintOrExport"));

    // The user picks a good place and goes on from the same dialog.
    DialogsTestHook::PushFileName(dir.filePath(u"Другой.html"_s));
    QVERIFY(Start(*dialog));
    QCOMPARE(finished.size(), 1);
    QVERIFY(QFile::exists(dir.filePath(u"Другой.html"_s)));
    QVERIFY(QFile::exists(dir.filePath(u"Другой (ответы).html"_s)));
}

void tst_PrintOrExport::printShowsTableOnLaterPage_data()
{
    QTest::addColumn<bool>("table");
    QTest::newRow("with table") << true;
    QTest::newRow("without table") << false;
}

void tst_PrintOrExport::printShowsTableOnLaterPage()
{
    QFETCH(bool, table);
    const auto test = MakeTest(3, false);
    const auto dialog = ShowDialog(*test, TDialogMode::Print);
    if (!table)
        Control<QCheckBox>(*dialog, "cbTable")->click();
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // The PDF is removed first because FDir keeps files between data rows, and an old PDF could
    // otherwise pass the checks.
    const QString pdf = Path(u"печать.pdf"_s);
    QFile::remove(pdf);
    DialogsTestHook::PushPrintToFile(pdf);
    QVERIFY(Start(*dialog));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));

    QCOMPARE(PdfTools::PaperName(pdf), u"A4"_s);
    const QStringList pages = PdfTools::PageTexts(pdf);
    QVERIFY(!pages.isEmpty());
    QVERIFY(pages.at(0).contains(Header));
    // Questions are numbered "N. Вопрос N", and the first answer of each is lettered "а)".
    for (int i = 1; i <= 3; ++i) {
        QVERIFY(pages.at(0).contains(u"%1. Вопрос %1"_s.arg(i)));
        QVERIFY(pages.at(0).contains(u"а) ответ %1.1"_s.arg(i)));
    }
    // The answer table never starts on the first page.
    QVERIFY(!pages.at(0).contains(u"Ответ(ы)"_s));
    if (!table) {
        QCOMPARE(pages.size(), 1);
        return;
    }
    QCOMPARE(pages.size(), 2);
    const QString answers = pages.at(1).simplified();
    // With exactly two of each word on that page, neither the question texts nor the answer texts
    // are repeated in the table.
    QVERIFY2(answers.count(u"Ответ(ы)"_s) == 2 && answers.count(u"Вопрос"_s) == 2, qPrintable(answers));
    QVERIFY(!answers.contains(u"ответ 1.1"_s));
    // No text of the page is a picture: Chromium's own PDF holds the text.
    QCOMPARE(PdfTools::ImageSizes(pdf), QStringList());
}

void tst_PrintOrExport::printFailureKeepsDialogOpen()
{
    const auto test = MakeTest(2, false);
    const auto dialog = ShowDialog(*test, TDialogMode::Print);
    QSignalSpy finished(dialog.get(), &QDialog::finished);
    // The folder does not exist, so writing the PDF fails.
    const QString pdf = Path(u"нет папки/печать.pdf"_s);
    DialogsTestHook::PushPrintToFile(pdf);
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QVERIFY(Start(*dialog));
    const QStringList messages = DialogsTestHook::TakeMessages();
    QCOMPARE(messages.size(), 1);
    QVERIFY2(messages.at(0).contains(QDir::toNativeSeparators(pdf)), qPrintable(messages.at(0)));
    QVERIFY2(messages.at(0).contains(u"не существует"_s), qPrintable(messages.at(0)));
    QVERIFY(dialog->isVisible());
    QCOMPARE(finished.size(), 0);
    QVERIFY(!QFile::exists(pdf));
}

void tst_PrintOrExport::questionMarkupCannotRunOrReachOut()
{
    // Any attempt by the page to fetch the image would show up here as a pending connection.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    TTest test;
    // The question text carries a script that would change the page title, and an image that
    // points at the local server.
    test.Add(Kit::MakeQuestion(
        u"<script>document.title='x'</script>Сколько?<img src=\"http://127.0.0.1:%1/x.png\">"_s.arg(
            server.serverPort()),
        TAnswersType::Single, {{u"два"_s, true}}));
    const auto dialog = ShowDialog(test, TDialogMode::Print);
    QVERIFY(WaitPreview(*dialog, true));
    QVERIFY(DomOf(Preview(*dialog)->page()).contains(u"Сколько?"_s));

    const QString pdf = Path(u"сценарий.pdf"_s);
    DialogsTestHook::PushPrintToFile(pdf);
    QVERIFY(Start(*dialog));
    QVERIFY(QFile::exists(pdf));
    QVERIFY(PdfTools::PageTexts(pdf).value(0).contains(u"Сколько?"_s));
    QTest::qWait(300); // whatever might still be on its way
    // The image was never fetched, neither by the preview nor while printing.
    QVERIFY(!server.hasPendingConnections());
    // The script did not run, so the title stays as it was.
    QVERIFY(Preview(*dialog)->title() != u"x"_s);
}

void tst_PrintOrExport::mainWindowTakesBackHeaderAndShuffle_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("ok");
    QTest::newRow("export") << u"actExport"_s << true;
    QTest::newRow("print") << u"actPrint"_s << true;
    QTest::newRow("cancel") << u"actExport"_s << false;
}

void tst_PrintOrExport::mainWindowTakesBackHeaderAndShuffle()
{
    QFETCH(QString, command);
    QFETCH(bool, ok);

    // Settings are removed so that the window starts from its defaults.
    Kit::RemoveSettings();
    const QString file = Path(u"тест.qzt"_s);
    QVERIFY(Kit::WriteSimpleTest(file, u"Старый заголовок"_s, u"Вопрос"_s, 3));
    const auto window = Kit::ShowWindow();
    window->OpenTest(file);
    QVERIFY(!Kit::Modified(*window));
    QVERIFY(!window->Test().Shuffle());

    const QString exported = Path(u"из окна.html"_s);
    QFile::remove(exported);
    bool driven = false;
    // The driver must be armed before the trigger, because the trigger returns only after the
    // modal dialog closes.
    WhenDialogShown([&](TfmPrintOrExport &ADialog) {
        driven = true;
        // The dialog sees the questions of the window.
        QCOMPARE(Order(ADialog.WorkingTest()).size(), 3);
        Control<QPlainTextEdit>(ADialog, "mmTestHeader")->setPlainText(u"Новый заголовок"_s);
        Control<QCheckBox>(ADialog, "cbMix")->click();
        if (!ok) {
            QTest::mouseClick(Control<QPushButton>(ADialog, "btnCancel"), Qt::LeftButton);
            return;
        }
        if (ADialog.Mode() == TDialogMode::Export) {
            Control<QCheckBox>(ADialog, "cbOpenAfterExport")->setChecked(false);
            DialogsTestHook::PushFileName(exported);
        } else {
            // A refused print still accepts the dialog, so the window takes back the header and
            // shuffle all the same.
            DialogsTestHook::PushPrintToFile(QString()); // the print dialog refused
        }
        QTest::mouseClick(Control<QPushButton>(ADialog, "btnPrintOrExport"), Qt::LeftButton);
    });
    // The trigger blocks until the dialog is closed by the driver.
    Kit::Action(*window, command.toLatin1().constData())->trigger();
    // This confirms that the driver ran; otherwise the checks below would test an untouched
    // window.
    QVERIFY(driven);

    QCOMPARE(window->Test().Title(), ok ? u"Новый заголовок"_s : u"Старый заголовок"_s);
    QCOMPARE(window->Test().Shuffle(), ok);
    QCOMPARE(Kit::Modified(*window), ok);
    // Only an accepted export writes the file; printing and Cancel write nothing.
    QCOMPARE(QFile::exists(exported), ok && command == u"actExport"_s);
    if (!ok)
        return;
    // Header and shuffle came back as one step of the history.
    Kit::Action(*window, "actUndo")->trigger();
    QCOMPARE(window->Test().Title(), u"Старый заголовок"_s);
    QVERIFY(!window->Test().Shuffle());
    QVERIFY(!Kit::Modified(*window));
    Kit::Action(*window, "actRedo")->trigger();
    QCOMPARE(window->Test().Title(), u"Новый заголовок"_s);
    QVERIFY(window->Test().Shuffle());
}

EXAMORA_WEBENGINE_TEST_MAIN(tst_PrintOrExport)

#include "tst_printorexport.moc"
