/*
 * Helpers shared by the main-window tests. They point HOME and USERPROFILE at a temporary folder
 * with QStandardPaths in test mode, open the main window, and look up actions and controls by
 * object name, stopping the whole run when one is missing. The tab widget "tcTabs" is read as one
 * page per question plus one last page, so question counts and captions leave that page out.
 * Builders make in-memory questions, test files and seeded noise pictures, and Difference and
 * ReadFrame compare a frame's contents with a question. The frame drivers send key and click
 * events to the editor's named controls the way a user would.
 */
#pragma once

// Shared tools of the main window's tests: reach the window's controls by name, build test
// files and pictures, and keep the settings in a folder of the test's own.

#include "Common/Dialogs.h"
#include "Data/Model/Testing.h"
#include "Data/State/Settings.h"
#include "DialogTestKit.h"
#include "Forms/Main.h"
#include "Frames/Editor.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <vector>

namespace Kit {

// A home of the test's own: settings of parallel test programs never meet.
inline void IsolateUserFolders(const QTemporaryDir &AHome)
{
    // Both variables are set so the home folder moves on Unix-like systems (HOME) and on Windows
    // (USERPROFILE); the QTemporaryDir must outlive every test, which is why both test classes
    // keep it as a member.
    qputenv("HOME", AHome.path().toLocal8Bit());
    qputenv("USERPROFILE", AHome.path().toLocal8Bit());
    // Test mode makes QStandardPaths answer with test-specific locations instead of the real
    // user's, for every query made after this call.
    QStandardPaths::setTestModeEnabled(true);
}

inline void RemoveSettings()
{
    // Removing a file that is not there just returns false, so this is harmless before any
    // settings were ever saved.
    QFile::remove(TSettings::DefaultFileName());
}

inline std::unique_ptr<TfmMain> ShowWindow(const QStringList &AArguments = {})
{
    auto window = std::make_unique<TfmMain>(AArguments);
    window->show();
    // A timeout only warns, so the test goes on and its own checks decide whether the window is
    // usable.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("main window not exposed");
    return window;
}

inline QAction *Action(const TfmMain &AWindow, const char *AName)
{
    // findChild searches all descendants recursively, so the action may belong to any child of the
    // window.
    auto *action = AWindow.findChild<QAction *>(QLatin1String(AName));
    // qFatal ends the whole test program, not just the current function, so a renamed action fails
    // loudly instead of as a null dereference later.
    if (!action)
        qFatal("no action %s", AName);
    return action;
}

using DialogKit::Control;

inline QTabWidget *Tabs(const TfmMain &AWindow)
{
    return Control<QTabWidget>(AWindow, "tcTabs");
}

inline int QuestionCount(const TfmMain &AWindow)
{
    // The last page is not counted as a question: with three question tabs count() is 4 and this
    // returns 3.
    return Tabs(AWindow)->count() - 1;
}

inline QStringList Captions(const TfmMain &AWindow)
{
    QStringList captions;
    // Only question tabs are read; the last page is left out.
    for (int i = 0; i < QuestionCount(AWindow); ++i)
        captions << Tabs(AWindow)->tabText(i);
    return captions;
}

inline QStringList TabNames(const TfmMain &AWindow)
{
    QStringList names;
    // Unlike Captions, every page is listed, the last one included.
    for (int i = 0; i < Tabs(AWindow)->count(); ++i)
        names << Tabs(AWindow)->widget(i)->objectName();
    return names;
}

// The editor frame that is the page of the question tab at APosition.
inline TfrEditorFrame *Frame(const TfmMain &AWindow, int APosition)
{
    // qobject_cast yields null when the page is not an editor frame, such as the last page, or
    // when APosition is out of range and widget() returns null.
    return qobject_cast<TfrEditorFrame *>(Tabs(AWindow)->widget(APosition));
}

// The close button of the question tab at APosition.
inline QAbstractButton *CloseButton(const TfmMain &AWindow, int APosition)
{
    QTabBar *bar = Tabs(AWindow)->tabBar();
    // The side that carries the close button depends on the style, so both sides are tried; null
    // when neither holds a button.
    for (auto side : {QTabBar::RightSide, QTabBar::LeftSide})
        if (auto *button = qobject_cast<QAbstractButton *>(bar->tabButton(APosition, side)))
            return button;
    return nullptr;
}

inline bool Modified(const TfmMain &AWindow)
{
    // Unsaved state is read only from this title suffix, so changing that caption text breaks
    // every check built on this.
    return AWindow.windowTitle().endsWith(QStringLiteral(" [не сохранено]"));
}

// --- Questions and files ---------------------------------------------------------------------

struct TAnswerSpec
{
    QString Text;
    // True marks the answer as a right one.
    bool Right;
};

// A picture with gradients and detail, like a photograph's.
inline QImage MakePicture(int AWidth, int AHeight, quint32 ASeed)
{
    QImage image(AWidth, AHeight, QImage::Format_RGB32);
    // A seeded generator gives the same picture for the same seed on every run, so a picture
    // written and read back can be compared pixel by pixel.
    QRandomGenerator random(ASeed);
    // The phase shifts the green channel of the whole picture, so different seeds give clearly
    // different pictures.
    const int phase = int(random.bounded(256));
    for (int y = 0; y < AHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < AWidth; ++x) {
            const int noise = int(random.bounded(24));
            // Each channel is a gradient plus up to 23 of noise, masked with 0xFF so it wraps
            // instead of leaving 0..255; at width 40, x = 39 gives 39 * 255 / 40 = 248, and with
            // noise 20 that is 268, which wraps to 12.
            line[x] = qRgb((x * 255 / AWidth + noise) & 0xFF, (y * 255 / AHeight + phase + noise) & 0xFF,
                           ((x + y) / 4 + noise) & 0xFF);
        }
    }
    return image;
}

