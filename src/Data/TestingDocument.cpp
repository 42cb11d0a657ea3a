// The test document: JSON text of answers, questions and tests, and the test file.

#include "Testing.h"

#include "DataError.h"
#include "ImageText.h"
#include "JsonSyntax.h"
#include "JsonWriter.h"
#include "Parallel.h"
#include "TextFile.h"
#include "TimeStamps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStringDecoder>
#include <cmath>
#include <functional>
#include <limits>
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

QString SyntaxMessage(qsizetype AOffset)
{
    return DamagedMessage(QStringLiteral("ошибка в записи JSON (позиция %1)").arg(AOffset));
}

QJsonObject ParseObject(const QByteArray &AUtf8)
{
    if (const qsizetype offset = JsonSyntaxError(AUtf8); offset >= 0)
        throw EDataError(SyntaxMessage(offset));
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(AUtf8, &error);
    if (error.error == QJsonParseError::IllegalUTF8String) {
        // Bytes that are no UTF-8 read as replacement characters, as a text decoder gives them.
        document = QJsonDocument::fromJson(QString::fromUtf8(AUtf8).toUtf8(), &error);
    }
    if (error.error != QJsonParseError::NoError)
        throw EDataError(SyntaxMessage(error.offset));
    if (!document.isObject())
        throw EDataError(DamagedMessage(QStringLiteral("ожидался объект JSON")));
    return document.object();
}

QJsonObject ParseObject(const QString &AText)
{
    return ParseObject(AText.toUtf8());
}

// Values of another JSON type leave the field as it is.
void ReadString(const QJsonObject &AObject, QLatin1String AKey, QString &AField)
{
    const QJsonValue value = AObject.value(AKey);
    if (value.isString())
        AField = value.toString();
}

void ReadBool(const QJsonObject &AObject, QLatin1String AKey, bool &AField)
{
    const QJsonValue value = AObject.value(AKey);
    if (value.isBool())
        AField = value.toBool();
}

// Only whole numbers in the range of int count.
void ReadInt(const QJsonObject &AObject, QLatin1String AKey, int &AField)
{
    const QJsonValue value = AObject.value(AKey);
    if (!value.isDouble())
        return;
    const double number = value.toDouble();
    if (number == std::floor(number) && number >= std::numeric_limits<int>::min() &&
        number <= std::numeric_limits<int>::max())
        AField = static_cast<int>(number);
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
    QString text;
    bool right = false;
    ReadString(AObject, QLatin1String("answer"), text);
    ReadBool(AObject, QLatin1String("right"), right);
    answer->SetAnswer(text);
    answer->SetRight(right);
    return answer;
}

// A question without its picture; the picture's bytes go to APictureBytes (empty when the
// question has none) so that a test can decode all its pictures together.
std::unique_ptr<TQuestion> ReadQuestion(const QJsonObject &AObject, QByteArray &APictureBytes)
{
    auto question = std::make_unique<TQuestion>();
    QString text;
    ReadString(AObject, QLatin1String("qst"), text);
    question->SetQuestion(text);
    int type = 0;
    ReadInt(AObject, QLatin1String("type"), type);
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

QString FileName(const QString &AFileName)
{
    return QDir::toNativeSeparators(AFileName);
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

        ReadString(document, QLatin1String("title"), FTitle);
        ReadString(document, QLatin1String("id"), FID);
        ReadBool(document, QLatin1String("shuffle"), FShuffle);
        ReadBool(document, QLatin1String("needUpdate"), FNeedUpdateAtFirebase);
        ReadInt(document, QLatin1String("maxqsts"), FMaxQuestions);
        const QJsonValue uploaded = document.value(QLatin1String("uploaded"));
        if (uploaded.isString())
            FUploaded = ParseUtcStamp(uploaded.toString()).value_or(0);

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
    if (!QFileInfo(AFileName).isFile())
        return false;
    QFile file(AFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EDataError(
            QStringLiteral("Не удалось открыть файл «%1»: %2").arg(FileName(AFileName), file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EDataError(QStringLiteral("Не удалось прочитать файл «%1»: %2")
                             .arg(FileName(AFileName), file.errorString()));
    file.close();
    RemoveBom(bytes);
    ReadDocumentUtf8(std::move(bytes));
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
    Q_UNUSED(AReason);
    try {
        QSaveFile file(AFileName);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        bool written = file.write(Utf8Bom) == Utf8Bom.size();
        WriteDocument(*this, [&](const QString &APiece) {
            if (written) {
                const QByteArray bytes = APiece.toUtf8();
                written = file.write(bytes) == bytes.size();
            }
        });
        if (!written) {
            file.cancelWriting();
            return false;
        }
        return file.commit();
    } catch (...) {
        return false;
    }
}
