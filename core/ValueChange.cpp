#include "core/ValueChange.h"

CString FormatValueChange(float base, float value) {
    CString text;
    if (value == base) return text;
    if (base > 0.0f) {
        text.Format(L"%+1.0f%%", static_cast<double>((value - base) / base * 100.0f));
    } else {
        text.Format(L"%+2.1f", static_cast<double>(value - base));
    }
    return text;
}
