// CVersionNumber: an application or document version (major.minor.build) as
// carried in file headers, rules files and server replies. A part of -1 is absent.
#pragma once

#include "platform/String.h"

class CVersionNumber {
public:
    // Construction (all parts absent by default)
    CVersionNumber() = default;
    CVersionNumber(int major, int minor, int build) : m_iMajor(major), m_iMinor(minor), m_iBuild(build) {}

    // Reading text
    // "1.5", "2.0.1234": parts absent unless the text starts with a digit;
    // minor is capped at 99 and build at 99999.
    void Parse(const CString& text);

    // Text forms
    // "1.05", "2.0.1234": minor as two digits unless it is 0.
    CString ToString() const;
    // ToString without the build.
    CString ToShortString() const;
    // "%02d%02d%05d" of the three parts: digit strings that sort like the versions.
    CString ToCompactString() const;

    // Ordering
    // Lexicographic on (major, minor, build).
    bool IsLessThan(const CVersionNumber& other) const;
    friend bool operator==(const CVersionNumber&, const CVersionNumber&) = default;

    int m_iMajor = -1;  // -1 when absent
    int m_iMinor = -1;  // -1 when absent
    int m_iBuild = -1;  // -1 when absent
};
