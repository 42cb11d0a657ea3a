/*
 * Exercises the program's common helpers: screen scale to resource suffix, scaled bitmaps and
 * icons, drawn lines, form sizing and placement, scroll bar lookup, program file lookup, shell
 * opening of files and links, error reports from event handlers, and dialogs answered through
 * DialogsTestHook or as real message boxes. main runs the tests under TExamoraApplication so its
 * error report is the one checked, or with --report-scale prints the scale a child process sees.
 * DialogsTestHook, the desktop URL handlers and the shell opener are process-wide, so each test
 * restores them, and cleanup resets the hook after every test.
 */
#include "Common/Application.h"
#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/FormHelper.h"
#include "Common/Lines.h"
#include "Data/Files/DataError.h"
#include "Data/State/Consts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QScreen>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace {

// Resource suffixes are the scale times ten, 1.0 to 4.0 in halves; every icon family must exist at
// all seven, the same values screenScaleForRes_data expects.
constexpr int Suffixes[] = {10, 15, 20, 25, 30, 35, 40};

// Receives the links that the desktop would open.
class TUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Links in the order they arrived; shellExecuteFile expects exactly one.
    QList<QUrl> Urls;
public slots:
    // setUrlHandler finds this slot by the name "Open", so it must stay a slot with this name and
    // a const QUrl & argument.
    void Open(const QUrl &AUrl) { Urls.append(AUrl); }
};

// A widget whose mouse handler fails, as a window's handler may.
class TFailingButton : public QPushButton
{
protected:
    // Throws from inside event delivery; errorInWidgetHandlerIsReported expects exactly this text
    // among the hook's messages.
    void mousePressEvent(QMouseEvent *) override { throw std::runtime_error("Сбой обработчика"); }
};

// Answers the next modal box: checks what it shows and presses the button with AButtonText.
struct TBoxSeen
{
    // Filled in by AnswerNextBox from the box it found, before it presses a button; DefaultButton
    // stays empty when the box has none.
    QString Caption;
    QString Text;
    QStringList Buttons;
    QString DefaultButton;
};

// The zero timer must be queued before the blocking Dialogs call; it then fires inside the box's
// own modal event loop. ASeen must outlive that loop.
void AnswerNextBox(TBoxSeen *ASeen, const QString &AButtonText)
{
    QTimer::singleShot(0, [ASeen, AButtonText] {
        // The box is taken as the active modal widget, so no other modal window may be open at the
        // time.
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QVERIFY(box);
        ASeen->Caption = box->windowTitle();
        ASeen->Text = box->text();
        for (QAbstractButton *b : box->buttons())
            ASeen->Buttons.append(b->text());
        ASeen->DefaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
        if (AButtonText.isEmpty()) {
            box->reject(); // closed by its close button or Escape
            return;
        }
        // Clicks every button whose text matches AButtonText exactly.
        for (QAbstractButton *b : box->buttons())
            if (b->text() == AButtonText)
                b->click();
    });
}

} // namespace

// Test object run by QTest::qExec from main below.
class tst_CommonUtils : public QObject
{
    Q_OBJECT
private slots:
    // Switched on before any test reads a standard path, so settings and data go to the test
    // locations.
    void initTestCase();
    // Runs after each test function, so queued answers, recorded messages and the hook's enabled
    // state never reach the next test.
    void cleanup();

    void screenScaleForRes_data();
    void screenScaleForRes();
    void currentScaleWithoutScaling();
    void scaleFactorOneAndHalf();
    void scaledResourceName();

    void iconFamilies_data();
    void iconFamilies();
    void missingIconLeavesBitmap();
    void scaledBitmapAndIcon();

    void lines_data();
    void lines();

    void setFormMinSize();
    void fixFormMinSize();
    void minSizeNeverExceedsTheScreen();
    void findScrollBar();
    void locateProgramFile();

    void shellExecuteFile_data();
    void shellExecuteFile();
    void shellExecuteWithoutHandler();
    void shellOpenLearnsTheOutcome_data();
    void shellOpenLearnsTheOutcome();

    void errorInEventIsReported_data();
    void errorInEventIsReported();
    void errorInWidgetHandlerIsReported();

    void hookAnswersBoxes();
    void hookFileDialogs();
    void realConfirmBox();
    void realYesNoCancelBox_data();
    void realYesNoCancelBox();
    void realErrorBox();
};

