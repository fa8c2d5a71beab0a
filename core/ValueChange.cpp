/*
 * Turns a base and a new value into a short signed text, with the same choice of cases for floats
 * and integers.
 */
#include "core/ValueChange.h"

CString FormatValueChange(float base, float value) {
    CString text;
    if (value == base || base < 0.0f) return text;
    if (base > 0.0f) {
        // From 50 to 60 is 10 / 50 * 100, shown as "+20%".
        text.Format(L"%+1.0f%%", static_cast<double>((value - base) / base * 100.0f));
    } else {
        text.Format(L"%+2.1f", static_cast<double>(value - base));
    }
    return text;
}

CString FormatIntValueChange(int base, int value) {
    CString text;
    if (value == base || base < 0) return text;
    if (base > 0) {
        const float ratio = static_cast<float>(value - base) / static_cast<float>(base);
        text.Format(L"%+1.0f%%", static_cast<double>(ratio * 100.0f));
    } else {
        // The base is 0 here, so the value is itself the difference.
        text.Format(L"%+d", value);
    }
    return text;
}
