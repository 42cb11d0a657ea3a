// Unsaved work survives an editor that ends without closing: the copy it keeps on the side is
// offered back by the next editor.

#include "Common/Dialogs.h"
#include "Data/State/Recovery.h"
#include "Forms/MainWindowKit.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString Ask = u"Найден несохранённый тест «%1». Восстановить его?"_s;

QStringList Copies()
{
    return QDir(TRecovery::DefaultFolder()).entryList({u"*.qzt"_s}, QDir::Files);
}

// The child's part: opens AFile (or a new document), types into the first question, waits for
// the copy and ends without any clean-up, as a crash would.
int EditAndCrash(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    DialogsTestHook::Enable(true);
    TfmMain::SetRecoveryDelay(20);
    const QString file = QString::fromLocal8Bit(argv[2]);
    auto window = Kit::ShowWindow();
    if (file.isEmpty())
        Kit::Action(*window, "actNew")->trigger();
    else
        window->OpenTest(file);
    Kit::TypeQuestion(*Kit::Frame(*window, 0), u"и ещё"_s);
    // The copy is written in the background, its note right after the document: both, or the
    // crash could leave a copy that names no file.
    const auto written = [&window] {
        const QFileInfo document(window->RecoveryFile());
        return document.exists() && QFileInfo::exists(document.dir().filePath(document.completeBaseName() + u".json"_s));
    };
    if (!QTest::qWaitFor(written, 5000))
        return 2;
    std::fflush(stdout);
    _exit(0); // no destructors: the copy and its lock file stay
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(FHome.isValid());
        Kit::IsolateUserFolders(FHome);
        TfmMain::SetRecoveryDelay(20);
    }

    void init()
    {
        QDir(TRecovery::DefaultFolder()).removeRecursively();
        DialogsTestHook::Reset();
        DialogsTestHook::Enable(true);
    }

    void cleanup() { QCOMPARE(DialogsTestHook::TakeMessages(), QStringList()); }

    void copyFollowsTheUnsavedChanges()
    {
        const QString file = FHome.filePath(u"a.qzt"_s);
        const QImage picture = Kit::MakePicture(64, 48, 7);
        TTest original;
        original.SetTitle(u"Тест А"_s);
        original.Add(Kit::MakeQuestion("a 1", TAnswersType::Single, {{"x", true}}, picture));
        original.Add(Kit::MakeQuestion("a 2", TAnswersType::Multi, {{"y", true}, {"z", false}}));
        QVERIFY(original.SaveToFile(file));
        auto window = Kit::ShowWindow();
        window->OpenTest(file);
        QVERIFY(!QFileInfo::exists(window->RecoveryFile()));

        Kit::TypeQuestion(*Kit::Frame(*window, 1), u"!"_s);
        QTRY_VERIFY(QFileInfo::exists(window->RecoveryFile()));
        TTest copy;
        QVERIFY(copy.LoadFromFile(window->RecoveryFile()));
        QCOMPARE(copy.Count(), 2);
        QVERIFY(copy.Items(1)->Question().contains(u'!'));
        // The picture comes along.
        QCOMPARE(copy.Items(0)->Image().convertToFormat(QImage::Format_ARGB32),
                 picture.convertToFormat(QImage::Format_ARGB32));

        // Saving removes it; so does giving the changes up.
        Kit::Action(*window, "actSave")->trigger();
        QVERIFY(!QFileInfo::exists(window->RecoveryFile()));
        Kit::TypeQuestion(*Kit::Frame(*window, 0), u"?"_s);
        QTRY_VERIFY(QFileInfo::exists(window->RecoveryFile()));
        DialogsTestHook::PushAnswer(TMsgAnswer::No);
        Kit::Action(*window, "actNew")->trigger();
        QCOMPARE(DialogsTestHook::TakeMessages().size(), 1);
        QVERIFY(!QFileInfo::exists(window->RecoveryFile()));
        QTest::qWait(60); // no late write brings it back
        QVERIFY(!QFileInfo::exists(window->RecoveryFile()));

        // A window that closes normally leaves nothing behind.
        Kit::TypeQuestion(*Kit::Frame(*window, 0), u"?"_s);
        QTRY_VERIFY(QFileInfo::exists(window->RecoveryFile()));
        window.reset();
        QCOMPARE(Copies(), QStringList());
    }

    void runningEditorsKeepTheirCopies()
    {
        auto first = Kit::ShowWindow();
        Kit::Action(*first, "actNew")->trigger();
        Kit::TypeQuestion(*Kit::Frame(*first, 0), u"первый"_s);
        QTRY_VERIFY(QFileInfo::exists(first->RecoveryFile()));
        // A second editor finds the copy locked by a live one: nothing is asked, nothing taken.
        auto second = Kit::ShowWindow();
        QTest::qWait(50);
        QVERIFY(QFileInfo::exists(first->RecoveryFile()));
        QVERIFY(second->RecoveryFile() != first->RecoveryFile());
    }

    void crashedEditorIsOffered_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::addColumn<bool>("accept");
        QTest::newRow("file, yes") << true << true;
        QTest::newRow("untitled, yes") << false << true;
        QTest::newRow("file, no") << true << false;
    }

    void crashedEditorIsOffered()
    {
        QFETCH(bool, withFile);
        QFETCH(bool, accept);
        const QString file = withFile ? FHome.filePath(u"crash.qzt"_s) : QString();
        if (withFile)
            QVERIFY(Kit::WriteSimpleTest(file, u"Контрольная"_s, u"q"_s, 2));
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {u"--edit-and-crash"_s, file});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(Copies().size(), 1);

        DialogsTestHook::PushAnswer(accept ? TMsgAnswer::Yes : TMsgAnswer::No);
        auto window = Kit::ShowWindow();
        QStringList messages;
        QTRY_VERIFY(!(messages += DialogsTestHook::TakeMessages()).isEmpty());
        QCOMPARE(messages, QStringList{Ask.arg(withFile ? u"Контрольная"_s : u"Без названия"_s)});
        if (!accept) {
            QCOMPARE(Copies(), QStringList()); // "Нет" deletes it
            QVERIFY(!window->Edited());
            return;
        }
        // The recovered test follows the answer a moment later.
        QTRY_COMPARE(window->windowTitle(),
                     withFile ? u"Examora - crash.qzt [не сохранено]"_s : u"Examora - Тест 1.qzt [не сохранено]"_s);
        QVERIFY(window->Edited());
        QVERIFY2(Kit::Frame(*window, 0)->GetQuestion().contains(u"и ещё"_s), qPrintable(Kit::Frame(*window, 0)->GetQuestion()));
        QCOMPARE(Kit::QuestionCount(*window), withFile ? 2 : 1);
        // The old copy is gone; this editor's own one follows the recovered changes.
        QTRY_COMPARE(Copies(), QStringList{QFileInfo(window->RecoveryFile()).fileName()});
        if (withFile) {
            Kit::Action(*window, "actSave")->trigger();
            TTest saved;
            QVERIFY(saved.LoadFromFile(file));
            QVERIFY(saved.Items(0)->Question().contains(u"и ещё"_s));
        }
    }

    void damagedCopyIsSetAside()
    {
        QVERIFY(QDir().mkpath(TRecovery::DefaultFolder()));
        const QString broken = QDir(TRecovery::DefaultFolder()).filePath(u"editor-gone.qzt"_s);
        QVERIFY(Kit::WriteBytes(broken, "\xEF\xBB\xBF{\"title\":\"x\",\"questions\":[{\"question"));
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
        auto window = Kit::ShowWindow();
        QStringList messages;
        QTRY_VERIFY(!(messages += DialogsTestHook::TakeMessages()).isEmpty());
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages[0].startsWith(u"Не удалось восстановить несохранённый тест"_s), qPrintable(messages[0]));
        QVERIFY(!QFileInfo::exists(broken));
        QVERIFY(QFileInfo::exists(broken + u".bad"_s));
        QVERIFY(!window->Edited());
        // Set aside for good: the next editor asks nothing.
        window.reset();
        window = Kit::ShowWindow();
        QTest::qWait(50);
    }

private:
    QTemporaryDir FHome;
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--edit-and-crash") == 0)
        return EditAndCrash(argc, argv);
    QApplication app(argc, argv);
    TestRecovery test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_recovery.moc"
