#pragma once

// A test as HTML for the preview, the printer and exported files: the questions document
// (header, numbered questions with lettered answers and pictures, optionally the table of right
// answers) and the answer table alone. Texts go in exactly as held, unescaped, so markup typed by
// the teacher is markup in the page. Nothing here changes the test.

#include "Data/Files/TextFile.h"

#include <QImage>
#include <QString>
#include <functional>
#include <optional>

class TTest;

namespace TestHtml {

// Where a question's picture is found when it is not embedded: an ASCII address such as one of
// the preview's own pages. Only the preview uses it, so a refresh moves no picture bytes.
using TPictureAddress = std::function<QString(const QImage &)>;

// How a questions document is laid out.
struct TOptions
{
    // Shrinks the page to 0.75, for the preview.
    bool Zoom = false;
    // Appends the answer table after a paragraph that breaks the printed page.
    bool WithTable = false;
    // Gives every picture's src instead of its data URL; empty: pictures are embedded.
    TPictureAddress PictureAddress{};
};

// The questions document of ATest in its present order. An empty AHeader prints no header.
QString GetTestHtml(const TTest &ATest, const QString &AHeader, const TOptions &AOptions = {});
// The same document as UTF-8, the bytes of GetTestHtml(...).toUtf8(), handed to AWrite in pieces
// while it is made: a picture is encoded a piece at a time and the whole page is never held, so
// a file of photos costs a few mebibytes. AWrite is called on a thread of its own.
void WriteTestHtml(const TTest &ATest, const QString &AHeader, const TOptions &AOptions,
                   const TByteSink &AWrite);

// The table of right answers, two questions per row: a fragment for the questions document, or a
// page of its own headed by AHeader.
enum class TTableForm { Fragment, Page };
QString GetAnswersTableHtml(const TTest &ATest, const QString &AHeader, TTableForm AForm);

// The same calls with bare flags, for callers written before TOptions and TTableForm.
QString GetTestHtml(const TTest &ATest, const QString &AHeader, bool AZoom, bool AWithTable);
QString GetAnswersTableHtml(const TTest &ATest, const QString &AHeader, bool AFullDocument);

// The PNG of ABitmap in Base64 lines of 76 characters joined by CR LF: the text a test file holds
// for the picture. Empty for an empty bitmap. Remembered per picture (QImage::cacheKey, within a
// memory budget), so rendering the same test again encodes nothing. Thread-safe.
QString BitmapToBase64(const QImage &ABitmap);

// ACount copies of ATest for paper, each with its own order of questions and answers, in one
// document laid out as AOptions say. Copy k (from 1) is headed AHeader + "<br>Вариант k"
// ("Вариант k" alone when AHeader is empty) and starts on a new printed page; with
// AOptions.WithTable its answer table follows on a page of its own under the same heading. With
// ASeed the copies are reproducible.
QString GetVariantsHtml(const TTest &ATest, const QString &AHeader, int ACount, const TOptions &AOptions,
                        std::optional<quint32> ASeed = std::nullopt);

// ---- export files -----------------------------------------------------------------------------

// Where the answer table of an export goes.
enum class TAnswersTable {
    None,   // no table
    Inline, // after the questions, on a page of its own
    File    // in a second file, see AnswersFileName
};

// The second file of an export beside AFileName: "Тест.html" gives "Тест (ответы).html", a name
// without extension "Тест" gives "Тест (ответы)".
QString AnswersFileName(const QString &AFileName);

// Writes the export of ATest (no zoom) to AFileName and, with TAnswersTable::File, the table
// document to AnswersFileName(AFileName): UTF-8 with the byte-order mark, written as WriteTestHtml
// makes it, each file replaced only once complete. The questions file is committed after the
// answers file, so a failed answers file leaves both files as they were. On failure, false with
// the file that failed in *AFailedFile and the reason in Russian in *AReason.
bool ExportTestHtml(const TTest &ATest, const QString &AHeader, TAnswersTable ATable,
                    const QString &AFileName, QString *AFailedFile = nullptr, QString *AReason = nullptr);

} // namespace TestHtml
