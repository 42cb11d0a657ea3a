// The page's scoring, run in a JavaScript engine, against the model's own for every test size a
// class meets: the mark for each R of N up to 300 and the word agreeing with each count.

#include "Data/Model/Testing.h"

#include <QFile>
#include <QJSEngine>
#include <QJSValue>

#include <QTest>

using namespace Qt::StringLiterals;

// Checks the page's scoring script against the model by loading scoring.js once into a JavaScript
// engine and keeping its global ExamoraScoring object, so every slot after initTestCase depends on
// that step. Its mark function is compared with TTest::GetTestResult for each right count from 0
// to N, with N from 1 to 300. Its questionWord function is compared with TTest::GetAnswerText for
// counts 0 to 300. Each isRight row is also replayed through a one-question model test.
class TestScoring : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void markMatchesModel();
    void questionWordMatchesModel();
    void rightAnswer_data();
    void rightAnswer();

private:
    QJSValue Function(const QString &AName) const { return FScoring.property(AName); }

    QJSEngine FEngine;
    QJSValue FScoring;
};

void TestScoring::initTestCase()
{
    QFile file(QStringLiteral(EXAMORA_WEB_DIR) + u"/scoring.js"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Passing the file name makes a syntax error or throw in the script name scoring.js in the
    // returned error value.
    const QJSValue loaded = FEngine.evaluate(QString::fromUtf8(file.readAll()), file.fileName());
    QVERIFY2(!loaded.isError(), qPrintable(loaded.toString()));
    FScoring = FEngine.globalObject().property(u"ExamoraScoring"_s);
    QVERIFY(FScoring.isObject());
}

void TestScoring::markMatchesModel()
{
    const QJSValue mark = Function(u"mark"_s);
    for (int count = 1; count <= 300; ++count) {
        TTest test;
        for (int i = 0; i < count; ++i) {
            test.Add(std::make_unique<TQuestion>());
            test[i]->SetState(TQuestionState::Wrong);
        }
        // Each pass turns one more question Right, so exactly the first `right` questions are
        // Right; for count 3 and right 2, questions 0 and 1 are Right and 2 stays Wrong.
        for (int right = 0; right <= count; ++right) {
            if (right > 0)
                test[right - 1]->SetState(TQuestionState::Right);
            const int page = mark.call({right, count}).toInt();
            // QFAIL with a built message is used so a mismatch names the exact R of N pair among
            // the thousands checked.
            if (page != test.GetTestResult())
                QFAIL(qPrintable(
                    u"%1 of %2: the page gives %3, the model %4"_s.arg(right).arg(count).arg(page).arg(
                        test.GetTestResult())));
        }
    }
}

void TestScoring::questionWordMatchesModel()
{
    const QJSValue word = Function(u"questionWord"_s);
    for (int count = 0; count <= 300; ++count)
        QCOMPARE(word.call({count}).toString(), TTest::GetAnswerText(count));
}

void TestScoring::rightAnswer_data()
{
    QTest::addColumn<QList<int>>("rights");
    QTest::addColumn<QList<int>>("checked");
    QTest::addColumn<bool>("right");
    QTest::newRow("the one right answer") << QList<int>{1} << QList<int>{1} << true;
    QTest::newRow("a wrong answer") << QList<int>{1} << QList<int>{0} << false;
    QTest::newRow("all of several") << QList<int>{0, 2} << QList<int>{0, 2} << true;
    QTest::newRow("some of several") << QList<int>{0, 2} << QList<int>{2} << false;
    QTest::newRow("one too many") << QList<int>{0, 2} << QList<int>{0, 1, 2} << false;
    QTest::newRow("nothing checked") << QList<int>{0} << QList<int>{} << false;
    // With no right answer, checking nothing must count as right in both the page and the model.
    QTest::newRow("no right answer, nothing checked") << QList<int>{} << QList<int>{} << true;
}

void TestScoring::rightAnswer()
{
    QFETCH(QList<int>, rights);
    QFETCH(QList<int>, checked);
    QFETCH(bool, right);

    // Builds a JavaScript array whose element i is AList[i].
    const auto array = [this](const QList<int> &AList) {
        QJSValue value = FEngine.newArray(static_cast<uint>(AList.size()));
        for (qsizetype i = 0; i < AList.size(); ++i)
            value.setProperty(static_cast<quint32>(i), AList[i]);
        return value;
    };
    QCOMPARE(Function(u"isRight"_s).call({array(rights), array(checked)}).toBool(), right);

    // The same through the model: answers checked as the page's indices say.
    auto question = std::make_unique<TQuestion>();
    // The model question always gets three answers, so the rows' indices must stay within 0 to 2.
    for (int i = 0; i < 3; ++i) {
        question->Answers().Add(std::make_unique<TAnswer>(QString::number(i), rights.contains(i)));
        question->Answers()[i]->SetChecked(checked.contains(i));
    }
    TTest test;
    test.Add(std::move(question));
    QCOMPARE(test.GetAnswerResult(0), right);
}

QTEST_GUILESS_MAIN(TestScoring)
#include "tst_scoring.moc"
