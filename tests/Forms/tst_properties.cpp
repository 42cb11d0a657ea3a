/*
 * Checks the test-properties dialog as a Qt Test suite. Data rows build a TTest through MakeTest,
 * ShowDialog opens the dialog for it, and the checks read its child widgets by object name through
 * DialogKit::Control. initTestCase sets HOME and the link prefix once for the whole run. init
 * resets and enables DialogsTestHook before every test, so queued file names and answers, and
 * recorded messages, never carry over from one test to the next. The checks cover the dialog's
 * look and fields, five ways of closing it, and saving and printing the QR code, whose bitmap is
 * compared with AccessQrCode's output and with the upload dialog's.
 */
#include "Common/Dialogs.h"
#include "Data/Cloud/AccessQrCode.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Model/Testing.h"
#include "DialogTestKit.h"
#include "Forms/Properties.h"
#include "Forms/Upload.h"
#include "PdfTools.h"
#include "Widgets/QrCodePanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The link prefix exported in initTestCase; looks rebuilds the expected QR code from this same
// value, so the two must agree.
const QString Prefix = u"https://examora.test/t/"_s;
// OldTitle is what the TTest holds and NewTitle is what gets typed into the dialog, so a check can
// tell the test's title from the edited one.
const QString OldTitle = u"Старый заголовок"_s;
const QString NewTitle = u"Новый заголовок"_s;

// Builds a test holding only what the dialog shows. An empty AID stands for a test never uploaded,
// and AUploaded is the value DateTimeToOle gives, 0 when never uploaded.
std::unique_ptr<TTest> MakeTest(const QString &AID, const QString &ATitle, bool AShuffle, double AUploaded)
{
    auto test = std::make_unique<TTest>();
    test->SetTitle(ATitle);
    test->SetID(AID);
    test->SetShuffle(AShuffle);
    test->SetUploaded(AUploaded);
    return test;
}

template <typename T> std::unique_ptr<T> ShowDialog(const TTest &ATest)
{
    return DialogKit::Show<T>(ATest);
}

using DialogKit::Control;

// The bitmap of the imQR panel: a null QImage for a test without an ID, otherwise the code of its
// access link.
QImage ShownCode(const QWidget &ADialog)
{
    return Control<TQrImage>(ADialog, "imQR")->Bitmap();
}

} // namespace

class tst_Properties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void looks_data();
    void looks();
    void closing_data();
    void closing();
    void saveProposesTheOpenedTitle();
    void printsOnePage();

private:
    // Temporary home folder that lives for the whole run, so anything the dialogs write under HOME
    // goes away with it.
    QTemporaryDir FHome;
};

void tst_Properties::initTestCase()
{
    // Checked first, because an invalid folder would point HOME at an empty path.
    QVERIFY(FHome.isValid());
    qputenv("HOME", FHome.path().toLocal8Bit());
    QStandardPaths::setTestModeEnabled(true);
    qputenv("EXAMORA_LINK_PREFIX", Prefix.toUtf8());
    // The upload dialog of the comparison is never sent anywhere.
    qputenv("EXAMORA_DATABASE_URL", "http://127.0.0.1:9");
}

void tst_Properties::init()
{
    // Clears queued answers, file names and recorded messages left by the previous test, then
    // routes the program's dialogs through the hook.
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
}

void tst_Properties::looks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("shuffle");
    QTest::addColumn<QString>("uploaded");
    // Three rows: never uploaded (empty ID and time), uploaded with an empty title, and a time in
    // the last seconds of a year, which the label must show unchanged.
    QTest::newRow("never uploaded") << QString() << OldTitle << true << QString();
    QTest::newRow("uploaded") << u"-NxK1"_s << QString() << false << u"07:08:09 05.03.2024"_s;
    QTest::newRow("uploaded, late in the day") << u"K2"_s << OldTitle << true << u"23:59:58 31.12.2023"_s;
}

void tst_Properties::looks()
{
    QFETCH(QString, id);
    QFETCH(QString, title);
    QFETCH(bool, shuffle);
    QFETCH(QString, uploaded);
    // The uploaded text is parsed with the same format the label must show, so "07:08:09
    // 05.03.2024" becomes the stored time and has to come back as exactly that text; an empty text
    // gives 0.
    const double ole = uploaded.isEmpty()
                           ? 0
                           : DateTimeToOle(QDateTime::fromString(uploaded, u"hh:mm:ss dd.MM.yyyy"_s));
    const auto test = MakeTest(id, title, shuffle, ole);
    const auto dialog = ShowDialog<TfmProperties>(*test);
    // A test counts as uploaded exactly when it has an ID; the upload time plays no part in this.
    const bool isUploaded = !id.isEmpty();

    QCOMPARE(dialog->windowTitle(), u"Сведения о тесте"_s);
    // Wider only where this platform's font needs room for the check box's text.
    QVERIFY(dialog->width() >= 473);
    QCOMPARE(dialog->height(), 626);
    QCOMPARE(Control<QPlainTextEdit>(*dialog, "mmTestHeader")->toPlainText(), title);
    QCOMPARE(Control<QCheckBox>(*dialog, "cbShuffle")->isChecked(), shuffle);
    QCOMPARE(Control<QLabel>(*dialog, "lbID")->text(), id);
    QCOMPARE(Control<QLabel>(*dialog, "lbUploaded")->text(), uploaded);
    // Each of these controls must be enabled exactly when the test is uploaded; the control's name
    // serves as the failure message.
    for (const char *name : {"loID", "loUploaded", "lbQRTitle", "sbQRSave", "sbQRPrint"})
        QVERIFY2(Control(*dialog, name)->isEnabled() == isUploaded, name);
    auto *ok = Control<QPushButton>(*dialog, "btnOK");
    QVERIFY(ok->isDefault());
    // QTRY, because focus arrives only once the event loop has activated the window.
    QTRY_COMPARE(QApplication::focusWidget(), ok);

    if (!isUploaded) {
        QCOMPARE(ShownCode(*dialog), QImage());
        return;
    }
    // The expected code is rebuilt from the prefix and the ID; the upload dialog for the same test
    // must then show an identical bitmap.
    QCOMPARE(ShownCode(*dialog), AccessQrCode::QrImage(AccessQrCode::AccessLink(Prefix, id)));
    const auto upload = ShowDialog<TfmUpload>(*test);
    QCOMPARE(ShownCode(*dialog), ShownCode(*upload));
}

