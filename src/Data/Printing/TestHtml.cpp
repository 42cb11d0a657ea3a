/*
 * Builds a test's HTML by writing pieces to a TPageWriter, so the same Write functions fill either
 * one string (preview, printer, variants) or a stream of UTF-8 pieces for an exported file, chosen
 * by whoever runs the TPage callback. A picture is either given as an address from the caller or
 * embedded as a data URL whose Base64 is made from the stored PNG a piece at a time. An export
 * writes each file atomically, nesting the answers file inside the questions file's write so that
 * the questions file is committed last.
 */
#include "Data/Printing/TestHtml.h"

#include "Data/Document/Base64Lines.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/ByteCache.h"
#include "Data/Pictures/StoredPicture.h"
#include "Data/Printing/PageWriter.h"
#include "Data/State/Consts.h"

#include <QFileInfo>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// ---- picture texts ----------------------------------------------------------------------------

// The preview renders the whole document on every keystroke in the header, so each picture's
// text is kept. Enough for a test of 50 photos; the unit is a kibibyte. The text is Latin-1,
// half the memory of a QString.
constexpr qsizetype Base64CacheKiB = 512 * 1024;

TByteCache &Base64Cache()
{
    static TByteCache cache(Base64CacheKiB);
    return cache;
}

// Looks the text up by the image's cache key and, on a miss, encodes the picture's PNG (its stored
// bytes when a live picture has this image, else PngCodec's) and keeps it; an empty result is not
// kept, so it is tried again on the next call.
QByteArray PictureText(const QImage &AImage)
{
    if (AImage.isNull())
        return {};
    QByteArray text = Base64Cache().Find(AImage.cacheKey());
    if (text.isEmpty()) {
        // Base64 is ASCII, so Latin-1 loses nothing.
        text = Base64Lines::Encode(TStoredPicture::PngOf(AImage)).toLatin1();
        if (!text.isEmpty())
            Base64Cache().Insert(AImage.cacheKey(), text);
    }
    return text;
}

// ---- pieces -----------------------------------------------------------------------------------

// A paragraph that ends the printed page (the style's rule for its class).
constexpr QStringView PageBreak = u"<p class=\"right_answers\"></p>";

// The page-break rule is written only with APageBreaks, so a PageBreak paragraph breaks the
// printed page only in such a document.
void WriteStyle(TPageWriter &AOut, bool AZoom, bool APageBreaks)
{
    AOut.Write(u"<html><header><style>body {font-family: \"Times New Roman\"; margin: 10mm;");
    if (AZoom)
        AOut.Write(u" zoom: 0.75;");
    AOut.Write(u"} .answers {margin-left: 5mm; margin-top: -2em;} img {float: right;}");
    if (APageBreaks)
        AOut.Write(u" @media print {.right_answers {page-break-after: always;}}");
    AOut.Write(u"</style></header><body>");
}

// An empty header writes no paragraph at all.
void WriteHeader(TPageWriter &AOut, const QString &AHeader)
{
    if (AHeader.isEmpty())
        return;
    AOut.Write(u"<p align=\"center\"><b>");
    AOut.Write(AHeader);
    AOut.Write(u"</b></p>");
}

// The letter of the answer at AIndex; none past the alphabet.
QStringView Letter(int AIndex)
{
    // Past the end of the alphabet the letter is an empty view, so such an answer is printed as ")
    // " and its text.
    return AIndex < Consts::AnswerLetters.size() ? QStringView(Consts::AnswerLetters).sliced(AIndex, 1)
                                                 : QStringView();
}

// The picture's text as the test file holds it (Base64Lines::Encode: CR LF after every 57
// bytes), made a piece of whole lines at a time so that a photo never is one big string.
void WritePictureText(TPageWriter &AOut, const QByteArray &APng)
{
    // PieceBytes is a multiple of 57 and of 3, so every piece but the last makes Base64 without
    // padding that splits into whole 76-character lines. For a 60000-byte PNG: the first piece of
    // 58368 bytes gives 1024 lines each ending in CR LF; the second of 1632 bytes gives 28 such
    // lines and then 36 bytes as 48 characters with no line end.
    constexpr qsizetype LineBytes = 57;
    constexpr qsizetype LineChars = 76;
    constexpr qsizetype PieceBytes = LineBytes * 1024;
    QByteArray lines;
    for (qsizetype i = 0; i < APng.size(); i += PieceBytes) {
        const qsizetype size = qMin(PieceBytes, APng.size() - i);
        const QByteArray base64 = QByteArray::fromRawData(APng.constData() + i, size).toBase64();
        // Emptying instead of clearing keeps the buffer's allocation for the next piece.
        lines.resize(0);
        qsizetype at = 0;
        // Each whole line takes 57 bytes of the piece and 76 characters of its Base64, which is
        // how far at moves.
        for (qsizetype line = 0; line < size / LineBytes; ++line, at += LineChars) {
            lines.append(base64.constData() + at, LineChars);
            lines.append("\r\n", 2);
        }
        lines.append(base64.constData() + at, base64.size() - at);
        AOut.WriteAscii(lines);
    }
}