void tst_CommonUtils::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void tst_CommonUtils::cleanup()
{
    DialogsTestHook::Reset();
}

void tst_CommonUtils::screenScaleForRes_data()
{
    QTest::addColumn<float>("scale");
    QTest::addColumn<int>("suffix");
    QTest::newRow("below 1") << 0.8f << 10;
    QTest::newRow("1") << 1.0f << 10;
    QTest::newRow("1.24") << 1.24f << 10;
    QTest::newRow("1.25 starts 1.5") << 1.25f << 15;
    QTest::newRow("1.74") << 1.74f << 15;
    QTest::newRow("1.75 starts 2") << 1.75f << 20;
    QTest::newRow("2.2") << 2.2f << 20;
    QTest::newRow("2.25 starts 2.5") << 2.25f << 25;
    QTest::newRow("2.75 starts 3") << 2.75f << 30;
    QTest::newRow("3.25 starts 3.5") << 3.25f << 35;
    QTest::newRow("3.74") << 3.74f << 35;
    QTest::newRow("3.75 starts 4") << 3.75f << 40;
    QTest::newRow("5") << 5.0f << 40;
    QTest::newRow("infinity") << std::numeric_limits<float>::infinity() << 40;
    QTest::newRow("NaN") << std::numeric_limits<float>::quiet_NaN() << 10;
    QTest::newRow("negative") << -2.0f << 10;
}

void tst_CommonUtils::screenScaleForRes()
{
    QFETCH(float, scale);
    QFETCH(int, suffix);
    // The float scale times ten, rounded: 1.5 gives 15. lround keeps a value such as 14.999 from
    // dropping to 14.
    QCOMPARE(std::lround(ScreenScaleForRes(scale) * 10), suffix);
}

void tst_CommonUtils::currentScaleWithoutScaling()
{
    // The expected value 1.0 holds only when the environment does not scale.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        QSKIP("runs without QT_SCALE_FACTOR");
    // Never shown; the scale of an unshown window is checked too.
    QWidget window;
    QCOMPARE(CurrentScreenScale(), 1.0f);
    QCOMPARE(CurrentScreenScale(&window), 1.0f);
    QCOMPARE(ScreenScaleForRes(), 1.0f);
    QCOMPARE(ScaleSuffix(&window), 10);
}

// The same binary, run again under a 150 % desktop, reports what it sees (see main()).
void tst_CommonUtils::scaleFactorOneAndHalf()
{
    // QT_SCALE_FACTOR takes effect only for an application created after it is set, so the same
    // executable runs again in a child; offscreen needs no display.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("1.5"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--report-scale")});
    QVERIFY(child.waitForFinished());
    QCOMPARE(child.exitCode(), 0);
    // Trimmed to drop the newline ReportScale prints. In the expected line, 720 x 540 at 1.5 is
    // 480 x 360 logical, and NEW_24 at 1.5 is 36 px wide, 24 logical.
    const QString report = QString::fromUtf8(child.readAllStandardOutput()).trimmed();
    // scale, suffix, minimum of SetFormMinSize(720 x 540 px), pixel width and logical width of NEW_24_15
    QCOMPARE(report, QStringLiteral("1.5 15 480x360 36 24"));
}

void tst_CommonUtils::scaledResourceName()
{
    // Family, underscore, then the suffix as two digits: 5 becomes "05".
    QCOMPARE(ScaledResourceName(QStringLiteral("NEW_24"), 15), QStringLiteral("NEW_24_15"));
    QCOMPARE(ScaledResourceName(QStringLiteral("TITLE"), 40), QStringLiteral("TITLE_40"));
    QCOMPARE(ScaledResourceName(QStringLiteral("X"), 5), QStringLiteral("X_05"));
}

