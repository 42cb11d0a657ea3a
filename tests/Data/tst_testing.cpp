/*
 * Checks the testing model: how answers, questions and tests are copied and appended, their
 * defaults and clearing, shuffling, trimming to a question count, per-question results,
 * right-answer counts, percent-to-mark mapping and plural word forms. The helpers build questions
 * whose answer texts are the question text plus an index, with only answer 0 right, so the order
 * and origin of every answer can be read back from its text. The shuffle tests seed SharedRandom
 * and replay the same draws on a local std::mt19937. That predicts the exact permutation and the
 * generator's final state. Percent results are checked against a long double reference computed
 * here.
 */
#include "Data/Model/Percent.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Model/Testing.h"

#include <QTest>
#include <cmath>
#include <limits>

namespace {

// Builds a question titled AText with AAnswers answers named AText0, AText1 and so on, and only
// the first is right. For example MakeQuestion("s", 3) gives s0 (right), s1 and s2. An AAnswers of
// zero or less gives a question with no answers.
std::unique_ptr<TQuestion> MakeQuestion(const QString &AText, int AAnswers)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(AText);
    for (int i = 0; i < AAnswers; ++i)
        question->Answers().Add(std::make_unique<TAnswer>(AText + QString::number(i), i == 0));
    return question;
}

// Collects question texts in list order, so one QCOMPARE checks both the order and the content of
// a test.
QStringList QuestionTexts(const TTest &ATest)
{
    QStringList texts;
    for (const auto &question : ATest)
        texts << question->Question();
    return texts;
}

// Collects answer texts in list order, for the same whole-list comparisons on a single question.
QStringList AnswerTexts(const TQuestion &AQuestion)
{
    QStringList texts;
    for (const auto &answer : AQuestion.Answers())
        texts << answer->Answer();
    return texts;
}

// A test of ACount questions "q0".."q{n-1}", question i having i % 4 answers.
void Fill(TTest &ATest, int ACount)
{
    // Because of i % 4, q0, q4 and q8 have no answers and q3 has three, so any Fill of four or
    // more covers both the empty and the multi-answer case.
    for (int i = 0; i < ACount; ++i)
        ATest.Add(MakeQuestion(QStringLiteral("q%1").arg(i), i % 4));
}

// A 3x2 ARGB32 image of one colour; ARGB32 keeps the alpha byte, so pixel() returns exactly the
// 0xFF... constants the tests compare against.
QImage Picture(QRgb AColor)
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(AColor);
    return image;
}

// The mark's percentage as x87 extended precision computes it.
int ReferencePercent(int ARight, int ACount)
{
    // volatile makes each intermediate be stored and read back as long double, so the compiler
    // cannot merge the division and the multiplication or keep them at another width.
    volatile long double quotient = static_cast<long double>(ARight) / static_cast<long double>(ACount);
    volatile long double product = quotient * 100.0L;
    // nearbyintl rounds in the current mode, which by default is to nearest with ties to even. So
    // 1/8 gives 12.5 and then 12, 7/8 gives 87.5 and then 88, and 1/40 gives 2.5 and then 2, as
    // the mark rows expect.
    return static_cast<int>(std::nearbyintl(product));
}

} // namespace

class TestTesting : public QObject
{
    Q_OBJECT

private slots:
    void answerConstructionAndAssign();
    void questionAssignIsDeep();
    void setImageKeepsItsOwnCopy();
    void testDefaultsAndClear();
    void testAssignKeepsOwnFlags();
    void testAssignIsDeep();
    void appendCopiesQuestions();

    void shuffleOfEmptyAndSingleLists();
    void shuffleQuestionsWithoutAnswersKeepsAnswerOrder();
    void shuffleDrawsInTheDefinedOrder();

    void trimming_data();
    void trimming();
    void randomTrimKeepsLastQuestion();

    void answerResult_data();
    void answerResult();
    void answerResultIndexOutOfRange();
    void rightAnswersCount();

