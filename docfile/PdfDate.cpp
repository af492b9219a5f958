#include "docfile/PdfDate.h"

#include <cstdio>
#include <cstdlib>

LONG QorPdfActiveBias(const TIME_ZONE_INFORMATION& tz, DWORD zoneId)
{
    switch (zoneId) {
    case TIME_ZONE_ID_DAYLIGHT: return tz.Bias + tz.DaylightBias;
    case TIME_ZONE_ID_STANDARD: return tz.Bias + tz.StandardBias;
    default: return tz.Bias;
    }
}

int QorPdfFormatDate(const SYSTEMTIME& t, LONG bias, char* out, size_t outSize)
{
    // A bias is UTC minus local time: a zone east of UTC has a negative bias.
    const char sign = bias < 0 ? '+' : '-';
    const long mag = std::labs(bias);
    int n = std::snprintf(out, outSize, "%04u%02u%02u%02u%02u%02u%c%.2ld'%.2ld'",
                          t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                          sign, mag / 60, mag % 60);
    return n < 0 ? 0 : n;
}

int QorPdfCurrentDate(char* out, size_t outSize)
{
    // Take the zone state and the local time together, so that the suffix
    // belongs to the clock reading even across a daylight-saving change.
    TIME_ZONE_INFORMATION tz{};
    SYSTEMTIME utc{}, local{};
    DWORD id = GetTimeZoneInformation(&tz);
    GetSystemTime(&utc);
    LONG bias = (id == TIME_ZONE_ID_INVALID) ? 0 : QorPdfActiveBias(tz, id);
    if (id == TIME_ZONE_ID_INVALID || !SystemTimeToTzSpecificLocalTime(&tz, &utc, &local))
        GetLocalTime(&local);
    return QorPdfFormatDate(local, bias, out, outSize);
}
