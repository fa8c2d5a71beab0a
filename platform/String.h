// CString: the program's wide text value, over std::wstring.
// Holds Unicode code points (wchar_t is 32-bit here); UTF-16 appears only at
// byte boundaries (files, wire), through the conversions in TextCodec.h.
#pragma once

#include <cstdarg>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

class CString;

// MFC's 8-bit string; plain std::string holding bytes.
using CStringA = std::string;

namespace qel::detail {
// Variadic arguments: strings become C pointers so Format can take them directly.
inline const wchar_t* FormatArg(const CString& s);
inline const wchar_t* FormatArg(const std::wstring& s) { return s.c_str(); }
inline const char* FormatArg(const std::string& s) { return s.c_str(); }
template <typename T>
inline T FormatArg(T v) requires(std::is_scalar_v<T>) { return v; }
}  // namespace qel::detail

class CString {
public:
    // Construction
    CString() = default;
    CString(const wchar_t* s) : m_str(s ? s : L"") {}
    CString(const wchar_t* s, int n) : m_str(s ? std::wstring(s, n > 0 ? n : 0) : std::wstring()) {}
    CString(std::wstring s) : m_str(std::move(s)) {}
    CString(std::wstring_view s) : m_str(s) {}
    CString(wchar_t c, int repeat = 1) : m_str(repeat > 0 ? repeat : 0, c) {}
    // 8-bit text is taken through the fixed 8-bit code page (Windows-1252).
    explicit CString(const char* s);
    explicit CString(const std::string& s);

    // Access
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    wchar_t GetAt(int i) const { return m_str[i]; }
    void SetAt(int i, wchar_t c) { m_str[i] = c; }
    wchar_t operator[](int i) const { return m_str[i]; }
    const wchar_t* GetString() const { return m_str.c_str(); }
    operator const wchar_t*() const { return m_str.c_str(); }
    const std::wstring& Str() const { return m_str; }
    std::wstring& Str() { return m_str; }

    // Comparison (ordinal)
    int Compare(const wchar_t* s) const { return m_str.compare(s ? s : L""); }
    int CompareNoCase(const wchar_t* s) const;
    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_str == (b ? b : L""); }
    friend auto operator<=>(const CString& a, const CString& b) { return a.m_str <=> b.m_str; }

    // Concatenation
    CString& operator+=(const CString& s) { m_str += s.m_str; return *this; }
    CString& operator+=(const wchar_t* s) { if (s) m_str += s; return *this; }
    CString& operator+=(wchar_t c) { m_str += c; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const wchar_t* b) { a += b; return a; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(CString a, wchar_t c) { a += c; return a; }

    // Extraction
    CString Left(int n) const;
    CString Right(int n) const;
    CString Mid(int first) const;
    CString Mid(int first, int n) const;
    CString SpanIncluding(const wchar_t* set) const;
    CString SpanExcluding(const wchar_t* set) const;
    // Next token after *pos, skipping leading delimiters; empty and *pos = -1 at the end.
    CString Tokenize(const wchar_t* delims, int& pos) const;

    // Searching (-1 when not found)
    int Find(wchar_t c, int start = 0) const;
    int Find(const wchar_t* s, int start = 0) const;
    int ReverseFind(wchar_t c) const;
    int FindOneOf(const wchar_t* set) const;

    // Editing
    int Replace(const wchar_t* from, const wchar_t* to);
    int Replace(wchar_t from, wchar_t to);
    int Remove(wchar_t c);
    int Insert(int index, const wchar_t* s);
    int Delete(int index, int count = 1);
    CString& Trim();
    CString& Trim(wchar_t c);
    CString& Trim(const wchar_t* set);
    CString& TrimLeft();
    CString& TrimLeft(wchar_t c);
    CString& TrimLeft(const wchar_t* set);
    CString& TrimRight();
    CString& TrimRight(wchar_t c);
    CString& TrimRight(const wchar_t* set);
    CString& MakeUpper();
    CString& MakeLower();
    CString& MakeReverse();

    // Formatting with Windows conventions: in a wide format "%s" is a wide
    // string and "%S" an 8-bit one; CString, std::wstring and std::string
    // arguments may be passed directly.
    template <typename... Args>
    void Format(const wchar_t* fmt, const Args&... args) {
        FormatRaw(fmt, qel::detail::FormatArg(args)...);
    }
    template <typename... Args>
    void AppendFormat(const wchar_t* fmt, const Args&... args) {
        CString s;
        s.FormatRaw(fmt, qel::detail::FormatArg(args)...);
        *this += s;
    }
    void FormatRaw(const wchar_t* fmt, ...);
    void FormatV(const wchar_t* fmt, va_list args);

private:
    std::wstring m_str;  // the text, one code point per element
};

namespace qel::detail {
inline const wchar_t* FormatArg(const CString& s) { return s.GetString(); }
}  // namespace qel::detail

// Builds a formatted CString in one expression.
template <typename... Args>
CString FormatString(const wchar_t* fmt, const Args&... args) {
    CString s;
    s.Format(fmt, args...);
    return s;
}

// 8-bit printf with the same Windows conventions ("%s" is 8-bit, "%S" wide).
std::string FormatStringA(const char* fmt, ...);
std::string FormatStringAV(const char* fmt, va_list args);

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring>()(s.Str()); }
};
