#pragma once

// A taker's result as the server keeps it: its members checked against the limits the cloud
// database's rules set (web/firebase/database.rules.json), its answers against the attempt the
// server issued, and its mark computed again from the stored rights by the model's own scoring,
// whatever mark the page sent. The reasons are Russian: the page shows them as they are.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>

namespace ResultScoring {

// The result object's members for the test ATestID under the key AKey; an empty text when they
// fit, else the reason. ABody is the object's text, for the result reader's date check.
QString CheckShape(const QJsonObject &AResult, const QByteArray &ABody, const QString &ATestID,
                   const QString &AKey);

// The record to keep: AResult with "mark" computed and "correct" (the right answers' count).
// AAnswers: each stored question's "answers" text; AQuestions: the attempt's questions, which
// the result's answers must hold exactly, each once. Nothing with the reason in AError otherwise.
std::optional<QJsonObject> Score(const QJsonObject &AResult, const QList<QByteArray> &AAnswers,
                                 const QList<int> &AQuestions, QString *AError);

// How many questions a taker is shown.
int PresentedCount(int AQuestionCount, int AMaxQuestions);

} // namespace ResultScoring
