// The four goods' names, each made once: the turn server asks rates and
// consumptions by name for every object every tic, and a name made for
// each call costs more than the answer.
#pragma once

#include "platform/String.h"

namespace qel {

inline const CString& MoneyGood() {
    static const CString name(L"Money");
    return name;
}
inline const CString& IronGood() {
    static const CString name(L"Iron");
    return name;
}
inline const CString& OilGood() {
    static const CString name(L"Oil");
    return name;
}
inline const CString& FoodGood() {
    static const CString name(L"Food");
    return name;
}

}  // namespace qel
