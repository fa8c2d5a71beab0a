/*
 * Checks how version texts are parsed, written in three forms and ordered, with -1 standing for a
 * part that was not given.
 */
#include <gtest/gtest.h>

#include "core/VersionNumber.h"
#include "platform/TextCodec.h"

namespace {

struct ParseCase {
    const wchar_t* text;
    int major, minor, build;
    const wchar_t* full;   // ToString
    const wchar_t* shortText;  // ToShortString
};

}  // namespace

TEST(VersionNumberTest, ParseAndTextForms) {
    // Minor stops at 99 and build at 99999, while major may reach the largest int. A minor of 5 is
    // written "05" but 0 stays "0".
    const ParseCase cases[] = {
        {L"1.5", 1, 5, -1, L"1.05", L"1.05"},
        {L"2.0.1234", 2, 0, 1234, L"2.0.1234", L"2.0"},
        {L"1.250.9999999", 1, 99, 99999, L"1.99.99999", L"1.99"},
        {L"v1.2", -1, -1, -1, L"", L""},
        {L"", -1, -1, -1, L"", L""},
        {L"7", 7, -1, -1, L"7.", L"7."},
        {L"3.", 3, 0, -1, L"3.0", L"3.0"},
        {L"1.x.y", 1, 0, 0, L"1.0.0", L"1.0"},
        {L"12abc.4", 12, 4, -1, L"12.04", L"12.04"},
        {L"1.2.3.4", 1, 2, 3, L"1.02.3", L"1.02"},
        {L"99999999999.1", 2147483647, 1, -1, L"2147483647.01", L"2147483647.01"},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(qel::WideToUtf8(std::wstring(c.text)));
        // Starts from 9.9.9 so that a part Parse fails to overwrite shows up, also when the text
        // is rejected.
        CVersionNumber v(9, 9, 9);
        v.Parse(c.text);
        EXPECT_EQ(v.m_iMajor, c.major);
        EXPECT_EQ(v.m_iMinor, c.minor);
        EXPECT_EQ(v.m_iBuild, c.build);
        EXPECT_EQ(v.ToString(), c.full);
        EXPECT_EQ(v.ToShortString(), c.shortText);
    }
}

TEST(VersionNumberTest, CompactStringSortsLikeTheVersions) {
    // Two digits of major, two of minor and five of build: 2, 0, 1234 becomes 02 00 01234. The
    // fixed widths let 1.2.3 sort before 1.10.0 as text.
    EXPECT_EQ(CVersionNumber(2, 0, 1234).ToCompactString(), L"020001234");
    EXPECT_EQ(CVersionNumber(1, 2, 3).ToCompactString(), L"010200003");
    EXPECT_LT(CVersionNumber(1, 2, 3).ToCompactString(), CVersionNumber(1, 10, 0).ToCompactString());
}

TEST(VersionNumberTest, Ordering) {
    EXPECT_TRUE(CVersionNumber(1, 2, 3).IsLessThan(CVersionNumber(1, 10, 0)));
    EXPECT_FALSE(CVersionNumber(1, 2, 3).IsLessThan(CVersionNumber(1, 2, 3)));
    EXPECT_FALSE(CVersionNumber(2, 0, 0).IsLessThan(CVersionNumber(1, 99, 99999)));
    // A missing build is -1 and so sorts before build 0.
    EXPECT_TRUE(CVersionNumber(1, 2, -1).IsLessThan(CVersionNumber(1, 2, 0)));
    // An unparsed version is older than any real one.
    EXPECT_TRUE(CVersionNumber().IsLessThan(CVersionNumber(0, 0, 0)));
}