void tst_CommonUtils::iconFamilies_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    // Each family's nominal size at scale 1.0; NO_IMAGE and TITLE are the sizes that are not
    // square or not a usual icon size.
    const struct
    {
        const char *Family;
        int Width, Height;
    } families[] = {
        {"ABOUT_16", 16, 16},      {"ABOUT_480", 480, 480},     {"APPEND_16", 16, 16},
        {"ARROW_UP_24", 24, 24},   {"ARROW_DOWN_24", 24, 24},   {"CLEAR_24", 24, 24},      {"CLOSE_24", 24, 24},
        {"COPY_16", 16, 16},       {"COPY_24", 24, 24},         {"CUT_16", 16, 16},
        {"CUT_24", 24, 24},        {"DELETE_16", 16, 16},       {"DELETE_24", 24, 24},
        {"DUBLICATE_16", 16, 16},  {"EXIT_16", 16, 16},         {"HELP_16", 16, 16},
        {"HELP_24", 24, 24},       {"HTML_16", 16, 16},         {"HTML_24", 24, 24},
        {"HTML_64", 64, 64},       {"ICON_16", 16, 16},         {"ICON_24", 24, 24},
        {"IMAGE_ADD_24", 24, 24},  {"IMAGE_DELETE_24", 24, 24}, {"NEW_16", 16, 16},
        {"NEW_24", 24, 24},        {"NEW_48", 48, 48},          {"NO_IMAGE", 169, 169},
        {"NO_RESULTS", 48, 48},    {"OPEN_16", 16, 16},         {"OPEN_24", 24, 24},
        {"OPEN_48", 48, 48},       {"PASTE_16", 16, 16},        {"PASTE_24", 24, 24},
        {"PLUS_16", 16, 16},       {"PLUS_24", 24, 24},         {"PRINT_16", 16, 16},
        {"PRINT_24", 24, 24},      {"PRINT_64", 64, 64},        {"PROPERTIES_16", 16, 16},
        {"PROPERTIES_24", 24, 24}, {"PROPERTIES_64", 64, 64},   {"QR_SAVE_24", 24, 24},
        {"QR_PRINT_24", 24, 24},   {"RESULTS_16", 16, 16},      {"RESULTS_24", 24, 24},
        {"RESULTS_64", 64, 64},    {"SAVE_16", 16, 16},         {"SAVE_24", 24, 24},
        {"SAVE_AS_16", 16, 16},    {"TITLE", 128, 56},          {"UPLOAD_16", 16, 16},
        {"UPLOAD_24", 24, 24},     {"UPLOAD_64", 64, 64},       {"WARNING", 48, 48},
        {"CLOSE_8", 8, 8},         {"ZOOM_IN_24", 24, 24},      {"ZOOM_OUT_24", 24, 24},
    };
    // Each row is named after its family, so a failure names the resource.
    for (const auto &f : families)
        QTest::newRow(f.Family) << QString::fromLatin1(f.Family) << f.Width << f.Height;
}

void tst_CommonUtils::iconFamilies()
{
    QFETCH(QString, family);
    QFETCH(int, width);
    QFETCH(int, height);
    // Every family is loaded at every suffix.
    for (const int suffix : Suffixes) {
        QImage image;
        LoadBitmapFromResource(ScaledResourceName(family, suffix), &image);
        // The failure message is the full resource name, e.g. TITLE_25.
        QVERIFY2(!image.isNull(), qPrintable(ScaledResourceName(family, suffix)));
        // Nominal size times the scale, halves rounded up (NO_IMAGE_15 is 254 x 254).
        QCOMPARE(image.size(), QSize((width * suffix + 5) / 10, (height * suffix + 5) / 10));
        // The pixel ratio is suffix / 10, so the logical size stays nominal: ABOUT_16 at 15 is
        // (16*15+5)/10 = 24 px at ratio 1.5, which is 16 logical.
        QCOMPARE(image.devicePixelRatio(), suffix / 10.0);
        QCOMPARE(image.deviceIndependentSize().toSize(), QSize(width, height));
    }
}