void tst_Properties::closing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("result");
    // how is a button's object name or one of Enter, Esc and close; result is the QDialog result
    // code expected from finished.
    QTest::newRow("OK") << u"btnOK"_s << int(QDialog::Accepted);
    QTest::newRow("Отмена") << u"btnCancel"_s << int(QDialog::Rejected);
    QTest::newRow("Enter") << u"Enter"_s << int(QDialog::Accepted);
    QTest::newRow("Esc") << u"Esc"_s << int(QDialog::Rejected);
    QTest::newRow("close box") << u"close"_s << int(QDialog::Rejected);
}

void tst_Properties::closing()
{
    QFETCH(QString, how);
    QFETCH(int, result);
    const auto test = MakeTest(u"K1"_s, OldTitle, false, 0);
    const auto dialog = ShowDialog<TfmProperties>(*test);
    // Exactly one finished signal must arrive, whichever way the dialog is closed.
    QSignalSpy finished(dialog.get(), &QDialog::finished);

    // Edits change nothing inside the dialog; the caller reads them after OK.
    Control<QPlainTextEdit>(*dialog, "mmTestHeader")->setPlainText(NewTitle);
    // Toggles shuffle from false to true, which the Shuffle check below expects.
    Control<QCheckBox>(*dialog, "cbShuffle")->click();
    // Enabled because the test has the ID K1.
    QVERIFY(Control(*dialog, "sbQRSave")->isEnabled());

    if (how == u"Enter")
        QTest::keyClick(dialog.get(), Qt::Key_Return);
    else if (how == u"Esc")
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
    else if (how == u"close")
        dialog->close();
    else
        QTest::mouseClick(Control<QPushButton>(*dialog, how.toLatin1().constData()), Qt::LeftButton);

    QTRY_COMPARE(finished.size(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), result);
    // The dialog's getters keep the edits whatever the result, while the TTest passed in stays
    // unchanged whichever way the dialog closes.
    QCOMPARE(dialog->TestHeader(), NewTitle);
    QVERIFY(dialog->Shuffle());
    QCOMPARE(test->Title(), OldTitle);
    QVERIFY(!test->Shuffle());
}

void tst_Properties::saveProposesTheOpenedTitle()
{
    QTemporaryDir folder;
    const auto test = MakeTest(u"K1"_s, OldTitle, false, 0);
    const auto dialog = ShowDialog<TfmProperties>(*test);
    Control<QPlainTextEdit>(*dialog, "mmTestHeader")->setPlainText(NewTitle);

    const QString file = folder.filePath(u"code.png"_s);
    // Queues the file name the hook returns to the next file dialog.
    DialogsTestHook::PushFileName(file);
    QTest::mouseClick(Control<QToolButton>(*dialog, "sbQRSave"), Qt::LeftButton);

    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), u"Сохранение QR-кода"_s);
    // The proposed name comes from the title the test had when the dialog opened, OldTitle plus
    // ".png", and not from the edited NewTitle.
    QCOMPARE(DialogsTestHook::LastProposedFileName(), OldTitle + u".png"_s);
    // Converted to RGB32 so the comparison checks pixels rather than whatever format loading the
    // PNG produces.
    QCOMPARE(QImage(file, "png").convertToFormat(QImage::Format_RGB32), ShownCode(*dialog));
    // No message box means the save reported no error.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
}

void tst_Properties::printsOnePage()
{
    QTemporaryDir folder;
    const auto test = MakeTest(u"K1"_s, OldTitle, false, 0);
    const auto dialog = ShowDialog<TfmProperties>(*test);
    const QString file = folder.filePath(u"code.pdf"_s);
    // Queues the file the next print goes to, so printing writes a PDF instead of using a printer.
    DialogsTestHook::PushPrintToFile(file);
    QTest::mouseClick(Control<QToolButton>(*dialog, "sbQRPrint"), Qt::LeftButton);

    // These checks run before the skip, so they still apply where the PDF tools are absent.
    QVERIFY(QFile::exists(file));
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
    if (!PdfTools::Available())
        QSKIP("poppler-utils are not installed");
    // Page count and image sizes are read with external PDF tools; the PDF must hold exactly one
    // page and one image at the shown bitmap's pixel size, e.g. a 100x100 code gives {"100x100"}.
    QCOMPARE(PdfTools::PageCount(file), 1);
    const QSize code = ShownCode(*dialog).size();
    QCOMPARE(PdfTools::ImageSizes(file), QStringList{u"%1x%2"_s.arg(code.width()).arg(code.height())});
}

QTEST_MAIN(tst_Properties)
#include "tst_properties.moc"
