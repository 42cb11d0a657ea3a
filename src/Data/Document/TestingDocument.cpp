// The test document: JSON text of answers, questions and tests, and the test file.

#include "Data/Model/Testing.h"

#include "Data/Document/Base64Lines.h"
#include "Data/Document/PictureScan.h"
#include "Data/Document/PipedWriter.h"
#include "Data/Files/DataError.h"
#include "Data/Files/JsonRead.h"
#include "Data/Files/JsonWriter.h"
#include "Data/Files/TextFile.h"
#include "Data/Files/TimeStamps.h"
#include "Data/Pictures/Parallel.h"
#include "Data/Pictures/StoredPicture.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

QString DamagedMessage(const QString &AReason)
{
    return QStringLiteral("Данные теста повреждены: %1.").arg(AReason);
}

// ---- writing --------------------------------------------------------------------------

void WriteAnswer(TJsonWriter &AWriter, const TAnswer &AAnswer)
{
    AWriter.BeginObject();
    AWriter.Key(QStringLiteral("answer"));
    AWriter.String(AAnswer.Answer());
    AWriter.Key(QStringLiteral("right"));
    AWriter.Bool(AAnswer.Right());
    AWriter.EndObject();
}

// A picture that cannot be encoded must not vanish from the file without a word.
QByteArray PicturePng(const TQuestion &AQuestion)
{
    QByteArray bytes = AQuestion.ImagePng();
    if (bytes.isEmpty() && AQuestion.HasImage())
        throw EDataError(QStringLiteral("Не удалось записать картинку вопроса в формате PNG."));
    return bytes;
}

// The question object up to the picture's value, and after it.
void WriteQuestionHead(TJsonWriter &AWriter, const TQuestion &AQuestion)
{
    AWriter.BeginObject();
    AWriter.Key(QStringLiteral("qst"));
    AWriter.String(AQuestion.Question());
    AWriter.Key(QStringLiteral("type"));
    AWriter.Integer(static_cast<int>(AQuestion.AnswersType()));
    AWriter.Key(QStringLiteral("image"));
}

void WriteQuestionTail(TJsonWriter &AWriter, const TQuestion &AQuestion)
{
    AWriter.Key(QStringLiteral("answers"));
    AWriter.BeginArray();
    for (const auto &answer : AQuestion.Answers())
        WriteAnswer(AWriter, *answer);
    AWriter.EndArray();
    AWriter.EndObject();
}

// Writes the document text (pure ASCII) as bytes to ASink; pictures go from their PNG bytes
// into the output with no text of their own in between.
void WriteDocument(const TTest &ATest, const TByteSink &ASink)
{
    TByteBuffer out(ASink);
    TJsonWriter head(TJsonEscape::Document);
    head.BeginObject();
    head.Key(QStringLiteral("title"));
    head.String(ATest.Title());
    head.Key(QStringLiteral("id"));
    head.String(ATest.ID());
    head.Key(QStringLiteral("uploaded"));
    head.String(FormatUtcStamp(ATest.Uploaded()));
    head.Key(QStringLiteral("needUpdate"));
    head.Bool(ATest.NeedUpdateAtFirebase());
    head.Key(QStringLiteral("shuffle"));
    head.Bool(ATest.Shuffle());
    head.Key(QStringLiteral("maxqsts"));
    head.Integer(ATest.MaxQuestions());
    head.Key(QStringLiteral("test"));
    head.BeginArray();
    out.AppendText(head.Text());

    // New pictures need PNG encoding, the slow part of writing; it runs on all cores. Pictures
    // that were read are written as the bytes they came as.
    std::vector<QByteArray> pictures(static_cast<size_t>(ATest.Count()));
    ParallelFor(pictures.size(),
                [&](size_t AIndex) { pictures[AIndex] = PicturePng(*ATest[static_cast<int>(AIndex)]); });

    for (int i = 0; i < ATest.Count(); ++i) {
        if (i > 0)
            out.Append(",");
        TJsonWriter question(TJsonEscape::Document);
        WriteQuestionHead(question, *ATest[i]);
        out.AppendText(question.TakeText());
        out.Append("\"");
        QByteArray &picture = pictures[static_cast<size_t>(i)];
        out.AppendPicture(picture);
        picture = QByteArray();
        out.Append("\"");
        question.ValueWrittenElsewhere();
        WriteQuestionTail(question, *ATest[i]);
        out.AppendText(question.Text());
    }
    out.Append("]}");
    out.Flush();
}

