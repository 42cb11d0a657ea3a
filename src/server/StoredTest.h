#pragma once

// A test document taken apart for the store: its head (every member but the "test" array) and
// each question's texts, the teacher's whole one and the takers' one without the answers'
// "right" members. The pictures are taken out of the bytes before parsing and put back as the
// very text they came as, so that a test with photos is never parsed whole.

#include "server/ClassroomStore.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QList>
#include <QString>
#include <optional>

class TStoredTest
{
public:
    // Nothing with the reason in AError when ADocument is no JSON object. ADocument must outlive
    // the object: the pictures are read from it.
    static std::optional<TStoredTest> Split(const QByteArray &ADocument, QString *AError);

    const TClassroomStore::TTestHead &Head() const { return FHead; }
    int QuestionCount() const { return int(FQuestions.size()); }
    TClassroomStore::TQuestionTexts Question(int AIndex) const;

private:
    TClassroomStore::TTestHead FHead;
    QJsonArray FQuestions;            // pictures as placeholders
    QList<QByteArrayView> FPictures;  // the raw string texts taken out, views into the document
};