    void mark_data();
    void mark();
    void percentMatchesExtendedPrecision();
    void answerText_data();
    void answerText();
};

// A default answer is empty, not right and unchecked. Assign copies all three fields, including
// Checked, which the constructor never sets.
void TestTesting::answerConstructionAndAssign()
{
    const TAnswer empty;
    QVERIFY(empty.Answer().isEmpty());
    QVERIFY(!empty.Right());
    QVERIFY(!empty.Checked());

    TAnswer source(QStringLiteral("да"), true);
    QCOMPARE(source.Answer(), QStringLiteral("да"));
    QVERIFY(source.Right());
    QVERIFY(!source.Checked());
    source.SetChecked(true);

    TAnswer copy;
    copy.Assign(source);
    QCOMPARE(copy.Answer(), QStringLiteral("да"));
    QVERIFY(copy.Right());
    QVERIFY(copy.Checked());
}

// Assign must replace the copy's five answers with the source's three and bring over state, answer
// type, image and checked flags. Later edits to the copy's text, answers and image must then leave
// the source as it was.
void TestTesting::questionAssignIsDeep()
{
    auto source = MakeQuestion(QStringLiteral("s"), 3);
    source->SetState(TQuestionState::Wrong);
    source->SetAnswersType(TAnswersType::Multi);
    source->SetImage(Picture(0xFF112233));
    source->Answers()[1]->SetChecked(true);

    auto copy = MakeQuestion(QStringLiteral("old"), 5);
    copy->Assign(*source);
    QCOMPARE(copy->Question(), QStringLiteral("s"));
    QCOMPARE(AnswerTexts(*copy), AnswerTexts(*source));
    QVERIFY(copy->Answers()[0]->Right());
    QVERIFY(copy->Answers()[1]->Checked());
    QCOMPARE(copy->State(), TQuestionState::Wrong);
    QCOMPARE(copy->AnswersType(), TAnswersType::Multi);
    QCOMPARE(copy->Image(), source->Image());

    copy->SetQuestion(QStringLiteral("changed"));
    copy->Answers()[0]->SetAnswer(QStringLiteral("changed"));
    // Deleting index 2 leaves the copy with s0 and s1, which is the count the self-assignment
    // check below expects.
    copy->Answers().Delete(2);
    QImage picture = copy->Image();
    picture.setPixel(0, 0, 0xFF000000);
    copy->SetImage(picture);

    QCOMPARE(source->Question(), QStringLiteral("s"));
    QCOMPARE(AnswerTexts(*source), (QStringList{"s0", "s1", "s2"}));
    QCOMPARE(source->Image().pixel(0, 0), 0xFF112233u);

    // Assigning a question to itself must keep its two answers rather than end with an emptied
    // list.
    copy->Assign(*copy);
    QCOMPARE(copy->Answers().Count(), 2);
}

// QImage shares pixel data between copies. Filling picture after SetImage must change only the
// caller's copy, and setting a null image clears the stored one.
void TestTesting::setImageKeepsItsOwnCopy()
{
    TQuestion question;
    QVERIFY(question.Image().isNull());
    QImage picture = Picture(0xFF00FF00);
    question.SetImage(picture);
    picture.fill(0xFFFF0000);
    QCOMPARE(question.Image().pixel(1, 1), 0xFF00FF00u);

    question.SetImage(QImage());
    QVERIFY(question.Image().isNull());
}