void tst_CommonUtils::missingIconLeavesBitmap()
{
    // A red sentinel: every failed load below must leave it exactly as it was.
    QImage image(5, 5, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QImage before = image;
    // An unknown family, a suffix not in the set, no suffix at all and an empty name.
    for (const QString &name : {QStringLiteral("NO_SUCH_24_10"), QStringLiteral("NEW_24_12"),
                                QStringLiteral("NEW_24"), QString()}) {
        LoadBitmapFromResource(name, &image);
        QCOMPARE(image, before);
    }
    // A null image stays null when the suffix does not exist.
    QImage empty;
    LoadBitmapFromResource(QStringLiteral("NEW_24_99"), &empty);
    QVERIFY(empty.isNull());
    // A null target must be accepted without a crash.
    LoadBitmapFromResource(QStringLiteral("NEW_24_10"), nullptr); // no bitmap: nothing to load into
}

void tst_CommonUtils::scaledBitmapAndIcon()
{
    // Must equal LoadBitmapFromResource of the composed name; an unknown family gives a null
    // image.
    const QImage image = LoadScaledBitmap(QStringLiteral("NEW_24"), 15);
    QImage loaded;
    LoadBitmapFromResource(QStringLiteral("NEW_24_15"), &loaded);
    QCOMPARE(image, loaded);
    QVERIFY(LoadScaledBitmap(QStringLiteral("NO_SUCH_24"), 15).isNull());

    // The icon paints the image at its nominal size, pixel for pixel.
    const QIcon icon = IconFromImage(image);
    // Asked at 24 x 24 logical with ratio 1.5, the icon must give the 36 px image back unchanged;
    // the format conversion makes the comparison by pixels alone.
    const QImage shown = icon.pixmap(QSize(24, 24), 1.5).toImage().convertToFormat(image.format());
    QCOMPARE(shown, image);
    // A null image yields a null icon.
    QVERIFY(IconFromImage(QImage()).isNull());
}

void tst_CommonUtils::lines_data()
{
    QTest::addColumn<TLineShape>("shape");
    QTest::addColumn<QRect>("content"); // where a child laid out in a 20 x 10 line goes
    QTest::addColumn<QRgb>("corner");
    QTest::addColumn<QRgb>("middle");
    // The line colour, and the white that the untouched middle of an outline keeps.
    const QRgb line = qRgb(0xDB, 0xDB, 0xDB);
    const QRgb white = qRgb(0xFF, 0xFF, 0xFF);
    // Fill paints the whole 20 x 10 and lets the child use all of it; Outline paints a 1 px border
    // and insets the child to 18 x 8.
    QTest::newRow("fill") << TLineShape::Fill << QRect(0, 0, 20, 10) << line << line;
    QTest::newRow("outline") << TLineShape::Outline << QRect(1, 1, 18, 8) << line << white;
}

void tst_CommonUtils::lines()
{
    QFETCH(TLineShape, shape);
    QFETCH(QRect, content);
    QFETCH(QRgb, corner);
    QFETCH(QRgb, middle);
    QWidget parent;
    // The corner colour doubles as the line colour, since both shapes paint the corners.
    QWidget *line = CreateLine(&parent, QStringLiteral("lnTest"), QColor::fromRgb(corner), shape);
    QCOMPARE(line->objectName(), QStringLiteral("lnTest"));
    QCOMPARE(line->parentWidget(), &parent);
    auto *layout = new QVBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *child = new QWidget(line);
    layout->addWidget(child);
    line->setGeometry(0, 0, 20, 10);
    // Applies the layout without showing the widget.
    layout->activate();
    QCOMPARE(child->geometry(), content);

    QImage drawn(20, 10, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    // Empty flags leave out background and children, so only the line's own painting lands on the
    // white image.
    line->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags()); // no background, no child
    QCOMPARE(drawn.pixel(0, 0), corner);
    QCOMPARE(drawn.pixel(19, 9), corner);
    QCOMPARE(drawn.pixel(10, 5), middle);
}

void tst_CommonUtils::setFormMinSize()
{
    // Resizes below the minimum are clamped per dimension: 600 x 400 becomes 700 x 500 and 650 x
    // 900 becomes 700 x 900.
    QWidget form;
    SetFormMinSize(&form, 700, 500);
    QCOMPARE(form.minimumSize(), QSize(700, 500));
    form.resize(600, 400);
    QCOMPARE(form.size(), QSize(700, 500));
    form.resize(650, 900);
    QCOMPARE(form.size(), QSize(700, 900));
    form.resize(1000, 800);
    QCOMPARE(form.size(), QSize(1000, 800));
    // A null form is accepted and does nothing.
    SetFormMinSize(nullptr, 10, 10);
}

void tst_CommonUtils::minSizeNeverExceedsTheScreen()
{
    // A window made for a bigger screen is cut to the free area, and so is its minimum.
    const QSize free = QGuiApplication::primaryScreen()->availableGeometry().size();
    // A minimum 300 px wider than the free area is cut to its width; the height of 100 fits and is
    // kept.
    QWidget form;
    SetFormMinSize(&form, free.width() + 300, 100);
    QCOMPARE(form.minimumSize(), QSize(free.width(), 100));
    QWidget other;
    // Taller than the free area: FixFormMinSize cuts the height to it and then fixes the minimum
    // at the resulting size.
    other.resize(free.width() / 2, free.height() + 200);
    FixFormMinSize(&other);
    QCOMPARE(other.size(), QSize(free.width() / 2, free.height()));
    QCOMPARE(other.minimumSize(), other.size());
    // The whole frame, not only the client area, must end up inside the free area.
    PlaceFormOnScreen(&other);
    QVERIFY(QGuiApplication::primaryScreen()->availableGeometry().contains(other.frameGeometry()));
}

void tst_CommonUtils::fixFormMinSize()
{
    QWidget form;
    // The current size becomes the minimum, while the maximum stays unbounded.
    form.resize(720, 537);
    FixFormMinSize(&form);
    QCOMPARE(form.minimumSize(), QSize(720, 537));
    form.resize(100, 100);
    QCOMPARE(form.size(), QSize(720, 537));
    QCOMPARE(form.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

void tst_CommonUtils::findScrollBar()
{
    // A null widget gives no scroll bar.
    QVERIFY(!FindScrollBar(nullptr));
    QListWidget list;
    list.resize(200, 120);
    list.addItem(QStringLiteral("один"));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Lets the view update its scroll range; a single row fits in 120 px, so no bar is returned.
    QCoreApplication::processEvents();
    QVERIFY(!FindScrollBar(&list));

    for (int i = 0; i < 50; ++i)
        list.addItem(QStringLiteral("строка %1").arg(i));
    QCoreApplication::processEvents();
    // Fifty more rows overflow the height, and the view's own vertical bar is returned.
    QCOMPARE(FindScrollBar(&list), list.verticalScrollBar());
}

void tst_CommonUtils::shellExecuteFile_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QUrl>("opened");
    // A local path, spaces and Cyrillic included, must go out as a file URL; mailto and https
    // links pass unchanged.
    const QString manual = QStringLiteral("/opt/examora/Руководство пользователя.pdf");
    QTest::newRow("local file") << QStringLiteral("file") << manual << QUrl::fromLocalFile(manual);
    QTest::newRow("mail link") << QStringLiteral("mailto")
                               << QStringLiteral("mailto:support@example.org?subject=Examora_Windows")
                               << QUrl(QStringLiteral("mailto:support@example.org?subject=Examora_Windows"));
    QTest::newRow("web link") << QStringLiteral("https") << QStringLiteral("https://example.org/a?b=1")
                              << QUrl(QStringLiteral("https://example.org/a?b=1"));
}

void tst_CommonUtils::shellExecuteFile()
{
    QFETCH(QString, scheme);
    QFETCH(QString, file);
    QFETCH(QUrl, opened);
    TUrlCatcher catcher;
    // Unset before the checks, so a failed QVERIFY does not leave this catcher installed for later
    // rows.
    QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
    const bool accepted = ShellExecuteFile(file);
    QDesktopServices::unsetUrlHandler(scheme);
    QVERIFY(accepted);
    QCOMPARE(catcher.Urls, QList<QUrl>{opened});
}

void tst_CommonUtils::shellOpenLearnsTheOutcome_data()
{
    QTest::addColumn<QString>("opener");
    QTest::addColumn<bool>("failed");
    // The opener is run as a program: true exits 0, false exits 1, and a missing program fails to
    // start; each failure must call the callback exactly once.
    QTest::newRow("opened") << QStringLiteral("true") << false;
    QTest::newRow("no program for the type") << QStringLiteral("false") << true;
    QTest::newRow("no opener at all") << QStringLiteral("examora-no-such-opener") << true;
}

void tst_CommonUtils::shellOpenLearnsTheOutcome()
{
    QFETCH(QString, opener);
    QFETCH(bool, failed);
    SetShellOpener(opener);
    // Restores the default opener even when a check fails.
    const auto reset = qScopeGuard([] { SetShellOpener(QString()); });
    QObject context;
    int failures = 0;
    // The opener process is a child of context, which the wait below relies on; the callback comes
    // later, from the event loop.
    ShellOpenFile(QStringLiteral("/tmp/Manual.pdf"), &context, [&failures] { ++failures; });
    // The outcome arrives later, from the event loop; the opener is gone once it has come.
    QTRY_VERIFY(context.findChildren<QProcess *>().isEmpty());
    // A short wait after the process is gone, so a late or second callback would still be counted.
    QTest::qWait(20);
    QCOMPARE(failures, failed ? 1 : 0);
}

void tst_CommonUtils::shellExecuteWithoutHandler()
{
    // Only the offscreen platform is sure to have nothing that opens the link.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        QSKIP("needs a desktop that opens nothing");
    // The expected openUrl warning is declared, so it is not taken as a test failure.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(".*openUrl.*")));
    QVERIFY(!ShellExecuteFile(QStringLiteral("examora-unknown:anything")));
}

void tst_CommonUtils::errorInEventIsReported_data()
{
    // kind picks what the first timer throws: 0 a data error, 1 a standard exception, anything
    // else an int.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("data error") << 0 << QStringLiteral("Файл повреждён.");
    QTest::newRow("std::exception") << 1 << QStringLiteral("Индекс вне списка");
    QTest::newRow("anything else") << 2 << QStringLiteral("Неизвестная ошибка.");
}

void tst_CommonUtils::errorInEventIsReported()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    // One Ok is queued for the error box the application shows.
    DialogsTestHook::Enable(true);
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    bool ranAfter = false;
    // Both timers are queued on qApp in order: the first throws, and the second proves the event
    // loop goes on after the report.
    QTimer::singleShot(0, qApp, [kind] {
        if (kind == 0)
            throw EDataError(QStringLiteral("Файл повреждён."));
        if (kind == 1)
            throw std::out_of_range("Индекс вне списка");
        throw 42;
    });
    QTimer::singleShot(0, qApp, [&ranAfter] { ranAfter = true; });
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // A data error shows its own text, a standard exception its what(), and anything else a fixed
    // generic message.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{message});
    QVERIFY(ranAfter);
}

void tst_CommonUtils::errorInWidgetHandlerIsReported()
{
    DialogsTestHook::Enable(true);
    TFailingButton failing;
    QPushButton working;
    int clicks = 0;
    connect(&working, &QPushButton::clicked, [&clicks] { ++clicks; });
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    // The press reaches the handler that throws; the report goes to the hook instead of ending the
    // program.
    QTest::mouseClick(&failing, Qt::LeftButton);
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{QStringLiteral("Сбой обработчика")});

    // A slot that fails inside a click, then the program goes on as before.
    QPushButton throwing;
    connect(&throwing, &QPushButton::clicked,
            [] { throw EDataError(QStringLiteral("Не удалось прочитать файл.")); });
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    // A slot that throws during a click is reported the same way, and the working button then
    // still counts its click.
    QTest::mouseClick(&throwing, Qt::LeftButton);
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{QStringLiteral("Не удалось прочитать файл.")});
    QTest::mouseClick(&working, Qt::LeftButton);
    QCOMPARE(clicks, 1);
}

