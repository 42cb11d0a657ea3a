#pragma once

// Switches the process's local time zone for the lifetime of the object; Qt's local time
// follows TZ because it re-reads the zone before every conversion.

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

class TTimeZoneScope
{
public:
    explicit TTimeZoneScope(const QByteArray &AZone)
        : FHadOld(qEnvironmentVariableIsSet("TZ")), FOld(qgetenv("TZ"))
    {
        Apply(AZone);
    }
    ~TTimeZoneScope()
    {
        if (FHadOld)
            Apply(FOld);
        else {
            qunsetenv("TZ");
            tzset();
        }
    }
    TTimeZoneScope(const TTimeZoneScope &) = delete;
    TTimeZoneScope &operator=(const TTimeZoneScope &) = delete;

private:
    static void Apply(const QByteArray &AZone)
    {
        qputenv("TZ", AZone);
        tzset();
    }

    bool FHadOld;
    QByteArray FOld;
};