// About the characters the questions take, so that a string is allocated once.
qsizetype QuestionsSize(const TTest &ATest, bool AByAddress)
{
    // Only a hint for Expect: 4096 for style and header, 256 of markup per question and 8 per
    // answer, plus 64 for a picture's address or the Base64 size of its PNG when it is embedded.
    qsizetype size = 4096;
    for (int i = 0; i < ATest.Count(); ++i) {
        const TQuestion &question = *ATest[i];
        if (question.HasImage())
            size += AByAddress ? 64 : Base64Lines::EncodedSize(question.ImagePng().size());
        size += question.Question().size() + 256;
        for (const auto &answer : question.Answers())
            size += answer->Answer().size() + 8;
    }
    return size;
}

// The picture comes before the number and floats right by the style; both forms of src are closed
// by the same width attribute. Answers are separated by <br>, with none after the last.
void WriteQuestion(TPageWriter &AOut, int AIndex, const TQuestion &AQuestion,
                   const TestHtml::TPictureAddress &AAddress)
{
    AOut.Write(u"<p align=\"justify\">");
    if (AQuestion.HasImage()) {
        // Embedded pictures are the PNG bytes the test keeps: nothing is decoded for them.
        if (AAddress) {
            AOut.Write(u"<img src=\"");
            // The address goes into the attribute as given, unescaped.
            AOut.Write(AAddress(AQuestion.Image()));
        } else {
            AOut.Write(u"<img src=\"data:image/png;base64,");
            WritePictureText(AOut, AQuestion.ImagePng());
        }
        AOut.Write(u"\" width=\"10%\"/>");
    }
    AOut.Write(u"<b>");
    AOut.Write(QString::number(AIndex + 1));
    AOut.Write(u". ");
    AOut.Write(AQuestion.Question());
    AOut.Write(u"</b></p><br><div class=\"answers\">");
    const TAnswers &answers = AQuestion.Answers();
    for (int j = 0; j < answers.Count(); ++j) {
        AOut.Write(Letter(j));
        AOut.Write(u") ");
        AOut.Write(answers[j]->Answer());
        if (j < answers.Count() - 1)
            AOut.Write(u"<br>");
    }
    AOut.Write(u"</div>");
}

void WriteQuestions(TPageWriter &AOut, const TTest &ATest, const TestHtml::TPictureAddress &AAddress = {})
{
    // Only a string writer reserves for it; the byte writer keeps the default, which does nothing.
    AOut.Expect(QuestionsSize(ATest, bool(AAddress)));
    for (int i = 0; i < ATest.Count(); ++i)
        WriteQuestion(AOut, i, *ATest[i], AAddress);
}

// Multi lists every right answer; Single shows the last right one only.
QString RightLetters(const TQuestion &AQuestion)
{
    // Every right answer clears what came before unless the question is Multi, so right answers at
    // 1 and 3 give Letter(1) + ", " + Letter(3) for Multi and Letter(3) alone otherwise; a
    // question without a right answer gives an empty cell.
    QString letters;
    const TAnswers &answers = AQuestion.Answers();
    for (int j = 0; j < answers.Count(); ++j) {
        if (!answers[j]->Right())
            continue;
        if (AQuestion.AnswersType() == TAnswersType::Multi) {
            if (!letters.isEmpty())
                letters += u", "_s;
        } else {
            letters.clear();
        }
        letters += Letter(j);
    }
    return letters;
}

