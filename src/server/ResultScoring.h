#pragma once

// A taker's result as the server keeps it: its shape checked, and its mark computed again from
// the stored rights by the model's own scoring, whatever mark the page sent.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ResultScoring {

// The result object's shape for the test ATestID under the key AKey; an empty text when it
// fits, else the reason. ABody is the object's text, for the result reader's date check.
QString CheckShape(const QJsonObject &AResult, const QByteArray &ABody, const QString &ATestID,
                   const QString &AKey);

// The record to keep: AResult with "mark" computed and "correct" (the right answers' count).
// AAnswers: each stored question's "answers" text; AMaxQuestions: the test's "maxqsts".
// Nothing with the reason in AError when the answers do not fit the test.
std::optional<QJsonObject> Score(const QJsonObject &AResult, const QList<QByteArray> &AAnswers,
                                 int AMaxQuestions, QString *AError);

// How many questions a taker is shown.
int PresentedCount(int AQuestionCount, int AMaxQuestions);

} // namespace ResultScoring
