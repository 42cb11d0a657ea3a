// The cloud commands as a teacher uses them from the main window, against a local database:
// Ctrl+U uploads and the ID reaches the file with the next save, Ctrl+R shows that test's
// results, Ctrl+I shows its ID, upload time and access code.

#include "Common/Dialogs.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Results/TestingResults.h"
#include "Forms/MainWindowKit.h"
#include "Forms/Results.h"
#include "Widgets/QrCodePanel.h"
#include "fakes/FakeDatabase.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString Secret = u"fake-secret-42"_s;
const QString Prefix = u"https://examora.test/t/"_s;

// Runs AWork on the modal dialog that AOpen brings up, then lets AOpen return.
void WithModal(const std::function<void()> &AOpen, const std::function<void(QDialog &)> &AWork)
{
    bool done = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || done)
            return;
        done = true;
        poll.stop();
        AWork(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start();
    AOpen();
    QVERIFY(done);
}

// A shortcut as the teacher types it; the window is active again after a closed dialog.
void Press(QWidget *AWindow, Qt::Key AKey)
{
    AWindow->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(AWindow));
    QTest::keyClick(AWindow, AKey, Qt::ControlModifier);
}

} // namespace

class TestCloudCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(FHome.isValid());
        Kit::IsolateUserFolders(FHome);
        DialogsTestHook::Enable(true);
        QVERIFY(FServer.Listen());
        qputenv("EXAMORA_DATABASE_URL", FServer.RootUrl().toString().toUtf8());
        qputenv("EXAMORA_DATABASE_SECRET", Secret.toUtf8());
        qputenv("EXAMORA_LINK_PREFIX", Prefix.toUtf8());
    }

    void uploadThenResultsThenProperties()
    {
        const QString file = FHome.filePath(u"cloud.qzt"_s);
        QVERIFY(Kit::WriteSimpleTest(file, u"Облако"_s, u"q"_s, 2));
        auto window = Kit::ShowWindow();
        window->OpenTest(file);
        QVERIFY(!window->Edited());

        // Ctrl+U, Enter: uploaded, and the code of the new ID is shown.
        WithModal([&] { Press(window.get(), Qt::Key_U); },
                  [&](QDialog &AUpload) {
                      QCOMPARE(AUpload.windowTitle(), u"Загрузка теста на сервер"_s);
                      QTest::keyClick(&AUpload, Qt::Key_Return);
                      auto *close = AUpload.findChild<QPushButton *>(u"btnCancelOrClose"_s);
                      QTRY_COMPARE_WITH_TIMEOUT(close->text(), u"Закрыть"_s, 20000);
                      QCOMPARE(FServer.RequestCount(), 1);
                      AUpload.close();
                  });
        QVERIFY(window->Edited());
        // The identity taken back is one step of the history.
        const QString id = window->Test().ID();
        QCOMPARE(Kit::Action(*window, "actUndo")->text(), u"Отменить: загрузка на сервер"_s);
        Kit::Action(*window, "actUndo")->trigger();
        QVERIFY(window->Test().ID().isEmpty());
        QVERIFY(!window->Edited());
        Kit::Action(*window, "actRedo")->trigger();
        QCOMPARE(window->Test().ID(), id);
        QVERIFY(window->Edited());
        Kit::Action(*window, "actSave")->trigger();
        TTest saved;
        QVERIFY(saved.LoadFromFile(file));
        QCOMPARE(saved.ID().size(), 20); // a push key
        QVERIFY(saved.Uploaded() > 0);
        QVERIFY(!FServer.Value(u"tests/"_s + saved.ID()).isEmpty());

        // Ctrl+R: that ID's results.
        FServer.SetValue(u"results/"_s + saved.ID(),
                         R"({"r1":{"surname":"Иванова","name":"Анна","group":"7Б","mark":9,)"
                         R"("started":"2024-03-05T07:05:00Z","ended":"2024-03-05T07:25:00Z"}})");
        WithModal([&] { Press(window.get(), Qt::Key_R); },
                  [&](QDialog &AResults) {
                      auto &results = static_cast<TfmResults &>(AResults);
                      QTRY_COMPARE_WITH_TIMEOUT(results.Results().Count(), 1, 20000);
                      QCOMPARE(results.Results().Items(0)->Surname(), u"Иванова"_s);
                  });

        // Ctrl+I: the ID, the upload time and the same code as the upload dialog's.
        WithModal([&] { Press(window.get(), Qt::Key_I); },
                  [&](QDialog &AProperties) {
                      QCOMPARE(AProperties.findChild<QLabel *>(u"lbID"_s)->text(), saved.ID());
                      QCOMPARE(AProperties.findChild<QLabel *>(u"lbUploaded"_s)->text(),
                               OleToDateTime(saved.Uploaded()).toString(u"hh:mm:ss dd.MM.yyyy"_s));
                      QCOMPARE(AProperties.findChild<TQrImage *>(u"imQR"_s)->Bitmap(),
                               AccessQrCode::QrImage(AccessQrCode::AccessLink(Prefix, saved.ID())));
                  });
        QVERIFY(!window->Edited());
    }

private:
    QTemporaryDir FHome;
    TFakeDatabase FServer{Secret};
};

QTEST_MAIN(TestCloudCommands)
#include "tst_cloudcommands.moc"