// Rows take questions in pairs: with 5 questions, rows hold 1 and 2, 3 and 4, then 5 beside two
// empty cells.
void WriteTable(TPageWriter &AOut, const TTest &ATest)
{
    AOut.Write(u"<table border=\"1\" cellspacing=\"0\" width=\"100%\" bordercolor=\"black\">");
    AOut.Write(u"<tr bgcolor=\"#dbdbdb\" height=\"15mm\">");
    AOut.Write(u"<th>Вопрос</th><th>Ответ(ы)</th><th>Вопрос</th><th>Ответ(ы)</th></tr>");
    const int count = ATest.Count();
    for (int i = 0; i < count; i += 2) {
        AOut.Write(u"<tr align=\"center\" valign=\"center\"><td>");
        AOut.Write(QString::number(i + 1));
        AOut.Write(u"</td><td align=\"center\" valign=\"center\">");
        AOut.Write(RightLetters(*ATest[i]));
        AOut.Write(u"</td>");
        // The empty cells keep four cells in every row for an odd count.
        if (i + 1 < count) {
            AOut.Write(u"<td align=\"center\" valign=\"center\">");
            AOut.Write(QString::number(i + 2));
            AOut.Write(u"</td><td align=\"center\" valign=\"center\">");
            AOut.Write(RightLetters(*ATest[i + 1]));
            AOut.Write(u"</td></tr>");
        } else {
            AOut.Write(u"<td></td><td></td></tr>");
        }
    }
    AOut.Write(u"</table>");
}

// ---- documents --------------------------------------------------------------------------------

void WriteTestPage(TPageWriter &AOut, const TTest &ATest, const QString &AHeader,
                   const TestHtml::TOptions &AOptions)
{
    // The page-break rule is on exactly when a table follows, so PageBreak puts the table on a
    // printed page of its own.
    WriteStyle(AOut, AOptions.Zoom, AOptions.WithTable);
    WriteHeader(AOut, AHeader);
    WriteQuestions(AOut, ATest, AOptions.PictureAddress);
    if (AOptions.WithTable) {
        AOut.Write(PageBreak);
        WriteTable(AOut, ATest);
    }
    AOut.Write(u"</body></html>");
}

void WriteAnswersTable(TPageWriter &AOut, const TTest &ATest, const QString &AHeader,
                       TestHtml::TTableForm AForm)
{
    // A fragment is the table alone, with no style, header or body.
    const bool page = AForm == TestHtml::TTableForm::Page;
    if (page) {
        AOut.Write(u"<html><header><style>body {font-family: \"Times New Roman\"; margin: 10mm;}</style>"
                   u"</header><body>");
        WriteHeader(AOut, AHeader);
    }
    WriteTable(AOut, ATest);
    if (page)
        AOut.Write(u"</body></html>");
}

using TPage = std::function<void(TPageWriter &)>;

QString PageString(const TPage &APage)
{
    TPageString out;
    APage(out);
    return out.Take();
}

// The page as UTF-8, through ASink.
void WritePageBytes(const TByteSink &ASink, const TPage &APage)
{
    // Finish runs before returning, so every byte has reached ASink by the time the caller commits
    // the file.
    TPageBytes out(ASink);
    APage(out);
    out.Finish();
}

} // namespace

