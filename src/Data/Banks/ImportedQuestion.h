#pragma once

// A question as a bank reader found it, put into the test as far as the editor allows: the
// answers the editor holds, one right answer for a single-answer question. Whatever had to be
// changed is reported with the question's line, never changed silently.

#include "Data/Banks/ImportReport.h"
#include "Data/Model/Testing.h"

#include <QImage>
#include <QList>
#include <QString>

struct TImportedAnswer
{
    QString Text;
    bool Right = false;
};

struct TImportedQuestion
{
    int Line = 0;
    QString Text;
    TAnswersType Type = TAnswersType::Single;
    QList<TImportedAnswer> Answers;
    QImage Image;
};

void AddImported(TTest &ATest, TImportReport &AReport, const TImportedQuestion &AQuestion);