// ---- reading --------------------------------------------------------------------------

// Teachers' tests with photos reach 200 MB; a test file of over 1 GB is taken for something else.
const QString NotATestMessage = QStringLiteral("Это не файл теста Examora.");
const TJsonFileRules TestFileRules{QStringLiteral("файл теста"), qint64(1) << 30, false, NotATestMessage,
                                   QStringLiteral("Файл пуст.")};

// A JSON object with none of a test document's members is some other program's file.
bool HasTestMember(const QJsonObject &ADocument)
{
    for (const char *key : {"title", "id", "uploaded", "needUpdate", "shuffle", "maxqsts", "test"})
        if (ADocument.contains(QLatin1String(key)))
            return true;
    return false;
}

QString SyntaxMessage(qsizetype AOffset)
{
    return DamagedMessage(QStringLiteral("ошибка в записи JSON (позиция %1)").arg(AOffset));
}

QJsonObject ParseObject(const QByteArray &AUtf8)
{
    static const JsonRead::TParseMessages messages{SyntaxMessage,
                                                   DamagedMessage(QStringLiteral("ожидался объект JSON"))};
    return JsonRead::ParseObject(AUtf8, messages);
}

QJsonObject ParseObject(const QString &AText)
{
    return ParseObject(AText.toUtf8());
}

// A member of another JSON type leaves the field as it is.
template <typename T> void SetIfPresent(const std::optional<T> &AValue, T &AField)
{
    if (AValue)
        AField = *AValue;
}

// The elements of an array that must all be objects.
template <typename TReadElement>
void ReadObjects(const QJsonObject &AObject, QLatin1String AKey, const QString &AWhat,
                 TReadElement AReadElement)
{
    const QJsonValue value = AObject.value(AKey);
    if (!value.isArray())
        return;
    const QJsonArray array = value.toArray();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject())
            throw EDataError(
                DamagedMessage(QStringLiteral("%1 №%2 не является объектом JSON").arg(AWhat).arg(i + 1)));
        AReadElement(element.toObject());
    }
}

std::unique_ptr<TAnswer> ReadAnswer(const QJsonObject &AObject)
{
    auto answer = std::make_unique<TAnswer>();
    answer->SetAnswer(JsonRead::String(AObject, QLatin1String("answer")).value_or(QString()));
    answer->SetRight(JsonRead::Bool(AObject, QLatin1String("right")).value_or(false));
    return answer;
}

// Where a question's picture text is: taken out of the document's bytes by the scan, or in
// the parsed tree.
struct TPictureText
{
    QByteArrayView Raw; // the raw JSON string text, when the scan took it out
    QString Value;
};

// A question without its picture; the picture's text goes to APicture so that a test can
// decode all its pictures together. AScan: what the document's scan took out, if anything.
std::unique_ptr<TQuestion> ReadQuestion(const QJsonObject &AObject, const PictureScan::TScan *AScan,
                                        TPictureText &APicture)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(JsonRead::String(AObject, QLatin1String("qst")).value_or(QString()));
    const int type = JsonRead::Int32(AObject, QLatin1String("type")).value_or(0);
    // Ordinals other than Multi's read as the default type.
    question->SetAnswersType(type == static_cast<int>(TAnswersType::Multi) ? TAnswersType::Multi
                                                                           : TAnswersType::Single);
    const QJsonValue image = AObject.value(QLatin1String("image"));
    if (image.isString()) {
        APicture.Value = image.toString();
        const qsizetype index = AScan ? PictureScan::PlaceholderIndex(APicture.Value) : -1;
        if (index >= 0 && index < AScan->Pictures.size()) {
            APicture.Raw = AScan->Pictures[index];
            APicture.Value.clear();
        }
    }
    ReadObjects(AObject, QLatin1String("answers"), QStringLiteral("ответ"),
                [&question](const QJsonObject &AAnswer) { question->Answers().Add(ReadAnswer(AAnswer)); });
    return question;
}

