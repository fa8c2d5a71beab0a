#include <gtest/gtest.h>

#include "core/ValueChange.h"

TEST(ValueChange, PercentOfAPositiveBaseElseTheDifference) {
    struct Case {
        float base, value;
        const wchar_t* text;
    } cases[] = {
        {2.0f, 2.0f, L""}, {2.0f, 3.0f, L"+50%"}, {4.0f, 3.0f, L"-25%"}, {0.0f, 1.5f, L"+1.5"}, {0.0f, -2.0f, L"-2.0"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatValueChange(c.base, c.value), CString(c.text)) << c.base << " " << c.value;
}
