/*
 * Tests of the about window: its fixed layout, centring on an owner, the version line, its
 * pictures, how the close tile and the mail link react to the pointer and keys, and that the main
 * window's About action leaves no dialog behind. Each test function opens a fresh form through
 * ShowAbout, and cleanup fails a test that leaves captured messages untaken. Pointer input is
 * built from named steps replayed by Play, which sends enter and leave events directly and press
 * and release through QTest.
 */
#include "Common/Palette.h"
#include "Data/State/FileVersion.h"
#include "Forms/About.h"
#include "MainWindowKit.h"
#include "Widgets/Tile.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>

namespace {

using DialogKit::Control;

// Stands in for the desktop's mail program.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // URLs are kept in arrival order, so one click must give exactly one entry.
    QList<QUrl> Urls;
public slots:
    // The slot's name must match the "Open" string given to QDesktopServices::setUrlHandler, which
    // calls it by name through the meta-object system.
    void Open(const QUrl &AUrl) { Urls << AUrl; }
};

std::unique_ptr<TfmAbout> ShowAbout(QWidget *AOwner = nullptr)
{
    auto form = std::make_unique<TfmAbout>(AOwner);
    form->show();
    // A timeout only warns; the comparisons that follow decide.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("about window not exposed");
    return form;
}

void Enter(QWidget *AWidget)
{
    // The centre in the widget's own coordinates, mapped to the window and to the screen, gives
    // the three positions QEnterEvent takes.
    const QPointF pos = QRectF(AWidget->rect()).center();
    QEnterEvent event(pos, AWidget->mapTo(AWidget->window(), pos), AWidget->mapToGlobal(pos));
    QCoreApplication::sendEvent(AWidget, &event);
}

void Leave(QWidget *AWidget)
{
    // A bare Leave event with no position is enough to end hover.
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(AWidget, &event);
}

void Click(QWidget *AWidget)
{
    QTest::mouseClick(AWidget, Qt::LeftButton, {}, AWidget->rect().center());
}

// Runs pointer steps ("enter", "press", "release", "leave") over a control.
void Play(QWidget *AWidget, const QStringList &ASteps)
{
    // Steps run in the given order; press and release both land on the widget's centre, inside it.
    for (const QString &step : ASteps) {
        if (step == QLatin1String("enter"))
            Enter(AWidget);
        else if (step == QLatin1String("leave"))
            Leave(AWidget);
        else if (step == QLatin1String("press"))
            QTest::mousePress(AWidget, Qt::LeftButton, {}, AWidget->rect().center());
        else if (step == QLatin1String("release"))
            QTest::mouseRelease(AWidget, Qt::LeftButton, {}, AWidget->rect().center());
        else
            qFatal("unknown step");
    }
}

} // namespace

class tst_About : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void windowLayout();
    void centredOnOwner();
    void versionFromOwnFile();
    void picturesLoaded();
    void tileLooks_data();
    void tileLooks();
    void linkUnderline_data();
    void linkUnderline();
    void linkClickOpensMail();
    void tileClickCloses();
    void keysClose_data();
    void keysClose();
    void mainWindowDestroysIt();

private:
    // The folder lives as long as the test object, so the redirected home exists for every test
    // function.
    QTemporaryDir FHome;
};

void tst_About::initTestCase()
{
    // Without a valid temporary folder the user folders would be pointed at a path that does not
    // exist.
    QVERIFY(FHome.isValid());
    Kit::IsolateUserFolders(FHome);
}

void tst_About::init()
{
    DialogsTestHook::Reset();
    DialogsTestHook::Enable(true);
}

void tst_About::cleanup()
{
    // Messages captured during a test and not taken by it fail the test here, so an unexpected
    // message box does not pass unnoticed.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList());
}

