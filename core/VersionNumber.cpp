/*
 * Reads a version from text, formats it and orders it. An absent part is held as -1, which the
 * text forms test for and which sorts below a part of 0.
 */
#include "core/VersionNumber.h"

#include <algorithm>
#include <climits>

#include "platform/Number.h"

namespace {
// The C library's decimal conversion, held to int32 as on a 32-bit long.
int ReadNumber(const wchar_t* s) {
    long v = qel::Wtol(s);
    return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}
}  // namespace

void CVersionNumber::Parse(const CString& text) {
    // All parts are reset first, so an early return leaves the rest absent: "1.5" gives 1, 5 and
    // -1.
    m_iMajor = m_iMinor = m_iBuild = -1;
    if (text.IsEmpty() || text[0] < L'0' || text[0] > L'9') return;
    m_iMajor = ReadNumber(text.GetString());
    int dot = text.Find(L'.');
    if (dot < 0) return;
    // The conversion stops at the next dot, so "0.1234" yields 0 here.
    m_iMinor = std::min(ReadNumber(text.GetString() + dot + 1), 99);
    int dot2 = text.Find(L'.', dot + 1);
    if (dot2 < 0) return;
    m_iBuild = std::min(ReadNumber(text.GetString() + dot2 + 1), 99999);
}

CString CVersionNumber::ToShortString() const {
    CString s;
    if (m_iMajor != -1) s.AppendFormat(L"%d.", m_iMajor);
    if (m_iMinor == 0) s += L"0";
    else if (m_iMinor != -1) s.AppendFormat(L"%02d", m_iMinor);
    return s;
}

CString CVersionNumber::ToString() const {
    CString s = ToShortString();
    if (m_iBuild != -1) s.AppendFormat(L".%d", m_iBuild);
    return s;
}

// 1.5.12 gives "010500012". The caps in Parse keep minor and build from outgrowing their widths.
CString CVersionNumber::ToCompactString() const { return FormatString(L"%02d%02d%05d", m_iMajor, m_iMinor, m_iBuild); }

bool CVersionNumber::IsLessThan(const CVersionNumber& other) const {
    if (m_iMajor != other.m_iMajor) return m_iMajor < other.m_iMajor;
    if (m_iMinor != other.m_iMinor) return m_iMinor < other.m_iMinor;
    return m_iBuild < other.m_iBuild;
}