// By default CurrentQuestion and MaxQuestions are -1, NeedUpdateAtFirebase is true and the rest
// are empty, zero or false. ClearTest must restore every field checked here except MaxQuestions,
// which is not checked after clearing.
void TestTesting::testDefaultsAndClear()
{
    TTest test;
    QVERIFY(test.IsEmpty());
    QCOMPARE(test.CurrentQuestion(), -1);
    QVERIFY(test.Title().isEmpty());
    QVERIFY(test.ID().isEmpty());
    QCOMPARE(test.Uploaded(), 0.0);
    QVERIFY(!test.Shuffle());
    QVERIFY(test.NeedUpdateAtFirebase());
    QCOMPARE(test.MaxQuestions(), -1);

    Fill(test, 3);
    test.SetCurrentQuestion(2);
    test.SetTitle(QStringLiteral("t"));
    test.SetID(QStringLiteral("id"));
    test.SetUploaded(45000.5);
    test.SetShuffle(true);
    test.SetNeedUpdateAtFirebase(false);
    test.ClearTest();
    QVERIFY(test.IsEmpty());
    QCOMPARE(test.CurrentQuestion(), -1);
    QVERIFY(test.Title().isEmpty());
    QVERIFY(test.ID().isEmpty());
    QCOMPARE(test.Uploaded(), 0.0);
    QVERIFY(!test.Shuffle());
    QVERIFY(test.NeedUpdateAtFirebase());
}

// Assign copies title, id, shuffle flag, current question, upload time and questions. The
// destination keeps its own NeedUpdateAtFirebase and MaxQuestions in both directions, as read by
// the JSON constructor from needUpdate and maxqsts.
void TestTesting::testAssignKeepsOwnFlags()
{
    TTest source(QStringLiteral(R"({"title":"t","id":"k","needUpdate":false,"shuffle":true,"maxqsts":5})"));
    QVERIFY(!source.NeedUpdateAtFirebase());
    QCOMPARE(source.MaxQuestions(), 5);
    source.SetCurrentQuestion(0);
    source.SetUploaded(45356.25);
    Fill(source, 2);

    TTest fresh;
    fresh.Assign(source);
    QVERIFY(fresh.NeedUpdateAtFirebase());
    QCOMPARE(fresh.MaxQuestions(), -1);
    QCOMPARE(fresh.Title(), QStringLiteral("t"));
    QCOMPARE(fresh.ID(), QStringLiteral("k"));
    QVERIFY(fresh.Shuffle());
    QCOMPARE(fresh.CurrentQuestion(), 0);
    QCOMPARE(fresh.Uploaded(), 45356.25);
    QCOMPARE(QuestionTexts(fresh), QuestionTexts(source));

    // The other way round the destination keeps false and 5.
    TTest back(QStringLiteral(R"({"needUpdate":false,"maxqsts":5})"));
    back.Assign(fresh);
    QVERIFY(!back.NeedUpdateAtFirebase());
    QCOMPARE(back.MaxQuestions(), 5);
}

// Assigning a 3-question test onto a 7-question one must leave exactly q0..q2. Later changes to
// the copy's texts, right flags, image and list must not reach the source.
void TestTesting::testAssignIsDeep()
{
    TTest source;
    Fill(source, 3);
    source[2]->SetImage(Picture(0xFF0000FF));
    TTest copy;
    Fill(copy, 7);
    copy.Assign(source);
    QCOMPARE(QuestionTexts(copy), (QStringList{"q0", "q1", "q2"}));

    copy[1]->SetQuestion(QStringLiteral("x"));
    copy[2]->Answers()[0]->SetRight(false);
    QImage picture = copy[2]->Image();
    picture.fill(0xFFFFFFFF);
    copy[2]->SetImage(picture);
    copy.Delete(0);

    QCOMPARE(QuestionTexts(source), (QStringList{"q0", "q1", "q2"}));
    QVERIFY(source[2]->Answers()[0]->Right());
    QCOMPARE(source[2]->Image().pixel(0, 0), 0xFF0000FFu);
}

