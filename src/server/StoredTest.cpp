/*
 * Splits a test document into a head without its "test" array and a list of questions. Pictures
 * are scanned out of the bytes first, so the parser sees only placeholders. Question then gives
 * one question as four texts: the whole one, one without "right" members, the picture's raw text,
 * and the answers.
 */
#include "server/StoredTest.h"

#include "Data/Document/PictureScan.h"
#include "Data/Files/JsonSyntax.h"
#include "server/JsonTree.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QLatin1String ImageKey("image");

// Only answers that are objects lose "right"; other answers, and a question without an answers
// array, pass unchanged.
QJsonObject WithoutRights(QJsonObject AQuestion)
{
    const QJsonValue answers = AQuestion.value(QLatin1String("answers"));
    if (!answers.isArray())
        return AQuestion;
    QJsonArray stripped;
    for (const QJsonValue &answer : answers.toArray()) {
        if (answer.isObject()) {
            QJsonObject object = answer.toObject();
            object.remove(QLatin1String("right"));
            stripped.append(object);
        } else {
            stripped.append(answer);
        }
    }
    AQuestion.insert(QLatin1String("answers"), stripped);
    return AQuestion;
}

} // namespace

std::optional<TStoredTest> TStoredTest::Split(const QByteArray &ADocument, QString *AError)
{
    const auto fail = [AError](const char *AReason) -> std::optional<TStoredTest> {
        if (AError)
            *AError = QString::fromLatin1(AReason);
        return std::nullopt;
    };
    if (JsonSyntaxError(ADocument) >= 0)
        return fail("Invalid data; couldn't parse JSON object");
    PictureScan::TScan scan = PictureScan::Scan(ADocument);
    const QJsonDocument parsed = QJsonDocument::fromJson(scan.Rest);
    scan.Rest = QByteArray();
    if (!parsed.isObject())
        return fail("Invalid data; a test must be a JSON object");
    QJsonObject head = parsed.object();
    TStoredTest test;
    const QJsonValue questions = head.value(QLatin1String("test"));
    if (questions.isArray()) {
        test.FQuestions = questions.toArray();
        test.FHead.HasQuestions = true;
        head.remove(QLatin1String("test"));
    }
    // The head keeps every member but an array "test". A "test" that is not an array stays in
    // Meta, and the test then has no questions.
    test.FHead.Meta = QJsonDocument(head).toJson(QJsonDocument::Compact);
    test.FHead.QuestionCount = int(test.FQuestions.size());
    test.FPictures = std::move(scan.Pictures);
    return test;
}

TClassroomStore::TQuestionTexts TStoredTest::Question(int AIndex) const
{
    const QJsonValue value = FQuestions.at(AIndex);
    if (!value.isObject()) {
        const QByteArray text = JsonTree::Compact(value);
        // A question that is not an object serves as both its whole and its takers' text, with no
        // picture and answers "null".
        return {text, text, QByteArray(), QByteArrayLiteral("null")};
    }
    QJsonObject question = value.toObject();
    const QJsonValue answers = question.value(QLatin1String("answers"));
    const QJsonValue image = question.value(ImageKey);
    const qsizetype picture = image.isString() ? PictureScan::PlaceholderIndex(image.toString()) : -1;
    // An image that is not a placeholder, or whose index is past the pictures, stays in both texts
    // and gives no picture.
    if (picture < 0 || picture >= FPictures.size()) {
        return {JsonTree::Compact(question), JsonTree::Compact(WithoutRights(question)), QByteArray(),
                JsonTree::Compact(answers)};
    }
    // The image member is removed before both texts are written, so the picture is carried only by
    // the third text.
    question.remove(ImageKey);
    return {JsonTree::Compact(question), JsonTree::Compact(WithoutRights(question)),
            FPictures.at(picture).toByteArray(), JsonTree::Compact(answers)};
}
