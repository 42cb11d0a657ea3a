#include "Data/Files/TimeStamps.h"

#include <QRegularExpression>
#include <cmath>

namespace {

constexpr qint64 MSecsPerDay = 86400000;
// Far beyond year 9999 either way; larger values are no dates.
constexpr double MaxOleDays = 1e7;

QDate OleEpoch()
{
    return QDate(1899, 12, 30);
}

// OLE dates before the epoch keep the time of day as a positive fraction below a negative
// day number (-1.25 is 29 Dec 1899 06:00), so the sign applies to the day part only.
double ComposeOle(qint64 ADays, qint64 AMSecs)
{
    const double fraction = static_cast<double>(AMSecs) / MSecsPerDay;
    return ADays >= 0 ? static_cast<double>(ADays) + fraction : static_cast<double>(ADays) - fraction;
}

// Wall-clock date and time of an OLE date, to the rounded millisecond.
QDateTime OleToWallClock(double AOle, Qt::TimeSpec ASpec)
{
    if (!std::isfinite(AOle) || std::fabs(AOle) > MaxOleDays)
        AOle = 0;
    const double days = std::trunc(AOle);
    const qint64 msecs = std::llround(std::fabs(AOle - days) * MSecsPerDay);
    // Adding in UTC keeps a carry into the next day free of any zone gap.
    const QDateTime wall =
        QDateTime(OleEpoch().addDays(static_cast<qint64>(days)), QTime(0, 0), Qt::UTC).addMSecs(msecs);
    return QDateTime(wall.date(), wall.time(), ASpec);
}

QDateTime LocalWallClockToUtc(double ALocalOle)
{
    const QDateTime local = OleToWallClock(ALocalOle, Qt::LocalTime);
    if (local.isValid())
        return local.toUTC();
    // A wall clock in a spring-forward gap never happened; it is read with the offset in
    // force a day before, as if the clocks had not been put forward yet.
    const QDateTime wall = OleToWallClock(ALocalOle, Qt::UTC);
    return wall.addSecs(-wall.addDays(-1).toLocalTime().offsetFromUtc());
}

QString TwoDigits(int AValue)
{
    return QStringLiteral("%1").arg(AValue, 2, 10, QLatin1Char('0'));
}

} // namespace

double DateTimeToOle(const QDateTime &ALocal)
{
    const QDateTime local = ALocal.timeSpec() == Qt::LocalTime ? ALocal : ALocal.toLocalTime();
    return ComposeOle(OleEpoch().daysTo(local.date()), local.time().msecsSinceStartOfDay());
}

QDateTime OleToDateTime(double AOle)
{
    return OleToWallClock(AOle, Qt::LocalTime);
}

double NowOle()
{
    return DateTimeToOle(QDateTime::currentDateTime());
}

QString FormatUtcStamp(double ALocalOle)
{
    const QDateTime utc = LocalWallClockToUtc(ALocalOle);
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QStringLiteral("%1-%2-%3T%4:%5:%6.%7Z")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(TwoDigits(d.month()), TwoDigits(d.day()), TwoDigits(t.hour()), TwoDigits(t.minute()),
             TwoDigits(t.second()))
        .arg(t.msec(), 3, 10, QLatin1Char('0'));
}

std::optional<double> ParseUtcStamp(const QString &AText)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})"
                       "(?:[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?"
                       "([Zz]|([+-])([0-9]{2}):?([0-9]{2}))?)?$"));
    const QRegularExpressionMatch m = pattern.match(AText.trimmed());
    if (!m.hasMatch())
        return std::nullopt;

    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    // The fraction may carry any number of digits; it is rounded to the millisecond.
    qint64 msecs = time.msecsSinceStartOfDay();
    if (const QString fraction = m.captured(7); !fraction.isEmpty())
        msecs += std::llround((QStringLiteral("0.") + fraction).toDouble() * 1000);

    qint64 offsetSecs = 0;
    if (!m.captured(9).isEmpty()) {
        const int hours = m.captured(10).toInt();
        const int minutes = m.captured(11).toInt();
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        offsetSecs = (hours * 60 + minutes) * 60 * (m.captured(9) == QLatin1String("-") ? -1 : 1);
    }

    const QDateTime utc = QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(msecs).addSecs(-offsetSecs);
    // Only what the four-digit year of the written form can show again.
    if (utc.date().year() < 1 || utc.date().year() > 9999)
        return std::nullopt;
    return DateTimeToOle(utc.toLocalTime());
}