namespace TestHtml {

QString GetTestHtml(const TTest &ATest, const QString &AHeader, const TOptions &AOptions)
{
    return PageString([&](TPageWriter &AOut) { WriteTestPage(AOut, ATest, AHeader, AOptions); });
}

void WriteTestHtml(const TTest &ATest, const QString &AHeader, const TOptions &AOptions,
                   const TByteSink &AWrite)
{
    WritePageBytes(AWrite, [&](TPageWriter &AOut) { WriteTestPage(AOut, ATest, AHeader, AOptions); });
}

QString GetAnswersTableHtml(const TTest &ATest, const QString &AHeader, TTableForm AForm)
{
    return PageString([&](TPageWriter &AOut) { WriteAnswersTable(AOut, ATest, AHeader, AForm); });
}

QString GetTestHtml(const TTest &ATest, const QString &AHeader, bool AZoom, bool AWithTable)
{
    // PictureAddress stays empty, so pictures are embedded.
    return GetTestHtml(ATest, AHeader, {.Zoom = AZoom, .WithTable = AWithTable});
}

QString GetAnswersTableHtml(const TTest &ATest, const QString &AHeader, bool AFullDocument)
{
    return GetAnswersTableHtml(ATest, AHeader, AFullDocument ? TTableForm::Page : TTableForm::Fragment);
}

QString BitmapToBase64(const QImage &ABitmap)
{
    // The cached text is ASCII, so reading it as Latin-1 gives the same characters.
    return QString::fromLatin1(PictureText(ABitmap));
}

QString GetVariantsHtml(const TTest &ATest, const QString &AHeader, int ACount, const TOptions &AOptions,
                        std::optional<quint32> ASeed)
{
    // Constructing a test reseeds the generator from the clock, so the seed comes after it.
    TTest copy;
    // Without a seed the generator keeps the clock's seed that constructing copy gave it.
    if (ASeed)
        SharedRandom().seed(*ASeed);

    TPageString out;
    // Page breaks are always on: every copy after the first and every table starts with PageBreak.
    WriteStyle(out, AOptions.Zoom, true);
    for (int k = 1; k <= ACount; ++k) {
        // Assigning ATest anew before each shuffle makes every copy a shuffle of the original
        // order, not of the previous copy.
        copy.Assign(ATest);
        copy.ShuffleQuestions(true);
        const QString variant = u"Вариант "_s + QString::number(k);
        const QString header = AHeader.isEmpty() ? variant : AHeader + u"<br>"_s + variant;
        // No break before the first copy, so the document does not open with an empty page.
        if (k > 1)
            out.Write(PageBreak);
        WriteHeader(out, header);
        WriteQuestions(out, copy, AOptions.PictureAddress);
        if (AOptions.WithTable) {
            out.Write(PageBreak);
            WriteHeader(out, header);
            WriteTable(out, copy);
        }
    }
    out.Write(u"</body></html>");
    return out.Take();
}

QString AnswersFileName(const QString &AFileName)
{
    // Only the file name is searched for a dot, so a dot in a folder name is never taken as the
    // extension; "C:/t/Тест.v1.html" gives "C:/t/Тест.v1 (ответы).html".
    const QString name = QFileInfo(AFileName).fileName();
    const QString folder = AFileName.left(AFileName.size() - name.size());
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot < 0)
        return AFileName + u" (ответы)"_s;
    return folder + name.left(dot) + u" (ответы)"_s + name.mid(dot);
}

bool ExportTestHtml(const TTest &ATest, const QString &AHeader, TAnswersTable ATable,
                    const QString &AFileName, QString *AFailedFile, QString *AReason)
{
    // Returns false, so "write || fail(file)" gives the write's result and names the file only
    // when it failed.
    const auto fail = [&](const QString &AFile) {
        if (AFailedFile)
            *AFailedFile = AFile;
        return false;
    };
    const TPage questions = [&](TPageWriter &AOut) {
        WriteTestPage(AOut, ATest, AHeader, {.WithTable = ATable == TAnswersTable::Inline});
    };
    // The byte-order mark goes into the sink before any page bytes.
    const auto writeFile = [&](const QString &AFile, const TPage &APage) {
        return WriteFileAtomically(
            AFile,
            [&](const TByteSink &AWrite) {
                AWrite(Utf8Bom);
                WritePageBytes(AWrite, APage);
            },
            AReason);
    };
    // None and Inline make one file.
    if (ATable != TAnswersTable::File)
        return writeFile(AFileName, questions) || fail(AFileName);

    const QString answersFile = AnswersFileName(AFileName);
    const TPage answers = [&](TPageWriter &AOut) {
        WriteAnswersTable(AOut, ATest, AHeader, TTableForm::Page);
    };
    // The questions wait in their temporary file until the answers file is in place; leaving
    // the write by an exception drops that temporary file.
    struct TAnswersFailed
    {
    };
    // The answers file is written and committed inside the questions file's callback, before the
    // questions are committed; its failure leaves that callback by TAnswersFailed, so the
    // questions file is never committed.
    try {
        const bool written = WriteFileAtomically(
            AFileName,
            [&](const TByteSink &AWrite) {
                AWrite(Utf8Bom);
                WritePageBytes(AWrite, questions);
                if (!writeFile(answersFile, answers))
                    throw TAnswersFailed();
            },
            AReason);
        // A failure of the questions file itself is reported under AFileName.
        return written || fail(AFileName);
    } catch (const TAnswersFailed &) {
        // Reaching here means the answers file failed; AReason holds what its own write reported.
        return fail(answersFile);
    }
}

} // namespace TestHtml
