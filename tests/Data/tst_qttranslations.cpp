// Qt's own texts, such as the columns of its file dialogs, come in Russian.

#include "Data/State/QtTranslations.h"

#include <QCoreApplication>
#include <QTest>

// Checks that after LoadQtTranslations, Qt's own file-dialog strings come back in Russian, and
// that UseRussianLocale makes Russian the default locale.
class TestQtTranslations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fileDialogTextsAreRussian_data();
    void fileDialogTextsAreRussian();
    void localeIsRussian();
};

void TestQtTranslations::initTestCase()
{
    // Before loading, the lookup returns the source text, so the Russian answers later come from
    // LoadQtTranslations and not from anything installed earlier.
    QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Name"));
    QVERIFY(LoadQtTranslations());
}

void TestQtTranslations::fileDialogTextsAreRussian_data()
{
    QTest::addColumn<QByteArray>("context");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("russian");
    QTest::newRow("name column") << QByteArray("QFileSystemModel") << QByteArray("Name")
                                 << QStringLiteral("Имя");
    QTest::newRow("size column") << QByteArray("QFileSystemModel") << QByteArray("Size")
                                 << QStringLiteral("Размер");
    QTest::newRow("type column") << QByteArray("QFileSystemModel") << QByteArray("Type")
                                 << QStringLiteral("Тип");
    QTest::newRow("date column") << QByteArray("QFileSystemModel") << QByteArray("Date Modified")
                                 << QStringLiteral("Дата изменения");
    QTest::newRow("computer") << QByteArray("QFileSystemModel") << QByteArray("Computer")
                              << QStringLiteral("Компьютер");
}

void TestQtTranslations::fileDialogTextsAreRussian()
{
    QFETCH(QByteArray, context);
    QFETCH(QByteArray, text);
    QFETCH(QString, russian);
    // Each row looks up the context and source text the way Qt's own model asks for them.
    QCOMPARE(QCoreApplication::translate(context.constData(), text.constData()), russian);
}

void TestQtTranslations::localeIsRussian()
{
    // Starting from US English makes the switch visible.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    UseRussianLocale();
    QCOMPARE(QLocale().language(), QLocale::Russian);
    // Month 3 is March, checked in its standalone form.
    QCOMPARE(QLocale().standaloneMonthName(3), QStringLiteral("март"));
    // File dialogs show sizes with the default locale's decimal separator.
    QCOMPARE(QLocale().formattedDataSize(1536), QStringLiteral("1,50 KiB"));
}

QTEST_GUILESS_MAIN(TestQtTranslations)
#include "tst_qttranslations.moc"
