// The server settings dialog: the classroom server or the cloud database with its three values,
// checked before they are written, with the environment's overrides named.

#include "Common/Dialogs.h"
#include "Data/Cloud/DatabaseSettings.h"
#include "Data/Cloud/NetworkAddresses.h"
#include "DialogTestKit.h"
#include "Forms/ServerSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The three variables that override the file's values. init and cleanup unset every one of them,
// so an override set by one test never reaches the next.
const char *const Variables[] = {"EXAMORA_DATABASE_URL", "EXAMORA_DATABASE_SECRET", "EXAMORA_LINK_PREFIX"};

using DialogKit::Control;

// Looks up a line edit on the form by its object name through DialogKit::Control, so the name must
// match the form's own.
QLineEdit *Edit(const QWidget &AForm, const char *AName)
{
    return Control<QLineEdit>(AForm, AName);
}

// Sends a real left click to the named push button, so the dialog runs its own handler, including
// validation and any message box, just as for a user.
void Click(const QWidget &AForm, const char *AButton)
{
    QTest::mouseClick(Control<QPushButton>(AForm, AButton), Qt::LeftButton);
}

// The dialog is created without a parent and owned by the caller, so it is destroyed at the end of
// each test. If the window is never exposed, only a warning is printed and the test goes on with
// the form.
std::unique_ptr<TfmServerSettings> ShowDialog()
{
    auto form = std::make_unique<TfmServerSettings>(nullptr);
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("settings dialog not exposed");
    return form;
}

// Sets the three cloud edits with setText rather than typing, so no key handling is involved. The
// values are checked only when a test then presses OK.
void Fill(const QWidget &AForm, const QString &AUrl, const QString &ASecret, const QString &APrefix)
{
    Edit(AForm, "edDatabaseUrl")->setText(AUrl);
    Edit(AForm, "edSecret")->setText(ASecret);
    Edit(AForm, "edLinkPrefix")->setText(APrefix);
}

// Lets QVERIFY compare what LoadFromFile returns with an expected value. All six values are
// compared, so a wrongly written kind, classroom address or attempt count fails a check as surely
// as a changed URL, secret or prefix.
bool operator==(const TDatabaseSettings &ALeft, const TDatabaseSettings &ARight)
{
    return ALeft.Kind() == ARight.Kind() && ALeft.DatabaseUrl() == ARight.DatabaseUrl() &&
           ALeft.Secret() == ARight.Secret() && ALeft.LinkPrefix() == ARight.LinkPrefix() &&
           ALeft.ClassroomAddress() == ARight.ClassroomAddress() &&
           ALeft.ClassroomAttempts() == ARight.ClassroomAttempts();
}

// The values init writes before each test. After a refused, cancelled or failed dialog, the file
// must still equal these. They are of the cloud kind: choiceEnablesItsFields saves a copy and
// later finds rbCloud checked.
const TDatabaseSettings Stored(u"https://school-db.example.org"_s, u"St0red-secret"_s,
                               u"https://school.example/t/"_s);

} // namespace

class TestServerSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void showsTheFile();
    void validation_data();
    void validation();
    void cancelSavesNothing();
    void defaults();
    void failedWrite();
    void environmentNote_data();
    void environmentNote();
    void overriddenFieldsShowWhatIsInForce_data();
    void overriddenFieldsShowWhatIsInForce();
    void choiceEnablesItsFields();
    void networkAddress_data();
    void networkAddress();
    void environmentFixesTheChoice();
    void attemptsBound_data();
    void attemptsBound();

private:
    // QSettings' user-scope INI path points into this folder for the whole run, so the settings
    // file is created and removed here and nowhere else.
    QTemporaryDir FDir;
};

// Test mode and the INI path must be set before FileName is first asked. The startsWith check
// proves the redirection took hold before any test writes. The hook lets tests queue answers with
// PushAnswer and read the texts of boxes with TakeMessages.
void TestServerSettings::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(FDir.isValid());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, FDir.path());
    QVERIFY(TDatabaseSettings::FileName().startsWith(FDir.path()));
    DialogsTestHook::Enable(true);
}

// Every test starts with no overrides and a file holding exactly Stored. The old file is removed
// first, so raw keys written by an earlier test, such as classroom/attempts in attemptsBound, do
// not survive. The hook is reset and enabled again. The address candidates are fixed to two, so
// the classroom rows behave the same on any machine.
void TestServerSettings::init()
{
    for (const char *name : Variables)
        qunsetenv(name);
    QFile::remove(TDatabaseSettings::FileName());
    QVERIFY(TDatabaseSettings::SaveToFile(Stored));
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
    NetworkAddresses::SetCandidatesForTest(QStringList{u"192.168.1.5"_s, u"10.0.0.8"_s});
}

