#pragma once

// The document writer's output path: bytes collected into pieces of about a mebibyte and handed
// to the sink on a thread of its own, so that encoding the next piece and writing this one
// overlap. At most two pieces wait: memory stays a few mebibytes whatever the test's size.

#include "Data/Files/TextFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// Hands pieces to a sink on a thread of its own.
class TPipedSink
{
public:
    explicit TPipedSink(const TByteSink &ASink);
    ~TPipedSink();
    TPipedSink(const TPipedSink &) = delete;
    TPipedSink &operator=(const TPipedSink &) = delete;

    // Waits while two pieces are waiting already.
    void Put(QByteArray APiece);
    // An empty buffer for the next piece: one the sink is done with when there is one, so that
    // no piece costs fresh memory.
    QByteArray Spare(qsizetype ACapacity);
    // Every piece put so far has reached the sink when this returns.
    void Finish();

private:
    static constexpr size_t MaxWaiting = 2;

    void Run();

    const TByteSink &FSink;
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<QByteArray> FQueue;
    std::vector<QByteArray> FSpare;
    bool FDone = false;
    std::thread FThread;
};

// Collects the document's bytes and hands them on in pieces of about a mebibyte.
class TByteBuffer
{
public:
    explicit TByteBuffer(const TByteSink &ASink);
    TByteBuffer(const TByteBuffer &) = delete;
    TByteBuffer &operator=(const TByteBuffer &) = delete;

    void AppendText(const QString &AAscii) { Append(AAscii.toLatin1()); }
    void Append(QByteArrayView ABytes);
    // Base64 lines of a picture's bytes, escaped as the document writes them.
    void AppendPicture(const QByteArray &APng);
    // Everything appended has reached the sink when this returns.
    void Flush();

private:
    static constexpr qsizetype Capacity = qsizetype(1) << 20;

    void Reserve();
    void FlushIfFull();

    TPipedSink FSink;
    QByteArray FBytes;
};
