// The main window's recovery copy: unsaved changes written aside in the background, offered
// back when an editor ended without closing (a crash, a killed process, a power cut).

#include "Common/Background.h"
#include "Common/Dialogs.h"
#include "Data/State/Consts.h"
#include "Data/State/Recovery.h"
#include "Forms/Main.h"
#include "Forms/MainTexts.h"
#include "Forms/QuestionTabs.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

namespace {

int RecoveryDelay = TfmMain::RecoveryDelayMs;

} // namespace

void TfmMain::SetRecoveryDelay(int AMilliseconds)
{
    RecoveryDelay = AMilliseconds;
}

QString TfmMain::RecoveryFile() const
{
    return FRecovery ? FRecovery->DocumentFile() : QString();
}

void TfmMain::StartRecovery()
{
    FRecovery = std::make_shared<TRecovery>();
    if (!FRecovery->Start())
        qWarning("recovery copies are off: the folder %s cannot be used", qPrintable(TRecovery::DefaultFolder()));
    FRecoveryTimer = new QTimer(this);
    FRecoveryTimer->setSingleShot(true);
    connect(FRecoveryTimer, &QTimer::timeout, this, &TfmMain::WriteRecovery);
}

void TfmMain::ScheduleRecovery()
{
    // Not restarted by later changes: typing on and on still reaches the copy in time.
    if (FRecovery && FRecovery->Started() && !FRecoveryTimer->isActive())
        FRecoveryTimer->start(RecoveryDelay);
}

void TfmMain::WriteRecovery()
{
    if (!FEdited)
        return;
    if (FRecoveryWrite.isRunning()) {
        FRecoveryTimer->start(RecoveryDelay / 10 + 1); // after the write in progress
        return;
    }
    UpdateTestFromFrames();
    // Copies share the pictures and their PNG bytes: no picture is encoded again for this.
    auto snapshot = std::make_shared<TTest>();
    snapshot->Assign(*FTest);
    const QString fileName = FDefaultFileName ? QString() : FFileName;
    const quint64 epoch = FRecoveryEpoch;
    FRecoveryWrite = RunInBackground<bool>(
        this,
        [recovery = FRecovery, snapshot, fileName] {
            QString reason;
            const bool written = recovery->Write(*snapshot, fileName, &reason);
            if (!written)
                qWarning("recovery copy not written: %s", qPrintable(reason));
            return written;
        },
        [this, epoch](std::optional<bool>) {
            // Saved or given up while the copy was being written: the copy goes after all.
            if (epoch != FRecoveryEpoch || !FEdited)
                FRecovery->Remove();
        });
}

void TfmMain::DropRecovery()
{
    if (!FRecovery)
        return;
    ++FRecoveryEpoch;
    FRecoveryTimer->stop();
    FRecovery->Remove();
}

void TfmMain::OfferRecovery()
{
    if (!FRecovery || !FRecovery->Started())
        return;
    for (TRecovery::TLeftover &leftover : FRecovery->TakeLeftovers()) {
        bool exists = false;
        auto loaded = ReadTest(leftover.DocumentFile, MainTexts::RecoveryFailed, &exists);
        if (!loaded || !exists) {
            TRecovery::SetAside(leftover); // reported by ReadTest; never offered again
            continue;
        }
        QString title = loaded->Title().simplified();
        if (title.isEmpty())
            title = leftover.FileName.isEmpty() ? MainTexts::RecoveryUntitled : QFileInfo(leftover.FileName).fileName();
        if (!Dialogs::AskYes(this, MainTexts::RecoveryCaption, MainTexts::RecoveryQuestion.arg(title))) {
            TRecovery::Discard(leftover);
            continue;
        }
        ClearDocument();
        FTest->Assign(*loaded);
        loaded.reset();
        ShowEditor();
        UpdateFramesFromTest();
        tcTabs->setCurrentIndex(0);
        if (leftover.FileName.isEmpty()) {
            ++FCounter;
            SetFileName(Consts::NewFileNamePattern.arg(FCounter), true);
        } else {
            SetFileName(leftover.FileName, false);
        }
        SetEdited(true); // and so this editor's own copy takes over
        TRecovery::Discard(leftover);
        return; // one document at a time: the others wait for the next editor
    }
}
