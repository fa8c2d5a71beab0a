// The four goods' names, each made once: the turn server asks rates and
// consumptions by name for every object every tic, and a name made for
// each call costs more than the answer.
#pragma once

#include "platform/String.h"

namespace qel {

enum class EGoodName { Money, Iron, Oil, Food };

inline const CString& GoodName(EGoodName good) {
    static const CString names[] = {L"Money", L"Iron", L"Oil", L"Food"};
    return names[static_cast<int>(good)];
}
inline const CString& MoneyGood() { return GoodName(EGoodName::Money); }
inline const CString& IronGood() { return GoodName(EGoodName::Iron); }
inline const CString& OilGood() { return GoodName(EGoodName::Oil); }
inline const CString& FoodGood() { return GoodName(EGoodName::Food); }

}  // namespace qel