// Append adds copies of the other test's questions after the existing ones and keeps the
// destination's title. The pointer check shows test[4] is a new object, not other[2].
void TestTesting::appendCopiesQuestions()
{
    TTest test;
    Fill(test, 2);
    test.SetTitle(QStringLiteral("mine"));
    TTest other;
    Fill(other, 3);
    other.SetTitle(QStringLiteral("other"));

    test.Append(other);
    QCOMPARE(QuestionTexts(test), (QStringList{"q0", "q1", "q0", "q1", "q2"}));
    QCOMPARE(test.Title(), QStringLiteral("mine"));
    QVERIFY(test[4] != other[2]);

    // Appending a test to itself must copy exactly the five questions present when it starts,
    // giving 10 rather than running on over its own growing list.
    test.Append(test);
    QCOMPARE(test.Count(), 10);
}

// Shuffling an empty test, or a question with no answers, must not draw from SharedRandom at all,
// while a one-question test still advances it.
void TestTesting::shuffleOfEmptyAndSingleLists()
{
    TTest test;
    const std::mt19937 before = SharedRandom();
    test.ShuffleQuestions(true);
    QVERIFY(SharedRandom() == before);

    TQuestion empty;
    empty.ShuffleAnswers();
    QVERIFY(SharedRandom() == before);

    test.Add(MakeQuestion(QStringLiteral("only"), 1));
    // With false no answer draws happen, so the generator moves by exactly the one position draw
    // replayed below.
    test.ShuffleQuestions(false);
    QVERIFY(SharedRandom() != before);
    std::mt19937 reference = before;
    // Replaying one draw over the range 0..0 on a copy of the old state must reach the same state,
    // so the shuffle used exactly one such draw.
    std::uniform_int_distribution<int>(0, 0)(reference);
    QVERIFY(SharedRandom() == reference);
    QCOMPARE(QuestionTexts(test), QStringList{"only"});
}

// With false each question moves as a whole but every answer stays at its index, so answer i still
// reads as the question text plus i. Sorting both lists then shows the questions are a permutation
// of q0..q11.
void TestTesting::shuffleQuestionsWithoutAnswersKeepsAnswerOrder()
{
    TTest test;
    Fill(test, 12);
    test.ShuffleQuestions(false);
    QStringList texts = QuestionTexts(test);
    for (const auto &question : test) {
        const int count = question->Answers().Count();
        for (int i = 0; i < count; ++i)
            QCOMPARE(question->Answers()[i]->Answer(), question->Question() + QString::number(i));
    }
    texts.sort();
    QStringList expected;
    for (int i = 0; i < 12; ++i)
        expected << QStringLiteral("q%1").arg(i);
    expected.sort();
    QCOMPARE(texts, expected);
}

// j for position i is drawn before that position's answers are shuffled, and every draw
// covers the whole list.
void TestTesting::shuffleDrawsInTheDefinedOrder()
{
    // Twenty seeds keep a match from being the coincidence of a single permutation.
    for (unsigned seed = 1; seed <= 20; ++seed) {
        TTest test;
        Fill(test, 9);
        std::vector<QStringList> order;
        for (const auto &question : test)
            order.push_back(QStringList{question->Question()} + AnswerTexts(*question));

        SharedRandom().seed(seed);
        std::mt19937 reference(seed);
        const auto draw = [&reference](int ACount) {
            return std::uniform_int_distribution<int>(0, ACount - 1)(reference);
        };
        const int n = static_cast<int>(order.size());
        // Positions run from last to first. For each one, the question index j is drawn over all n
        // positions, then that position's answers are shuffled, and only then are the questions
        // swapped. For i = 8 with n = 9, j = draw(9) and q8 has no answers, so it makes no further
        // draws.
        for (int i = n - 1; i >= 0; --i) {
            const int j = draw(n);
            QStringList &answers = order[static_cast<size_t>(i)];
            const int m = static_cast<int>(answers.size()) - 1;
            // The answers sit at list offsets 1..m, hence the +1 in the swap. There are m draws,
            // from a = m-1 down to 0, and each b spans the whole range 0..m-1.
            for (int a = m - 1; a >= 0; --a) {
                const int b = draw(m);
                if (b != a)
                    answers.swapItemsAt(a + 1, b + 1);
            }
            if (j != i)
                std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
        }

        // The real shuffle on the same seed must produce every position and leave SharedRandom
        // equal to reference, so it makes neither extra nor missing draws.
        test.ShuffleQuestions(true);
        for (int i = 0; i < n; ++i)
            QCOMPARE(QStringList{test[i]->Question()} + AnswerTexts(*test[i]), order[static_cast<size_t>(i)]);
        QVERIFY(SharedRandom() == reference);
    }
}