// Unsets the overrides once more, so the last test's variables don't stay in the process
// environment after the run.
void TestServerSettings::cleanup()
{
    for (const char *name : Variables)
        qunsetenv(name);
}

// On opening, the edits show the file's values, the secret is masked, and OK is both the default
// button and the focus. Equal minimum and maximum sizes mean the 520-pixel width is fixed.
void TestServerSettings::showsTheFile()
{
    const auto form = ShowDialog();
    QCOMPARE(form->windowTitle(), u"Настройки сервера"_s);
    QCOMPARE(Edit(*form, "edDatabaseUrl")->text(), Stored.DatabaseUrl());
    QCOMPARE(Edit(*form, "edSecret")->text(), Stored.Secret());
    QCOMPARE(Edit(*form, "edLinkPrefix")->text(), Stored.LinkPrefix());
    QCOMPARE(Edit(*form, "edSecret")->echoMode(), QLineEdit::Password);
    const auto *ok = Control<QPushButton>(*form, "btnOk");
    QVERIFY(ok->isDefault());
    QCOMPARE(form->focusWidget(), ok);
    QCOMPARE(Control<QPushButton>(*form, "btnCancel")->text(), u"Отмена"_s);
    QCOMPARE(form->width(), 520);
    QCOMPARE(form->minimumSize(), form->maximumSize());
}

void TestServerSettings::validation_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("secret");
    QTest::addColumn<QString>("prefix");
    // Empty when the values are saved; otherwise the edit that gets the focus back.
    QTest::addColumn<QString>("badField");
    QTest::addColumn<QString>("message");

    const QString secret = u"New-secret"_s;
    const QString prefix = u"https://new.example/t/"_s;
    QTest::newRow("https") << u"https://new-db.example.org/"_s << secret << prefix << QString() << QString();
    QTest::newRow("http to 127.0.0.1")
        << u"http://127.0.0.1:9000/"_s << secret << prefix << QString() << QString();
    QTest::newRow("http to ::1") << u"http://[::1]:9000"_s << secret << prefix << QString() << QString();
    QTest::newRow("http to localhost")
        << u"http://localhost:9000"_s << secret << prefix << QString() << QString();
    QTest::newRow("no URL") << u"examora db"_s << secret << prefix << u"edDatabaseUrl"_s
                            << u"Адрес базы данных"_s;
    QTest::newRow("empty URL") << QString() << secret << prefix << u"edDatabaseUrl"_s
                               << u"Адрес базы данных"_s;
    QTest::newRow("plain http elsewhere")
        << u"http://db.example.org"_s << secret << prefix << u"edDatabaseUrl"_s << u"Адрес базы данных"_s;
    QTest::newRow("no host") << u"https://"_s << secret << prefix << u"edDatabaseUrl"_s
                             << u"Адрес базы данных"_s;
    QTest::newRow("query") << u"https://db.example.org/?auth=x"_s << secret << prefix << u"edDatabaseUrl"_s
                           << u"Адрес базы данных"_s;
    QTest::newRow("no secret") << u"https://db.example.org"_s << u"  "_s << prefix << u"edSecret"_s
                               << u"Секретный ключ"_s;
    QTest::newRow("prefix without slash")
        << u"https://db.example.org"_s << secret << u"https://new.example/t"_s << u"edLinkPrefix"_s
        << u"Префикс ссылки доступа"_s;
    QTest::newRow("prefix no URL") << u"https://db.example.org"_s << secret << u"t/"_s << u"edLinkPrefix"_s
                                   << u"Префикс ссылки доступа"_s;
}

// A queued Ok answer is pushed only for rows that expect a box, since there exactly one box must
// appear. In accepted rows, any box is a failure, and its text is printed through QVERIFY2.
void TestServerSettings::validation()
{
    QFETCH(QString, url);
    QFETCH(QString, secret);
    QFETCH(QString, prefix);
    QFETCH(QString, badField);
    QFETCH(QString, message);

    const auto form = ShowDialog();
    Fill(*form, url, secret, prefix);
    if (!badField.isEmpty())
        DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Click(*form, "btnOk");

    const QStringList boxes = DialogsTestHook::TakeMessages();
    if (badField.isEmpty()) {
        QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(u'\n')));
        QCOMPARE(form->result(), int(QDialog::Accepted));
        QVERIFY(TDatabaseSettings::LoadFromFile() == TDatabaseSettings(url, secret, prefix));
        return;
    }
    // Refused: one box, the dialog stays open, the focus goes back to the refused edit, and the
    // file still holds Stored.
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].startsWith(message), qPrintable(boxes[0]));
    QVERIFY(form->isVisible());
    QCOMPARE(form->focusWidget(), Edit(*form, qPrintable(badField)));
    QVERIFY(TDatabaseSettings::LoadFromFile() == Stored);
}

