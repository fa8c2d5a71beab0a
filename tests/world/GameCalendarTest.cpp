/*
 * Checks how a calendar turns its turn number, turn length and start day into date text, and how
 * it is saved. Days are counted from zero in a year of 365 days. The fields are set directly and
 * the text is read back, so each case stands on its own calendar. The round trip must rewind the
 * stream before each read.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "world/GameCalendar.h"

TEST(GameCalendar, DatesWithoutLeapDays) {
    struct Case {
        int turn, daysPerTurn, startDay;
        const wchar_t* text;
    };
    // The day is startDay + (turn - 1) * daysPerTurn: turn 2 with 7 days from 358 gives 365, one
    // past the last day, 364.
    const Case cases[] = {
        {1, 1, 0, L"January 1, 1900"},    {366, 1, 0, L"January 1, 1901"},
        {60, 1, 0, L"March 1, 1900"},     {2, 7, 358, L"January 1, 1901"},
        {1, 1, 364, L"December 31, 1900"},
    };
    for (const Case& c : cases) {
        CGameCalendar cal;
        cal.m_iDisplayMode = 1;
        cal.m_iCurrentTurn = c.turn;
        cal.m_iDaysPerTurn = c.daysPerTurn;
        cal.m_iStartDay = c.startDay;
        EXPECT_EQ(cal.GetDateText(), CString(c.text)) << c.turn;
    }
    CGameCalendar cal;
    cal.m_iCurrentTurn = 12;
    EXPECT_EQ(cal.GetDateText(), CString(L"Current Turn: 12"));
    cal.m_iDisplayMode = 2;
    EXPECT_TRUE(cal.GetDateText().IsEmpty());
    cal.SetStartDate(3, 1);
    EXPECT_EQ(cal.m_iStartDay, 59);
    cal.SetStartDate(12, 31);
    EXPECT_EQ(cal.m_iStartDay, 364);
}

TEST(GameCalendar, SavesFiveIntsInItsOwnOrder) {
    CGameCalendar cal;
    cal.m_iCurrentTurn = 3;
    cal.m_iDisplayMode = 1;
    cal.m_iDaysPerTurn = 7;
    cal.m_iStartDay = 10;
    cal.m_iStartYear = 1939;
    CByteStream s;
    cal.Serialize(s);
    ASSERT_EQ(s.GetLength(), 20);
    s.SetPosition(0);
    for (int expected : {1, 7, 3, 10, 1939}) EXPECT_EQ(s.GetInt32(), expected);
    s.SetPosition(0);
    CGameCalendar copy;
    copy.Deserialize(s);
    EXPECT_EQ(copy.GetDateText(), cal.GetDateText());
}