// A count at or above the number of questions leaves the test unchanged, random or not, and a
// count of 0 empties it. Otherwise a non-random trim keeps the first questions, and a random trim
// to 1 keeps only the last question.
void TestTesting::trimming_data()
{
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("random");
    QTest::addColumn<QStringList>("expected"); // empty with random: only the count is checked

    QTest::newRow("5 of 5") << 5 << 5 << false << QStringList{"q0", "q1", "q2", "q3", "q4"};
    QTest::newRow("5 of 5 random") << 5 << 5 << true << QStringList{"q0", "q1", "q2", "q3", "q4"};
    QTest::newRow("5 of 3") << 3 << 5 << false << QStringList{"q0", "q1", "q2"};
    QTest::newRow("5 of 3 random") << 3 << 5 << true << QStringList{"q0", "q1", "q2"};
    QTest::newRow("0 of 4") << 4 << 0 << false << QStringList();
    QTest::newRow("0 of 4 random") << 4 << 0 << true << QStringList();
    QTest::newRow("first 2 of 6") << 6 << 2 << false << QStringList{"q0", "q1"};
    QTest::newRow("1 of 6 random keeps the last") << 6 << 1 << true << QStringList{"q5"};
    QTest::newRow("1 of 2 random keeps the last") << 2 << 1 << true << QStringList{"q1"};
}

void TestTesting::trimming()
{
    QFETCH(int, questions);
    QFETCH(int, count);
    QFETCH(bool, random);
    QFETCH(QStringList, expected);

    TTest test;
    Fill(test, questions);
    // The result is compared as a whole list, so both which questions survive and their order
    // count.
    test.SetQuestionsCount(count, random);
    QCOMPARE(QuestionTexts(test), expected);
}

// This runs 200 rounds, each trimming 8 questions to 3 at random. q7 must always survive. The
// survivors must stay in their original order, which a plain sort can check because q0..q7 have
// single digits. Each of q0..q6 must be removed in at least one round.
void TestTesting::randomTrimKeepsLastQuestion()
{
    QSet<QString> removedSomewhere;
    for (int round = 0; round < 200; ++round) {
        TTest test;
        Fill(test, 8);
        test.SetQuestionsCount(3, true);
        const QStringList texts = QuestionTexts(test);
        QCOMPARE(texts.size(), 3);
        QCOMPARE(texts.last(), QStringLiteral("q7"));
        QStringList sorted = texts;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(texts, sorted); // survivors keep their order
        for (int i = 0; i < 7; ++i) {
            if (!texts.contains(QStringLiteral("q%1").arg(i)))
                removedSomewhere << QStringLiteral("q%1").arg(i);
        }
    }
    QCOMPARE(removedSomewhere.size(), 7); // every other position can go
}

// A question counts as right only when every answer's checked flag equals its right flag. A
// question with no answers, or with no right answers and nothing checked, counts as right.
void TestTesting::answerResult_data()
{
    QTest::addColumn<QList<bool>>("right");
    QTest::addColumn<QList<bool>>("checked");
    QTest::addColumn<bool>("result");

    QTest::newRow("no answers") << QList<bool>{} << QList<bool>{} << true;
    QTest::newRow("only right answer unchecked") << QList<bool>{true} << QList<bool>{false} << false;
    QTest::newRow("no right answers, nothing checked")
        << QList<bool>{false, false} << QList<bool>{false, false} << true;
    QTest::newRow("all matched") << QList<bool>{true, false, true} << QList<bool>{true, false, true} << true;
    QTest::newRow("extra check") << QList<bool>{true, false} << QList<bool>{true, true} << false;
    QTest::newRow("first differs, rest match")
        << QList<bool>{false, true} << QList<bool>{true, true} << false;
}

