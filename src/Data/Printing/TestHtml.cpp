#include "Data/Printing/TestHtml.h"

#include "Data/Document/Base64Lines.h"
#include "Data/Files/TextFile.h"
#include "Data/Model/SharedRandom.h"
#include "Data/Model/Testing.h"
#include "Data/Pictures/ByteCache.h"
#include "Data/Pictures/StoredPicture.h"
#include "Data/State/Consts.h"

#include <QFileInfo>
#include <vector>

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

QByteArray PictureText(const QImage &AImage)
{
    if (AImage.isNull())
        return {};
    QByteArray text = Base64Cache().Find(AImage.cacheKey());
    if (text.isEmpty()) {
        text = Base64Lines::Encode(TStoredPicture::PngOf(AImage)).toLatin1();
        if (!text.isEmpty())
            Base64Cache().Insert(AImage.cacheKey(), text);
    }
    return text;
}

// ---- pieces -----------------------------------------------------------------------------------

// A paragraph that ends the printed page (the style's rule for its class).
const QString PageBreak = u"<p class=\"right_answers\"></p>"_s;

void AppendStyle(QString &AHtml, bool AZoom, bool APageBreaks)
{
    AHtml += u"<html><header><style>body {font-family: \"Times New Roman\"; margin: 10mm;"_s;
    if (AZoom)
        AHtml += u" zoom: 0.75;"_s;
    AHtml += u"} .answers {margin-left: 5mm; margin-top: -2em;} img {float: right;}"_s;
    if (APageBreaks)
        AHtml += u" @media print {.right_answers {page-break-after: always;}}"_s;
    AHtml += u"</style></header><body>"_s;
}

void AppendHeader(QString &AHtml, const QString &AHeader)
{
    if (AHeader.isEmpty())
        return;
    AHtml += u"<p align=\"center\"><b>"_s;
    AHtml += AHeader;
    AHtml += u"</b></p>"_s;
}

void AppendLetter(QString &AHtml, int AIndex)
{
    if (AIndex < Consts::AnswerLetters.size())
        AHtml += Consts::AnswerLetters.at(AIndex);
}

// APicture is the picture's Base64 text, or its address when AByAddress.
void AppendQuestion(QString &AHtml, int AIndex, const TQuestion &AQuestion, const QByteArray &APicture,
                    bool AByAddress)
{
    AHtml += u"<p align=\"justify\">"_s;
    if (AQuestion.HasImage()) {
        AHtml += AByAddress ? u"<img src=\""_s : u"<img src=\"data:image/png;base64,"_s;
        AHtml += QLatin1StringView(APicture);
        AHtml += u"\" width=\"10%\"/>"_s;
    }
    AHtml += u"<b>"_s;
    AHtml += QString::number(AIndex + 1);
    AHtml += u". "_s;
    AHtml += AQuestion.Question();
    AHtml += u"</b></p><br><div class=\"answers\">"_s;
    const TAnswers &answers = AQuestion.Answers();
    for (int j = 0; j < answers.Count(); ++j) {
        AppendLetter(AHtml, j);
        AHtml += u") "_s;
        AHtml += answers[j]->Answer();
        if (j < answers.Count() - 1)
            AHtml += u"<br>"_s;
    }
    AHtml += u"</div>"_s;
}

// Pictures are fetched before the text is built, so the text is allocated once.
void AppendQuestions(QString &AHtml, const TTest &ATest, const TestHtml::TPictureAddress &AAddress = {})
{
    std::vector<QByteArray> pictures(static_cast<size_t>(ATest.Count()));
    qsizetype size = AHtml.size();
    for (int i = 0; i < ATest.Count(); ++i) {
        const TQuestion &question = *ATest[i];
        if (!question.HasImage())
            continue;
        // Embedded pictures are the PNG bytes the test keeps: nothing is decoded for them.
        pictures[static_cast<size_t>(i)] = AAddress ? AAddress(question.Image()).toLatin1()
                                                    : Base64Lines::Encode(question.ImagePng()).toLatin1();
        size += pictures[static_cast<size_t>(i)].size() + question.Question().size() + 256;
        for (const auto &answer : question.Answers())
            size += answer->Answer().size() + 8;
    }
    AHtml.reserve(size + 4096);
    for (int i = 0; i < ATest.Count(); ++i)
        AppendQuestion(AHtml, i, *ATest[i], pictures[static_cast<size_t>(i)], bool(AAddress));
}

// Multi lists every right answer; Single shows the last right one only.
QString RightLetters(const TQuestion &AQuestion)
{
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
        AppendLetter(letters, j);
    }
    return letters;
}

