#pragma once
// Date texts of the document information ("D:" dates): local time as
// YYYYMMDDHHMMSS followed by the time-zone suffix, for example +09'00'.
#include <windows.h>

// Minutes of UTC minus local time in effect for the given zone state
// (the value GetTimeZoneInformation returned), daylight saving included.
LONG QorPdfActiveBias(const TIME_ZONE_INFORMATION& tz, DWORD zoneId);

// Formats the date text of the given local time and bias into out
// (room for at least 32 characters). Returns the text's length.
int QorPdfFormatDate(const SYSTEMTIME& local, LONG bias, char* out, size_t outSize);

// The date text of the current local time.
int QorPdfCurrentDate(char* out, size_t outSize);