// Nothing for no picture; throws EDataError for bytes that are no picture.
std::shared_ptr<const TStoredPicture> ReadPicture(const QByteArray &ABytes)
{
    if (ABytes.isEmpty())
        return nullptr;
    std::shared_ptr<const TStoredPicture> picture = TStoredPicture::Read(ABytes);
    if (!picture)
        throw EDataError(
            DamagedMessage(QStringLiteral("картинка вопроса не является изображением или слишком велика")));
    return picture;
}

std::shared_ptr<const TStoredPicture> ReadPicture(const TPictureText &AText)
{
    return ReadPicture(AText.Raw.data() ? Base64Lines::DecodeJson(AText.Raw)
                                        : Base64Lines::DecodeLenient(AText.Value));
}

// Hands the whole pages inside ARange back to the system; they read as zeros afterwards. A
// picture's text is needed once, so a big file's text and its pictures' bytes are never all in
// memory together.
void ReleasePages(QByteArrayView ARange)
{
#ifdef Q_OS_LINUX
    static const quintptr page = static_cast<quintptr>(::sysconf(_SC_PAGESIZE));
    const auto begin = reinterpret_cast<quintptr>(ARange.data());
    const quintptr first = (begin + page - 1) / page * page;
    const quintptr last = (begin + static_cast<quintptr>(ARange.size())) / page * page;
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
#else
    Q_UNUSED(ARange);
#endif
}

// Checking the pictures is the slow part of reading a test with photos; it runs on all
// cores, and no pixels are kept. The first bad picture, in question order, is the one reported.
// AReleaseText: the raw texts lie in bytes nobody else holds, which may be given up as read.
std::vector<std::shared_ptr<const TStoredPicture>> ReadPictures(const std::vector<TPictureText> &ATexts,
                                                                bool AReleaseText)
{
    std::vector<std::shared_ptr<const TStoredPicture>> pictures(ATexts.size());
    ParallelFor(ATexts.size(), [&](size_t AIndex) {
        pictures[AIndex] = ReadPicture(ATexts[AIndex]);
        if (AReleaseText && ATexts[AIndex].Raw.data())
            ReleasePages(ATexts[AIndex].Raw);
    });
    return pictures;
}

// In place: a copy of a big file's bytes would cost as much again.
void RemoveBom(QByteArray &ABytes)
{
    if (ABytes.startsWith(Utf8Bom))
        ABytes.remove(0, Utf8Bom.size());
}

} // namespace

// ---- TAnswer ------------------------------------------------------------------------------

std::unique_ptr<TAnswer> TAnswer::FromJson(const QString &AJsonData)
{
    return ReadAnswer(ParseObject(AJsonData));
}

QString TAnswer::ToString() const
{
    TJsonWriter writer(TJsonEscape::Plain);
    WriteAnswer(writer, *this);
    return writer.Text();
}

// ---- TQuestion ----------------------------------------------------------------------------

std::unique_ptr<TQuestion> TQuestion::FromJson(const QString &AJsonData)
{
    TPictureText picture;
    std::unique_ptr<TQuestion> question = ReadQuestion(ParseObject(AJsonData), nullptr, picture);
    question->SetStoredPicture(ReadPicture(picture));
    return question;
}

QString TQuestion::ToString() const
{
    TJsonWriter writer(TJsonEscape::Plain);
    WriteQuestionHead(writer, *this);
    writer.String(GetImageBase64());
    WriteQuestionTail(writer, *this);
    return writer.Text();
}

QString TQuestion::GetImageBase64() const
{
    return Base64Lines::Encode(PicturePng(*this));
}

void TQuestion::SetImageBase64(const QString &AText)
{
    SetStoredPicture(ReadPicture(Base64Lines::DecodeLenient(AText)));
}

// ---- TTest --------------------------------------------------------------------------------

TTest::TTest(const QString &AJsonData) : TTest()
{
    ReadDocument(AJsonData);
}

QString TTest::ToString() const
{
    QByteArray bytes;
    WriteDocument(*this, [&bytes](QByteArrayView APiece) { bytes.append(APiece); });
    return QString::fromLatin1(bytes);
}

