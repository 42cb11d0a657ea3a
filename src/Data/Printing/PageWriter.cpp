/*
 * Gathers page text as UTF-8 in one buffer and hands it to the piped sink once it reaches
 * Capacity, taking the next buffer from the sink's Spare; Finish passes on any rest before
 * finishing the sink.
 */
#include "Data/Printing/PageWriter.h"

#include "Data/Document/PipedWriter.h"

TPageBytes::TPageBytes(const TByteSink &ASink)
    : FSink(std::make_unique<TPipedSink>(ASink)), FBytes(FSink->Spare(Capacity + Capacity / 4))
{
}

TPageBytes::~TPageBytes() = default;

void TPageBytes::Write(QStringView AText)
{
    // QStringEncoder would write U+FFFD for a lone surrogate where toUtf8 writes '?'.
    FBytes.append(AText.toUtf8());
    FlushIfFull();
}

void TPageBytes::WriteAscii(QByteArrayView AText)
{
    FBytes.append(AText);
    FlushIfFull();
}

void TPageBytes::Finish()
{
    if (!FBytes.isEmpty())
        FSink->Put(std::move(FBytes));
    FBytes.clear();
    FSink->Finish();
}

void TPageBytes::FlushIfFull()
{
    // The test comes after each write, so every piece but the last holds at least Capacity bytes.
    if (FBytes.size() < Capacity)
        return;
    FSink->Put(std::move(FBytes));
    FBytes = FSink->Spare(Capacity + Capacity / 4);
}