inline std::unique_ptr<TQuestion> MakeQuestion(const QString &AText, TAnswersType AType,
                                               const std::vector<TAnswerSpec> &AAnswers,
                                               const QImage &AImage = QImage())
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(AText);
    question->SetAnswersType(AType);
    question->SetImage(AImage);
    // Answers are added in the given order, which is the order Difference later compares them in.
    for (const auto &answer : AAnswers)
        question->Answers().Add(std::make_unique<TAnswer>(answer.Text, answer.Right));
    return question;
}

// A test of ACount simple questions "<APrefix> N" with two answers each.
inline bool WriteSimpleTest(const QString &AFileName, const QString &ATitle, const QString &APrefix,
                            int ACount)
{
    TTest test;
    test.SetTitle(ATitle);
    // Numbering starts at 1, so the first question reads "<APrefix> 1"; each is single-answer with
    // the first answer right and the second wrong.
    for (int i = 1; i <= ACount; ++i)
        test.Add(MakeQuestion(QStringLiteral("%1 %2").arg(APrefix).arg(i), TAnswersType::Single,
                              {{QStringLiteral("да"), true}, {QStringLiteral("нет"), false}}));
    return test.SaveToFile(AFileName);
}

inline bool WriteBytes(const QString &AFileName, const QByteArray &ABytes)
{
    QFile file(AFileName);
    // False when the file cannot be opened or is only partly written; WriteOnly truncates an
    // existing file.
    return file.open(QIODevice::WriteOnly) && file.write(ABytes) == ABytes.size();
}

inline bool SamePicture(const QImage &A, const QImage &B)
{
    // Two null images count as equal, a null and a non-null one as different.
    if (A.isNull() || B.isNull())
        return A.isNull() == B.isNull();
    // Both sides are converted to one format first, because QImage equality also compares formats
    // and the same pixels in RGB32 and ARGB32 would otherwise differ.
    return A.convertToFormat(QImage::Format_ARGB32) == B.convertToFormat(QImage::Format_ARGB32);
}

// Compares two questions field by field; an empty result means equal.
inline QString Difference(const TQuestion &A, const TQuestion &B)
{
    // Checks run in a fixed order and stop at the first mismatch, so the message names only the
    // first difference found.
    if (A.Question() != B.Question())
        return QStringLiteral("text: '%1' vs '%2'").arg(A.Question(), B.Question());
    if (A.AnswersType() != B.AnswersType())
        return QStringLiteral("answer type");
    if (!SamePicture(A.Image(), B.Image()))
        return QStringLiteral("picture");
    if (A.Answers().Count() != B.Answers().Count())
        return QStringLiteral("answer count %1 vs %2").arg(A.Answers().Count()).arg(B.Answers().Count());
    // Answers are compared by position, so the same answers in another order count as different.
    for (int i = 0; i < A.Answers().Count(); ++i) {
        if (A.Answers()[i]->Answer() != B.Answers()[i]->Answer())
            return QStringLiteral("answer %1 text").arg(i);
        if (A.Answers()[i]->Right() != B.Answers()[i]->Right())
            return QStringLiteral("answer %1 mark").arg(i);
    }
    return {};
}

// What a frame holds, read back as a question.
inline std::unique_ptr<TQuestion> ReadFrame(const TfrEditorFrame &AFrame)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(AFrame.GetQuestion());
    question->SetAnswersType(AFrame.GetAnswerType());
    // When the frame reports no picture, the question keeps the image it was constructed with.
    if (const QImage *image = AFrame.GetImage())
        question->SetImage(*image);
    for (int i = 0; i < AFrame.GetAnswersCount(); ++i)
        question->Answers().Add(AFrame.GetAnswer(i));
    return question;
}

// --- Driving an editor frame like a user -----------------------------------------------------

inline QWidget *AnswerRow(const TfrEditorFrame &AFrame, int AIndex)
{
    auto *list = Control<QListWidget>(AFrame, "lbAnswersList");
    // A row's controls live in the widget set on the list item, not in the item itself, so they
    // are searched for there.
    return list->itemWidget(list->item(AIndex));
}

// Key presses with their text, so that Cyrillic letters can be typed as well.
inline void TypeText(QWidget *AWidget, const QString &AText)
{
    for (const QChar c : AText) {
        // Key_unknown with the character as text lets the widget insert any letter without needing
        // a key code for it.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        // sendEvent delivers at once, so the text is in the widget when TypeText returns.
        QCoreApplication::sendEvent(AWidget, &press);
        QCoreApplication::sendEvent(AWidget, &release);
    }
}

inline void TypeQuestion(TfrEditorFrame &AFrame, const QString &AText)
{
    TypeText(Control<QPlainTextEdit>(AFrame, "mmQuestion"), AText);
}

inline void AddAnswerByHand(TfrEditorFrame &AFrame, const QString &AText, bool ARight)
{
    QTest::mouseClick(Control<QToolButton>(AFrame, "sbAddAnswer"), Qt::LeftButton);
    // The row just added is taken to be the last one, read right after the click.
    QWidget *row = AnswerRow(AFrame, AFrame.GetAnswersCount() - 1);
    TypeText(Control<QLineEdit>(*row, "edAnswer"), AText);
    // Only right answers get a mark; a wrong one is left as the row came.
    if (!ARight)
        return;
    // The mark depends on the question's mode: a check box in the row when multi-answer is chosen,
    // a radio button otherwise.
    const bool multi = Control<QRadioButton>(AFrame, "rbMultiAnswer")->isChecked();
    if (multi)
        Control<QCheckBox>(*row, "cbRight")->click();
    else
        Control<QRadioButton>(*row, "rbRight")->click();
}

} // namespace Kit
