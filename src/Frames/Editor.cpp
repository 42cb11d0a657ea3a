/*
 * Edits one question: its text, its answer type, a picture and up to Consts::MaxAnswers answer
 * rows in a list. Build makes the controls lazily, on the first show or on the first access
 * through BuildNow; until then LoadQuestion only stores the question in FLoaded, and ReadQuestion
 * returns a copy of it. Each user edit passes through DoChange, which reads the question from the
 * controls and compares it with the FRecorded snapshot. When they differ, DoChange hands
 * EditCallback the before and after states, while FLoading and FSettingText keep programmatic
 * filling silent. Undo and redo are taken out of the fields so that the window's history is the
 * only one, and a loaded picture is decoded only when it is shown or read.
 */
#include "Editor.h"

#include "AnswerRow.h"
#include "Common/CommonUtils.h"
#include "Common/Dialogs.h"
#include "Common/Lines.h"
#include "Common/Palette.h"
#include "Common/UiGuards.h"
#include "Data/Pictures/Picture.h"
#include "Data/State/Consts.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The fields' menus without their own undo and redo, which would keep a second history beside
// the document's. The items are known by their key: they have no names of their own in every Qt.
void ExecWithoutOwnHistory(const std::unique_ptr<QMenu> &AMenu, const QPoint &AGlobalPos)
{
    // A tab plus the key's native text is how a standard menu item ends when it shows its
    // shortcut; items ending in the Undo or Redo shortcut are removed.
    const auto keyOf = [](QKeySequence::StandardKey AKey) {
        return QLatin1Char('\t') + QKeySequence(AKey).toString(QKeySequence::NativeText);
    };
    // The list is a copy taken before the loop, so removals do not disturb the walk.
    const QList<QAction *> actions = AMenu->actions();
    for (QAction *action : actions)
        if (action->text().endsWith(keyOf(QKeySequence::Undo)) || action->text().endsWith(keyOf(QKeySequence::Redo)))
            AMenu->removeAction(action);
    // With the first items gone the menu would open on a separator, so leading separators are
    // stripped too.
    while (!AMenu->actions().isEmpty() && AMenu->actions().first()->isSeparator())
        AMenu->removeAction(AMenu->actions().first());
    // exec blocks until the menu closes; the caller's unique_ptr then deletes it.
    AMenu->exec(AGlobalPos);
}