void tst_CommonUtils::hookAnswersBoxes()
{
    // Answers are used in push order: Yes and No for the two Confirm calls, Cancel and No for
    // AskYesNoCancel, Ok for ShowError.
    DialogsTestHook::Enable(true);
    DialogsTestHook::PushAnswer(TMsgAnswer::Yes);
    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    DialogsTestHook::PushAnswer(TMsgAnswer::Cancel);
    DialogsTestHook::PushAnswer(TMsgAnswer::No);
    DialogsTestHook::PushAnswer(TMsgAnswer::Ok);
    QVERIFY(Dialogs::Confirm(nullptr, QStringLiteral("Удалить вопрос?")));
    QVERIFY(!Dialogs::Confirm(nullptr, QStringLiteral("Удалить ответ?")));
    QCOMPARE(Dialogs::AskYesNoCancel(nullptr, QStringLiteral("Сохранить?")), TMsgAnswer::Cancel);
    QCOMPARE(Dialogs::AskYesNoCancel(nullptr, QStringLiteral("Сохранить снова?")), TMsgAnswer::No);
    Dialogs::ShowError(nullptr, QStringLiteral("Ошибка записи."));
    QCOMPARE(DialogsTestHook::TakeMessages(),
             (QStringList{QStringLiteral("Удалить вопрос?"), QStringLiteral("Удалить ответ?"),
                          QStringLiteral("Сохранить?"), QStringLiteral("Сохранить снова?"),
                          QStringLiteral("Ошибка записи.")}));
    // TakeMessages empties the list, so a second call returns nothing.
    QVERIFY(DialogsTestHook::TakeMessages().isEmpty());
}

