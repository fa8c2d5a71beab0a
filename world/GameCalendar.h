// CGameCalendar: the game's date. Turns a turn number into "Current Turn: %d"
// or a calendar date of a year without leap days.
#pragma once

#include "platform/String.h"

class CByteStream;

class CGameCalendar {
public:
    CGameCalendar() = default;

    // Saving: five int32 (display mode, days per turn, current turn, start day, start year).
    void Serialize(CByteStream& stream) const;
    void Deserialize(CByteStream& stream);

    // Dates
    // Month 1-12 and day 1-31 of the current turn.
    void GetMonthAndDay(int& month, int& day) const;
    // The year of the current turn.
    int GetYear() const;
    // Start day = the 0-based day of the year of that date.
    void SetStartDate(int month, int day);
    // "Current Turn: %d" in mode 0, "January 1, 1900" in mode 1, else empty.
    CString GetDateText() const;

    int m_iCurrentTurn = 1;    // the turn being played, from 1
    int m_iDisplayMode = 0;    // 0 turn number, 1 date
    int m_iDaysPerTurn = 1;    // calendar days one turn lasts
    int m_iStartDay = 0;       // day of the year of turn 1, 0 = 1 January
    int m_iStartYear = 1900;   // year of turn 1

private:
    // Days from 1 January of the start year to the current turn.
    long long GetDaysElapsed() const;
};
