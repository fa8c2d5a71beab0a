#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "support/TestSupport.h"
#include "world/GameCalendar.h"

using qel::test::Hex;

TEST(GameCalendar, TurnsBecomeDatesOfAYearWithoutLeapDays) {
    struct Case {
        int turn, daysPerTurn, startDay, startYear;
        const wchar_t* text;
    };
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
}

TEST(GameCalendar, ModeZeroShowsTheTurnAndOtherModesNothing) {
    CGameCalendar calendar;
    calendar.m_iCurrentTurn = 12;
    EXPECT_EQ(calendar.GetDateText(), CString(L"Current Turn: 12"));
    calendar.m_iDisplayMode = 2;
    EXPECT_TRUE(calendar.GetDateText().IsEmpty());
    calendar.m_iDisplayMode = -1;
    EXPECT_TRUE(calendar.GetDateText().IsEmpty());
}

TEST(GameCalendar, StartDateIsTheDayOfTheYear) {
    struct Case {
        int month, day, startDay;
    };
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

TEST(GameCalendar, HugeTurnsAndSpansStayInsideTheYear) {
    CGameCalendar calendar;
    calendar.m_iDisplayMode = 1;
    calendar.m_iCurrentTurn = 2147483647;
    calendar.m_iDaysPerTurn = 2147483647;
    int month = 0, day = 0;
    calendar.GetMonthAndDay(month, day);
    EXPECT_GE(month, 1);
    EXPECT_LE(month, 12);
    EXPECT_GE(day, 1);
    EXPECT_LE(day, 31);
    calendar.m_iCurrentTurn = -5;
    calendar.m_iDaysPerTurn = 1;
    calendar.GetMonthAndDay(month, day);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(day, 26);
}

TEST(GameCalendar, SavesFiveIntsInItsOwnOrder) {
    CGameCalendar calendar;
    calendar.m_iDisplayMode = 1;
    calendar.m_iDaysPerTurn = 7;
    calendar.m_iCurrentTurn = 3;
    calendar.m_iStartDay = 59;
    calendar.m_iStartYear = 1939;
    CByteStream s;
    calendar.Serialize(s);
    EXPECT_EQ(Hex(s.GetData(), static_cast<size_t>(s.GetLength())),
              "01 00 00 00 07 00 00 00 03 00 00 00 3B 00 00 00 93 07 00 00");
    s.SetPosition(0);
    CGameCalendar read;
    read.Deserialize(s);
    EXPECT_EQ(read.GetDateText(), calendar.GetDateText());
    EXPECT_EQ(read.m_iStartYear, 1939);
}