void tst_CommonUtils::hookFileDialogs()
{
    DialogsTestHook::Enable(true);
    QTemporaryDir dir;
    // Given without a suffix, so the first save gets .qzt appended; the second name already ends
    // in .txt and is kept despite the html suffix; the empty name stands for a cancelled dialog
    // and returns empty.
    const QString base = dir.filePath(QStringLiteral("Тест 1"));
    DialogsTestHook::PushFileName(base);
    DialogsTestHook::PushFileName(base + QStringLiteral(".txt"));
    DialogsTestHook::PushFileName(QString());
    DialogsTestHook::PushFileName(dir.filePath(QStringLiteral("a.qzt")));

    QCOMPARE(Dialogs::GetSaveFileName(nullptr, QStringLiteral("Сохранить тест"), Consts::TestFileFilter,
                                      QStringLiteral("Тест 1.qzt"), Consts::TestFileSuffix),
             base + QStringLiteral(".qzt"));
    // The hook records the title and proposed name of the last file dialog.
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Сохранить тест"));
    QCOMPARE(DialogsTestHook::LastProposedFileName(), QStringLiteral("Тест 1.qzt"));
    QCOMPARE(Dialogs::GetSaveFileName(nullptr, QStringLiteral("Экспорт"), QString(), QStringLiteral("x.html"),
                                      QStringLiteral("html")),
             base + QStringLiteral(".txt"));
    QCOMPARE(Dialogs::GetSaveFileName(nullptr, QStringLiteral("Экспорт"), QString(), QString(),
                                      QStringLiteral("html")),
             QString());
    QCOMPARE(Dialogs::GetOpenFileName(nullptr, QStringLiteral("Открыть тест"), Consts::TestFileFilter),
             dir.filePath(QStringLiteral("a.qzt")));
    QCOMPARE(DialogsTestHook::LastFileDialogTitle(), QStringLiteral("Открыть тест"));
}