constexpr int TopHeight = 209;
constexpr int ImageBoxWidth = 217;
constexpr int ImageFrameSide = 169;
constexpr int AnswersTypeHeight = 89;
constexpr int ButtonColumnWidth = 40;
// Display copy of a picture, fitted into ALabel's frame with its aspect kept.
QPixmap FittedPixmap(const QImage &AImage, const QLabel *ALabel, bool AEnlarge)
{
    const qreal ratio = ALabel->devicePixelRatioF();
    // The 169-pixel frame less its 1-pixel stroke on each side gives 167.
    const int side = ImageFrameSide - 2; // inside the frame's stroke
    const QSize area = QSize(side, side) * ratio;
    // Measured in device pixels: at ratio 2 the area is 334 x 334, so a 300 x 200 image fits and
    // is used as is without AEnlarge; with AEnlarge it becomes 334 x 222.
    const bool fits = AImage.width() <= area.width() && AImage.height() <= area.height();
    QPixmap pixmap = QPixmap::fromImage(
        fits && !AEnlarge ? AImage : AImage.scaled(area, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The ratio makes the pixmap take at most 167 logical pixels, however many device pixels it
    // has.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Removes every character up to U+0020 (spaces and control characters) from both ends.
QString TrimControls(const QString &AText)
{
    qsizetype first = 0;
    qsizetype last = AText.size();
    // Example: two spaces, a, a tab and a newline give a; a text of only such characters gives an
    // empty string. Characters inside the text are kept.
    while (first < last && AText.at(first).unicode() <= 0x20)
        ++first;
    while (last > first && AText.at(last - 1).unicode() <= 0x20)
        --last;
    return AText.mid(first, last - first);
}

QLabel *MakeLabel(const QString &AName, const QString &AText, QWidget *AParent)
{
    auto *label = new QLabel(AText, AParent);
    label->setObjectName(AName);
    return label;
}

QWidget *MakeRectangle(const QString &AName, QWidget *AParent)
{
    return CreateLine(AParent, AName, Palette::Line, TLineShape::Outline);
}

// The border of a text field or a list.
QToolButton *MakeButton(const QString &AName, const QString &AHint, QWidget *AParent)
{
    return CreateSideButton(AParent, AName, AHint);
}

QLabel *MakeImageLabel(const QString &AName, QWidget *AParent)
{
    auto *label = MakeLabel(AName, QString(), AParent);
    label->setAlignment(Qt::AlignCenter);
    // Ignored size policy: a pixmap does not push on the frame, whose size is fixed at 169.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

// A column of side buttons: top-aligned, margins 4 left, right and bottom.
QWidget *MakeButtonColumn(const QString &AName, const QList<QToolButton *> &AButtons, QWidget *AParent)
{
    auto *column = new QWidget(AParent);
    column->setObjectName(AName);
    column->setFixedWidth(ButtonColumnWidth);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(4);
    for (QToolButton *button : AButtons)
        layout->addWidget(button);
    // The stretch keeps the buttons at the top of the column.
    layout->addStretch(1);
    return column;
}

} // namespace

TfrEditorFrame::TfrEditorFrame(QWidget *AOwner) : QWidget(AOwner)
{
    FAnswersTypeGroup = new QButtonGroup(this);
    // Exclusive by default, so the radio buttons of all rows act as one group across the row
    // widgets.
    FAnswerGroup = new QButtonGroup(this);
    // Starts hidden; showing it goes through setVisible, which builds the controls first.
    hide();
}

TfrEditorFrame::~TfrEditorFrame() = default;

bool TfrEditorFrame::SameContent(const TQuestion &A, const TQuestion &B)
{
    // Answers are compared by position, so a reordering counts as a change; the question's state
    // is not compared.
    if (A.Question() != B.Question() || A.AnswersType() != B.AnswersType() ||
        A.StoredPicture() != B.StoredPicture() || A.Answers().Count() != B.Answers().Count())
        return false;
    for (int i = 0; i < A.Answers().Count(); ++i)
        if (A.Answers()[i]->Answer() != B.Answers()[i]->Answer() ||
            A.Answers()[i]->Right() != B.Answers()[i]->Right())
            return false;
    return true;
}

void TfrEditorFrame::Build()
{
    // Built guards against a second build, so any caller may call it.
    if (Built())
        return;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    layout->addWidget(BuildTop());
    layout->addWidget(MakeLabel(QStringLiteral("lbAnswers"), QStringLiteral("Варианты ответов:"), this));
    layout->addWidget(BuildAnswersBox(), 1);

    rbAloneAnswer->setChecked(true);
    // Connected after the initial check so that building the frame reports nothing.
    connect(mmQuestion, &QPlainTextEdit::textChanged, this, &TfrEditorFrame::mmQuestionChangeTracking);
    connect(FAnswersTypeGroup, &QButtonGroup::buttonToggled, this, [this](QAbstractButton *, bool AChecked) {
        // Both buttons toggle on a flip; one report per flip is enough.
        if (AChecked)
            rbAloneAnswerChange();
    });
    connect(lbAnswersList, &QListWidget::itemSelectionChanged, this, &TfrEditorFrame::lbAnswersListChange);
    connect(sbAddAnswer, &QToolButton::clicked, this, &TfrEditorFrame::sbAddAnswerClick);
    connect(sbUpperAnswer, &QToolButton::clicked, this, &TfrEditorFrame::sbUpperAnswerClick);
    connect(sbLowerAnswer, &QToolButton::clicked, this, &TfrEditorFrame::sbLowerAnswerClick);
    connect(sbClearAnswers, &QToolButton::clicked, this, &TfrEditorFrame::sbClearAnswersClick);
    connect(sbAddImage, &QToolButton::clicked, this, &TfrEditorFrame::sbAddImageClick);
    connect(sbDeleteImage, &QToolButton::clicked, this, &TfrEditorFrame::sbDeleteImageClick);
    // imImage has no clicked signal; eventFilter turns a left release on it into imImageClick.
    imImage->installEventFilter(this);

    // The frame starts with no picture and with button states for an empty list, and the icons
    // stored by SetIcons are applied now.
    ShowNoPicture();
    lbAnswersListChange();
    ApplyIcons();
    FAnswersTypeGroup->setObjectName(objectName() + QStringLiteral("_AnswerType"));
    FAnswerGroup->setObjectName(objectName() + QStringLiteral("_Answer"));
    // A question loaded before the build fills the controls now; its picture waits for the frame
    // to show.
    if (FLoaded) {
        FillControls(*FLoaded);
        FPicturePending = true;
    }
    if (isVisible()) {
        // Made while shown (a parent was shown): Qt would show the controls only after the
        // event loop has run again.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (!child->testAttribute(Qt::WA_WState_ExplicitShowHide))
                child->show();
        // Lays the controls out now rather than on a later pass.
        layout->activate();
        if (FPicturePending)
            ShowLoadedPicture();
    }
}

void TfrEditorFrame::setVisible(bool AVisible)
{
    if (AVisible)
        Build(); // before: the controls then show with the frame
    QWidget::setVisible(AVisible);
}

void TfrEditorFrame::BuildNow() const
{
    // The controls stand for the loaded question: making them changes nothing one can read.
    const_cast<TfrEditorFrame *>(this)->Build();
}

void TfrEditorFrame::showEvent(QShowEvent *AEvent)
{
    Build();
    // A picture loaded while the frame was hidden is decoded and shown now, before the frame
    // paints.
    if (FPicturePending)
        ShowLoadedPicture();
    QWidget::showEvent(AEvent);
}

void TfrEditorFrame::LoadQuestion(std::unique_ptr<TQuestion> AQuestion)
{
    FLoaded = std::move(AQuestion);
    // Any older pending picture is dropped with the question it belonged to.
    FPicturePending = false;
    if (FLoaded) {
        // The snapshot is a separate copy with state None and serves as the before-state of the
        // first edit reported.
        auto recorded = std::make_shared<TQuestion>();
        recorded->Assign(*FLoaded);
        recorded->SetState(TQuestionState::None);
        FRecorded = std::move(recorded);
    } else {
        FRecorded.reset();
    }
    // Not built: Build fills the controls from FLoaded. A null question only clears the snapshot.
    if (!Built() || !FLoaded)
        return; // filled when the controls are made
    // Rows are appended to the list; RestoreQuestion empties it before calling here.
    FillControls(*FLoaded);
    FPicturePending = true;
    // Hidden: the picture stays pending until showEvent.
    if (isVisible())
        ShowLoadedPicture();
}

void TfrEditorFrame::FillControls(const TQuestion &AQuestion)
{
    // The rollback restores the previous value on leaving, so a nested fill leaves FLoading as it
    // found it.
    const QScopedValueRollback<bool> loading(FLoading, true);
    // The type goes before the answers: a row files its mark under the current type.
    SetQuestion(AQuestion.Question());
    SetAnswersType(AQuestion.AnswersType());
    for (const auto &answer : AQuestion.Answers())
        AddAnswer(answer->Answer(), answer->Right());
}

void TfrEditorFrame::ShowLoadedPicture()
{
    FPicturePending = false;
    const QImage &image = FLoaded->Image(); // decodes a picture kept encoded
    if (image.isNull())
        ShowNoPicture();
    else
        ShowPicture(image);
}

std::unique_ptr<TQuestion> TfrEditorFrame::ReadQuestion() const
{
    auto question = std::make_unique<TQuestion>();
    // Not built: the question as loaded, or an empty one.
    if (!Built()) {
        if (FLoaded)
            question->Assign(*FLoaded);
        return question;
    }
    // ReplacePicture swaps FLoaded for a picture-only question, so the picture taken here follows
    // the latest set or delete.
    if (FLoaded) {
        // The loaded picture as it came; everything else from the controls.
        question->Assign(*FLoaded);
        question->SetState(TQuestionState::None);
        question->Answers().Clear();
    } else if (const QImage *image = GetImage()) {
        question->SetImage(*image);
    }
    question->SetQuestion(GetQuestion());
    question->SetAnswersType(GetAnswerType());
    // Answers are read in list order, each with the mark of the current type.
    for (int i = 0; i < GetAnswersCount(); ++i)
        question->Answers().Add(GetAnswer(i));
    return question;
}

void TfrEditorFrame::RestoreQuestion(std::unique_ptr<TQuestion> AQuestion)
{
    if (Built()) {
        const QScopedValueRollback<bool> loading(FLoading, true);
        // Radios leave the group before clear deletes their rows.
        for (int i = 0; i < lbAnswersList->count(); ++i)
            FAnswerGroup->removeButton(RowAt(i)->RightRadio());
        lbAnswersList->clear();
        // A question without a picture clears the old one now; with a picture, ShowLoadedPicture
        // replaces it later.
        if (!AQuestion->HasImage())
            ShowNoPicture(); // a picture that is there comes when the frame shows
    }
    LoadQuestion(std::move(AQuestion));
    // Covers a question with no answers, for which no AddAnswer call refreshed the buttons.
    if (Built())
        lbAnswersListChange();
}

void TfrEditorFrame::FocusEdit(TQuestionEditKind AKind, int AAnswer)
{
    // Builds first, since an edit may be focused before the frame has shown.
    BuildNow();
    if (AKind == TQuestionEditKind::QuestionText) {
        mmQuestion->setFocus(Qt::OtherFocusReason);
        mmQuestion->moveCursor(QTextCursor::End);
        return;
    }
    // An index without a row, such as -1 or one past the end after a delete, falls through to the
    // controls below.
    if (TAnswerRow *row = RowAt(AAnswer)) {
        lbAnswersList->setCurrentRow(AAnswer);
        lbAnswersList->scrollToItem(lbAnswersList->item(AAnswer));
        row->Edit()->setFocus(Qt::OtherFocusReason);
        return;
    }
    // AnswersType focuses the checked type button, the picture kinds the add-image button, and
    // every other kind the list.
    QWidget *control =
        AKind == TQuestionEditKind::AnswersType
            ? static_cast<QWidget *>(GetAnswerType() == TAnswersType::Multi ? rbMultiAnswer : rbAloneAnswer)
        : AKind == TQuestionEditKind::SetPicture || AKind == TQuestionEditKind::DeletePicture
            ? static_cast<QWidget *>(sbAddImage)
            : static_cast<QWidget *>(lbAnswersList);
    control->setFocus(Qt::OtherFocusReason);
}

QWidget *TfrEditorFrame::BuildTop()
{
    auto *top = new QWidget(this);
    top->setObjectName(QStringLiteral("loTop"));
    top->setFixedHeight(TopHeight);
    auto *layout = new QHBoxLayout(top);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8); // right margin of the question box plus left margin of the picture box
    layout->addWidget(BuildQuestionBox(), 1);
    layout->addWidget(BuildImageBox());
    return top;
}

QWidget *TfrEditorFrame::BuildQuestionBox()
{
    QWidget *box = MakeRectangle(QStringLiteral("rctQuestion"), this);
    mmQuestion = new QPlainTextEdit(box);
    mmQuestion->setObjectName(QStringLiteral("mmQuestion"));
    // Tab leaves the field instead of inserting a tab.
    mmQuestion->setTabChangesFocus(true);
    // One history for the document: Ctrl+Z in the field reaches the window's command.
    mmQuestion->setUndoRedoEnabled(false);
    // The filter hands undo and redo key presses on to the window; see eventFilter.
    mmQuestion->installEventFilter(this);
    mmQuestion->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mmQuestion, &QWidget::customContextMenuRequested, this, [this](const QPoint &APos) {
        ExecWithoutOwnHistory(std::unique_ptr<QMenu>(mmQuestion->createStandardContextMenu(APos)),
                              mmQuestion->viewport()->mapToGlobal(APos));
    });
    QWidget *field = CreateFieldOutline(box, QStringLiteral("rctQuestionField"), mmQuestion);

    auto *types = new QWidget(box);
    types->setObjectName(QStringLiteral("loAnswersType"));
    types->setFixedHeight(AnswersTypeHeight);
    rbAloneAnswer = new QRadioButton(QStringLiteral("Один ответ"), types);
    rbAloneAnswer->setObjectName(QStringLiteral("rbAloneAnswer"));
    rbMultiAnswer = new QRadioButton(QStringLiteral("Мультивыбор"), types);
    rbMultiAnswer->setObjectName(QStringLiteral("rbMultiAnswer"));
    FAnswersTypeGroup->addButton(rbAloneAnswer);
    FAnswersTypeGroup->addButton(rbMultiAnswer);
    auto *typesLayout = new QVBoxLayout(types);
    typesLayout->setContentsMargins(0, 8, 0, 0);
    typesLayout->addWidget(MakeLabel(QStringLiteral("lbAnswersType"), QStringLiteral("Тип вопроса:"), types));
    for (QRadioButton *button : {rbAloneAnswer, rbMultiAnswer}) {
        auto *indent = new QHBoxLayout;
        indent->setContentsMargins(8, 0, 0, 0);
        indent->addWidget(button);
        typesLayout->addLayout(indent);
    }
    typesLayout->addStretch(1);

    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(MakeLabel(QStringLiteral("lbQuestion"), QStringLiteral("Вопрос:"), box));
    layout->addWidget(field, 1);
    layout->addWidget(types);
    return box;
}

QWidget *TfrEditorFrame::BuildImageBox()
{
    QWidget *box = MakeRectangle(QStringLiteral("rctImage"), this);
    box->setFixedWidth(ImageBoxWidth);

    QWidget *imageFrame = MakeRectangle(QStringLiteral("rctImageFrame"), box);
    imageFrame->setFixedSize(ImageFrameSide, ImageFrameSide);
    imImage = MakeImageLabel(QStringLiteral("imImage"), imageFrame);
    imNoImage = MakeImageLabel(QStringLiteral("imNoImage"), imageFrame);
    auto *stack = new QGridLayout(imageFrame); // both fill the frame; one is visible at a time
    // A 1-pixel margin keeps both labels inside the frame's stroke.
    stack->setContentsMargins(1, 1, 1, 1);
    stack->addWidget(imImage, 0, 0);
    stack->addWidget(imNoImage, 0, 0);

    auto *picture = new QVBoxLayout;
    picture->setSpacing(0);
    picture->addWidget(MakeLabel(QStringLiteral("lbImageTitle"), QStringLiteral("Изображение:"), box));
    picture->addStretch(1);
    picture->addWidget(imageFrame);

    sbAddImage =
        MakeButton(QStringLiteral("sbAddImage"), QStringLiteral("Добавить изображение к вопросу"), box);
    sbDeleteImage =
        MakeButton(QStringLiteral("sbDeleteImage"), QStringLiteral("Удалить изображение из вопроса"), box);

    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(8, 8, 0, 8);
    layout->setSpacing(0);
    layout->addLayout(picture, 1);
    layout->addWidget(MakeButtonColumn(QStringLiteral("loImageButtons"), {sbAddImage, sbDeleteImage}, box));
    return box;
}

QWidget *TfrEditorFrame::BuildAnswersBox()
{
    auto *box = new QWidget(this);
    box->setObjectName(QStringLiteral("loAnswers"));
    lbAnswersList = new QListWidget(box);
    lbAnswersList->setObjectName(QStringLiteral("lbAnswersList"));
    // Single selection: SelectedIndex treats the first selected item as the only one.
    lbAnswersList->setSelectionMode(QAbstractItemView::SingleSelection);
    lbAnswersList->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lbAnswersList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lbAnswersList->setAttribute(Qt::WA_MacShowFocusRect, false);
    QWidget *listFrame = CreateFieldOutline(box, QStringLiteral("rctAnswersList"), lbAnswersList);

    sbAddAnswer = MakeButton(QStringLiteral("sbAddAnswer"), QStringLiteral("Добавить вариант ответа"), box);
    sbUpperAnswer = MakeButton(QStringLiteral("sbUpperAnswer"),
                               QStringLiteral("Переместить выбранный вариант ответа выше"), box);
    sbLowerAnswer = MakeButton(QStringLiteral("sbLowerAnswer"),
                               QStringLiteral("Переместить выбранный вариант ответа ниже"), box);
    sbClearAnswers =
        MakeButton(QStringLiteral("sbClearAnswers"), QStringLiteral("Удалить все варианты ответа"), box);

    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(listFrame, 1);
    layout->addWidget(MakeButtonColumn(QStringLiteral("loButtons"),
                                       {sbAddAnswer, sbUpperAnswer, sbLowerAnswer, sbClearAnswers}, box));
    return box;
}

void TfrEditorFrame::SetIcons(const QImage &ANoImage, const QImage &AAddImage, const QImage &ADeleteImage,
                              const QImage &AAddAnswer, const QImage &AClearAnswers,
                              const QImage &AUpperAnswer, const QImage &ALowerAnswer)
{
    // Kept, so that icons set before the build are applied by Build.
    FIcons = {ANoImage, AAddImage, ADeleteImage, AAddAnswer, AClearAnswers, AUpperAnswer, ALowerAnswer};
    if (Built())
        ApplyIcons();
}

void TfrEditorFrame::ApplyIcons()
{
    sbAddImage->setIcon(IconFromImage(FIcons.AddImage));
    sbDeleteImage->setIcon(IconFromImage(FIcons.DeleteImage));
    sbAddAnswer->setIcon(IconFromImage(FIcons.AddAnswer));
    sbClearAnswers->setIcon(IconFromImage(FIcons.ClearAnswers));
    sbUpperAnswer->setIcon(IconFromImage(FIcons.UpperAnswer));
    sbLowerAnswer->setIcon(IconFromImage(FIcons.LowerAnswer));
    // No placeholder image leaves the label empty; with AEnlarge false a small placeholder keeps
    // its own size.
    if (FIcons.NoImage.isNull())
        imNoImage->clear();
    else
        imNoImage->setPixmap(FittedPixmap(FIcons.NoImage, imNoImage, false));
}

void TfrEditorFrame::ShowFrame()
{
    Build();
    lbAnswersListChange();
    // Checking Single fires the group's toggle, so when Multi was checked and nothing is loading
    // an AnswersType edit is reported.
    rbAloneAnswer->setChecked(true);
    // The groups carry the frame's name, so that the object tree tells whose they are.
    FAnswersTypeGroup->setObjectName(objectName() + QStringLiteral("_AnswerType"));
    FAnswerGroup->setObjectName(objectName() + QStringLiteral("_Answer"));
    show();
}

// --- answers ---------------------------------------------------------------------------------

void TfrEditorFrame::AddAnswer(const QString &AAnswer, bool ARight)
{
    BuildNow();
    auto *item = new QListWidgetItem(lbAnswersList);
    // Width 0: the list gives each row its full width, and only the height comes from the hint.
    item->setSizeHint(QSize(0, TAnswerRow::RowHeight));
    // Made without a parent; setItemWidget below places it in the list.
    auto *row = new TAnswerRow(AAnswer, FDeleteImage);
    // The item is already in the list, so count - 1 is this row's index: the third row gets index
    // 2.
    row->SetLetter(lbAnswersList->count() - 1);
    // The radio joins the shared exclusive group, so checking it unchecks the radios of the other
    // rows.
    FAnswerGroup->addButton(row->RightRadio());
    const TAnswersType type = GetAnswerType();
    row->ShowMarkFor(type);
    // A new row's marks start unchecked; only the visible one takes ARight. In Single the
    // group leaves just the last right row marked.
    if (type == TAnswersType::Single)
        row->RightRadio()->setChecked(ARight);
    else
        row->RightCheck()->setChecked(ARight);

    QToolButton *deleteButton = row->DeleteButton();
    // The row is looked up when the click is handled, so a moved row deletes itself at its current
    // place.
    connect(deleteButton, &QToolButton::clicked, this, [this, deleteButton] { DeleteClick(deleteButton); });
    QLineEdit *edit = row->Edit();
    // textEdited fires on typing only, not on setText, so filling rows reports nothing.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] { EditTyping(edit); });
    // Setting a right mark by hand is an edit as well; loading above is not.
    const auto rightClicked = [this, row] {
        DoChange(TQuestionEditKind::RightAnswer, RowIndexOf(row->Edit()));
    };
    connect(row->RightCheck(), &QCheckBox::clicked, this, rightClicked);
    connect(row->RightRadio(), &QRadioButton::clicked, this, rightClicked);
    // Filtered for focus (selecting the row), for keys (Tab and Enter) and for the edit's context
    // menu.
    for (QWidget *control : {static_cast<QWidget *>(row->Edit()), static_cast<QWidget *>(row->RightCheck()),
                             static_cast<QWidget *>(row->RightRadio())})
        control->installEventFilter(this);

    lbAnswersList->setItemWidget(item, row);
    // AddAnswer reports no edit itself; sbAddAnswerClick does.
    lbAnswersListChange();
}

void TfrEditorFrame::DeleteAnswer(int AIndex)
{
    BuildNow();
    if (TAnswerRow *row = RowAt(AIndex)) {
        FAnswerGroup->removeButton(row->RightRadio());
        delete lbAnswersList->takeItem(AIndex); // the list view disposes of the row widget later
    }
    // Letters follow positions: deleting the second of three turns the third into the second.
    Reletter();
    lbAnswersListChange();
    DoChange(TQuestionEditKind::DeleteAnswer, AIndex); // where it comes back on undo
}

void TfrEditorFrame::ClearAnswers()
{
    BuildNow();
    // Radios leave the shared group before clear deletes their rows.
    for (int i = 0; i < lbAnswersList->count(); ++i)
        FAnswerGroup->removeButton(RowAt(i)->RightRadio());
    lbAnswersList->clear();
    lbAnswersListChange();
    DoChange(TQuestionEditKind::ClearAnswers);
}

void TfrEditorFrame::ClearAll()
{
    // Before the build a loaded question would only fill the controls to have them emptied.
    if (!Built())
        FLoaded.reset(); // nothing to fill the controls with only to empty them
    BuildNow();
    {
        // Clearing the text reports nothing by itself.
        const QScopedValueRollback<bool> setting(FSettingText, true);
        mmQuestion->clear();
    }
    // Neither this nor the text clear reports anything; ClearAnswers below reports one edit whose
    // after-state has no text, picture or answers.
    SetImage(nullptr);
    ClearAnswers();
    rbAloneAnswer->setChecked(true);
}

int TfrEditorFrame::GetAnswersCount() const
{
    BuildNow();
    return lbAnswersList->count();
}

std::unique_ptr<TAnswer> TfrEditorFrame::GetAnswer(int AIndex) const
{
    BuildNow();
    const TAnswerRow *row = RowAt(AIndex);
    // An index outside the list gives null.
    if (!row)
        return nullptr;
    return std::make_unique<TAnswer>(row->Answer(), row->Right(GetAnswerType()));
}

TAnswerRow *TfrEditorFrame::RowAt(int AIndex) const
{
    QListWidgetItem *item = lbAnswersList->item(AIndex);
    // An item without a row widget also gives null.
    return item ? dynamic_cast<TAnswerRow *>(lbAnswersList->itemWidget(item)) : nullptr;
}

int TfrEditorFrame::RowIndexOf(const QWidget *AChild) const
{
    for (int i = 0; i < lbAnswersList->count(); ++i) {
        const TAnswerRow *row = RowAt(i);
        // isAncestorOf also holds for the row itself; a null widget or one outside the rows gives
        // -1.
        if (row && row->isAncestorOf(AChild))
            return i;
    }
    return -1;
}

int TfrEditorFrame::SelectedIndex() const
{
    const QList<QListWidgetItem *> selected = lbAnswersList->selectedItems();
    return selected.isEmpty() ? -1 : lbAnswersList->row(selected.first());
}

void TfrEditorFrame::Reletter()
{
    // Relies on every item carrying a row, as AddAnswer makes them.
    for (int i = 0; i < lbAnswersList->count(); ++i)
        RowAt(i)->SetLetter(i);
}

void TfrEditorFrame::MoveAnswer(int AFrom, int ATo)
{
    // Exchanging neighbours is moving the lower one up; the row widgets travel with their items.
    lbAnswersList->model()->moveRow(QModelIndex(), std::max(AFrom, ATo), QModelIndex(), std::min(AFrom, ATo));
    // The moved answer stays current, so repeated clicks keep moving it.
    lbAnswersList->setCurrentRow(ATo);
    lbAnswersListChange();
    Reletter();
    // Reported under its new index.
    DoChange(TQuestionEditKind::MoveAnswer, ATo);
}

// --- question text and type ------------------------------------------------------------------

QString TfrEditorFrame::GetQuestion() const
{
    BuildNow();
    // Lines as typed: the raw block text keeps no-break spaces, which are not trimmed.
    QString text;
    // Blocks and soft line breaks are joined by single spaces: lines a and b give a leading space,
    // a, a space and b, which is then trimmed to "a b".
    for (QTextBlock block = mmQuestion->document()->begin(); block.isValid(); block = block.next()) {
        const QStringList lines = block.text().split(QChar::LineSeparator);
        for (const QString &line : lines)
            text += QLatin1Char(' ') + line;
    }
    return TrimControls(text);
}

void TfrEditorFrame::SetQuestion(const QString &AQuestion)
{
    BuildNow();
    // setPlainText fires textChanged; the flag keeps it from being reported as typing.
    const QScopedValueRollback<bool> setting(FSettingText, true);
    mmQuestion->setPlainText(AQuestion);
}

TAnswersType TfrEditorFrame::GetAnswerType() const
{
    BuildNow();
    // Any state without Multi checked reads as Single.
    return rbMultiAnswer->isChecked() ? TAnswersType::Multi : TAnswersType::Single;
}

void TfrEditorFrame::SetAnswersType(TAnswersType AAnswersType)
{
    // Checking a radio fires the group's toggle: the rows switch marks and, unless the frame is
    // loading, an AnswersType edit is reported.
    BuildNow();
    (AAnswersType == TAnswersType::Multi ? rbMultiAnswer : rbAloneAnswer)->setChecked(true);
}

// --- picture ---------------------------------------------------------------------------------

const QImage *TfrEditorFrame::GetImage() const
{
    BuildNow();
    // While pending, the picture comes from FLoaded, decoded now; the pointer points into FLoaded
    // and lasts until FLoaded is replaced.
    if (FPicturePending) {
        const QImage &image = FLoaded->Image(); // decoded for the caller, shown later
        return image.isNull() ? nullptr : &image;
    }
    return FImage.isNull() ? nullptr : &FImage;
}

void TfrEditorFrame::SetImage(const QImage *AImage)
{
    BuildNow();
    // Reports no edit; the caller decides whether it is one.
    ReplacePicture(AImage);
}

void TfrEditorFrame::ReplacePicture(const QImage *AImage)
{
    // The new picture is kept as a question keeps it, encoded once here: every later read of
    // the frame (one per keystroke for the history) shares it instead of encoding it again.
    FLoaded = std::make_unique<TQuestion>();
    if (AImage && !AImage->isNull())
        FLoaded->SetImage(*AImage);
    // Shown at once, so nothing is pending.
    FPicturePending = false;
    if (AImage && !AImage->isNull())
        ShowPicture(*AImage);
    else
        ShowNoPicture();
}

void TfrEditorFrame::ShowNoPicture()
{
    // Cleared so that GetImage and imImageClick see no picture.
    FImage = QImage();
    imImage->clear();
    imImage->hide();
    imImage->unsetCursor();
    imNoImage->show();
    sbDeleteImage->setEnabled(false);
}

void TfrEditorFrame::ShowPicture(const QImage &AImage)
{
    FImage = AImage; // shared, not converted: the owner's copy keeps its identity
    // AEnlarge true: a small picture is scaled up to fill the frame.
    imImage->setPixmap(FittedPixmap(FImage, imImage, true));
    imNoImage->hide();
    imImage->show();
    imImage->setCursor(Qt::PointingHandCursor);
    sbDeleteImage->setEnabled(true);
}

// --- handlers --------------------------------------------------------------------------------

void TfrEditorFrame::DoChange(TQuestionEditKind AKind, int AAnswer)
{
    // Filling the controls reports neither an edit nor a change.
    if (FLoading)
        return;
    if (EditCallback) {
        std::shared_ptr<const TQuestion> now = ReadQuestion();
        // Nothing loaded yet: an empty question is the before-state.
        if (!FRecorded)
            FRecorded = std::make_shared<const TQuestion>();
        // A handler may report an edit twice (clearing and its button): the second is no change.
        if (!SameContent(*FRecorded, *now)) {
            // The after-state becomes the new snapshot, so the next edit starts where this one
            // ended.
            const TQuestionEdit edit{AKind, AAnswer, FRecorded, now};
            FRecorded = now;
            EditCallback(edit);
        }
    }
    // Runs even when the content matched, such as on the second of two reports.
    if (ChangeCallback)
        ChangeCallback();
}

void TfrEditorFrame::mmQuestionChangeTracking()
{
    // Programmatic text changes run with FSettingText set.
    if (!FSettingText)
        DoChange(TQuestionEditKind::QuestionText);
}

void TfrEditorFrame::EditTyping(QLineEdit *AEdit)
{
    // The row's index at typing time, so a moved row reports its current position.
    DoChange(TQuestionEditKind::AnswerText, RowIndexOf(AEdit));
}

void TfrEditorFrame::rbAloneAnswerChange()
{
    const TAnswersType type = GetAnswerType();
    // Each row keeps the states of both marks; after the switch Right reads the other mark, so the
    // right answers become those marked under the new type.
    for (int i = 0; i < lbAnswersList->count(); ++i)
        RowAt(i)->ShowMarkFor(type);
    DoChange(TQuestionEditKind::AnswersType);
}

void TfrEditorFrame::lbAnswersListChange()
{
    const int count = lbAnswersList->count();
    const int selected = SelectedIndex();
    // Example: with 3 answers and the third selected, Up is enabled and Down is disabled; with
    // none selected, both are off.
    sbClearAnswers->setEnabled(count > 0);
    sbUpperAnswer->setEnabled(count > 0 && selected > 0);
    sbLowerAnswer->setEnabled(count > 0 && selected >= 0 && selected < count - 1);
    sbAddAnswer->setEnabled(count < Consts::MaxAnswers);
}

void TfrEditorFrame::sbAddAnswerClick()
{
    if (lbAnswersList->count() >= Consts::MaxAnswers)
        return;
    AddAnswer(QString(), false);
    lbAnswersList->scrollToBottom();
    // What the teacher types next belongs to the new answer, wherever the focus was.
    RowAt(lbAnswersList->count() - 1)->Edit()->setFocus(Qt::OtherFocusReason);
    // Reported after the focus moves, with the new row's index.
    DoChange(TQuestionEditKind::AddAnswer, lbAnswersList->count() - 1);
}

void TfrEditorFrame::sbUpperAnswerClick()
{
    const int selected = SelectedIndex();
    if (selected > 0)
        MoveAnswer(selected, selected - 1);
}

void TfrEditorFrame::sbLowerAnswerClick()
{
    const int selected = SelectedIndex();
    if (selected >= 0 && selected < lbAnswersList->count() - 1)
        MoveAnswer(selected, selected + 1);
}

void TfrEditorFrame::sbClearAnswersClick()
{
    if (!Dialogs::Confirm(this, QStringLiteral("Удалить все варианты ответов?")))
        return;
    ClearAnswers();
    // ClearAnswers has reported already, so this second report finds the snapshot equal and only
    // runs ChangeCallback.
    DoChange(TQuestionEditKind::ClearAnswers);
}

void TfrEditorFrame::DeleteClick(QToolButton *AButton)
{
    // The button belongs to the row that goes: delete after its click has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, button = QPointer<QToolButton>(AButton)] {
            // QPointer turns null if the button was deleted in between; otherwise the current
            // index of its row is taken.
            const int index = button ? RowIndexOf(button) : -1;
            if (index >= 0) // a second click on a row already gone finds nothing
                DeleteAnswer(index);
        },
        Qt::QueuedConnection);
}

