/*
 * Checks how a document file name is split into title, author, version and extension, how its
 * version is removed, and which names count as valid. The number of dots decides what each part
 * means.
 */
#include <gtest/gtest.h>

#include "core/DocumentFileName.h"
#include "platform/TextCodec.h"

TEST(DocumentFileNameTest, SplitByDotCount) {
    // One dot gives title and extension, two add the author and three add the version. Any other
    // count leaves all four parts empty. Folders up to the last backslash are dropped first.
    struct Case {
        const wchar_t* name;
        const wchar_t *title, *author, *version, *extension;
    } cases[] = {
        {L"Europe.Smith.3.map", L"Europe", L"Smith", L"3", L"map"},
        {L"Europe.map", L"Europe", L"", L"", L"map"},
        {L"Europe.Smith.map", L"Europe", L"Smith", L"", L"map"},
        {L"C:\\Games\\Maps\\Europe.(local).1.scen", L"Europe", L"(local)", L"1", L"scen"},
        {L"a.b.c.d.e", L"", L"", L"", L""},  // four dots
        {L"Europe", L"", L"", L"", L""},     // no dot
        {L".map", L"", L"", L"", L"map"},
        {L"x\\", L"", L"", L"", L""},
    };
    for (const auto& c : cases) {
        // The outputs start as "old", so a part that the split fails to clear shows up as a
        // mismatch.
        CString title = L"old", author = L"old", version = L"old", extension = L"old";
        SplitDocumentFileName(c.name, &title, &author, &version, &extension);
        EXPECT_EQ(title, c.title) << qel::WideToUtf8(std::wstring(c.name));
        EXPECT_EQ(author, c.author);
        EXPECT_EQ(version, c.version);
        EXPECT_EQ(extension, c.extension);
    }
    CString extension;
    // Null outputs are allowed for parts the caller does not want.
    SplitDocumentFileName(L"Europe.Smith.3.map", nullptr, nullptr, nullptr, &extension);
    EXPECT_EQ(extension, L"map");
}

TEST(DocumentFileNameTest, RemoveVersion) {
    EXPECT_EQ(RemoveVersionFromFileName(L"Europe.Smith.3.map"), L"Europe.Smith.map");
    // With two dots there is no version part, so the name comes back unchanged.
    EXPECT_EQ(RemoveVersionFromFileName(L"Europe.Smith.map"), L"Europe.Smith.map");
}

TEST(DocumentFileNameTest, ValidNamesAreBareAndPlain) {
    // The empty name passes this check, so a caller that needs a name must test for emptiness
    // separately.
    for (const wchar_t* good : {L"", L"Europe Smith-2.3.map", L"abcXYZ019", L"a.b"})
        EXPECT_TRUE(IsValidFileName(good)) << qel::WideToUtf8(std::wstring(good));
    for (const wchar_t* bad : {L"a..b", L"..", L"a/b", L"a\\b", L"C:x", L"a_b", L"a\tb", L"\u00e9t\u00e9", L"a*b"})
        EXPECT_FALSE(IsValidFileName(bad)) << qel::WideToUtf8(std::wstring(bad));
}