void tst_CommonUtils::realConfirmBox()
{
    TBoxSeen seen;
    // The hook is off here (cleanup reset it), so a real QMessageBox appears and is answered by
    // its button text.
    AnswerNextBox(&seen, Consts::ButtonYes);
    QVERIFY(Dialogs::Confirm(nullptr, QStringLiteral("Удалить вопрос?")));
    QCOMPARE(seen.Caption, QStringLiteral("Подтверждение"));
    QCOMPARE(seen.Text, QStringLiteral("Удалить вопрос?"));
    QCOMPARE(seen.Buttons.size(), 2);
    QVERIFY(seen.Buttons.contains(QStringLiteral("Да")) && seen.Buttons.contains(QStringLiteral("Нет")));
    // The default is Нет, so Enter alone answers no.
    QCOMPARE(seen.DefaultButton, QStringLiteral("Нет"));

    TBoxSeen closed;
    // An empty button text rejects the box, which Confirm takes as no.
    AnswerNextBox(&closed, QString());
    QVERIFY(!Dialogs::Confirm(nullptr, QStringLiteral("Удалить вопрос?")));
}

void tst_CommonUtils::realYesNoCancelBox_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<TMsgAnswer>("answer");
    QTest::newRow("yes") << QStringLiteral("Да") << TMsgAnswer::Yes;
    QTest::newRow("no") << QStringLiteral("Нет") << TMsgAnswer::No;
    QTest::newRow("cancel") << QStringLiteral("Отмена") << TMsgAnswer::Cancel;
    // A closed box counts as Cancel.
    QTest::newRow("closed") << QString() << TMsgAnswer::Cancel;
}

