/*
 * Turns date text into int64 times and times into English text or UTC offsets. Parsing cuts
 * fixed-width fields out of the text, checks their ranges and has the platform clock combine them
 * as local time; formatting lets the clock split a time into fields, then words them in one shared
 * layout. Failure comes back as 0 or an empty string.
 */
#include "core/DateTime.h"

#include "platform/Clock.h"
#include "platform/Number.h"

namespace {

const wchar_t* const kWeekdays[] = {L"Sunday", L"Monday", L"Tuesday", L"Wednesday",
                                    L"Thursday", L"Friday", L"Saturday"};
const wchar_t* const kMonths[] = {L"Jan", L"Feb", L"Mar", L"Apr", L"May", L"Jun",
                                  L"Jul", L"Aug", L"Sep", L"Oct", L"Nov", L"Dec"};

int Field(const CString& text, int first, int length) {
    return static_cast<int>(qel::Wtol(text.Mid(first, length).GetString()));
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The month must be 1 to 12, as it indexes the table; ParseDateTime tests it first and relies on
// || stopping there.
int DaysInMonth(int year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

int64_t ParseDateTime(const CString& text) {
    // Field offsets of the compact and the separated layout.
    static const int kCompact[6] = {0, 4, 6, 8, 10, 12};
    // For example, 2024-03-05 17:08:09 has its month at 5 and its hour at 11.
    static const int kSeparated[6] = {0, 5, 8, 11, 14, 17};
    const int* at;
    if (text.GetLength() == 14) at = kCompact;
    else if (text.GetLength() == 19) at = kSeparated;
    else return 0;
    int year = Field(text, at[0], 4), month = Field(text, at[1], 2), day = Field(text, at[2], 2);
    int hour = Field(text, at[3], 2), minute = Field(text, at[4], 2), second = Field(text, at[5], 2);
    // mktime would quietly roll fields over; the system's conversion refuses them.
    if (year < 1900 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month)) return 0;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59) return 0;
    return qel::MakeLocalTime(year, month, day, hour, minute, second);
}

CString FormatDateTime(const qel::SystemTime& t) {
    if (t.dayOfWeek < 0 || t.dayOfWeek > 6 || t.month < 1 || t.month > 12) return CString();
    // Hours 0 and 12 both show as 12, and 13 as 1.
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    return FormatString(L"%s, %s %d, %d:%02d%s", kWeekdays[t.dayOfWeek], kMonths[t.month - 1], t.day, hour12,
                        t.minute, t.hour < 12 ? L"AM" : L"PM");
}

CString FormatDateTimeLocal(int64_t time) {
    qel::SystemTime t;
    return qel::LocalTimeOf(time, t) ? FormatDateTime(t) : CString();
}

CString FormatDateTimeGmt(int64_t time) {
    qel::SystemTime t;
    return qel::UtcTimeOf(time, t) ? FormatDateTime(t) : CString();
}

int GetUtcOffsetMinutesAt(int64_t time) {
    qel::SystemTime local, utc;
    if (!qel::LocalTimeOf(time, local) || !qel::UtcTimeOf(time, utc)) return 0;
    // Local and UTC dates lie at most one day apart, so differing years mean one day, where
    // dayOfYear would jump by a whole year. Local 1 January 01:00 against UTC 31 December 23:00
    // gives days = 1 and (24 + 1 - 23) * 60 = 120.
    int days = local.year != utc.year ? (local.year > utc.year ? 1 : -1) : local.dayOfYear - utc.dayOfYear;
    return (days * 24 + local.hour - utc.hour) * 60 + local.minute - utc.minute;
}

int GetUtcOffsetMinutes() { return GetUtcOffsetMinutesAt(qel::GetCurrentTime()); }