// Changing all three edits and then pressing Cancel must reject and hide the dialog without
// writing anything.
void TestServerSettings::cancelSavesNothing()
{
    const auto form = ShowDialog();
    Fill(*form, u"https://other.example.org"_s, u"Other"_s, u"https://other.example/t/"_s);
    Click(*form, "btnCancel");
    QCOMPARE(form->result(), int(QDialog::Rejected));
    QVERIFY(!form->isVisible());
    QVERIFY(TDatabaseSettings::LoadFromFile() == Stored);
}

// The defaults button fills each edit from TDatabaseSettings' default getters and keeps the secret
// masked.
void TestServerSettings::defaults()
{
    const auto form = ShowDialog();
    Click(*form, "btnDefaults");
    QCOMPARE(Edit(*form, "edDatabaseUrl")->text(), TDatabaseSettings::DefaultDatabaseUrl());
    QCOMPARE(Edit(*form, "edSecret")->text(), TDatabaseSettings::DefaultSecret());
    QCOMPARE(Edit(*form, "edSecret")->echoMode(), QLineEdit::Password);
    QCOMPARE(Edit(*form, "edLinkPrefix")->text(), TDatabaseSettings::DefaultLinkPrefix());
    // Filled in, not saved until OK.
    QVERIFY(TDatabaseSettings::LoadFromFile() == Stored);
    // After OK, the whole file equals Defaults(). Through the six-value equality, this covers the
    // kind and the classroom values as well as the three edits.
    Click(*form, "btnOk");
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(TDatabaseSettings::LoadFromFile() == TDatabaseSettings::Defaults());
}

void TestServerSettings::failedWrite()
{
    // A file where the settings' folder should be: no one can write there, root neither.
    const QString folder = QFileInfo(TDatabaseSettings::FileName()).absolutePath();
    // The settings folder is removed, and a plain file is opened under its path, so creating the
    // folder and then the settings file fails.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(QFile(folder).open(QIODevice::WriteOnly));

    const auto form = ShowDialog();
    Fill(*form, u"https://other.example.org"_s, u"Other"_s, u"https://other.example/t/"_s);
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Click(*form, "btnOk");
    const QStringList boxes = DialogsTestHook::TakeMessages();
    QCOMPARE(boxes.size(), 1);
    // The box must begin with the write-failure text and must not contain the typed secret
    // "Other". The dialog stays open, so the values are not lost.
    QVERIFY2(boxes[0].startsWith(u"Не удалось записать настройки сервера"_s), qPrintable(boxes[0]));
    QVERIFY(!boxes[0].contains(u"Other"_s));
    QVERIFY(form->isVisible());
    // Removes the blocking file, so the next init can create the folder and save Stored again.
    QVERIFY(QFile::remove(folder));
}

// Each entry of set is a NAME=value assignment. note is the label's exact text, and empty means
// the label is hidden. One variable gets the singular wording and several the plural, with the
// names in the order of Variables. A variable set to an empty value overrides nothing.
void TestServerSettings::environmentNote_data()
{
    QTest::addColumn<QStringList>("set");
    QTest::addColumn<QString>("note");

    QTest::newRow("none") << QStringList() << QString();
    QTest::newRow("empty one overrides nothing") << QStringList{u"EXAMORA_LINK_PREFIX="_s} << QString();
    QTest::newRow("secret")
        << QStringList{u"EXAMORA_DATABASE_SECRET=Env-secret-value"_s}
        << u"Переменная окружения EXAMORA_DATABASE_SECRET сейчас заменяет эти значения."_s;
    QTest::newRow("all three")
        << QStringList{u"EXAMORA_DATABASE_URL=http://127.0.0.1:1"_s,
                       u"EXAMORA_DATABASE_SECRET=Env-secret-value"_s,
                       u"EXAMORA_LINK_PREFIX=https://env.example/t/"_s}
        << u"Переменные окружения EXAMORA_DATABASE_URL, EXAMORA_DATABASE_SECRET, EXAMORA_LINK_PREFIX сейчас "
           u"заменяют эти значения."_s;
}

