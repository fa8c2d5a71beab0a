/*
 * Checks the signed texts that describe a change from a base to a new value, for floats and for
 * integers.
 */
#include <gtest/gtest.h>

#include "core/ValueChange.h"

TEST(ValueChange, PercentOfAPositiveBaseElseTheDifference) {
    struct Case {
        float base, value;
        const wchar_t* text;
    } cases[] = {
        {2.0f, 2.0f, L""}, {2.0f, 3.0f, L"+50%"}, {4.0f, 3.0f, L"-25%"}, {0.0f, 1.5f, L"+1.5"}, {0.0f, -2.0f, L"-2.0"},
        {10.0f, 15.0f, L"+50%"}, {-1.0f, 3.0f, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatValueChange(c.base, c.value), CString(c.text)) << c.base << " " << c.value;
}

// From 4 to 3 is -1/4, hence "-25%". A zero base allows no percentage, so the value itself is
// shown with its sign; equal values or a negative base give an empty text.
TEST(ValueChange, IntegerChangeIsAPercentOrTheNewValueFromZero) {
    struct Case {
        int base, value;
        const wchar_t* text;
    } cases[] = {
        {0, 3, L"+3"}, {4, 3, L"-25%"}, {3, 3, L""}, {-1, 3, L""}, {2, 3, L"+50%"}, {0, -2, L"-2"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatIntValueChange(c.base, c.value), CString(c.text)) << c.base << " " << c.value;
}
