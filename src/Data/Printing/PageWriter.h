#pragma once

// Where a page of HTML goes while it is built: into one string for the preview and the printer,
// or as UTF-8 bytes in pieces of about a mebibyte for a file, so that exporting a test full of
// photos never holds the whole page. Both see the same pieces, and a file's bytes are the
// string's toUtf8(): pieces are converted as toUtf8 converts, and no piece ends inside a
// character a neighbour completes (pieces of the model's texts stand between ASCII markup).

#include "Data/Files/TextFile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

class TPipedSink;

class TPageWriter
{
public:
    virtual ~TPageWriter() = default;
    // Text as it stands in the page.
    virtual void Write(QStringView AText) = 0;
    // A literal's length is known here: a view made of it would count its characters each time.
    template <qsizetype N> void Write(const char16_t (&ALiteral)[N]) { Write(QStringView(ALiteral, N - 1)); }
    // ASCII text such as Base64, which needs no conversion.
    virtual void WriteAscii(QByteArrayView AText) = 0;
    // About ASize more characters are coming: a string grows once instead of step by step.
    virtual void Expect(qsizetype ASize) { Q_UNUSED(ASize); }
};

// The page as one string.
class TPageString final : public TPageWriter
{
public:
    void Write(QStringView AText) override { FHtml.append(AText); }
    void WriteAscii(QByteArrayView AText) override { FHtml.append(QLatin1StringView(AText)); }
    void Expect(qsizetype ASize) override { FHtml.reserve(FHtml.size() + ASize); }
    QString Take() { return std::move(FHtml); }

private:
    QString FHtml;
};

// The page as UTF-8 handed to a sink in pieces, on a thread of its own, so that building the
// next piece and writing this one overlap. A few pieces at most are held at a time.
class TPageBytes final : public TPageWriter
{
public:
    explicit TPageBytes(const TByteSink &ASink);
    ~TPageBytes() override;
    TPageBytes(const TPageBytes &) = delete;
    TPageBytes &operator=(const TPageBytes &) = delete;

    void Write(QStringView AText) override;
    void WriteAscii(QByteArrayView AText) override;
    // Everything written has reached the sink when this returns.
    void Finish();

private:
    static constexpr qsizetype Capacity = qsizetype(1) << 20;

    void FlushIfFull();

    std::unique_ptr<TPipedSink> FSink;
    QByteArray FBytes;
};