void TestServerSettings::environmentNote()
{
    QFETCH(QStringList, set);
    QFETCH(QString, note);
    // Splits each assignment at the first '='. For "EXAMORA_LINK_PREFIX=", this sets the name with
    // an empty value.
    for (const QString &assignment : set) {
        const qsizetype equals = assignment.indexOf(u'=');
        qputenv(qPrintable(assignment.left(equals)), assignment.mid(equals + 1).toUtf8());
    }
    const auto form = ShowDialog();
    const auto *label = Control<QLabel>(*form, "lbEnvironment");
    QCOMPARE(label->isVisible(), !note.isEmpty());
    if (!note.isEmpty())
        QCOMPARE(label->text(), note);
    // Names only: no value of the environment shows anywhere in the dialog.
    for (const QLabel *any : form->findChildren<QLabel *>())
        QVERIFY(!any->text().contains(u"Env-secret-value"_s) && !any->text().contains(u"env.example"_s));
    // The note is not cut: the fixed height makes room for it.
    QVERIFY(!label->isVisible() || label->geometry().bottom() < Control<QPushButton>(*form, "btnOk")->y());
}

// Each row pairs a variable with the one edit it locks and the value that edit must then show.
void TestServerSettings::overriddenFieldsShowWhatIsInForce_data()
{
    QTest::addColumn<QString>("variable");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("database") << u"EXAMORA_DATABASE_URL"_s << u"edDatabaseUrl"_s << u"http://127.0.0.1:9000"_s;
    QTest::newRow("secret") << u"EXAMORA_DATABASE_SECRET"_s << u"edSecret"_s << u"Env-secret-value"_s;
    QTest::newRow("link prefix") << u"EXAMORA_LINK_PREFIX"_s << u"edLinkPrefix"_s << u"https://env.example/t/"_s;
}

// The overridden edit shows the variable's value and is read-only, while the other two stay
// editable. The secret stays masked even when its value comes from the environment.
void TestServerSettings::overriddenFieldsShowWhatIsInForce()
{
    QFETCH(QString, variable);
    QFETCH(QString, field);
    QFETCH(QString, value);
    qputenv(qPrintable(variable), value.toUtf8());
    const auto form = ShowDialog();
    QLineEdit *overridden = Edit(*form, qPrintable(field));
    QCOMPARE(overridden->text(), value);
    QVERIFY(overridden->isReadOnly());
    QCOMPARE(Edit(*form, "edSecret")->echoMode(), QLineEdit::Password);
    for (const char *other : {"edDatabaseUrl", "edSecret", "edLinkPrefix"})
        QCOMPARE(Edit(*form, other)->isReadOnly(), field == QLatin1String(other));

    // The defaults leave the variable's value in place; OK keeps the file's own value there.
    Click(*form, "btnDefaults");
    QCOMPARE(overridden->text(), value);
    Click(*form, "btnOk");
    QCOMPARE(form->result(), int(QDialog::Accepted));
    // After Defaults and OK, the file keeps its own value only where the variable was in force. In
    // the secret row, for example, the written secret is still "St0red-secret", while the URL and
    // the prefix become the defaults.
    const TDatabaseSettings written = TDatabaseSettings::LoadFromFile();
    const TDatabaseSettings defaults = TDatabaseSettings::Defaults();
    QCOMPARE(written.DatabaseUrl(), field == u"edDatabaseUrl"_s ? Stored.DatabaseUrl() : defaults.DatabaseUrl());
    QCOMPARE(written.Secret(), field == u"edSecret"_s ? Stored.Secret() : defaults.Secret());
    QCOMPARE(written.LinkPrefix(), field == u"edLinkPrefix"_s ? Stored.LinkPrefix() : defaults.LinkPrefix());
}