void tst_CommonUtils::realYesNoCancelBox()
{
    QFETCH(QString, button);
    QFETCH(TMsgAnswer, answer);
    TBoxSeen seen;
    AnswerNextBox(&seen, button);
    QCOMPARE(Dialogs::AskYesNoCancel(nullptr, QStringLiteral("Сохранить изменения?")), answer);
    QCOMPARE(seen.Caption, QStringLiteral("Подтверждение"));
    QCOMPARE(seen.Buttons.size(), 3);
    // In the three-way box the default is Да.
    QCOMPARE(seen.DefaultButton, QStringLiteral("Да"));
}

void tst_CommonUtils::realErrorBox()
{
    TBoxSeen seen;
    AnswerNextBox(&seen, Consts::ButtonOk);
    Dialogs::ShowError(nullptr, QStringLiteral("Не удалось открыть файл."));
    QCOMPARE(seen.Caption, QStringLiteral("Ошибка"));
    QCOMPARE(seen.Text, QStringLiteral("Не удалось открыть файл."));
    QCOMPARE(seen.Buttons, QStringList{QStringLiteral("OK")});
    // Even with the hook off, the shown error text is recorded among the hook's messages.
    QCOMPARE(DialogsTestHook::TakeMessages(), QStringList{QStringLiteral("Не удалось открыть файл.")});
}

// Run by scaleFactorOneAndHalf under QT_SCALE_FACTOR=1.5.
static int ReportScale(int argc, char **argv)
{
    // Its own application object, built under the child's QT_SCALE_FACTOR; the form is never
    // shown.
    TExamoraApplication app(argc, argv);
    QWidget form;
    SetFormMinSize(&form, 720, 540);
    QImage icon;
    LoadBitmapFromResource(ScaledResourceName(QStringLiteral("NEW_24"), ScaleSuffix(&form)), &icon);
    // Prints in the exact order and format that scaleFactorOneAndHalf compares; %g prints 1.5 as
    // "1.5".
    std::printf("%g %d %dx%d %d %d\n", static_cast<double>(CurrentScreenScale(&form)), ScaleSuffix(&form),
                form.minimumWidth(), form.minimumHeight(), icon.width(),
                qRound(icon.deviceIndependentSize().width()));
    return 0;
}

int main(int argc, char **argv)
{
    // Checked before any application object exists, since ReportScale builds its own.
    if (argc == 2 && qstrcmp(argv[1], "--report-scale") == 0)
        return ReportScale(argc, argv);
    // The program's own application object, so that its error report is what is tested.
    TExamoraApplication app(argc, argv);
    // Sets the source path that QFINDTESTDATA uses.
    QTEST_SET_MAIN_SOURCE_PATH
    tst_CommonUtils test;
    // argc and argv reach qExec, so the usual QtTest options such as choosing single functions
    // apply.
    return QTest::qExec(&test, argc, argv);
}

// Declared in the class and run like the others, though it is defined after main.
void tst_CommonUtils::locateProgramFile()
{
    // A build keeps the manual beside the executable; an installed copy in share/examora.
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QDir dir(root.path());
    QVERIFY(dir.mkpath(QStringLiteral("usr/bin")) && dir.mkpath(QStringLiteral("usr/share/examora")));
    const QString bin = dir.filePath(QStringLiteral("usr/bin"));
    // With neither copy present the result is empty.
    QCOMPARE(LocateProgramFile(bin, QStringLiteral("Manual.pdf")), QString());

    const QString installed = dir.filePath(QStringLiteral("usr/share/examora/Manual.pdf"));
    QVERIFY(QFile(installed).open(QIODevice::WriteOnly));
    // With only the share/examora copy, a bin folder beside share finds it there.
    QCOMPARE(LocateProgramFile(bin, QStringLiteral("Manual.pdf")), installed);

    const QString beside = dir.filePath(QStringLiteral("usr/bin/Manual.pdf"));
    QVERIFY(QFile(beside).open(QIODevice::WriteOnly));
    // A copy beside the executable is preferred over the share/examora one.
    QCOMPARE(LocateProgramFile(bin, QStringLiteral("Manual.pdf")), beside);

    // A folder of that name is no manual.
    QVERIFY(QFile::remove(beside) && dir.mkpath(QStringLiteral("usr/bin/Manual.pdf")));
    // A folder named like the file is skipped, and the share/examora copy is found again.
    QCOMPARE(LocateProgramFile(bin, QStringLiteral("Manual.pdf")), installed);
}

#include "tst_commonutils.moc"