void tst_About::windowLayout()
{
    const auto form = ShowAbout();
    QCOMPARE(form->windowTitle(), QStringLiteral("О программе"));
    // Size, minimum and maximum all equal, so the window is fixed at 480 by 480.
    QCOMPARE(form->size(), QSize(480, 480));
    QCOMPARE(form->minimumSize(), QSize(480, 480));
    QCOMPARE(form->maximumSize(), QSize(480, 480));
    QCOMPARE(form->palette().color(QPalette::Window), Palette::AboutFill);
    QCOMPARE(Control<QLabel>(*form, "imBackground")->geometry(), QRect(0, 0, 480, 480));
    QCOMPARE(Control<QLabel>(*form, "imTitle")->size(), QSize(128, 56));
    auto *tile = Control<TTile>(*form, "rctClose");
    QCOMPARE(tile->size(), QSize(160, 33));
    QCOMPARE(tile->geometry().center().x(), form->rect().center().x());
    // bottom() is the last pixel row, hence the +1; a 33-pixel tile then spans rows 428 to 460,
    // leaving 19 pixels below it.
    QCOMPARE(tile->geometry().bottom() + 1, 480 - 19);
    QCOMPARE(tile->cursor().shape(), Qt::PointingHandCursor);
    auto *close = Control<QLabel>(*form, "lbClose");
    QCOMPARE(close->text(), QStringLiteral("Закрыть"));
    QCOMPARE(close->palette().color(close->foregroundRole()), Palette::OnDarkText);
    auto *mail = Control<QLabel>(*form, "lbMailTo");
    QCOMPARE(mail->text(), TfmAbout::SupportAddress);
    QCOMPARE(mail->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(mail->palette().color(QPalette::WindowText), Palette::Accent);
    QVERIFY(!Control<QLabel>(*form, "lbCopyright")->text().isEmpty());
}

void tst_About::centredOnOwner()
{
    QWidget owner;
    owner.setGeometry(100, 100, 900, 700);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    const auto form = ShowAbout(&owner);
    // With the owner at (100, 100) sized 900 by 700, QRect::center gives (549, 449), and the
    // form's centre must match it.
    QCOMPARE(form->geometry().center(), owner.geometry().center());
}

void tst_About::versionFromOwnFile()
{
    TFileVersion version;
    // The expected line comes from the version of the running test program's own file, or the
    // fallback text when none can be read.
    const QString expected = ReadFileVersion(QCoreApplication::applicationFilePath(), version)
                                 ? QStringLiteral("Версия: ") + FileVersionToStr(version)
                                 : QStringLiteral("Версия: неизвестна");
    const auto form = ShowAbout();
    QCOMPARE(Control<QLabel>(*form, "lbVersion")->text(), expected);
}

void tst_About::picturesLoaded()
{
    const auto form = ShowAbout();
    QVERIFY(!Control<QLabel>(*form, "imBackground")->pixmap().isNull());
    QVERIFY(!Control<QLabel>(*form, "imTitle")->pixmap().isNull());
}

void tst_About::tileLooks_data()
{
    // Transparent means nothing is drawn for that part.
    const QColor none = Qt::transparent;
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QColor>("stroke");
    QTest::addColumn<QColor>("fill");
    QTest::newRow("untouched") << QStringList() << none << none;
    QTest::newRow("hover") << QStringList{"enter"} << Palette::OnDarkText << none;
    QTest::newRow("pressed") << QStringList{"enter", "press"} << Palette::OnDarkText
                             << Palette::OnDarkPressed;
    QTest::newRow("released inside") << QStringList{"enter", "press", "release"} << Palette::OnDarkText
                                     << none;
    QTest::newRow("left") << QStringList{"enter", "leave"} << none << none;
    // Leaving while pressed clears both stroke and fill, the same as never touching the tile.
    QTest::newRow("left while pressed") << QStringList{"enter", "press", "leave"} << none << none;
}

void tst_About::tileLooks()
{
    QFETCH(QStringList, steps);
    QFETCH(QColor, stroke);
    QFETCH(QColor, fill);
    const auto form = ShowAbout();
    auto *tile = Control<TTile>(*form, "rctClose");
    // A release inside the tile is a click; keep the window open to look at the tile.
    disconnect(tile, &TTile::clicked, form.get(), nullptr);
    Play(tile, steps);
    // Compared as rgba values, so colours built with different colour specs still match when their
    // channels and alpha agree.
    QCOMPARE(tile->Stroke().rgba(), stroke.rgba());
    QCOMPARE(tile->Fill().rgba(), fill.rgba());
    // The pressed fill's alpha is pinned to 16 separately, so a change to that palette entry is
    // caught in every row.
    QCOMPARE(Palette::OnDarkPressed.alpha(), 16);
}

void tst_About::linkUnderline_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("underlined");
    QTest::newRow("untouched") << QStringList() << false;
    QTest::newRow("hover") << QStringList{"enter"} << true;
    QTest::newRow("left") << QStringList{"enter", "leave"} << false;
    // Underlining follows the pointer again after it has left, not only on the first hover.
    QTest::newRow("back again") << QStringList{"enter", "leave", "enter"} << true;
}

void tst_About::linkUnderline()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, underlined);
    const auto form = ShowAbout();
    auto *mail = Control<QLabel>(*form, "lbMailTo");
    Play(mail, steps);
    QCOMPARE(mail->font().underline(), underlined);
}

void tst_About::linkClickOpensMail()
{
    TUrlCatcher catcher;
    // The handler is set before the form opens so the click reaches the catcher instead of the
    // desktop mail program.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "Open");
    const auto form = ShowAbout();
    Click(Control<QLabel>(*form, "lbMailTo"));
    // The handler is removed before any check, so a failing comparison cannot leave it installed
    // for later tests.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.Urls,
             QList<QUrl>{QUrl(QStringLiteral("mailto:support@examora.app?subject=Examora_Windows"))});
    // A link click opens mail but leaves the window open.
    QVERIFY(form->isVisible());
}

void tst_About::tileClickCloses()
{
    const auto form = ShowAbout();
    Click(Control<TTile>(*form, "rctClose"));
    QVERIFY(!form->isVisible());
}

void tst_About::keysClose_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Space") << int(Qt::Key_Space);
    QTest::newRow("Escape") << int(Qt::Key_Escape);
}

void tst_About::keysClose()
{
    QFETCH(int, key);
    const auto form = ShowAbout();
    // The window is activated and awaited so keyboard focus is real; the tile must then already
    // hold focus for the keys sent to it to count.
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    auto *tile = Control<TTile>(*form, "rctClose");
    QCOMPARE(QApplication::focusWidget(), tile);
    QTest::keyClick(tile, Qt::Key(key));
    QVERIFY(!form->isVisible());
}

void tst_About::mainWindowDestroysIt()
{
    const auto window = Kit::ShowWindow();
    QPointer<TfmAbout> seen;
    bool shown = false;
    // trigger() at 555 does not return until the modal form closes, so this zero-delay timer fires
    // inside the form's own event loop, records the form, checks it has a parent and closes it
    // through its tile.
    QTimer::singleShot(0, window.get(), [&seen, &shown] {
        seen = qobject_cast<TfmAbout *>(QApplication::activeModalWidget());
        shown = seen && seen->parentWidget() != nullptr;
        if (seen)
            Click(Control<TTile>(*seen, "rctClose"));
    });
    Kit::Action(*window, "actAbout")->trigger();
    QVERIFY(shown);
    // QPointer turns null only when the form is deleted, so the form must be destroyed, not just
    // hidden, by the time trigger() returns.
    QVERIFY(seen.isNull());
    QVERIFY(window->findChildren<TfmAbout *>().isEmpty());
}

QTEST_MAIN(tst_About)
#include "tst_about.moc"
