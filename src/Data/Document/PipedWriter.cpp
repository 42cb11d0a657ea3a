/*
 * Runs a writer thread that takes byte pieces from a bounded queue and passes each to the sink,
 * while TByteBuffer fills a piece on the caller's thread and puts it once it reaches Capacity. Put
 * blocks while MaxWaiting pieces wait, and the thread returns each emptied buffer to a spare list
 * that Spare hands out again. Finish joins the thread and is also run by the destructor.
 */
#include "Data/Document/PipedWriter.h"

#include "Data/Document/Base64Lines.h"

// FThread is declared last, so the thread starts only after the mutex, queue and flag exist.
TPipedSink::TPipedSink(const TByteSink &ASink) : FSink(ASink), FThread([this] { Run(); }) {}

TPipedSink::~TPipedSink()
{
    Finish();
}

void TPipedSink::Put(QByteArray APiece)
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FQueue.size() < MaxWaiting; });
    FQueue.push_back(std::move(APiece));
    FChanged.notify_all();
}

QByteArray TPipedSink::Spare(qsizetype ACapacity)
{
    {
        const std::lock_guard lock(FMutex);
        if (!FSpare.empty()) {
            QByteArray spare = std::move(FSpare.back());
            FSpare.pop_back();
            return spare;
        }
    }
    QByteArray fresh;
    fresh.reserve(ACapacity);
    return fresh;
}

void TPipedSink::Finish()
{
    {
        const std::lock_guard lock(FMutex);
        if (FDone)
            return;
        FDone = true;
        FChanged.notify_all();
    }
    FThread.join();
}

void TPipedSink::Run()
{
    for (;;) {
        QByteArray piece;
        {
            std::unique_lock lock(FMutex);
            FChanged.wait(lock, [this] { return !FQueue.empty() || FDone; });
            // After Finish sets FDone, the queue is still drained; the thread returns only when it
            // is empty.
            if (FQueue.empty())
                return;
            piece = std::move(FQueue.front());
            FQueue.pop_front();
            FChanged.notify_all();
        }
        FSink(piece);
        piece.resize(0); // keeps its memory for a later piece
        const std::lock_guard lock(FMutex);
        FSpare.push_back(std::move(piece));
    }
}

TByteBuffer::TByteBuffer(const TByteSink &ASink) : FSink(ASink)
{
    Reserve();
}

void TByteBuffer::Append(QByteArrayView ABytes)
{
    FBytes.append(ABytes);
    FlushIfFull();
}

void TByteBuffer::AppendPicture(const QByteArray &APng)
{
    // Whole lines per piece, so that breaks fall where they fall in one piece.
    constexpr qsizetype PieceBytes = 57 * 4096;
    for (qsizetype i = 0; i < APng.size(); i += PieceBytes) {
        Base64Lines::AppendJson(FBytes, QByteArrayView(APng).sliced(i, qMin(PieceBytes, APng.size() - i)));
        FlushIfFull();
    }
}

void TByteBuffer::Flush()
{
    if (!FBytes.isEmpty())
        FSink.Put(std::move(FBytes));
    FSink.Finish();
}

void TByteBuffer::Reserve()
{
    // A quarter more than Capacity, since the size is checked only after an append and a piece can
    // pass Capacity by that append.
    FBytes = FSink.Spare(Capacity + Capacity / 4);
}

void TByteBuffer::FlushIfFull()
{
    if (FBytes.size() < Capacity)
        return;
    FSink.Put(std::move(FBytes));
    Reserve();
}