void TfrEditorFrame::sbAddImageClick()
{
    const QString fileName =
        Dialogs::GetOpenFileName(this, QStringLiteral("Открыть изображение"), Consts::ImageFileFilter);
    // An empty name leaves everything as it was.
    if (fileName.isEmpty())
        return;
    Picture::TPictureRead picture;
    {
        // The busy cursor covers reading and display and ends before any error dialog.
        const TBusyCursor busy;
        picture = Picture::ReadFile(fileName);
        // A failed read keeps the current picture.
        if (picture.Ok())
            ReplacePicture(&picture.Image);
    }
    if (!picture.Ok()) {
        Dialogs::ShowError(this, picture.Error);
        return;
    }
    // Reported only after the picture has changed.
    DoChange(TQuestionEditKind::SetPicture);
}

void TfrEditorFrame::sbDeleteImageClick()
{
    if (!Dialogs::Confirm(this, QStringLiteral("Удалить изображение?")))
        return;
    ReplacePicture(nullptr);
    DoChange(TQuestionEditKind::DeletePicture);
}

void TfrEditorFrame::imImageClick()
{
    // Passes the full picture, not the fitted display copy.
    if (!FImage.isNull() && ImageClickCallback)
        ImageClickCallback(FImage);
}

bool TfrEditorFrame::eventFilter(QObject *AWatched, QEvent *AEvent)
{
    if (AWatched == imImage && AEvent->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(AEvent);
        // A left release inside the label counts as a click; where the press happened is not
        // checked.
        if (mouse->button() == Qt::LeftButton && imImage->rect().contains(mouse->position().toPoint()))
            imImageClick();
    } else if (AEvent->type() == QEvent::ShortcutOverride) {
        // The fields keep no history of their own: undo and redo go on to the window.
        const auto *key = static_cast<QKeyEvent *>(AEvent);
        if (key->matches(QKeySequence::Undo) || key->matches(QKeySequence::Redo)) {
            // Ignoring the override and stopping it lets the window's Undo and Redo shortcuts fire
            // instead of the field taking the key.
            AEvent->ignore();
            return true;
        }
    } else if (AEvent->type() == QEvent::ContextMenu && qobject_cast<QLineEdit *>(AWatched)) {
        // Only line edits come here; the question field has its own custom menu.
        auto *edit = static_cast<QLineEdit *>(AWatched);
        ExecWithoutOwnHistory(std::unique_ptr<QMenu>(edit->createStandardContextMenu()),
                              static_cast<QContextMenuEvent *>(AEvent)->globalPos());
        return true;
    } else if (AEvent->type() == QEvent::FocusIn) {
        // Working in a row makes it the selected one, so the move buttons act on it.
        const int index = RowIndexOf(qobject_cast<QWidget *>(AWatched));
        if (index >= 0 && index != SelectedIndex())
            lbAnswersList->setCurrentRow(index);
    } else if (AEvent->type() == QEvent::KeyPress) {
        if (AnswerKey(qobject_cast<QWidget *>(AWatched), static_cast<QKeyEvent *>(AEvent)))
            return true;
    }
    return QWidget::eventFilter(AWatched, AEvent);
}

