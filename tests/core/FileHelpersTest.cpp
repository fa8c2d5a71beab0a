/*
 * Checks the helpers for text files, number texts, string splitting and float arithmetic. File
 * tests work in a temporary folder and compare raw bytes, since reading back through the same
 * helpers could hide an encoding fault. The random tests seed the generator themselves, as its
 * state is shared.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/FileHelpers.h"
#include "platform/File.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

using qel::test::Bytes;
using qel::test::Hex;
using qel::test::ReadAll;

namespace {
class FileHelpersTest : public ::testing::Test {
protected:
    qel::test::TempDir m_dir;
};
}  // namespace

TEST_F(FileHelpersTest, AnsiTextFilesUseCodePageAndCrLf) {
    CString path = m_dir.File(L"a.txt");
    ASSERT_TRUE(WriteAnsiTextFile(path, L"a\nb \u00e9\u20ac"));
    // Writing turns LF into CR LF and encodes in Windows code page 1252, where the euro sign is
    // the single byte 80. Reading turns CR LF back but leaves the bytes undecoded.
    EXPECT_EQ(Hex(ReadAll(path)), "61 0D 0A 62 20 E9 80");
    EXPECT_EQ(ReadAnsiTextFile(path), "a\nb \xE9\x80");

    qel::test::WriteAll(path, "x\r\ny\nz\r");  // LF alone and a lone CR are kept
    EXPECT_EQ(ReadAnsiTextFile(path), "x\ny\nz\r");
    EXPECT_EQ(ReadAnsiTextFile(m_dir.File(L"missing.txt")), "");
}

TEST_F(FileHelpersTest, UnicodeTextFilesCarryTheMark) {
    CString path = m_dir.File(L"u.txt");
    ASSERT_TRUE(WriteUnicodeTextFile(path, L"A\u00e9\U0001F600"));
    // FF FE is the little-endian mark. The last character lies outside the 16-bit range and is
    // stored as the surrogate pair D83D DE00, low byte first.
    EXPECT_EQ(Hex(ReadAll(path)), "FF FE 41 00 E9 00 3D D8 00 DE");
    EXPECT_EQ(ReadUnicodeTextFile(path), L"A\u00e9\U0001F600");

    // The first two bytes are skipped whatever they are. Of the three that follow, 41 00 is "A"
    // and the single 42 cannot form a unit.
    qel::test::WriteAll(path, Bytes("00 00 41 00 42"));  // mark unchecked, odd byte dropped
    EXPECT_EQ(ReadUnicodeTextFile(path), L"A");
    qel::test::WriteAll(path, Bytes("FF"));
    EXPECT_EQ(ReadUnicodeTextFile(path), L"");
    EXPECT_EQ(ReadUnicodeTextFile(m_dir.File(L"missing.txt")), L"");
}

TEST_F(FileHelpersTest, FailedWritesKeepTheOldFile) {
    EXPECT_FALSE(WriteAnsiTextFile(m_dir.File(L"no\\such\\folder.txt"), L"x"));
    EXPECT_FALSE(WriteUnicodeTextFile(m_dir.File(L"no\\such\\folder.txt"), L"x"));
    ASSERT_TRUE(qel::CreateFolder(m_dir.File(L"sub")));
    EXPECT_FALSE(WriteAnsiTextFile(m_dir.File(L"sub"), L"x"));
    EXPECT_TRUE(qel::IsDirectory(m_dir.File(L"sub")));
    // The folder itself is not listed, so a count of zero shows that the failed writes left no
    // partial or temporary file behind.
    EXPECT_EQ(qel::ListFolder(m_dir.Path(), L"*.*").size(), 0u);
}

TEST(NumberTextTest, IntegersFloatsAndBooleans) {
    EXPECT_EQ(IntAsString(-1234), L"-1234");
    EXPECT_EQ(IntAsStringA(2147483647), "2147483647");
    EXPECT_EQ(FloatAsString(1.5f), L"1.500000");
    EXPECT_EQ(FloatAsString(-0.25f), L"-0.250000");
    EXPECT_EQ(BoolAsString(true), L"1");
    EXPECT_EQ(BoolAsString(false), L"0");
    EXPECT_EQ(BoolAsStringA(true), "1");
    EXPECT_EQ(BoolAsStringA(false), "0");
}

TEST(NumberTextTest, SignificantDigitsBySize) {
    // The number of decimals depends on the size before rounding. 9.96 lies below 10, so it gets
    // one decimal and becomes "10.0", not "10". Zero and negative values get five decimals, as the
    // smallest positive ones do.
    struct Case {
        float value;
        const wchar_t* text;
    } cases[] = {
        {5.0f, L"5.0"},        {50.0f, L"50"},       {0.5f, L"0.50"},        {0.05f, L"0.050"},
        {0.005f, L"0.0050"},   {0.0005f, L"0.00050"}, {0.0f, L"0.00000"},    {1.0f, L"1.0"},
        {9.96f, L"10.0"},      {12345.6f, L"12346"}, {0.1f, L"0.10"},        {0.00001f, L"0.00001"},
        {-3.0f, L"-3.00000"},  {std::numeric_limits<float>::infinity(), L"inf"},
    };
    for (const Case& c : cases) EXPECT_EQ(FloatAsString_SignificantDigits(c.value), c.text) << c.value;
    // NaN fits none of the size ranges and gives the error text.
    EXPECT_EQ(FloatAsString_SignificantDigits(std::nanf("")), L"FloatAsString_SignificantDigits - Error");
}

TEST(StringHelpersTest, SplitStringFillsAtMostTenPieces) {
    std::array<CString, 10> pieces;
    // The "keep" marks show that SplitString writes just the pieces it finds and does not clear
    // the rest. A caller that reuses the array must reset it first.
    pieces.fill(L"keep");
    SplitString(L"a,b,c", L',', pieces);
    EXPECT_EQ(pieces[0], L"a");
    EXPECT_EQ(pieces[1], L"b");
    EXPECT_EQ(pieces[2], L"c");
    EXPECT_EQ(pieces[3], L"keep");

    // Thirteen pieces are offered, but the array has ten places: pieces 10, 11 and 12 are dropped,
    // not joined to the last one.
    SplitString(L"0,1,2,3,4,5,6,7,8,9,10,11,12", L',', pieces);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(pieces[i], IntAsString(static_cast<int>(i)));

    pieces.fill(L"keep");
    SplitString(L",x,", L',', pieces);
    EXPECT_EQ(pieces[0], L"");
    EXPECT_EQ(pieces[1], L"x");
    EXPECT_EQ(pieces[2], L"");
    EXPECT_EQ(pieces[3], L"keep");

    SplitString(L"whole", L',', pieces);
    EXPECT_EQ(pieces[0], L"whole");
}

TEST(StringHelpersTest, ListContainsIsExact) {
    std::vector<CString> list{L"Oil", L"Iron"};
    EXPECT_TRUE(StringListContains(L"Iron", list));
    EXPECT_FALSE(StringListContains(L"iron", list));
    EXPECT_FALSE(StringListContains(L"", {}));
}

TEST(FloatHelpersTest, TruncateAndRandom) {
    EXPECT_EQ(TruncateFloat(2.7f), 2.0f);
    EXPECT_EQ(TruncateFloat(-2.7f), -2.0f);

    // An empty range draws nothing.
    qel::SRand(7);
    int first = qel::Rand();
    qel::SRand(7);
    EXPECT_EQ(RandomFloat(3.0f, 3.0f), 3.0f);
    EXPECT_EQ(RandomFloat(5.0f, 1.0f), 1.0f);
    EXPECT_EQ(qel::Rand(), first);

    qel::SRand(1);  // the sequence from seed 1 starts 41
    // The draw is scaled by 32767, so 41 gives about 10.0125 and both ends of the range can be
    // reached.
    EXPECT_FLOAT_EQ(RandomFloat(10.0f, 20.0f), 10.0f + 10.0f * 41.0f / 32767.0f);
    for (int i = 0; i < 1000; ++i) {
        float r = RandomFloat(-1.0f, 1.0f);
        ASSERT_GE(r, -1.0f);
        ASSERT_LE(r, 1.0f);
    }
}

TEST(FloatHelpersTest, SoftStep) {
    // Below the middle the values follow 0.5 / (1 + d), where d is the distance from the middle in
    // half-widths. For 0, 10 and -15, d is 20 / 5 = 4 and the result 0.1. Above the middle it is
    // one minus that, so 25 gives 0.9. Equal limits cannot be divided by and give a plain step of
    // 0, 0.5 or 1.
    struct Case {
        float a, b, x, result;
    } cases[] = {
        {0, 10, 5, 0.5f},       {0, 10, 0, 0.25f},   {0, 10, 10, 0.75f},
        {0, 10, -15, 0.1f},     {0, 10, 25, 0.9f},   {10, 20, 12.5f, 1.0f / 3.0f},
        {4, 4, 3, 0.0f},        {4, 4, 4, 0.5f},     {4, 4, 5, 1.0f},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(SoftStep(c.a, c.b, c.x), c.result) << c.a << " " << c.b << " " << c.x;
}
