#pragma once

// The editor of one question. While a question is edited its whole state lives in the
// frame's controls; the owner fills it through the setters and reads it back through
// the getters. Every user edit calls ChangeCallback; a click on the picture calls
// ImageClickCallback, and the owner shows the picture.
// Every control carries its object name (mmQuestion, rbAloneAnswer, lbAnswersList, ...).
//
// The controls are made when the frame is first shown or used (or by Build), so that a test of
// many questions costs only what is on screen. Until then the frame keeps the question loaded
// into it; a picture stays as the question keeps it (possibly still encoded) until it is shown.

#include "Data/Model/Testing.h"

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QKeyEvent;
class QPlainTextEdit;
class QRadioButton;
class QToolButton;
class TAnswerRow;

// What one user edit of a frame was: its kind, the answer it touched (-1 for none) and the
// question before and after it. The questions share their pictures.
enum class TQuestionEditKind {
    QuestionText,
    AnswerText,
    AddAnswer,
    DeleteAnswer,
    MoveAnswer,
    ClearAnswers,
    RightAnswer,
    AnswersType,
    SetPicture,
    DeletePicture
};

struct TQuestionEdit
{
    TQuestionEditKind Kind = TQuestionEditKind::QuestionText;
    int Answer = -1;
    std::shared_ptr<const TQuestion> Before, After;
};

class TfrEditorFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TfrEditorFrame(QWidget *AOwner = nullptr); // created hidden, without its controls
    ~TfrEditorFrame() override;

    // Makes the controls, filled from the loaded question; the picture waits to be shown.
    void Build();
    bool Built() const { return mmQuestion != nullptr; }
    // Loads a question into a new or emptied frame; loading is not an edit.
    void LoadQuestion(std::unique_ptr<TQuestion> AQuestion);
    // What the frame holds, as a new question. An unbuilt frame gives the loaded question as it
    // came; a loaded picture that was neither replaced nor removed is copied, not decoded.
    std::unique_ptr<TQuestion> ReadQuestion() const;
    // Puts AQuestion in place of whatever the frame holds; not an edit, as loading.
    void RestoreQuestion(std::unique_ptr<TQuestion> AQuestion);
    // Equal as the document would write them; pictures equal when shared.
    static bool SameContent(const TQuestion &A, const TQuestion &B);
    // Gives the focus to the control an edit of AKind touched, its answer row selected.
    void FocusEdit(TQuestionEditKind AKind, int AAnswer);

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
    // Called before ChangeCallback for every edit that changed the question.
    std::function<void(const TQuestionEdit &AEdit)> EditCallback;
    std::function<void(const QImage &AImage)> ImageClickCallback;
    // Icon of every answer row's delete button; owned by the caller, must outlive the frame.
    void SetDeleteImage(const QImage *AImage) { FDeleteImage = AImage; }
    // Icons of the fixed buttons and the no-picture placeholder (copied).
    void SetIcons(const QImage &ANoImage, const QImage &AAddImage, const QImage &ADeleteImage,
                  const QImage &AAddAnswer, const QImage &AClearAnswers, const QImage &AUpperAnswer,
                  const QImage &ALowerAnswer);

    void setVisible(bool AVisible) override;

protected:
    void showEvent(QShowEvent *AEvent) override;

private:
    struct TIcons
    {
        QImage NoImage, AddImage, DeleteImage, AddAnswer, ClearAnswers, UpperAnswer, LowerAnswer;
    };

    const QImage *FDeleteImage = nullptr;
    TIcons FIcons; // kept until the controls are made

    void BuildNow() const; // the getters build too: until then the loaded question is the content
    void ApplyIcons();
    void FillControls(const TQuestion &AQuestion);
    void ShowLoadedPicture();
    void ReplacePicture(const QImage *AImage);

    QWidget *BuildTop();
    QWidget *BuildQuestionBox();
    QWidget *BuildImageBox();
    QWidget *BuildAnswersBox();

    void mmQuestionChangeTracking();
    void rbAloneAnswerChange();
    void lbAnswersListChange();
    void sbAddAnswerClick();
    void sbUpperAnswerClick();
    void sbLowerAnswerClick();
    void sbClearAnswersClick();
    void sbAddImageClick();
    void sbDeleteImageClick();
    void imImageClick();
    void DeleteClick(QToolButton *AButton);
    void EditTyping(QLineEdit *AEdit);
    bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

    void DoChange(TQuestionEditKind AKind, int AAnswer = -1);
    TAnswerRow *RowAt(int AIndex) const;
    int RowIndexOf(const QWidget *AChild) const;
    // Tab, Shift+Tab and Enter inside the answers list; true when the key was used.
    bool AnswerKey(QWidget *AControl, const QKeyEvent *AKey);
    int SelectedIndex() const;
    void Reletter();
    void MoveAnswer(int AFrom, int ATo);
    void ShowNoPicture();
    void ShowPicture(const QImage &AImage);

    QPlainTextEdit *mmQuestion = nullptr;
    QRadioButton *rbAloneAnswer = nullptr;
    QRadioButton *rbMultiAnswer = nullptr;
    QButtonGroup *FAnswersTypeGroup = nullptr;
    QButtonGroup *FAnswerGroup = nullptr; // the rows' radio buttons: one right answer in Single
    QListWidget *lbAnswersList = nullptr;
    QToolButton *sbAddAnswer = nullptr;
    QToolButton *sbUpperAnswer = nullptr;
    QToolButton *sbLowerAnswer = nullptr;
    QToolButton *sbClearAnswers = nullptr;
    QToolButton *sbAddImage = nullptr;
    QToolButton *sbDeleteImage = nullptr;
    QLabel *imImage = nullptr;
    QLabel *imNoImage = nullptr;
    QImage FImage;             // the full picture; the label shows a copy fitted to the frame
    bool FSettingText = false; // the memo is filled by the owner, not typed
    bool FLoading = false;     // filling from a question reports no change
    // The question last loaded: the content until the controls exist, then the source of the
    // picture for as long as the picture is not replaced or removed.
    std::unique_ptr<TQuestion> FLoaded;
    bool FPicturePending = false; // FLoaded's picture is not on screen yet
    // The question as of the last load or reported edit: the "before" of the next edit.
    std::shared_ptr<const TQuestion> FRecorded;
};