void TestTesting::answerResult()
{
    QFETCH(QList<bool>, right);
    QFETCH(QList<bool>, checked);
    QFETCH(bool, result);

    // The first question, "before", puts the question under test at index 1, so GetAnswerResult
    // must judge the question at the given index.
    TTest test;
    test.Add(MakeQuestion(QStringLiteral("before"), 1));
    auto question = std::make_unique<TQuestion>();
    // Each row's right and checked lists have equal lengths, and checked[i] goes to the answer
    // made from right[i].
    for (qsizetype i = 0; i < right.size(); ++i) {
        auto answer = std::make_unique<TAnswer>(QString(), right[i]);
        answer->SetChecked(checked[i]);
        question->Answers().Add(std::move(answer));
    }
    test.Add(std::move(question));
    QCOMPARE(test.GetAnswerResult(1), result);
}

// Indexes outside 0..Count()-1 must throw EListError without changing the list: 0 on an empty
// test, and -1 and 2 on a test of two.
void TestTesting::answerResultIndexOutOfRange()
{
    TTest test;
    QVERIFY_THROWS_EXCEPTION(EListError, test.GetAnswerResult(0));
    Fill(test, 2);
    QVERIFY_THROWS_EXCEPTION(EListError, test.GetAnswerResult(-1));
    QVERIFY_THROWS_EXCEPTION(EListError, test.GetAnswerResult(2));
    QCOMPARE(test.Count(), 2);
}

// GetRightAnswersCount counts only questions in state Right and ignores None and Wrong.
// GetAnswerText with no argument follows that count: 0 and 2 give the same forms that
// answerText_data lists for them.
void TestTesting::rightAnswersCount()
{
    TTest test;
    QCOMPARE(test.GetRightAnswersCount(), 0);
    QCOMPARE(test.GetAnswerText(), QStringLiteral("вопросов"));
    const TQuestionState states[] = {TQuestionState::Right, TQuestionState::None, TQuestionState::Wrong,
                                     TQuestionState::Right};
    for (const TQuestionState state : states) {
        test.Add(std::make_unique<TQuestion>());
        test[test.Count() - 1]->SetState(state);
    }
    QCOMPARE(test.GetRightAnswersCount(), 2);
    QCOMPARE(test.GetAnswerText(), QStringLiteral("вопроса"));
}

// percent is RoundedPercent(right, questions), and mark is GetTestResult on a test with that many
// Right questions out of questions. The rows pin the mark boundaries: 4 and 5 percent separate
// marks 0 and 1, 14 and 15 separate 1 and 2, 84 and 85 separate 8 and 9, and 95 and 96 separate 9
// and 10.
void TestTesting::mark_data()
{
    QTest::addColumn<int>("right");
    QTest::addColumn<int>("questions");
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("mark");

    QTest::newRow("no questions") << 0 << 0 << 0 << 0;
    QTest::newRow("none right") << 0 << 7 << 0 << 0;
    QTest::newRow("1 of 8: 12.5 goes down") << 1 << 8 << 12 << 1;
    QTest::newRow("7 of 8: 87.5 goes up") << 7 << 8 << 88 << 9;
    QTest::newRow("19 of 20") << 19 << 20 << 95 << 9;
    QTest::newRow("20 of 20") << 20 << 20 << 100 << 10;
    QTest::newRow("1 of 40: 2.5 goes down") << 1 << 40 << 2 << 0;
    QTest::newRow("109 of 200 stays below the half") << 109 << 200 << 54 << 5;
    QTest::newRow("59 of 200 stays below the half") << 59 << 200 << 29 << 3;
    QTest::newRow("4 of 100") << 4 << 100 << 4 << 0;
    QTest::newRow("5 of 100") << 5 << 100 << 5 << 1;
    QTest::newRow("14 of 100") << 14 << 100 << 14 << 1;
    QTest::newRow("15 of 100") << 15 << 100 << 15 << 2;
    QTest::newRow("84 of 100") << 84 << 100 << 84 << 8;
    QTest::newRow("85 of 100") << 85 << 100 << 85 << 9;
    QTest::newRow("95 of 100") << 95 << 100 << 95 << 9;
    QTest::newRow("96 of 100") << 96 << 100 << 96 << 10;
    QTest::newRow("1 of 3") << 1 << 3 << 33 << 3;
    QTest::newRow("2 of 3") << 2 << 3 << 67 << 7;
}

