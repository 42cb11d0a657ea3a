// The test document: JSON text of answers, questions and tests, and the test file.

#include "Testing.h"

#include "DataError.h"
#include "ImageText.h"
#include "JsonRead.h"
#include "JsonWriter.h"
#include "Parallel.h"
#include "TextFile.h"
#include "TimeStamps.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <functional>
#include <new>
#include <optional>
#include <vector>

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
QByteArray PicturePng(const QImage &AImage)
{
    QByteArray bytes = ImageText::PngBytes(AImage);
    if (bytes.isEmpty() && !AImage.isNull())
        throw EDataError(QStringLiteral("Не удалось записать картинку вопроса в формате PNG."));
    return bytes;
}

QString PictureText(const QImage &AImage)
{
    return ImageText::ToBase64Lines(PicturePng(AImage));
}

// APicture is the picture's text form, made by the caller.
void WriteQuestion(TJsonWriter &AWriter, const TQuestion &AQuestion, const QString &APicture)
{
    AWriter.BeginObject();
    AWriter.Key(QStringLiteral("qst"));
    AWriter.String(AQuestion.Question());
    AWriter.Key(QStringLiteral("type"));
    AWriter.Integer(static_cast<int>(AQuestion.AnswersType()));
    AWriter.Key(QStringLiteral("image"));
    AWriter.String(APicture);
    AWriter.Key(QStringLiteral("answers"));
    AWriter.BeginArray();
    for (const auto &answer : AQuestion.Answers())
        WriteAnswer(AWriter, *answer);
    AWriter.EndArray();
    AWriter.EndObject();
}

// Hands the document text to ASink in pieces, one question at a time, so a file can be
// written without holding the whole text of a test with many pictures.
void WriteDocument(const TTest &ATest, const std::function<void(const QString &)> &ASink)
{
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
    ASink(head.Text());

    // New pictures need PNG encoding, the slow part of writing; it runs on all cores.
    std::vector<QByteArray> pictures(static_cast<size_t>(ATest.Count()));
    ParallelFor(pictures.size(), [&](size_t AIndex) {
        pictures[AIndex] = PicturePng(ATest[static_cast<int>(AIndex)]->Image());
    });

    for (int i = 0; i < ATest.Count(); ++i) {
        TJsonWriter question(TJsonEscape::Document);
        QByteArray &picture = pictures[static_cast<size_t>(i)];
        WriteQuestion(question, *ATest[i], ImageText::ToBase64Lines(picture));
        picture = QByteArray();
        if (i > 0)
            ASink(QStringLiteral(","));
        ASink(question.Text());
    }
    ASink(QStringLiteral("]}"));
}

// ---- reading --------------------------------------------------------------------------

// Teachers' tests with photos reach 200 MB; a test file of over 1 GB is taken for something else.
const TJsonFileRules TestFileRules{
    QStringLiteral("файл теста"), qint64(1) << 30, false,
    DamagedMessage(
        QStringLiteral("«%1» не является файлом теста, текст JSON в нём должен начинаться с «{»"))};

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

// A question without its picture; the picture's bytes go to APictureBytes (empty when the
// question has none) so that a test can decode all its pictures together.
std::unique_ptr<TQuestion> ReadQuestion(const QJsonObject &AObject, QByteArray &APictureBytes)
{
    auto question = std::make_unique<TQuestion>();
    question->SetQuestion(JsonRead::String(AObject, QLatin1String("qst")).value_or(QString()));
    const int type = JsonRead::Int32(AObject, QLatin1String("type")).value_or(0);
    // Ordinals other than Multi's read as the default type.
    question->SetAnswersType(type == static_cast<int>(TAnswersType::Multi) ? TAnswersType::Multi
                                                                           : TAnswersType::Single);
    const QJsonValue image = AObject.value(QLatin1String("image"));
    APictureBytes = image.isString() ? ImageText::FromBase64Lenient(image.toString()) : QByteArray();
    ReadObjects(AObject, QLatin1String("answers"), QStringLiteral("ответ"),
                [&question](const QJsonObject &AAnswer) { question->Answers().Add(ReadAnswer(AAnswer)); });
    return question;
}

QImage DecodePicture(const QByteArray &ABytes)
{
    if (ABytes.isEmpty())
        return {};
    QImage image = ImageText::DecodeImage(ABytes);
    if (image.isNull())
        throw EDataError(
            DamagedMessage(QStringLiteral("картинка вопроса не является изображением или слишком велика")));
    return image;
}

// Decoding is the slow part of reading a test with photos; it runs on all cores. The
// first bad picture, in question order, is the one reported.
std::vector<QImage> DecodePictures(const std::vector<QByteArray> &ABytes)
{
    std::vector<QImage> images(ABytes.size());
    ParallelFor(ABytes.size(), [&](size_t AIndex) { images[AIndex] = DecodePicture(ABytes[AIndex]); });
    return images;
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
    QByteArray pictureBytes;
    std::unique_ptr<TQuestion> question = ReadQuestion(ParseObject(AJsonData), pictureBytes);
    question->FImage = DecodePicture(pictureBytes);
    return question;
}

QString TQuestion::ToString() const
{
    TJsonWriter writer(TJsonEscape::Plain);
    WriteQuestion(writer, *this, GetImageBase64());
    return writer.Text();
}

QString TQuestion::GetImageBase64() const
{
    return PictureText(FImage);
}

void TQuestion::SetImageBase64(const QString &AText)
{
    FImage = DecodePicture(ImageText::FromBase64Lenient(AText));
}

// ---- TTest --------------------------------------------------------------------------------

QString TTest::ToString() const
{
    QString text;
    WriteDocument(*this, [&text](const QString &APiece) { text += APiece; });
    return text;
}

void TTest::ReadDocument(const QString &AText)
{
    ReadDocumentUtf8(AText.toUtf8());
}

void TTest::ReadDocumentUtf8(QByteArray AUtf8)
{
    ClearTest();
    std::vector<QByteArray> pictureBytes;
    {
        const QJsonObject document = ParseObject(AUtf8);
        AUtf8 = QByteArray(); // the text and the tree go before the pictures are decoded

        SetIfPresent(JsonRead::String(document, QLatin1String("title")), FTitle);
        SetIfPresent(JsonRead::String(document, QLatin1String("id")), FID);
        SetIfPresent(JsonRead::Bool(document, QLatin1String("shuffle")), FShuffle);
        SetIfPresent(JsonRead::Bool(document, QLatin1String("needUpdate")), FNeedUpdateAtFirebase);
        SetIfPresent(JsonRead::Int32(document, QLatin1String("maxqsts")), FMaxQuestions);
        if (const auto uploaded = JsonRead::String(document, QLatin1String("uploaded")))
            FUploaded = ParseUtcStamp(*uploaded).value_or(0);

        ReadObjects(document, QLatin1String("test"), QStringLiteral("вопрос"),
                    [&](const QJsonObject &AQuestion) {
                        pictureBytes.emplace_back();
                        Add(ReadQuestion(AQuestion, pictureBytes.back()));
                    });
    }
    const std::vector<QImage> images = DecodePictures(pictureBytes);
    pictureBytes.clear();
    for (size_t i = 0; i < images.size(); ++i)
        Items(static_cast<int>(i))->SetImage(images[i]);
}

bool TTest::LoadFromFile(const QString &AFileName)
{
    std::optional<TJsonFileText> text = ReadJsonFile(AFileName, TestFileRules);
    if (!text)
        return false;
    ReadDocumentUtf8(std::move(text->Bytes));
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
                    WriteDocument(*this, [&AWrite](const QString &APiece) { AWrite(APiece.toUtf8()); });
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
