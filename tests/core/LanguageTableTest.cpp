/*
 * Writes small text and binary tables into a temporary folder, loads them into a CLanguageTable
 * and checks what comes back for an id. Lookups go through the free GetLanguageText, which uses
 * the global table, or through GetItem, which shows whether an entry exists at all. The language
 * has to be something other than English before the loaded texts count, so the loading tests
 * switch to Russian first.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "core/LanguageTable.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace {

// A UTF-16LE text file with its mark.
void WriteTextTable(const CString& path, const std::wstring& text) {
    qel::test::WriteAll(path, std::string("\xFF\xFE", 2) + qel::ToUtf16LEBytes(text));
}

class LanguageTableTest : public ::testing::Test {
protected:
    // The global table outlives a test, so its language and entries are reset for the next one.
    // This runs after the test body, when a table local to the test is already destroyed.
    void TearDown() override {
        g_pLanguageTable->SetLanguage(kLanguageEnglish);
        g_pLanguageTable->Clear();
    }
    qel::test::TempDir m_dir;
};

}  // namespace

TEST_F(LanguageTableTest, EnglishReturnsTheCallersText) {
    WriteTextTable(m_dir.File(L"t.txt"), L"977=Other\r\n");
    g_pLanguageTable->LoadText(m_dir.File(L"t.txt"));
    // Id 977 does have a text in the file, yet in English the caller's own text wins.
    EXPECT_EQ(GetLanguageText(977, L"Current Turn: %d"), L"Current Turn: %d");
}

TEST_F(LanguageTableTest, TextFileRules) {
    CLanguageTable table;  // a second table takes over the global one for this test
    table.SetLanguage(kLanguageRussian);
    WriteTextTable(m_dir.File(L"t.txt"),
                   L"12=Hello\\nWorld\r\n"
                   L"13=a=b\r\n"
                   L"14=\r\n"
                   L"abc=1\r\n"
                   L"0=zero\r\n"
                   L"5=first\r\n"
                   L"5=second\r\n"
                   L"6=bare\n"
                   L"7=q\\\"r\\r\r\n"
                   L"8=last line without end");
    table.LoadText(m_dir.File(L"t.txt"));
    EXPECT_EQ(GetLanguageText(12, L"x"), L"Hello\nWorld");
    EXPECT_EQ(GetLanguageText(13, L"x"), L"a=b");
    // An empty text makes no entry, and a missing entry gives an empty string here, not the
    // caller's "x".
    EXPECT_EQ(GetLanguageText(14, L"x"), L"");
    EXPECT_EQ(table.GetItem(14), nullptr);
    EXPECT_EQ(table.GetItem(0), nullptr);
    EXPECT_EQ(GetLanguageText(5, L"x"), L"first");
    // Only CR LF is cut off a line. A bare LF ends the line too but stays in the text.
    EXPECT_EQ(GetLanguageText(6, L"x"), L"bare\n");
    EXPECT_EQ(GetLanguageText(7, L"x"), L"q\"r\r");
    // A last line without a line end is dropped.
    EXPECT_EQ(table.GetItem(8), nullptr);
    EXPECT_EQ(GetLanguageText(100000, L"x"), L"");

    // A binary entry loaded afterwards replaces the text.
    CByteStream bin;
    bin.WriteByte(1);
    bin.WriteInt32(3);
    // The id -4 sits in the middle on purpose: its strings must still be consumed, or entry 9
    // would be read from the wrong place.
    for (auto [id, text] : {std::pair{5, L"binary"}, std::pair{-4, L"negative"}, std::pair{9, L""}}) {
        bin.WriteInt32(id);
        bin.WriteUnicodeString(L"source");
        bin.WriteUnicodeString(text);
    }
    ASSERT_TRUE(bin.SaveToFile(m_dir.File(L"t.bin")));
    table.LoadBinary(m_dir.File(L"t.bin"));
    EXPECT_EQ(GetLanguageText(5, L"x"), L"binary");
    // Unlike the text file's "14=", an empty text in a binary file does make an entry.
    ASSERT_NE(table.GetItem(9), nullptr);
    EXPECT_EQ(GetLanguageText(9, L"x"), L"");
}

TEST_F(LanguageTableTest, TextFileCharactersBeyondTheFirstPlaneStayWhole) {
    CLanguageTable table;
    table.SetLanguage(kLanguageRussian);
    // U+1F600 is the pair D83D DE00 in the file; it must come back as one character.
    WriteTextTable(m_dir.File(L"t.txt"), L"3=Smile \U0001F600!\r\n4=\u0416\r\n");
    table.LoadText(m_dir.File(L"t.txt"));
    EXPECT_EQ(GetLanguageText(3, L"x"), CString(L"Smile \U0001F600!"));
    // Six for "Smile ", one for the character and one for "!"; a pair left as two units would give
    // 9.
    EXPECT_EQ(GetLanguageText(3, L"x").GetLength(), 8);
    EXPECT_EQ(GetLanguageText(4, L"x"), CString(L"\u0416"));
}

TEST_F(LanguageTableTest, HugeOrTruncatedBinaryTablesAreSafe) {
    CLanguageTable table;
    table.SetLanguage(kLanguageRussian);
    CByteStream bin;
    bin.WriteByte(1);
    bin.WriteInt32(1000000000);  // far more entries than the file holds
    bin.WriteInt32(2000000000);  // an id far beyond any text
    bin.WriteUnicodeString(L"s");
    bin.WriteUnicodeString(L"t");
    bin.WriteInt32(3);
    ASSERT_TRUE(bin.SaveToFile(m_dir.File(L"bad.bin")));
    table.LoadBinary(m_dir.File(L"bad.bin"));
    EXPECT_LE(table.GetSize(), CLanguageTable::kMaxTextId + 1);
}
