/*
 * Checks date parsing, formatting and UTC offsets against fixed Unix times. The results that
 * depend on the zone are tested with TZ set through ScopedTimeZone, so they do not vary with the
 * machine. TZ belongs to the whole process, so each pin must end before code that expects the
 * earlier zone runs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "platform/TextCodec.h"

namespace {

// Pins the time zone for one test and restores the one before.
class ScopedTimeZone {
public:
    // The old value is copied into a string before setenv, because the pointer from getenv may
    // stop being valid once the environment changes. tzset then makes the C library take up the
    // new zone.
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) m_old = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // An unset TZ is not the same as an empty one, so the empty optional leads to unsetenv.
    ~ScopedTimeZone() {
        if (m_old) ::setenv("TZ", m_old->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> m_old;
};

constexpr int64_t k20240313090507Utc = 1710320707;

}  // namespace

TEST(DateTimeTest, ParseBothLayoutsAsLocalTime) {
    ScopedTimeZone tz("UTC0");
    EXPECT_EQ(ParseDateTime(L"20240313090507"), k20240313090507Utc);
    EXPECT_EQ(ParseDateTime(L"2024-03-13 09:05:07"), k20240313090507Utc);
    EXPECT_EQ(ParseDateTime(L"2024/03/13T09.05.07"), k20240313090507Utc);  // any separator
    EXPECT_EQ(ParseDateTime(L"20240229000000"), 1709164800);                // leap day
}

TEST(DateTimeTest, ParseUsesTheZonesDaylightSaving) {
    ScopedTimeZone tz("EST5EDT,M3.2.0,M11.1.0");
    // Daylight saving starts on the second Sunday of March, the 10th in 2024. On the 13th local
    // time is therefore UTC-4, and 09:05:07 is 13:05:07 UTC.
    EXPECT_EQ(ParseDateTime(L"2024-03-13 09:05:07"), k20240313090507Utc + 4 * 3600);  // EDT
    EXPECT_EQ(ParseDateTime(L"2024-01-13 09:05:07"), 1705154707);                     // EST
}

TEST(DateTimeTest, ParseRefusesOtherLengthsAndImpossibleDates) {
    ScopedTimeZone tz("UTC0");
    for (const wchar_t* text : {L"", L"2024031309050", L"202403130905070", L"00000313090507", L"0000-03-13 09:05:07",
                                L"18991231235959", L"20241313090507", L"20240013090507", L"20240230090507",
                                L"20230229090507", L"20240313240000", L"20240313096000", L"20240313090560",
                                L"2024-03-00 09:05:07"}) {
        SCOPED_TRACE(qel::WideToUtf8(std::wstring(text)));
        EXPECT_EQ(ParseDateTime(text), 0);
    }
}

TEST(DateTimeTest, FormatTwelveHourClockWithoutLeadingZeros) {
    struct Case {
        int64_t time;
        const wchar_t* text;
    } cases[] = {
        {k20240313090507Utc, L"Wednesday, Mar 13, 9:05AM"},
        {1704067200, L"Monday, Jan 1, 12:00AM"},           // 2024-01-01 00:00
        {1704067200 + 12 * 3600 + 60, L"Monday, Jan 1, 12:01PM"},
        {1704067200 - 60, L"Sunday, Dec 31, 11:59PM"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTimeGmt(c.time), c.text);

    ScopedTimeZone tz("CET-1");
    EXPECT_EQ(FormatDateTimeLocal(k20240313090507Utc), L"Wednesday, Mar 13, 10:05AM");
    EXPECT_EQ(FormatDateTimeGmt(k20240313090507Utc), L"Wednesday, Mar 13, 9:05AM");
}

TEST(DateTimeTest, UtcOffsetAcrossTheTurnOfTheYear) {
    // One second count below 1704067200 by 1800, so half an hour before 2024 begins in UTC. An
    // offset taken from hours and minutes alone would go wrong here, since local and UTC dates lie
    // in different years.
    const int64_t k20231231T2330Utc = 1704065400;
    struct Case {
        const char* tz;
        int64_t time;
        int minutes;
    } cases[] = {
        {"CET-1", k20231231T2330Utc, 60},          // 00:30 on 1 January local
        {"EST5", k20231231T2330Utc + 7200, -300},  // still 31 December local, UTC in January
        {"IST-5:30", k20240313090507Utc, 330},
        {"NST3:30", k20240313090507Utc, -210},
        {"UTC0", k20240313090507Utc, 0},
    };
    for (const Case& c : cases) {
        // POSIX zone texts count westward, so "CET-1" is 60 minutes ahead of UTC and "NST3:30" is
        // 210 behind.
        ScopedTimeZone tz(c.tz);
        EXPECT_EQ(GetUtcOffsetMinutesAt(c.time), c.minutes) << c.tz;
    }
    ScopedTimeZone tz("XYZ-2");
    EXPECT_EQ(GetUtcOffsetMinutes(), 120);
}
