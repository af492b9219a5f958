// Dates of the update lists: UTC calendar fields <-> seconds since 1970, by
// calendar arithmetic (no time zone takes part).
#include "updater/VeltranoUpdaterCore.h"

namespace {
// Each day counts as exactly 86400 seconds. Leap seconds have no place in this count, which is why
// ConvertDateFields refuses second 60.
const __int64 kSecondsPerDay = 86400;
// 3000-12-31 23:59:59 UTC
const __int64 kLastTime = 32535215999LL;

// Days from 1970-01-01 to y-m-d of the proleptic Gregorian calendar.
__int64 DaysFromCivil(__int64 y, unsigned m, unsigned d)
{
    // Years are counted from March, so a leap day falls at the very end of the year and needs no
    // special case. January and February belong to the year before.
    y -= m <= 2 ? 1 : 0;
    const __int64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The 153 / 5 step yields the month lengths from March on: 1 January has month index 10 and
    // gives (1530 + 2) / 5 = 306 days since 1 March.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 0000-03-01 to 1970-01-01. For 1970-01-01 the sum is 4 *
    // 146097 + 135080 - 719468 = 0.
    return era * 146097 + static_cast<__int64>(doe) - 719468;
}

void CivilFromDays(__int64 z, int* py, int* pm, int* pd)
{
    z += 719468;
    const __int64 era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap days are taken out before the division by 365. The last term matters on the final
    // day of an era: doe 146096 gives 145999 / 365 = 399, and without it the year would come out
    // as 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const __int64 y = static_cast<__int64>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    *py = static_cast<int>(y + (m <= 2 ? 1 : 0));
    *pm = static_cast<int>(m);
    *pd = static_cast<int>(d);
}

bool IsBlank(wchar_t ch)
{
    return ch == L' ' || ch == L'\t' || ch == L'\r' || ch == L'\n' || ch == L'\v' || ch == L'\f';
}

// One field: blanks, then 1 to 4 ASCII digits.
bool ReadField(const wchar_t*& p, int* pValue)
{
    while (IsBlank(*p))
        ++p;
    int value = 0, digits = 0;
    while (*p >= L'0' && *p <= L'9') {
        // A fifth digit fails the field instead of ending it, which also keeps the value at 9999
        // or below.
        if (++digits > 4)
            return false;
        value = value * 10 + (*p - L'0');
        ++p;
    }
    *pValue = value;
    return digits > 0;
}
}  // namespace

// The years 1900 to 1969 pass the field test but are refused below, as their time is negative. ptm
// may be null for a mere check and is left untouched on failure.
BOOL CVeltranoUpdaterCore::ConvertDateFields(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond,
                                             __int64* ptm)
{
    if (nYear < 1900 || nMonth < 1 || nMonth > 12 || nDay < 1 || nDay > 31 || nHour < 0 || nHour > 23 ||
        nMinute < 0 || nMinute > 59 || nSecond < 0 || nSecond > 59)
        return FALSE;
    // Day 1 of the month plus the days beyond it: 30 February is 2 March (or 1 March).
    __int64 days = DaysFromCivil(nYear, static_cast<unsigned>(nMonth), 1) + (nDay - 1);
    __int64 tm = days * kSecondsPerDay + nHour * 3600LL + nMinute * 60LL + nSecond;
    if (tm < 0 || tm > kLastTime)
        return FALSE;
    if (ptm)
        *ptm = tm;
    return TRUE;
}

// Blanks are skipped before a number but not before a slash or colon: "2024/ 3/5 7:08:09" is read,
// "2024 /3/5 7:08:09" is refused. Text after the seconds is not looked at.
BOOL CVeltranoUpdaterCore::ConvertDateText(const CString& strText, __int64* ptm)
{
    static const wchar_t kSeparators[] = {L'/', L'/', L' ', L':', L':'};
    const wchar_t* p = strText;
    int f[6] = {};
    for (int i = 0; i < 6; ++i) {
        if (i > 0) {
            wchar_t sep = kSeparators[i - 1];
            if (sep == L' ') {
                // A blank of the pattern matches any run of blanks, also none.
                while (IsBlank(*p))
                    ++p;
            } else {
                if (*p != sep)
                    return FALSE;
                ++p;
            }
        }
        if (!ReadField(p, &f[i]))
            return FALSE;
    }
    return ConvertDateFields(f[0], f[1], f[2], f[3], f[4], f[5], ptm);
}

BOOL CVeltranoUpdaterCore::TimeToFields(__int64 tm, SYSTEMTIME* pst)
{
    if (!pst || tm < 0 || tm > kLastTime)
        return FALSE;
    __int64 days = tm / kSecondsPerDay;
    __int64 rest = tm % kSecondsPerDay;
    int y, m, d;
    CivilFromDays(days, &y, &m, &d);
    *pst = SYSTEMTIME();
    pst->wYear = static_cast<WORD>(y);
    pst->wMonth = static_cast<WORD>(m);
    pst->wDay = static_cast<WORD>(d);
    // Day 0 gives 4, which is Thursday in SYSTEMTIME, where Sunday is 0.
    pst->wDayOfWeek = static_cast<WORD>((days + 4) % 7);   // 1970-01-01 was a Thursday
    pst->wHour = static_cast<WORD>(rest / 3600);
    pst->wMinute = static_cast<WORD>(rest / 60 % 60);
    pst->wSecond = static_cast<WORD>(rest % 60);
    return TRUE;
}
