#pragma once

// A test and takers' results as the editor and the page send them to the classroom server.

#include "Data/Model/Testing.h"

#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <memory>

// AQuestions questions of four answers, the right one at index i % 4; APicture(i) gives the
// picture of question i, or a null image for none.
inline QByteArray SampleTestBody(int AQuestions, const std::function<QImage(int)> &APicture = {})
{
    TTest test;
    test.SetTitle(QStringLiteral("Пробный тест"));
    for (int i = 0; i < AQuestions; ++i) {
        auto question = std::make_unique<TQuestion>();
        question->SetQuestion(QStringLiteral("Вопрос %1").arg(i + 1));
        question->SetAnswersType(TAnswersType::Single);
        for (int a = 0; a < 4; ++a)
            question->Answers().Add(std::make_unique<TAnswer>(QStringLiteral("Ответ %1").arg(a + 1), a == i % 4));
        if (APicture) {
            const QImage picture = APicture(i);
            if (!picture.isNull())
                question->SetImage(picture);
        }
        test.Add(std::move(question));
    }
    return test.ToString().toUtf8();
}

// A finished attempt as the page's finish() records it: every question answered, the first
// ARight of them rightly.
inline QByteArray SampleResultBody(const QString &ATestID, const QString &AKey, int AQuestions, int ARight,
                                   const QString &ASurname = QStringLiteral("Иванов"))
{
    QJsonArray answers;
    for (int i = 0; i < AQuestions; ++i)
        answers.append(QJsonObject{{QStringLiteral("q"), i},
                                   {QStringLiteral("a"), QJsonArray{i < ARight ? i % 4 : (i + 1) % 4}}});
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    const QJsonObject result{
        {QStringLiteral("surname"), ASurname},
        {QStringLiteral("name"), QStringLiteral("Пётр")},
        {QStringLiteral("group"), QStringLiteral("7Б")},
        {QStringLiteral("started"), ended.addSecs(-600).toString(Qt::ISODateWithMs)},
        {QStringLiteral("ended"), ended.toString(Qt::ISODateWithMs)},
        {QStringLiteral("mark"), 5},
        {QStringLiteral("tid"), ATestID},
        {QStringLiteral("rid"), AKey},
        {QStringLiteral("switched"), false},
        {QStringLiteral("aborted"), false},
        {QStringLiteral("device"), QStringLiteral("Android")},
        {QStringLiteral("deviceid"), QStringLiteral("device-") + AKey},
        {QStringLiteral("answers"), answers},
    };
    return QJsonDocument(result).toJson(QJsonDocument::Compact);
}
