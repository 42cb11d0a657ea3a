/*
 * Loads a test file for a command and turns the reader's failures into exit code 1 failures that
 * name the file once.
 */
#include "TestInput.h"

#include "Data/Files/DataError.h"
#include "Data/Model/Testing.h"
#include "Failure.h"

#include <QDir>

using namespace Qt::StringLiterals;

QString InputMessage(const QString &AFileName, const QString &AMessage)
{
    // The name is looked for with native separators, so on Windows "C:/t/a.qzt" is searched as
    // «C:\t\a.qzt».
    if (AMessage.contains(u"«%1»"_s.arg(QDir::toNativeSeparators(AFileName))))
        return AMessage;
    return u"файл «%1»: %2"_s.arg(AFileName, AMessage);
}

void LoadTest(TTest &ATest, const QString &AFileName)
{
    try {
        // LoadFromFile returning false is reported as a missing file; thrown reader errors go
        // through InputMessage.
        if (!ATest.LoadFromFile(AFileName))
            FailInput(u"файл «%1» не найден"_s.arg(AFileName));
    } catch (const EDataError &error) {
        FailInput(InputMessage(AFileName, error.Message()));
    }
}
