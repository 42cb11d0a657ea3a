#pragma once

// A strict RFC 8259 grammar check. QJsonDocument accepts some texts that are not JSON
// (unknown escapes such as \q, a leading byte-order mark, numbers like "1." and ".5");
// documents must be refused for those. One liberty stays: raw control characters inside
// strings, because the plain escaping mode (the clipboard) writes them unescaped and its
// texts must read back.

#include <QByteArrayView>

// The offset of the first byte that breaks the grammar, or -1 when AUtf8 is one JSON value
// with optional surrounding whitespace. Bytes of 0x80 and above are accepted inside strings
// without checking their UTF-8 form.
qsizetype JsonSyntaxError(QByteArrayView AUtf8);
