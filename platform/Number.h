// Number parsing with the C library's rules (leading blanks, optional sign,
// digits up to the first other character, 0 when there are none), always in
// the "C" locale whatever the user's locale is. Atol/Wtol keep to the 32-bit
// long of the files' origin: text beyond it saturates at INT32_MIN/INT32_MAX.
#pragma once

#include <string>

namespace qel {

long Atol(const char* s);
double Atof(const char* s);
long Wtol(const wchar_t* s);
double Wtof(const wchar_t* s);
inline long Atol(const std::string& s) { return Atol(s.c_str()); }
inline double Atof(const std::string& s) { return Atof(s.c_str()); }
inline long Wtol(const std::wstring& s) { return Wtol(s.c_str()); }
inline double Wtof(const std::wstring& s) { return Wtof(s.c_str()); }

}  // namespace qel
