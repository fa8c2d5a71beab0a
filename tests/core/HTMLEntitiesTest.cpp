#include "core/HTMLEntities.h"

#include <gtest/gtest.h>

TEST(HTMLEntities, DecodesReferencesOfFourOrMoreDigits) {
    struct Case {
        std::string text;
        std::wstring expected;
    };
    const Case cases[] = {
        {"&#1040;", L"\u0410"},                 // the semicolon after the digits is dropped
        {"a&#1049;b", L"a\u0419b"},
        {"&#65;", L"&#65;"},                    // fewer than four digits stays
        {"&#10000;x", L"\u2710x"},              // five digits
        {"&#0000;", L""},                       // code 0 gives nothing
        {"&#65601;", L"A"},                     // taken as 16 bits
        {"x&#123", L"x&#123"},                  // too close to the end for four digits
        {"&#12345", L"\u3039"},                 // nothing after the digits
        {"\xE9\x80", L"\u00E9\u0080"},          // other bytes keep their value
    };
    for (const Case& c : cases) EXPECT_EQ(DecodeHTMLEntities(c.text).Str(), c.expected) << c.text;
    EXPECT_EQ(DecodeCharacterReferences("&#1040;").Str(), L"\u0410");
}
