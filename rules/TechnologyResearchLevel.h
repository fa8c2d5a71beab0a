// A nation's progress on one technology, kept in the worlds' research lists.
#pragma once

#include "platform/String.h"

class CByteStream;

class CTechnologyResearchLevel {
public:
    // Save form: invested points, cost, 8-bit name, finished flag.
    void Write(CByteStream& stream) const;
    // False when the stream ran out.
    bool Read(CByteStream& stream);

    float m_fInvestedPoints = 0.0f;  // research points put in so far
    float m_fCost = 0.0f;            // the technology's cost
    CString m_strTechnology;         // technology name
    bool m_bFinished = false;        // researched
    bool m_bNew = false;             // new record this turn (not saved)
};
