#pragma once

// The test model: a test is an ordered list of questions, a question has a text, an
// optional picture, an answer type and an ordered list of answers.
// Reading throws EDataError (Data/Files/DataError.h) where the document format says a read fails.
// Reading and writing the document are defined by the test file library (Data/Document), which
// users of those members link.

#include "Data/Model/OwningList.h"

#include <QByteArrayView>
#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class TStoredPicture;

enum class TAnswersType { Single = 0, Multi = 1 };
enum class TQuestionState { None = 0, Right = 1, Wrong = 2 };

class TAnswer
{
public:
    TAnswer() = default;
    TAnswer(const QString &AAnswer, bool ARight);
    // From an answer object's JSON text; throws EDataError.
    static std::unique_ptr<TAnswer> FromJson(const QString &AJsonData);

    void Assign(const TAnswer &AAnswer);
    QString ToString() const; // plain mode

    QString Answer() const { return FAnswer; }
    void SetAnswer(const QString &AValue) { FAnswer = AValue; }
    bool Right() const { return FRight; }
    void SetRight(bool AValue) { FRight = AValue; }
    bool Checked() const { return FChecked; }
    void SetChecked(bool AValue) { FChecked = AValue; }

private:
    QString FAnswer;
    bool FRight = false;
    bool FChecked = false;
};

class TAnswers : public TOwningList<TAnswer>
{
};

class TQuestion
{
public:
    TQuestion() = default;
    // From a question object's JSON text; throws EDataError.
    static std::unique_ptr<TQuestion> FromJson(const QString &AJsonData);

    void Assign(const TQuestion &AQuestion);
    void ShuffleAnswers();
    QString ToString() const; // plain mode

    QString Question() const { return FQuestion; }
    void SetQuestion(const QString &AValue) { FQuestion = AValue; }
    TAnswers &Answers() { return FAnswers; }
    const TAnswers &Answers() const { return FAnswers; }
    TQuestionState State() const { return FState; }
    void SetState(TQuestionState AValue) { FState = AValue; }
    TAnswersType AnswersType() const { return FAnswersType; }
    void SetAnswersType(TAnswersType AValue) { FAnswersType = AValue; }
    // The picture is kept as its PNG file image and decoded on the first call; several
    // threads may ask at once.
    const QImage &Image() const;
    // Copies the picture's content; the caller keeps what it passed.
    void SetImage(const QImage &AImage);
    // What can be known of the picture without decoding it.
    bool HasImage() const { return FPicture != nullptr; }
    QSize ImageSize() const;
    // The PNG file image the picture is written as; empty when there is none.
    QByteArray ImagePng() const;

    // The picture as it is kept, shared with copies; nullptr for none.
    const std::shared_ptr<const TStoredPicture> &StoredPicture() const { return FPicture; }
    void SetStoredPicture(std::shared_ptr<const TStoredPicture> APicture);

private:
    QString GetImageBase64() const;
    void SetImageBase64(const QString &AText); // throws EDataError for bytes that are no image

    QString FQuestion;
    TAnswers FAnswers;
    TQuestionState FState = TQuestionState::None;
    TAnswersType FAnswersType = TAnswersType::Single;
    std::shared_ptr<const TStoredPicture> FPicture;
    // The decoded picture, filled on the first Image() call.
    mutable QMutex FImageMutex;
    mutable std::atomic<bool> FImageReady{true};
    mutable QImage FImage;
};

class TTest : public TOwningList<TQuestion>
{
public:
    TTest();
    // Reads the document text; throws EDataError.
    explicit TTest(const QString &AJsonData);

    void ClearTest();
    void Assign(const TTest &ATest);
    void Append(const TTest &ATest);
    void ShuffleQuestions(bool AShuffleAnswers);
    void SetQuestionsCount(int ACount, bool ARandom);

    bool GetAnswerResult(int AQuestionIndex) const; // throws EListError
    int GetRightAnswersCount() const;
    int GetTestResult() const;
    static QString GetAnswerText(int ACount);
    QString GetAnswerText() const;

    // false when nothing is at AFileName. Throws EDataError for anything else that is no
    // readable test: a folder or a pipe, a file over 1 GB, one that is no JSON object, bad data.
    bool LoadFromFile(const QString &AFileName);
    // false on any error; never throws.
    bool LoadFromString(const QString &ADataString);
    // false when no resource of that name exists (Qt resource ":/<name>"); errors throw EDataError.
    bool LoadFromResource(const QString &AResourceName);
    // Writes through a temporary file and an atomic rename; false on any failure, with the
    // reason in Russian in *AReason when given ("на диске не хватает места").
    bool SaveToFile(const QString &AFileName, QString *AReason = nullptr) const;
    QString ToString() const; // document mode
    // The same document as the UTF-8 bytes SaveToFile writes after the mark, handed to ASink in
    // pieces of about a mebibyte, on a thread of the writer's own; never the whole text at once.
    // Throws EDataError.
    void WriteUtf8(const std::function<void(QByteArrayView)> &ASink) const;

    int CurrentQuestion() const { return FCurrentQuestion; }
    void SetCurrentQuestion(int AValue) { FCurrentQuestion = AValue; }
    QString Title() const { return FTitle; }
    void SetTitle(const QString &AValue) { FTitle = AValue; }
    QString ID() const { return FID; }
    void SetID(const QString &AValue) { FID = AValue; }
    double Uploaded() const { return FUploaded; }
    void SetUploaded(double AValue) { FUploaded = AValue; }
    bool NeedUpdateAtFirebase() const { return FNeedUpdateAtFirebase; }
    void SetNeedUpdateAtFirebase(bool AValue) { FNeedUpdateAtFirebase = AValue; }
    bool Shuffle() const { return FShuffle; }
    void SetShuffle(bool AValue) { FShuffle = AValue; }
    // No property in the model's interface; exposed read-only for tools and tests.
    int MaxQuestions() const { return FMaxQuestions; }

private:
    void ReadDocument(const QString &AText); // throws EDataError
    // The same on UTF-8 bytes, which it frees early. AWholeFile: the bytes are a file that has to
    // be a test document, so an object with none of its members is refused.
    void ReadDocumentUtf8(QByteArray AUtf8, bool AWholeFile = false);

    int FCurrentQuestion = -1;
    QString FTitle;
    QString FID;
    double FUploaded = 0;
    bool FShuffle = false;
    bool FNeedUpdateAtFirebase = true;
    int FMaxQuestions = -1;
};
