// The start page's recent-files list: its model over the settings and the row drawing.

#include "Data/State/Settings.h"
#include "Forms/RecentFilesView.h"

#include <QAbstractItemModelTester>
#include <QFontMetrics>
#include <QListView>
#include <QTest>

// Checks the recent-files model and its delegate against a TSettings holding file items. One test
// adds and deletes items in the settings, calls Refresh, and reads the display text, the file-path
// role and the icon, with QAbstractItemModelTester watching every change. Another puts the model
// in a shown QListView with TRecentFileDelegate, then checks the row height and that painting
// works. The data-driven test gives ElideAtWord fixed-width text, with the width counted in
// letters. It expects a cut after the last whole word that fits, or Qt's plain right elide when no
// word fits.
class TestRecentFilesView : public QObject
{
    Q_OBJECT

private slots:
    void modelFollowsTheSettings();
    void rowsAreFortyHigh();
    void elideAtWord_data();
    void elideAtWord();
};

void TestRecentFilesView::modelFollowsTheSettings()
{
    TSettings settings(QStringLiteral("unused.dat"));
    TRecentFilesModel model(settings);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QCOMPARE(model.rowCount(), 0);

    settings.Add(std::make_unique<TFileItem>(QStringLiteral("/a/тест.qzt"), QStringLiteral("История")));
    settings.Add(std::make_unique<TFileItem>(QStringLiteral("/b/x.qzt"), QString()));
    model.SetIcon(QImage(24, 24, QImage::Format_ARGB32));
    model.Refresh();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(0, 0).data().toString(), QStringLiteral("История"));
    // An item with an empty title shows this placeholder, while FileRole still gives its path.
    QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("< Без названия >"));
    QCOMPARE(model.index(1, 0).data(TRecentFilesModel::FileRole).toString(), QStringLiteral("/b/x.qzt"));
    QCOMPARE(model.index(0, 0).data(Qt::DecorationRole).value<QImage>().size(), QSize(24, 24));

    // Settings index 0 is the item added first, which row 0 showed, so the one row left is
    // /b/x.qzt.
    settings.Delete(0);
    model.Refresh();
    QCOMPARE(model.rowCount(), 1);
    QCOMPARE(model.index(0, 0).data(TRecentFilesModel::FileRole).toString(), QStringLiteral("/b/x.qzt"));
}

void TestRecentFilesView::rowsAreFortyHigh()
{
    TSettings settings(QStringLiteral("unused.dat"));
    settings.Add(std::make_unique<TFileItem>(QStringLiteral("/a.qzt"), QStringLiteral("A")));
    TRecentFilesModel model(settings);
    QListView view;
    view.setModel(&model);
    view.setItemDelegate(new TRecentFileDelegate(&view));
    view.resize(300, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.visualRect(model.index(0, 0)).height(), TRecentFileDelegate::RowHeight);
    QVERIFY(!view.grab().isNull()); // paints without a fault
}

void TestRecentFilesView::elideAtWord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("widthInX"); // available width, in widths of the letter x
    QTest::addColumn<QString>("expected");
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("fits") << "short title" << 40 << "short title";
    // With room for 12 letters, "one two" plus the ellipsis takes 8, while "one two three" plus it
    // would need 14, so the cut falls after "two".
    QTest::newRow("cut after a word") << "one two three four" << 12 << "one two" + ellipsis;
    QTest::newRow("first word too long") << "abcdefghijklmnop qr" << 6 << QString();
    // Room for 14 letters holds "abc abc abc" plus the ellipsis (12), but a fourth word would need
    // 16.
    QTest::newRow("120,000 characters")
        << QStringLiteral("abc ").repeated(30000) << 14 << "abc abc abc" + ellipsis;
    QTest::newRow("120,000 characters without a space")
        << QString(120000, QLatin1Char('x')) << 12 << QString();
}

void TestRecentFilesView::elideAtWord()
{
    QFETCH(QString, text);
    QFETCH(int, widthInX);
    QFETCH(QString, expected);
    QFont font;
    font.setFamily(QStringLiteral("Liberation Mono")); // same width for every letter
    font.setPixelSize(12);
    const QFontMetrics metrics(font);
    // In a font where every letter is as wide as x, widthInX counts letters.
    const int width = widthInX * metrics.horizontalAdvance(QLatin1Char('x'));
    const QString result = ElideAtWord(text, metrics, width);
    QVERIFY(metrics.horizontalAdvance(result) <= width);
    // An empty expected value marks rows where not even the first word fits, so the result must
    // match Qt's right elide of the whole text.
    if (expected.isEmpty()) {
        // Cut inside the word, as plain eliding does.
        QCOMPARE(result, metrics.elidedText(text, Qt::ElideRight, width));
        QVERIFY(result.endsWith(QChar(0x2026)));
    } else {
        QCOMPARE(result, expected);
    }
}

QTEST_MAIN(TestRecentFilesView)
#include "tst_recentfilesview.moc"