bool TfrEditorFrame::AnswerKey(QWidget *AControl, const QKeyEvent *AKey)
{
    const int index = RowIndexOf(AControl);
    const TAnswerRow *row = RowAt(index);
    // Only plain keys, Shift (which Shift+Tab carries as Backtab) and keypad keys are handled
    // here.
    if (!row || (AKey->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier)))
        return false;
    const auto focus = [this](QWidget *AWidget) {
        // Scrolls the target row into view before focusing it.
        lbAnswersList->scrollToItem(lbAnswersList->item(RowIndexOf(AWidget)));
        AWidget->setFocus(Qt::TabFocusReason);
        return true;
    };
    const bool inText = AControl == row->Edit();
    // The visible mark of the current type.
    QWidget *mark = GetAnswerType() == TAnswersType::Single ? static_cast<QWidget *>(row->RightRadio())
                                                            : static_cast<QWidget *>(row->RightCheck());
    switch (AKey->key()) {
    case Qt::Key_Tab:
        // From one answer's text to the next one's; after the last the focus leaves the list.
        if (inText && RowAt(index + 1))
            return focus(RowAt(index + 1)->Edit());
        // From a mark or from the last text, Tab follows the normal focus chain.
        return false;
    case Qt::Key_Backtab:
        // Back through the answers: a text, its right mark, the text before it.
        if (inText)
            return focus(mark);
        // From the first row's mark, Backtab follows the normal chain.
        if (AControl == mark && RowAt(index - 1))
            return focus(RowAt(index - 1)->Edit());
        return false;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the last answer starts a new one, as long as there is room.
        if (!inText || index != lbAnswersList->count() - 1 || lbAnswersList->count() >= Consts::MaxAnswers)
            return false;
        sbAddAnswerClick();
        // sbAddAnswerClick has just added the row, so index + 1 exists.
        return focus(RowAt(index + 1)->Edit());
    default:
        return false;
    }
}
