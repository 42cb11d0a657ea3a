#pragma once

// What a PNG file image says about itself, read without decoding its pixels.

#include <QByteArrayView>
#include <QSize>
#include <optional>

namespace PngCheck {

bool HasSignature(QByteArrayView ABytes);

// The picture's size from a well-formed header; nothing when ABytes starts with none.
std::optional<QSize> HeaderSize(QByteArrayView ABytes);

// Which library inflates the pixel data: the fast one where it judges streams as zlib does,
// or zlib alone, the reference the fast one is held against.
enum class TInflate { Fast, Zlib };

// True only when the image reader will decode ABytes within Picture's limits: the chunk
// structure and every checksum hold, the header is sane, and the compressed pixel data
// inflates to exactly the size the header implies, with valid row filters. The pixels are
// inflated into a small scratch buffer and never kept. False means only "not proven": an
// unusual but readable file (damaged ancillary chunk, data after the stream) gives false too,
// and the caller decodes it to find out. Thread-safe.
bool Verify(QByteArrayView ABytes, TInflate AInflate = TInflate::Fast);

} // namespace PngCheck
