// CMillisecondTimer: times with the system's millisecond clock (wraps like a
// 32-bit tick count; the unsigned differences stay right across a wrap).
#pragma once

#include <cstdint>

#include "platform/Clock.h"

class CMillisecondTimer {
public:
    // Records the clock and zeroes the accumulator.
    void Start() {
        m_uStart = qel::GetMillisecondClock();
        m_uAccumulated = 0;
    }
    // Records the clock; the accumulator is kept.
    void Resume() { m_uStart = qel::GetMillisecondClock(); }
    // Adds end - start to the accumulator and returns it in milliseconds.
    uint32_t Stop() {
        m_uEnd = qel::GetMillisecondClock();
        uint32_t interval = m_uEnd - m_uStart;
        m_uAccumulated += interval;
        return interval;
    }
    uint32_t GetMilliseconds() const { return m_uAccumulated; }

private:
    uint32_t m_uStart = 0;        // clock at the last start or resume
    uint32_t m_uEnd = 0;          // clock at the last stop
    uint32_t m_uAccumulated = 0;  // milliseconds since Start
};
