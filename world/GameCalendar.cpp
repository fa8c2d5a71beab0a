/*
 * Derives each date from one day count, measured from 1 January of the start year and split by a
 * fixed 365-day year. Year and month/day both use that count and the same floored modulo, so they
 * agree even when the count is negative. The date text then depends on the display mode, with
 * month names looked up by language id.
 */
#include "world/GameCalendar.h"

#include "core/ByteStream.h"
#include "core/LanguageTable.h"

namespace {

constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

struct MonthName {
    int id;
    const wchar_t* english;
};
constexpr MonthName kMonthNames[12] = {
    {935, L"January"}, {936, L"February"}, {937, L"March"},     {938, L"April"},
    {1447, L"May"},    {1448, L"June"},    {1449, L"July"},     {939, L"August"},
    {940, L"September"}, {941, L"October"}, {942, L"November"}, {943, L"December"},
};

// Mathematical modulo: a day count before the start still lands inside the year.
long long Mod(long long a, long long m) {
    // In C++ the remainder takes the sign of the dividend: for a = -1 and m = 365, r is -1 and the
    // result is 364, the last day of a year.
    long long r = a % m;
    return r < 0 ? r + m : r;
}

}  // namespace

void CGameCalendar::Serialize(CByteStream& stream) const {
    stream.WriteInt32(m_iDisplayMode);
    stream.WriteInt32(m_iDaysPerTurn);
    stream.WriteInt32(m_iCurrentTurn);
    stream.WriteInt32(m_iStartDay);
    stream.WriteInt32(m_iStartYear);
}

void CGameCalendar::Deserialize(CByteStream& stream) {
    // The fields must be read in the order Serialize writes them, since nothing in the data marks
    // which is which.
    m_iDisplayMode = stream.GetInt32();
    m_iDaysPerTurn = stream.GetInt32();
    m_iCurrentTurn = stream.GetInt32();
    m_iStartDay = stream.GetInt32();
    m_iStartYear = stream.GetInt32();
}

long long CGameCalendar::GetDaysElapsed() const {
    // Widened before the multiplication so long games cannot overflow an int. Turn 3 at 7 days per
    // turn with start day 31 gives 2 * 7 + 31 = 45, which GetMonthAndDay turns into 15 February.
    return (static_cast<long long>(m_iCurrentTurn) - 1) * m_iDaysPerTurn + m_iStartDay;
}

void CGameCalendar::GetMonthAndDay(int& month, int& day) const {
    int d = static_cast<int>(Mod(GetDaysElapsed(), 365));
    month = 1;
    while (month < 12 && d >= kDaysInMonth[month - 1]) {
        d -= kDaysInMonth[month - 1];
        ++month;
    }
    day = d + 1;
}

int CGameCalendar::GetYear() const {
    long long days = GetDaysElapsed();
    // Taking the remainder off first makes the division exact and rounds down: -1 days gives -365
    // / 365 = -1, the year before, where plain division would give 0.
    long long years = (days - Mod(days, 365)) / 365;
    return static_cast<int>(m_iStartYear + years);
}

void CGameCalendar::SetStartDate(int month, int day) {
    int start = 0;
    // Sums the months before the given one: 1 March gives 31 + 28 + 1 - 1 = 59.
    for (int m = 1; m < month && m <= 12; ++m) start += kDaysInMonth[m - 1];
    m_iStartDay = start + day - 1;
}

CString CGameCalendar::GetDateText() const {
    if (m_iDisplayMode == 0) {
        CString text;
        text.Format(GetLanguageText(977, L"Current Turn: %d"), m_iCurrentTurn);
        return text;
    }
    if (m_iDisplayMode == 1) {
        int month = 1, day = 1;
        GetMonthAndDay(month, day);
        const MonthName& name = kMonthNames[month - 1];
        CString text;
        text.Format(L"%s %d, %d", GetLanguageText(name.id, name.english), day, GetYear());
        return text;
    }
    return CString();
}
