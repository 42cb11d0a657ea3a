#pragma once

// Date-times are OLE Automation dates (days since 1899-12-30 00:00, the fraction is the
// time of day) holding local wall-clock time; files and the server speak UTC ISO 8601.

#include <QDateTime>
#include <QString>
#include <optional>

// Local wall-clock date-time <-> OLE date, to the millisecond (rounded).
double DateTimeToOle(const QDateTime &ALocal);
QDateTime OleToDateTime(double AOle); // Qt::LocalTime

// The local time now as an OLE date.
double NowOle();

// Local OLE date -> "yyyy-mm-ddThh:nn:ss.zzzZ" in UTC, using the offset in force at that
// local time; milliseconds rounded (…:09.9996 gives …:10.000).
QString FormatUtcStamp(double ALocalOle);

// ISO 8601 (date only; date and time with optional fraction and Z or ±hh:mm; no zone = UTC)
// -> local OLE date, using the offset in force at that instant. Nothing when unparsable.
std::optional<double> ParseUtcStamp(const QString &AText);
