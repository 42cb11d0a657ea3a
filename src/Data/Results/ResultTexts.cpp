/*
 * Turns a test result into the texts shown for it: the time taken, the mark and the device line,
 * with TForm choosing the list's or the sheet's wording.
 */
#include "Data/Results/ResultTexts.h"

#include "Data/Results/TestingResults.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr qint64 MsPerDay = 24LL * 60 * 60 * 1000;

QString TwoDigits(qint64 AValue)
{
    return u"%1"_s.arg(AValue, 2, 10, QLatin1Char('0'));
}

} // namespace

QString ResultTexts::Duration(const TTestResult &AResult, TForm AForm)
{
    // A span of zero or less gives no text; a sheet also shows none when either time is unset (0).
    if (AResult.Started() >= AResult.Ended())
        return {};
    if (AForm == TForm::Sheet && (AResult.Started() == 0 || AResult.Ended() == 0))
        return {};
    // Both are local wall-clock times, so the difference is what the clock on the wall showed.
    const qint64 seconds = std::llround((AResult.Ended() - AResult.Started()) * double(MsPerDay)) / 1000;
    const QString minutesSeconds = TwoDigits(seconds / 60 % 60) + u':' + TwoDigits(seconds % 60);
    // The list wraps hours at 24, so 25 hours show as "01:00:00" there and as "25:00:00" on a
    // sheet.
    if (AForm == TForm::List)
        return TwoDigits(seconds / 3600 % 24) + u':' + minutesSeconds;
    return QString::number(seconds / 3600) + u':' + minutesSeconds;
}

QString ResultTexts::Mark(const TTestResult &AResult, TForm AForm)
{
    const QString mark = QString::number(AResult.Mark());
    if (AForm == TForm::Sheet) {
        if (AResult.Aborted())
            return u"прервано"_s;
        // A sheet shows nothing for a mark of -1.
        return AResult.Mark() == -1 ? QString() : mark;
    }
    if (AResult.Aborted())
        return u"Прервано"_s;
    if (AResult.Switched())
        return AResult.Mark() == -1 ? u"Прервано"_s : mark + u"\r\nпрерв."_s;
    return AResult.Mark() == -1 ? u"--"_s : mark;
}

QString ResultTexts::Device(const TTestResult &AResult)
{
    return u"Устройство: %1 ID: %2"_s.arg(AResult.Device(), AResult.DeviceID());
}