// Starts from a classroom-kind file that still holds Stored's cloud values. With classroom chosen,
// the cloud edits are disabled and the address box is enabled. Choosing cloud swaps the two.
void TestServerSettings::choiceEnablesItsFields()
{
    TDatabaseSettings classroom = Stored;
    classroom.SetKind(TServerKind::Classroom);
    QVERIFY(TDatabaseSettings::SaveToFile(classroom));
    const auto form = ShowDialog();
    auto *rbClassroom = Control<QRadioButton>(*form, "rbClassroom");
    auto *rbCloud = Control<QRadioButton>(*form, "rbCloud");
    QCOMPARE(rbClassroom->text(), u"Сервер класса (этот компьютер)"_s);
    QCOMPARE(rbCloud->text(), u"Облачная база данных"_s);
    QVERIFY(rbClassroom->isChecked());
    QVERIFY(rbClassroom->isEnabled() && rbCloud->isEnabled());
    QCOMPARE(form->focusWidget(), Control<QPushButton>(*form, "btnOk"));
    const auto cloudFieldsEnabled = [&form] {
        return Edit(*form, "edDatabaseUrl")->isEnabled() && Edit(*form, "edSecret")->isEnabled() &&
               Edit(*form, "edLinkPrefix")->isEnabled();
    };
    QVERIFY(!cloudFieldsEnabled());
    QVERIFY(Control<QComboBox>(*form, "cbAddress")->isEnabled());

    rbCloud->click();
    QVERIFY(rbCloud->isChecked());
    QVERIFY(cloudFieldsEnabled());
    QVERIFY(!Control<QComboBox>(*form, "cbAddress")->isEnabled());
    // The cloud's fields are checked once they are in use.
    Edit(*form, "edLinkPrefix")->setText(u"t/"_s);
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    Click(*form, "btnOk");
    QCOMPARE(DialogsTestHook::TakeMessages().size(), 1);
    Edit(*form, "edLinkPrefix")->setText(Stored.LinkPrefix());
    Click(*form, "btnOk");
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(TDatabaseSettings::LoadFromFile() == Stored);

    // A second dialog reads the cloud choice back. Switching to classroom and pressing OK writes a
    // value equal to the classroom copy, so the cloud values stay in the file unchanged.
    const auto again = ShowDialog();
    QVERIFY(Control<QRadioButton>(*again, "rbCloud")->isChecked());
    Control<QRadioButton>(*again, "rbClassroom")->click();
    Click(*again, "btnOk");
    QVERIFY(TDatabaseSettings::LoadFromFile() == classroom);
}

// Row "none" shows a not-connected text, "one" shows its only address as text, and "several" shows
// the combo box instead of a label.
void TestServerSettings::networkAddress_data()
{
    QTest::addColumn<QStringList>("candidates");
    // What the address row shows when there is no choice to make; empty with the box.
    QTest::addColumn<QString>("shown");
    QTest::newRow("none") << QStringList() << u"Компьютер не подключён к сети"_s;
    QTest::newRow("one") << QStringList{u"192.168.1.5"_s} << u"192.168.1.5"_s;
    QTest::newRow("several") << QStringList{u"192.168.1.5"_s, u"10.0.0.8"_s} << QString();
}

// The file is set to classroom kind so the address row is in use. Exactly one of the box and the
// label is visible, depending on whether there is a choice to make.
void TestServerSettings::networkAddress()
{
    QFETCH(QStringList, candidates);
    QFETCH(QString, shown);
    NetworkAddresses::SetCandidatesForTest(candidates);
    TDatabaseSettings classroom = Stored;
    classroom.SetKind(TServerKind::Classroom);
    QVERIFY(TDatabaseSettings::SaveToFile(classroom));

    const auto form = ShowDialog();
    QCOMPARE(Control<QLabel>(*form, "lbAddressTitle")->text(), u"Адрес в сети:"_s);
    auto *box = Control<QComboBox>(*form, "cbAddress");
    auto *label = Control<QLabel>(*form, "lbAddress");
    QCOMPARE(box->isVisible(), shown.isEmpty());
    QCOMPARE(label->isVisible(), !shown.isEmpty());
    if (!shown.isEmpty()) {
        QCOMPARE(label->text(), shown);
        return;
    }
    // The box lists "Автоматически" first, then the candidates in their given order, and opens on
    // the automatic entry.
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    QCOMPARE(items, QStringList{u"Автоматически"_s} + candidates);
    QCOMPARE(box->currentIndex(), 0);
    box->setCurrentIndex(2);
    Click(*form, "btnOk");
    QCOMPARE(TDatabaseSettings::LoadFromFile().ClassroomAddress(), u"10.0.0.8"_s);
    QCOMPARE(TDatabaseSettings::Load().ActiveLinkPrefix(), u"http://10.0.0.8:8737/t/"_s);

    // The chosen address is shown chosen next time; automatic clears it.
    const auto again = ShowDialog();
    box = Control<QComboBox>(*again, "cbAddress");
    QCOMPARE(box->currentIndex(), 2);
    // Index 0, automatic, is written as an empty classroom address.
    box->setCurrentIndex(0);
    Click(*again, "btnOk");
    QVERIFY(TDatabaseSettings::LoadFromFile().ClassroomAddress().isEmpty());
}