void TTest::WriteUtf8(const std::function<void(QByteArrayView)> &ASink) const
{
    WriteDocument(*this, ASink);
}

void TTest::ReadDocument(const QString &AText)
{
    ReadDocumentUtf8(AText.toUtf8());
}

void TTest::ReadDocumentUtf8(QByteArray AUtf8, bool AWholeFile)
{
    ClearTest();
    // The parser gets the document without its pictures' text, which is the bulk of it.
    PictureScan::TScan scan = PictureScan::Scan(AUtf8);
    std::vector<TPictureText> pictureTexts;
    {
        QJsonObject document;
        try {
            document = ParseObject(scan.Rest);
        } catch (const EDataError &) {
            // The same error, with its place counted in the whole text.
            if (!scan.Pictures.isEmpty())
                ParseObject(AUtf8);
            throw;
        }
        scan.Rest = QByteArray();
        if (AWholeFile && !HasTestMember(document))
            throw EDataError(NotATestMessage);

        SetIfPresent(JsonRead::String(document, QLatin1String("title")), FTitle);
        SetIfPresent(JsonRead::String(document, QLatin1String("id")), FID);
        SetIfPresent(JsonRead::Bool(document, QLatin1String("shuffle")), FShuffle);
        SetIfPresent(JsonRead::Bool(document, QLatin1String("needUpdate")), FNeedUpdateAtFirebase);
        SetIfPresent(JsonRead::Int32(document, QLatin1String("maxqsts")), FMaxQuestions);
        if (const auto uploaded = JsonRead::String(document, QLatin1String("uploaded")))
            FUploaded = ParseUtcStamp(*uploaded).value_or(0);

        ReadObjects(document, QLatin1String("test"), QStringLiteral("вопрос"),
                    [&](const QJsonObject &AQuestion) {
                        pictureTexts.emplace_back();
                        Add(ReadQuestion(AQuestion, &scan, pictureTexts.back()));
                    });
    }
    // The bytes are read no more after this: when they are this call's alone, the pictures'
    // text in them is given up as it is decoded.
    const std::vector<std::shared_ptr<const TStoredPicture>> pictures =
        ReadPictures(pictureTexts, AUtf8.isDetached());
    for (size_t i = 0; i < pictures.size(); ++i)
        Items(static_cast<int>(i))->SetStoredPicture(pictures[i]);
}

bool TTest::LoadFromFile(const QString &AFileName)
{
    std::optional<TJsonFileText> text = ReadJsonFile(AFileName, TestFileRules);
    if (!text)
        return false;
    ReadDocumentUtf8(std::move(text->Bytes), true);
    return true;
}

bool TTest::LoadFromString(const QString &ADataString)
{
    try {
        ReadDocument(ADataString);
        return true;
    } catch (...) {
        return false;
    }
}

bool TTest::LoadFromResource(const QString &AResourceName)
{
    QFile resource(QStringLiteral(":/") + AResourceName);
    if (AResourceName.isEmpty() || !QFileInfo(resource).isFile())
        return false;
    if (!resource.open(QIODevice::ReadOnly))
        throw EDataError(QStringLiteral("Не удалось прочитать ресурс «%1»: %2")
                             .arg(AResourceName, resource.errorString()));
    // The decoder must not drop a second mark: that one is part of the text.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    QByteArray bytes = resource.readAll();
    RemoveBom(bytes);
    const QString text = decoder(bytes);
    // Only the first line is the document.
    qsizetype end = 0;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n')
        ++end;
    ReadDocument(text.left(end));
    return true;
}

bool TTest::SaveToFile(const QString &AFileName, QString *AReason) const
{
    QString reason;
    try {
        if (WriteFileAtomically(
                AFileName,
                [this](const TByteSink &AWrite) {
                    AWrite(Utf8Bom);
                    WriteDocument(*this, AWrite);
                },
                &reason))
            return true;
    } catch (const EDataError &error) {
        reason = error.Message();
    } catch (const std::bad_alloc &) {
        reason = QStringLiteral("не хватает памяти");
    } catch (...) {
        reason = QStringLiteral("непредвиденная ошибка");
    }
    if (AReason)
        *AReason = reason;
    return false;
}
