#pragma once

// The editor of one question. While a question is edited its whole state lives in the
// frame's controls; the owner fills it through the setters and reads it back through
// the getters. Every user edit calls ChangeCallback.
// Every control carries its object name (mmQuestion, rbAloneAnswer, lbAnswersList, ...).

#include "Data/Testing.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;

class TfrEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TfrEditorFrame(QWidget *AOwner = nullptr); // created hidden

    void ShowFrame();
    void AddAnswer(const QString &AAnswer, bool ARight);
    void DeleteAnswer(int AIndex);
    void ClearAnswers();
    void ClearAll();
    QString GetQuestion() const;
    int GetAnswersCount() const;
    std::unique_ptr<TAnswer> GetAnswer(int AIndex) const; // nullptr when there is no row
    TAnswersType GetAnswerType() const;
    const QImage *GetImage() const; // nullptr when there is no picture; owned by the frame
    void SetQuestion(const QString &AQuestion);
    void SetAnswersType(TAnswersType AAnswersType);
    void SetImage(const QImage *AImage); // nullptr or empty: no picture

    std::function<void()> ChangeCallback;
    // Icon of every answer row's delete button; owned by the caller, must outlive the frame.
    void SetDeleteImage(const QImage *AImage) { FDeleteImage = AImage; }
    // Icons of the fixed buttons and the no-picture placeholder (copied).
    void SetIcons(const QImage &ANoImage, const QImage &AAddImage, const QImage &ADeleteImage,
                  const QImage &AAddAnswer, const QImage &AClearAnswers, const QImage &AUpperAnswer,
                  const QImage &ALowerAnswer);

private:
    const QImage *FDeleteImage = nullptr;
    // The implementation adds its controls and handlers here.
};
