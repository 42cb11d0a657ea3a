// The test model's own operations: copies, shuffles, trimming and scoring. Reading and
// writing the document (the JSON constructors, ToString, the file operations) belong to the
// test file library, Data/Document/TestingDocument.cpp.

#include "Data/Model/Testing.h"

#include "Data/Model/Percent.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Pictures/StoredPicture.h"

#include <algorithm>

TAnswer::TAnswer(const QString &AAnswer, bool ARight) : FAnswer(AAnswer), FRight(ARight) {}

// Checked is copied too, so a copy keeps the marks made on the source.
void TAnswer::Assign(const TAnswer &AAnswer)
{
    FAnswer = AAnswer.FAnswer;
    FRight = AAnswer.FRight;
    FChecked = AAnswer.FChecked;
}

void TQuestion::Assign(const TQuestion &AQuestion)
{
    // Without this guard Clear would destroy the very answers about to be copied.
    if (&AQuestion == this)
        return;
    FQuestion = AQuestion.FQuestion;
    FAnswers.Clear();
    for (const auto &source : AQuestion.FAnswers) {
        auto answer = std::make_unique<TAnswer>();
        answer->Assign(*source);
        FAnswers.Add(std::move(answer));
    }
    FState = AQuestion.FState;
    FAnswersType = AQuestion.FAnswersType;
    // The copies share the picture's bytes and, once decoded, its pixels; neither changes.
    QImage image;
    bool ready = false;
    {
        // The source's lock is released before this question's own is taken, so the two mutexes
        // are never held together.
        const QMutexLocker lock(&AQuestion.FImageMutex);
        ready = AQuestion.FImageReady.load(std::memory_order_relaxed);
        image = AQuestion.FImage;
    }
    const QMutexLocker lock(&FImageMutex);
    FPicture = AQuestion.FPicture;
    FImage = image;
    // The release store comes last, so a reader that sees the flag set by acquire also sees
    // FImage.
    FImageReady.store(ready, std::memory_order_release);
}

const QImage &TQuestion::Image() const
{
    // Fast path without the lock; the second check under the lock lets only one thread decode
    // while the others wait and reuse its result.
    if (!FImageReady.load(std::memory_order_acquire)) {
        const QMutexLocker lock(&FImageMutex);
        if (!FImageReady.load(std::memory_order_relaxed)) {
            // With no picture the result is a null image, still marked ready.
            FImage = FPicture ? FPicture->Image() : QImage();
            FImageReady.store(true, std::memory_order_release);
        }
    }
    return FImage;
}

void TQuestion::SetImage(const QImage &AImage)
{
    const QMutexLocker lock(&FImageMutex);
    // A null image removes the picture, so HasImage turns false.
    if (AImage.isNull()) {
        FPicture.reset();
        FImage = QImage();
        FImageReady.store(true, std::memory_order_release);
        return;
    }
    // QImage copies on write: neither side sees the other's later changes. An image that
    // came from a picture in a test (the same cache key) keeps that picture's bytes.
    std::shared_ptr<const TStoredPicture> picture = TStoredPicture::Find(AImage);
    FPicture = picture ? std::move(picture) : TStoredPicture::FromImage(AImage);
    FImage = AImage;
    FImageReady.store(true, std::memory_order_release);
}

void TQuestion::SetStoredPicture(std::shared_ptr<const TStoredPicture> APicture)
{
    const QMutexLocker lock(&FImageMutex);
    FPicture = std::move(APicture);
    FImage = QImage();
    // Only a real picture leaves the flag false, so the next Image() decodes it; none means ready
    // with a null image.
    FImageReady.store(FPicture == nullptr, std::memory_order_release);
}

QSize TQuestion::ImageSize() const
{
    return FPicture ? FPicture->Size() : QSize();
}

QByteArray TQuestion::ImagePng() const
{
    return FPicture ? FPicture->Png() : QByteArray();
}