void AppendTable(QString &AHtml, const TTest &ATest)
{
    AHtml += u"<table border=\"1\" cellspacing=\"0\" width=\"100%\" bordercolor=\"black\">"_s;
    AHtml += u"<tr bgcolor=\"#dbdbdb\" height=\"15mm\">"_s;
    AHtml += u"<th>Вопрос</th><th>Ответ(ы)</th><th>Вопрос</th><th>Ответ(ы)</th></tr>"_s;
    const int count = ATest.Count();
    for (int i = 0; i < count; i += 2) {
        AHtml += u"<tr align=\"center\" valign=\"center\"><td>"_s;
        AHtml += QString::number(i + 1);
        AHtml += u"</td><td align=\"center\" valign=\"center\">"_s;
        AHtml += RightLetters(*ATest[i]);
        AHtml += u"</td>"_s;
        if (i + 1 < count) {
            AHtml += u"<td align=\"center\" valign=\"center\">"_s;
            AHtml += QString::number(i + 2);
            AHtml += u"</td><td align=\"center\" valign=\"center\">"_s;
            AHtml += RightLetters(*ATest[i + 1]);
            AHtml += u"</td></tr>"_s;
        } else {
            AHtml += u"<td></td><td></td></tr>"_s;
        }
    }
    AHtml += u"</table>"_s;
}

} // namespace

namespace TestHtml {

QString GetTestHtml(const TTest &ATest, const QString &AHeader, const TOptions &AOptions)
{
    QString html;
    AppendStyle(html, AOptions.Zoom, AOptions.WithTable);
    AppendHeader(html, AHeader);
    AppendQuestions(html, ATest, AOptions.PictureAddress);
    if (AOptions.WithTable) {
        html += PageBreak;
        AppendTable(html, ATest);
    }
    html += u"</body></html>"_s;
    return html;
}

QString GetAnswersTableHtml(const TTest &ATest, const QString &AHeader, TTableForm AForm)
{
    QString html;
    if (AForm == TTableForm::Page) {
        html += u"<html><header><style>body {font-family: \"Times New Roman\"; margin: 10mm;}</style>"
                u"</header><body>"_s;
        AppendHeader(html, AHeader);
    }
    AppendTable(html, ATest);
    if (AForm == TTableForm::Page)
        html += u"</body></html>"_s;
    return html;
}

QString GetTestHtml(const TTest &ATest, const QString &AHeader, bool AZoom, bool AWithTable)
{
    return GetTestHtml(ATest, AHeader, {.Zoom = AZoom, .WithTable = AWithTable});
}

QString GetAnswersTableHtml(const TTest &ATest, const QString &AHeader, bool AFullDocument)
{
    return GetAnswersTableHtml(ATest, AHeader, AFullDocument ? TTableForm::Page : TTableForm::Fragment);
}

QString BitmapToBase64(const QImage &ABitmap)
{
    return QString::fromLatin1(PictureText(ABitmap));
}

QString GetVariantsHtml(const TTest &ATest, const QString &AHeader, int ACount, const TOptions &AOptions,
                        std::optional<quint32> ASeed)
{
    // Constructing a test reseeds the generator from the clock, so the seed comes after it.
    TTest copy;
    if (ASeed)
        SharedRandom().seed(*ASeed);

    QString html;
    AppendStyle(html, AOptions.Zoom, true);
    for (int k = 1; k <= ACount; ++k) {
        copy.Assign(ATest);
        copy.ShuffleQuestions(true);
        const QString variant = u"Вариант "_s + QString::number(k);
        const QString header = AHeader.isEmpty() ? variant : AHeader + u"<br>"_s + variant;
        if (k > 1)
            html += PageBreak;
        AppendHeader(html, header);
        AppendQuestions(html, copy, AOptions.PictureAddress);
        if (AOptions.WithTable) {
            html += PageBreak;
            AppendHeader(html, header);
            AppendTable(html, copy);
        }
    }
    html += u"</body></html>"_s;
    return html;
}

QString AnswersFileName(const QString &AFileName)
{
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
    const auto fail = [&](const QString &AFile) {
        if (AFailedFile)
            *AFailedFile = AFile;
        return false;
    };
    const QByteArray questions =
        GetTestHtml(ATest, AHeader, {.WithTable = ATable == TAnswersTable::Inline}).toUtf8();
    if (ATable != TAnswersTable::File)
        return WriteUtf8File(AFileName, questions, AReason) || fail(AFileName);

    const QString answersFile = AnswersFileName(AFileName);
    const QByteArray answers = GetAnswersTableHtml(ATest, AHeader, TTableForm::Page).toUtf8();
    // The questions wait in their temporary file until the answers file is in place; leaving
    // the write by an exception drops that temporary file.
    struct TAnswersFailed
    {
    };
    try {
        const bool written = WriteFileAtomically(
            AFileName,
            [&](const TByteSink &AWrite) {
                AWrite(Utf8Bom);
                AWrite(questions);
                if (!WriteUtf8File(answersFile, answers, AReason))
                    throw TAnswersFailed();
            },
            AReason);
        return written || fail(AFileName);
    } catch (const TAnswersFailed &) {
        return fail(answersFile);
    }
}

} // namespace TestHtml
