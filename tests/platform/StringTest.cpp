/*
 * Compares string formatting, editing and text conversion with literal results. The editing test
 * changes one string as it goes, so its positions count from the trimmed text, and the codec test
 * converts out and back.
 */
#include <gtest/gtest.h>

#include "platform/String.h"
#include "platform/TextCodec.h"

TEST(CStringTest, FormatUsesWindowsWidthRules) {
    CString name(L"Zo\u00eb");
    std::string narrow = "abc";
    EXPECT_EQ(FormatString(L"%s-Server-P%02d", name, 3), L"Zo\u00eb-Server-P03");
    // %S takes the width opposite to the format's: narrow text here, wide text in the
    // FormatStringA call below, where U+00E9 becomes the single byte E9.
    EXPECT_EQ(FormatString(L"[%S]", narrow), L"[abc]");
    // 1 << 40 has only zeros in its low 32 bits, so reading it as an int would print 0.
    EXPECT_EQ(FormatString(L"%hd/%02hd %ld %I64d", short(2024), short(3), 7L, 1LL << 40),
              L"2024/03 7 1099511627776");
    EXPECT_EQ(FormatString(L"%-5s|%5s|%.2s", CString(L"ab"), CString(L"cd"), CString(L"xyz")),
              L"ab   |   cd|xy");
    EXPECT_EQ(FormatString(L"%0.1f %c %%", 5.0, L'\u00e9'), L"5.0 \u00e9 %");
    EXPECT_EQ(FormatStringA("%s=%d %S", "k", 4, L"w\u00e9"), std::string("k=4 w\xE9"));
}

TEST(CStringTest, LongFormatsTakeThirtyTwoBitValues) {
    // "%ld" is handed plain ints ("City %ld"); long is 32 bits where the formats come from.
    struct Case {
        const wchar_t* format;
        int value;
        const wchar_t* expected;
    };
    // Read as 64 bits, -1 under %lu would print 18446744073709551615. In %05ld the sign counts
    // towards the width, hence two zeros before 42.
    const Case cases[] = {
        {L"City %ld", -1, L"City -1"},
        {L"%ld", -2147483647 - 1, L"-2147483648"},
        {L"%lu", -1, L"4294967295"},
        {L"%lx", -2, L"fffffffe"},
        {L"%05ld", -42, L"-0042"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatString(c.format, c.value), c.expected) << c.format;
    EXPECT_EQ(FormatStringA("%ld|%ld", -5, 7L), "-5|7");
}

TEST(CStringTest, EditingAndSearching) {
    CString s(L"  a,b,,c  ");
    s.Trim();
    EXPECT_EQ(s, L"a,b,,c");
    EXPECT_EQ(s.Find(L','), 1);
    EXPECT_EQ(s.Find(L",,"), 3);
    EXPECT_EQ(s.ReverseFind(L','), 4);
    EXPECT_EQ(s.Left(3), L"a,b");
    EXPECT_EQ(s.Mid(2, 1), L"b");
    EXPECT_EQ(s.Mid(10), L"");
    EXPECT_EQ(s.Right(1), L"c");
    int pos = 0;
    std::vector<CString> tokens;
    // A negative pos, not an empty token, ends the loop. Adjacent separators count as one, so
    // "a,b,,c" gives three tokens.
    for (CString t = s.Tokenize(L",", pos); pos >= 0; t = s.Tokenize(L",", pos)) tokens.push_back(t);
    EXPECT_EQ(tokens, (std::vector<CString>{L"a", L"b", L"c"}));
    EXPECT_EQ(s.Replace(L",", L";;"), 3);
    EXPECT_EQ(s, L"a;;b;;;;c");
}

TEST(TextCodecTest, Utf16AndCodePage) {
    std::wstring text = L"A\u00e9\u20ac\U0001F600";
    // The length is passed because the literal holds zero bytes. Three characters take two bytes
    // each and U+1F600 takes a surrogate pair, D83D DE00: 10 in all.
    EXPECT_EQ(qel::ToUtf16LEBytes(text), std::string("A\0\xE9\0\xAC\x20\x3D\xD8\x00\xDE", 10));
    std::string bytes = qel::ToUtf16LEBytes(text);
    EXPECT_EQ(qel::FromUtf16LEBytes(bytes.data(), bytes.size()), text);
    bool ok = true;
    EXPECT_EQ(qel::WideToAnsi(L"\u00e9\u20ac", &ok), std::string("\xE9\x80"));
    EXPECT_TRUE(ok);
    // A character the code page lacks turns into '?', and only the flag tells it from a real
    // question mark.
    EXPECT_EQ(qel::WideToAnsi(L"\u4e2d", &ok), "?");
    EXPECT_FALSE(ok);
    EXPECT_EQ(qel::AnsiToWide("\x80\x9F\xFF"), L"\u20ac\u0178\u00ff");
    EXPECT_EQ(qel::Utf8ToWide(qel::WideToUtf8(text)), text);
}
