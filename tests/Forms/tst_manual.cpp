// The user manual: built as a PDF beside the editor, and its command table in step with the
// main window's shortcuts.

#include "Forms/MainWindowKit.h"

#include <QAction>
#include <QFile>
#include <QKeySequence>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

namespace {

// Reads the manual source from the path built in as EXAMORA_MANUAL_SOURCE and decodes it as UTF-8.
// If the file cannot be opened, qFatal stops the whole run, so the table test never parses an
// empty document by mistake.
QString ReadManualSource()
{
    QFile file(QStringLiteral(EXAMORA_MANUAL_SOURCE));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", EXAMORA_MANUAL_SOURCE);
    return QString::fromUtf8(file.readAll());
}

// Gives one trimmed string per column. Each cell's text is taken by selecting from its first
// cursor position to its last, so a cell with several paragraphs comes back as one string.
QStringList RowTexts(QTextTable &ATable, int ARow)
{
    QStringList texts;
    for (int column = 0; column < ATable.columns(); ++column) {
        const QTextTableCell cell = ATable.cellAt(ARow, column);
        QTextCursor cursor = cell.firstCursorPosition();
        cursor.setPosition(cell.lastCursorPosition().position(), QTextCursor::KeepAnchor);
        texts << cursor.selectedText().trimmed();
    }
    return texts;
}

// Every table row of the manual as the texts of its cells.
QList<QStringList> TableRows(const QTextDocument &ADocument)
{
    QList<QStringList> rows;
    // Only the root frame's direct children are visited, so a table nested inside another frame is
    // not read. A frame that is not a table casts to null, and the loop condition `table &&` then
    // skips it.
    for (QTextFrame *frame : ADocument.rootFrame()->childFrames()) {
        auto *table = qobject_cast<QTextTable *>(frame);
        for (int row = 0; table && row < table->rows(); ++row)
            rows << RowTexts(*table, row);
    }
    return rows;
}

// A row names a command when one cell equals the caption exactly and some cell parses, in portable
// text, to the same key sequence. For example, the row {"Open", "Ctrl+O"} matches caption "Open"
// with shortcut Ctrl+O. A cell that does not parse gives an empty sequence, which can never match
// because the caller skips actions without a shortcut.
bool RowNames(const QStringList &ARow, const QString &ACaption, const QKeySequence &AShortcut)
{
    if (!ARow.contains(ACaption))
        return false;
    for (const QString &text : ARow) {
        if (QKeySequence::fromString(text, QKeySequence::PortableText) == AShortcut)
            return true;
    }
    return false;
}

} // namespace

class TestManual : public QObject
{
    Q_OBJECT

    QTemporaryDir FHome;

private slots:
    void initTestCase();
    void builtBesideTheEditorAsPdf();
    void commandTableGivesEveryShortcut();
};

// User folders are redirected into FHome before any main window is built, so the test never reads
// or writes the real profile.
void TestManual::initTestCase()
{
    QVERIFY(FHome.isValid());
    Kit::IsolateUserFolders(FHome);
}

void TestManual::builtBesideTheEditorAsPdf()
{
    QFile file(QStringLiteral(EXAMORA_MANUAL));
    QVERIFY2(file.open(QIODevice::ReadOnly), EXAMORA_MANUAL);
    const QByteArray pdf = file.readAll();
    QVERIFY(pdf.startsWith("%PDF-"));
    // The PDF must be larger than 16 KiB; the size goes into the failure message.
    QVERIFY2(pdf.size() > 16 * 1024, QByteArray::number(pdf.size()));
    // The title shown by PDF viewers, written as UTF-16 in the document information.
    QStringEncoder utf16(QStringEncoder::Utf16BE);
    // The encoded title is searched for as raw bytes, so this passes only if the PDF stores the
    // title uncompressed in UTF-16BE.
    const QByteArray title = utf16.encode(QStringLiteral("Examora — руководство пользователя"));
    QVERIFY(pdf.contains(title));
}

void TestManual::commandTableGivesEveryShortcut()
{
    QTextDocument manual;
    manual.setHtml(ReadManualSource());
    const QList<QStringList> rows = TableRows(manual);
    QVERIFY(!rows.isEmpty());

    TfmMain window;
    int checked = 0;
    // Only actions whose object name starts with "act" and that carry a shortcut are checked. The
    // '&' mnemonic marks are removed first, so "&Open" is looked up as "Open".
    for (const QAction *action : window.findChildren<QAction *>()) {
        if (!action->objectName().startsWith(QLatin1String("act")) || action->shortcut().isEmpty())
            continue;
        const QString caption = QString(action->text()).remove(u'&');
        const bool named = std::any_of(rows.cbegin(), rows.cend(), [&](const QStringList &row) {
            return RowNames(row, caption, action->shortcut());
        });
        QVERIFY2(named, qPrintable(caption + u' ' + action->shortcut().toString()));
        ++checked;
    }
    // This count pins the number of shortcut commands at 18. Adding or removing one fails here
    // until the manual and this number are updated together.
    QCOMPARE(checked, 18);
}

QTEST_MAIN(TestManual)
#include "tst_manual.moc"
