// CStringAndString: a pair of wide texts, key first, as kept in lists of
// settings and rewrite rules.
#pragma once

#include "platform/String.h"

class CStringAndString {
public:
    CStringAndString() = default;
    CStringAndString(const CString& first, const CString& second) : m_strFirst(first), m_strSecond(second) {}

    CString m_strFirst;   // the key
    CString m_strSecond;  // the value
};