void TestTesting::mark()
{
    QFETCH(int, right);
    QFETCH(int, questions);
    QFETCH(int, percent);
    QFETCH(int, mark);

    // RoundedPercent is only called with a positive count, but the empty test must still give mark
    // 0.
    if (questions > 0)
        QCOMPARE(RoundedPercent(right, questions), percent);
    TTest test;
    for (int i = 0; i < questions; ++i) {
        test.Add(std::make_unique<TQuestion>());
        // The first right questions are Right and the rest Wrong, so the test's right-answer count
        // equals right.
        test[i]->SetState(i < right ? TQuestionState::Right : TQuestionState::Wrong);
    }
    QCOMPARE(test.GetTestResult(), mark);
}

// Every pair with right from 0 to count, for counts up to 1000, is compared exhaustively. Then
// 200000 random pairs with counts up to INT_MAX are drawn from fixed seed 7, so a failure repeats
// on every run.
void TestTesting::percentMatchesExtendedPrecision()
{
    // A 64-bit mantissa marks the extended format; with any other long double the reference would
    // round differently, so the check is skipped.
    if constexpr (std::numeric_limits<long double>::digits != 64)
        QSKIP("long double is not the x87 extended format here");
    for (int count = 1; count <= 1000; ++count) {
        for (int right = 0; right <= count; ++right) {
            if (RoundedPercent(right, count) != ReferencePercent(right, count))
                QFAIL(qPrintable(QStringLiteral("%1 of %2: %3 instead of %4")
                                     .arg(right)
                                     .arg(count)
                                     .arg(RoundedPercent(right, count))
                                     .arg(ReferencePercent(right, count))));
        }
    }
    // Big counts take the long division through its full width.
    std::mt19937 generator(7);
    for (int round = 0; round < 200000; ++round) {
        const int count = std::uniform_int_distribution<int>(1, std::numeric_limits<int>::max())(generator);
        const int right = std::uniform_int_distribution<int>(0, count)(generator);
        QCOMPARE(RoundedPercent(right, count), ReferencePercent(right, count));
    }
}

// GetAnswerText picks one of three forms. In the rows, 1, 21 and 101 take the first, 2, 3, 4, 22
// and 104 take the second, and 0, 5, 10, 11, 12, 14, 19, 20, 111 and 112 take the third, so 11 to
// 14 and their hundreds follow the third form.
void TestTesting::answerText_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    // addRow with "%d" names each row by its count, so a failure shows which number got the wrong
    // form.
    for (const int n : {1, 21, 101})
        QTest::addRow("%d", n) << n << QStringLiteral("вопрос");
    for (const int n : {2, 3, 4, 22, 104})
        QTest::addRow("%d", n) << n << QStringLiteral("вопроса");
    for (const int n : {0, 5, 10, 11, 12, 14, 19, 20, 111, 112})
        QTest::addRow("%d", n) << n << QStringLiteral("вопросов");
}

void TestTesting::answerText()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(TTest::GetAnswerText(count), text);
}

QTEST_GUILESS_MAIN(TestTesting)
#include "tst_testing.moc"