void TQuestion::ShuffleAnswers()
{
    const int count = FAnswers.Count();
    // Counts down, exchanging each position with one drawn from the whole list; an empty list
    // draws nothing.
    for (int i = count - 1; i >= 0; --i) {
        const int j = RandomIndex(count);
        if (j != i)
            FAnswers.Exchange(i, j);
    }
}

TTest::TTest()
{
    ClearTest();
    // Every new test reseeds the process-wide generator, changing what later shuffles of other
    // tests draw.
    ReseedSharedRandom();
}

void TTest::ClearTest()
{
    Clear();
    FCurrentQuestion = -1;
    FTitle.clear();
    FID.clear();
    FUploaded = 0;
    FShuffle = false;
    // A fresh test counts as needing an update and has no question limit (-1).
    FNeedUpdateAtFirebase = true;
    FMaxQuestions = -1;
}

void TTest::Assign(const TTest &ATest)
{
    if (&ATest == this)
        return;
    // NeedUpdateAtFirebase and MaxQuestions are not copied; the target keeps its own.
    Clear();
    Append(ATest);
    FCurrentQuestion = ATest.FCurrentQuestion;
    FTitle = ATest.FTitle;
    FID = ATest.FID;
    FUploaded = ATest.FUploaded;
    FShuffle = ATest.FShuffle;
}

void TTest::Append(const TTest &ATest)
{
    // Appending a test to itself copies the questions it had when the call began.
    const int count = ATest.Count();
    for (int i = 0; i < count; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->Assign(*ATest[i]);
        Add(std::move(question));
    }
}

void TTest::ShuffleQuestions(bool AShuffleAnswers)
{
    const int count = Count();
    for (int i = count - 1; i >= 0; --i) {
        const int j = RandomIndex(count);
        // The answers of whichever question stands at i at this step are shuffled before it may
        // move.
        if (AShuffleAnswers)
            Items(i)->ShuffleAnswers();
        if (j != i)
            Exchange(i, j);
    }
}

void TTest::SetQuestionsCount(int ACount, bool ARandom)
{
    // A negative count is taken as zero, which deletes every question.
    const int target = std::max(ACount, 0);
    while (Count() > target) {
        // The random range leaves out the last position while more than one question remains.
        Delete(ARandom ? RandomIndex(std::max(Count() - 1, 1)) : Count() - 1);
    }
}

bool TTest::GetAnswerResult(int AQuestionIndex) const
{
    bool result = true;
    // Items throws EListError for a bad index; a question with no answers counts as right.
    for (const auto &answer : Items(AQuestionIndex)->Answers()) {
        if (answer->Checked() != answer->Right())
            result = false;
    }
    return result;
}

int TTest::GetRightAnswersCount() const
{
    // Uses the stored State, not GetAnswerResult, so it counts only questions already marked
    // Right.
    return static_cast<int>(std::count_if(begin(), end(), [](const std::unique_ptr<TQuestion> &AQuestion) {
        return AQuestion->State() == TQuestionState::Right;
    }));
}

int TTest::GetTestResult() const
{
    // An empty test scores 0 and never reaches the division.
    if (IsEmpty())
        return 0;
    const int p = RoundedPercent(GetRightAnswersCount(), Count());
    if (p < 0 || p > 100)
        return 0;
    if (p >= 96)
        return 10;
    if (p >= 85)
        return 9;
    // For example, p = 84 gives 89 / 10 = 8, while 85 and 95 give 9 above and 96 gives 10.
    return (p + 5) / 10; // 0-4 -> 0, 5-14 -> 1, ..., 75-84 -> 8
}

QString TTest::GetAnswerText(int ACount)
{
    // The Russian word form follows the last two digits: 21 gives "вопрос", 22 "вопроса", 112
    // "вопросов".
    const int a = ACount % 100;
    const int b = a % 10;
    if (a >= 11 && a <= 19)
        return QStringLiteral("вопросов");
    if (b == 1)
        return QStringLiteral("вопрос");
    if (b >= 2 && b <= 4)
        return QStringLiteral("вопроса");
    return QStringLiteral("вопросов");
}

QString TTest::GetAnswerText() const
{
    return GetAnswerText(GetRightAnswersCount());
}