// With the URL variable set, the dialog shows cloud chosen and disables both radio buttons. Only
// the URL edit becomes read-only, and the secret stays editable. OK still accepts, and the file
// keeps Classroom as its kind.
void TestServerSettings::environmentFixesTheChoice()
{
    TDatabaseSettings classroom = Stored;
    classroom.SetKind(TServerKind::Classroom);
    QVERIFY(TDatabaseSettings::SaveToFile(classroom));
    qputenv("EXAMORA_DATABASE_URL", "http://127.0.0.1:9000");
    const auto form = ShowDialog();
    auto *rbClassroom = Control<QRadioButton>(*form, "rbClassroom");
    auto *rbCloud = Control<QRadioButton>(*form, "rbCloud");
    QVERIFY(rbCloud->isChecked());
    QVERIFY(!rbCloud->isEnabled() && !rbClassroom->isEnabled());
    QVERIFY(Control<QLabel>(*form, "lbEnvironment")->isVisible());
    QVERIFY(Edit(*form, "edDatabaseUrl")->isReadOnly());
    QVERIFY(!Edit(*form, "edSecret")->isReadOnly());
    // The file keeps its own choice.
    Click(*form, "btnOk");
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(TDatabaseSettings::LoadFromFile().Kind(), TServerKind::Classroom);
}

void TestServerSettings::attemptsBound_data()
{
    // What the file holds under classroom/attempts (empty: nothing), what the box then shows, the
    // value typed in and what the file keeps after OK.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("typed");
    QTest::addColumn<int>("kept");
    // A missing value shows the default 3. The valid range is 0 to 1000, and 0 is shown as "без
    // ограничения".
    QTest::newRow("none: the default") << QString() << u"3"_s << 5 << 5;
    QTest::newRow("no bound") << u"0"_s << u"без ограничения"_s << 0 << 0;
    QTest::newRow("the most") << u"1000"_s << u"1000"_s << 1 << 1;
    // 1001, -1 and "many" are read as the default 3, since they fall outside 0 to 1000 or are not
    // numbers.
    QTest::newRow("too many: the default") << u"1001"_s << u"3"_s << 0 << 0;
    QTest::newRow("negative: the default") << u"-1"_s << u"3"_s << 1000 << 1000;
    // Typing 2000 keeps 1000: the spin box clamps a value set above its maximum.
    QTest::newRow("not a number: the default") << u"many"_s << u"3"_s << 2000 << 1000;
}

// The file is first saved as classroom kind, then its attempts key is edited raw. The QSettings
// object sits in its own block, so it is destroyed, and its change written, before the dialog
// reads the file.
void TestServerSettings::attemptsBound()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QFETCH(int, typed);
    QFETCH(int, kept);
    TDatabaseSettings classroom = Stored;
    classroom.SetKind(TServerKind::Classroom);
    QVERIFY(TDatabaseSettings::SaveToFile(classroom));
    {
        QSettings file(TDatabaseSettings::FileName(), QSettings::IniFormat);
        if (stored.isEmpty())
            file.remove(u"classroom/attempts"_s);
        else
            file.setValue(u"classroom/attempts"_s, stored);
    }

    const auto form = ShowDialog();
    QCOMPARE(Control<QLabel>(*form, "lbAttemptsTitle")->text(), u"Попыток с одного устройства:"_s);
    auto *box = Control<QSpinBox>(*form, "sbAttempts");
    // The title label is the spin box's buddy. box->text() is what the box displays, so row "no
    // bound" checks the special text rather than the number 0.
    QCOMPARE(Control<QLabel>(*form, "lbAttemptsTitle")->buddy(), box);
    QCOMPARE(box->text(), shown);
    QVERIFY(box->isEnabled());
    box->setValue(typed);
    Click(*form, "btnOk");
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(TDatabaseSettings::LoadFromFile().ClassroomAttempts(), kept);

    // Shown again as kept; the defaults bring back 3; the cloud has no use for it.
    const auto again = ShowDialog();
    box = Control<QSpinBox>(*again, "sbAttempts");
    QCOMPARE(box->value(), kept);
    Click(*again, "btnDefaults");
    QCOMPARE(box->value(), 3);
    Control<QRadioButton>(*again, "rbCloud")->click();
    QVERIFY(!box->isEnabled());
}

QTEST_MAIN(TestServerSettings)
#include "tst_serversettings.moc"
