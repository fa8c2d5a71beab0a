/*
 * Sets the calendar's fields directly and checks the dates it derives from them, then its saved
 * form. The day shown is the start day, counted from 0, plus the turns already passed times the
 * days per turn, in years of always 365 days. Display mode 1 gives the date as text, which is why
 * the date tests set it first. Turns far outside a normal game must still give a real month and
 * day.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "world/GameCalendar.h"

TEST(CalendarDates, TurnsBecomeDatesOfAYearWithoutLeapDays) {
    struct Case {
        int turn, daysPerTurn, startDay, startYear;
        const wchar_t* text;
    };
    // Turn 1 is the start day itself, so turn - 1 spans have passed. For turn 5 with 30 days from
    // day 334: 334 + 4 * 30 = 454, less 365 is day 89 of 2001, and with 59 days before March that
    // is March 31.
    const Case cases[] = {
        {1, 1, 0, 1900, L"January 1, 1900"},
        {366, 1, 0, 1900, L"January 1, 1901"},
        {60, 1, 0, 1900, L"March 1, 1900"},     // no 29 February
        {59, 1, 0, 1900, L"February 28, 1900"},
        {2, 7, 358, 1900, L"January 1, 1901"},  // 25 December + 7 days
        {1, 7, 358, 1942, L"December 25, 1942"},
        {5, 30, 334, 2000, L"March 31, 2001"},
        {731, 1, 364, 1900, L"December 31, 1902"},
    };
    for (const Case& c : cases) {
        CGameCalendar calendar;
        calendar.m_iDisplayMode = 1;
        calendar.m_iCurrentTurn = c.turn;
        calendar.m_iDaysPerTurn = c.daysPerTurn;
        calendar.m_iStartDay = c.startDay;
        calendar.m_iStartYear = c.startYear;
        EXPECT_EQ(calendar.GetDateText(), CString(c.text)) << c.turn;
    }
    // The other display modes: the turn alone, or nothing.
    CGameCalendar calendar;
    // The display mode is left at its default here, which gives the turn text.
    calendar.m_iCurrentTurn = 12;
    EXPECT_EQ(calendar.GetDateText(), CString(L"Current Turn: 12"));
    calendar.m_iDisplayMode = 2;
    EXPECT_TRUE(calendar.GetDateText().IsEmpty());
}

TEST(CalendarDates, StartDateIsTheDayOfTheYear) {
    struct Case {
        int month, day, startDay;
    };
    // The start day is the number of days before the date: March 1 has 31 + 28 = 59. Reading month
    // and day back also shows that a fresh calendar stands on its start date.
    for (const Case& c : {Case{1, 1, 0}, Case{2, 1, 31}, Case{3, 1, 59}, Case{12, 1, 334}, Case{12, 31, 364}}) {
        CGameCalendar calendar;
        calendar.SetStartDate(c.month, c.day);
        EXPECT_EQ(calendar.m_iStartDay, c.startDay) << c.month << "/" << c.day;
        int month = 0, day = 0;
        calendar.GetMonthAndDay(month, day);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(day, c.day);
    }
}

TEST(CalendarDates, HugeTurnsAndSpansStayInsideTheYear) {
    CGameCalendar calendar;
    calendar.m_iDisplayMode = 1;
    // The product of turns and days far exceeds 32 bits, so only the ranges of month and day are
    // checked.
    calendar.m_iCurrentTurn = 2147483647;
    calendar.m_iDaysPerTurn = 2147483647;
    int month = 0, day = 0;
    calendar.GetMonthAndDay(month, day);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    // Turn -5 lies six days before the start, January 1: -6 wraps to day 359, and December begins
    // at 334, so it is the 26th.
    calendar.m_iCurrentTurn = -5;
    calendar.m_iDaysPerTurn = 1;
    calendar.GetMonthAndDay(month, day);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 26);
}

TEST(CalendarDates, SavesFiveIntsInItsOwnOrder) {
    CGameCalendar calendar;
    calendar.m_iCurrentTurn = 3;
    calendar.m_iDisplayMode = 1;
    calendar.m_iDaysPerTurn = 7;
    calendar.m_iStartDay = 10;
    calendar.m_iStartYear = 1939;
    CByteStream s;
    calendar.Serialize(s);
    ASSERT_EQ(s.GetLength(), 20);
    s.SetPosition(0);
    // The order is display mode, days per turn, current turn, start day, start year. All five
    // values differ, so two swapped fields would show.
    for (int expected : {1, 7, 3, 10, 1939}) EXPECT_EQ(s.GetInt32(), expected);
    s.SetPosition(0);
    CGameCalendar copy;
    copy.Deserialize(s);
    // In mode 1 the text depends on the other four fields: 10 + 2 * 7 is day 24, January 25, 1939.
    EXPECT_EQ(copy.GetDateText(), calendar.GetDateText());
}
