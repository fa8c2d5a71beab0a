/*
 * Builds catalogues from headers saved in a user folder and checks which documents they keep and
 * how they are found again. It also covers the list helpers, the uploaded-files list, the local
 * files list, shared entries and the server cache file. Several of these keep state outside the
 * objects under test, so some tests clear it or create a new catalogue before the next step.
 * Version texts are compared character by character throughout, which decides what "newest" means.
 */
#include <gtest/gtest.h>

#include "core/FileCatalog.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/RemoteSMUFilesCache.h"
#include "core/UploadedFiles.h"
#include "HeaderTestSupport.h"

using qel::test::ReadAll;
using qel::test::WriteAll;

namespace {

// Map builds a header in memory, SaveMap puts one on disk for a scan, and Versions lists what a
// catalogue holds in its own order.
class CatalogTest : public qel::test::UserFolderTest {
protected:
    static std::unique_ptr<CHeaderInformationForMap> Map(const wchar_t* title, const wchar_t* author,
                                                         const wchar_t* version) {
        auto h = std::make_unique<CHeaderInformationForMap>();
        h->m_strTitle = title;
        h->m_strAuthor = author;
        h->m_strVersion = version;
        return h;
    }
    // Saves a map header as Title.Author.Version.map in the maps folder.
    void SaveMap(const wchar_t* title, const wchar_t* author, const wchar_t* version) {
        auto h = Map(title, author, version);
        WriteHeaderFile(GetMapsAndScenariosFolder() + h->MakeFileName(), *h);
    }
    static std::vector<CString> Versions(const CFileCatalog& catalog) {
        std::vector<CString> versions;
        for (const auto& h : catalog.GetHeaders()) versions.push_back(h->m_strVersion);
        return versions;
    }
};

TEST_F(CatalogTest, KeepNewestOnlyKeepsTheGreatestVersionText) {
    CFileCatalog catalog;
    // The flag has to be set before headers are added, because AddHeader itself applies the rule:
    // it removes an older version or returns false for the newcomer.
    catalog.m_bKeepNewestOnly = true;
    EXPECT_TRUE(catalog.AddHeader(Map(L"Europe", L"Smith", L"2")));
    EXPECT_TRUE(catalog.AddHeader(Map(L"Europe", L"Smith", L"3")));
    EXPECT_EQ(Versions(catalog), std::vector<CString>{L"3"});
    EXPECT_FALSE(catalog.AddHeader(Map(L"Europe", L"Smith", L"2")));
    EXPECT_EQ(Versions(catalog), std::vector<CString>{L"3"});
    // Versions compare as texts: "10" is older than "9".
    EXPECT_TRUE(catalog.AddHeader(Map(L"Europe", L"Smith", L"9")));
    // "10" is refused because its first character '1' sorts before '9'.
    EXPECT_FALSE(catalog.AddHeader(Map(L"Europe", L"Smith", L"10")));
    EXPECT_EQ(Versions(catalog), std::vector<CString>{L"9"});
    // An empty version neither replaces nor is replaced.
    EXPECT_TRUE(catalog.AddHeader(Map(L"Europe", L"Smith", L"")));
    EXPECT_TRUE(catalog.AddHeader(Map(L"Europe", L"Smith", L"95")));
    // "95" replaces "9", since a longer text with the same beginning is greater, while the entry
    // with the empty version stays in front.
    EXPECT_EQ(Versions(catalog), (std::vector<CString>{L"", L"95"}));
    // Other documents are left alone.
    EXPECT_TRUE(catalog.AddHeader(Map(L"Europe", L"Jones", L"1")));
    EXPECT_EQ(catalog.GetHeaders().size(), 3u);
}

TEST_F(CatalogTest, FolderScanCataloguesTheNewestVersion) {
    SaveMap(L"Europe", L"Smith", L"2");
    SaveMap(L"Europe", L"Smith", L"3");
    SaveMap(L"Asia", L"", L"1");
    // A file whose header cannot be read is still catalogued by its file name, but with m_bValid
    // false. The scan does not stop at it.
    WriteAll(GetMapsAndScenariosFolder() + L"Broken.Smith.1.map", "not a header");
    CHeaderInformationForScenario scen;
    scen.m_strTitle = L"Rhine";
    scen.m_strAuthor = L"Smith";
    scen.m_strVersion = L"1";
    WriteHeaderFile(GetMapsAndScenariosFolder() + scen.MakeFileName(), scen);
    // A folder with a fitting name must not be taken for a map. The expected four entries are
    // Europe 2, Europe 3, Asia 1 and the broken file.
    qel::CreateFolder(GetMapsAndScenariosFolder() + L"Folder.Smith.1.map");

    CFileCatalog all;
    all.m_bIncludeMaps = true;
    all.Build();
    EXPECT_EQ(all.GetHeaders().size(), 4u);  // the scenario is not included
    // The search name carries no version: title, author and extension must all be there. A name
    // with a version or without an author finds nothing, as the two null results below show.
    CHeaderInformationForFile* latest = all.FindLatestVersion(L"Europe.Smith.map");
    ASSERT_NE(latest, nullptr);
    EXPECT_EQ(latest->m_strVersion, L"3");
    EXPECT_EQ(latest->m_strFileName, L"Europe.Smith.3.map");
    EXPECT_TRUE(latest->m_bValid && latest->m_bLocal);
    EXPECT_EQ(all.FindLatestVersion(L"Europe.Smith.3.map"), nullptr);
    EXPECT_EQ(all.FindLatestVersion(L"Europe.map"), nullptr);
    CHeaderInformationForFile* broken = all.FindByFileName(L"Broken.Smith.1.map");
    EXPECT_EQ(broken, nullptr);  // its header was never read, so it has no title
    bool sawBroken = false;
    for (const auto& h : all.GetHeaders())
        if (h->m_strFileName == L"Broken.Smith.1.map") sawBroken = !h->m_bValid;
    EXPECT_TRUE(sawBroken);

    CFileCatalog newest;
    newest.m_bIncludeMaps = newest.m_bIncludeScenarios = true;
    newest.m_bKeepNewestOnly = true;
    newest.Build();
    std::vector<CString> names;
    for (const auto& h : newest.GetHeaders()) names.push_back(h->MakeFileName());
    EXPECT_EQ(std::count(names.begin(), names.end(), CString(L"Europe.Smith.3.map")), 1);
    EXPECT_EQ(std::count(names.begin(), names.end(), CString(L"Europe.Smith.2.map")), 0);
    EXPECT_EQ(std::count(names.begin(), names.end(), CString(L"Rhine.Smith.1.scen")), 1);

    // The map saved with an empty author is found under "(local)", the text that stands in the
    // author's place in a file name.
    EXPECT_NE(newest.FindByFileName(L"Asia.(local).1.map"), nullptr);
    EXPECT_EQ(newest.FindByFileName(L"Europe.map"), nullptr);
    EXPECT_NE(newest.FindByFileName(L"Europe.Smith.3.map"), nullptr);
    // The comparison is case-sensitive: "smith" does not find "Smith".
    EXPECT_EQ(newest.FindByFileName(L"Europe.smith.3.map"), nullptr);
    EXPECT_TRUE(all.HasFile(L"Europe.Smith.2.map", false));
    EXPECT_FALSE(newest.HasFile(L"Europe.Smith.2.map", false));
    // With true, a newer version of the same document is enough: version 3 answers for version 2,
    // but not for version 4. With false the exact version has to be in the catalogue.
    EXPECT_TRUE(newest.HasFile(L"Europe.Smith.2.map", true));
    EXPECT_FALSE(newest.HasFile(L"Europe.Smith.4.map", true));
}

TEST_F(CatalogTest, RulesSetsAndSavedGames) {
    WriteAll(GetUnitsetsFolder() + L"Basic.Smith.1.unitset",
             "<Unitset><Header><Title>Basic</Title><Author>Smith</Author><FileUID>uid-b</FileUID>"
             "<Version>1</Version></Header></Unitset>");
    WriteAll(GetUnitsetsFolder() + L"Notes.txt", "<Unitset>");
    // The extension is matched with its case, so the upper-case file is left out along with the
    // text file, and two headers remain.
    WriteAll(GetUnitsetsFolder() + L"Upper.Smith.1.UNITSET", "<Unitset>");
    CHeaderInformationForGame game;
    WriteHeaderFile(GetSavedGamesFolder() + L"Campaign.game", game);

    CFileCatalog catalog;
    catalog.m_bIncludeUnitsets = catalog.m_bIncludeSavedGames = true;
    catalog.Build();
    ASSERT_EQ(catalog.GetHeaders().size(), 2u);
    EXPECT_EQ(catalog.GetHeaders()[0]->GetKind(), kHeaderKindGame);  // saved games come first
    // A saved game's title comes from its file name; the header written above had none.
    EXPECT_EQ(catalog.GetHeaders()[0]->GetTitle(), L"Campaign");
    CHeaderInformationForUnitset* rules = catalog.FindUnitsetByFileUID(L"uid-b");
    ASSERT_NE(rules, nullptr);
    EXPECT_EQ(rules->m_strFileName, L"Basic.Smith.1.unitset");
    EXPECT_EQ(catalog.FindUnitsetByFileUID(L"uid-x"), nullptr);
}

TEST_F(CatalogTest, ListOperations) {
    CHeaderList list;
    list.push_back(Map(L"Europe", L"Smith", L"2"));
    list.push_back(Map(L"Europe", L"Smith", L"3"));
    list.push_back(Map(L"Europe", L"", L"7"));
    // This header has no author of its own, so its first author decides whether it counts as
    // Smith's. The last argument of the functions below switches that on: version 7 wins with true
    // and is passed over with false.
    list.back()->m_strFirstAuthor = L"Smith";
    list.push_back(Map(L"Europe", L"Smith", L"3"));
    EXPECT_EQ(GetNewestVersionText(list, L"Europe.Smith.map", false), L"3");
    // Two headers share version "3", and the earlier one in the list is returned.
    EXPECT_EQ(FindNewestHeader(list, L"Europe.Smith.map", false), list[1].get());
    EXPECT_EQ(GetNewestVersionText(list, L"Europe.Smith.map", true), L"7");
    EXPECT_EQ(GetNewestVersionText(list, L"Asia.Smith.map", true), L"");
    EXPECT_EQ(FindNewestHeader(list, L"Asia.Smith.map", true), nullptr);

    std::vector<CString> keys;
    CollectHeaderKeys(list, keys, false);
    // Keys appear once each, in the order of first appearance. Without first authors the third
    // header gives "Europe..map"; with them it falls together with the others.
    EXPECT_EQ(keys, (std::vector<CString>{L"Europe.Smith.map", L"Europe..map"}));
    keys.clear();
    CollectHeaderKeys(list, keys, true);
    EXPECT_EQ(keys, std::vector<CString>{L"Europe.Smith.map"});
    DeleteAllHeaders(list);
    EXPECT_TRUE(list.empty());
}

TEST_F(CatalogTest, UploadedFilesGiveTheFirstAuthor) {
    qel::CreateFolder(m_dir.Path() + L"/Downloads");
    // Indented lines are not entries of their own. A line without dots still makes an entry, but
    // with empty parts, so three entries result.
    WriteAll(GetUploadedFilesPath(), "Europe.Brown.4.map = x\n\tdeeper.Ignored.1.map = y\nNoDots\nRhine.Grey.1.scen\n");
    SaveMap(L"Europe", L"", L"1");
    CFileCatalog catalog;
    catalog.m_bIncludeMaps = true;
    catalog.Build();
    ASSERT_EQ(catalog.GetHeaders().size(), 1u);
    const auto& h = catalog.GetHeaders()[0];
    // The local map has no author, so the upload entry with the same title and extension supplies
    // "Brown". The versions differ, 1 against 4, and do not matter.
    EXPECT_EQ(h->m_strFirstAuthor, L"Brown");
    EXPECT_EQ(h->GetListingKey(), L"Europe.Brown.map");

    std::vector<CUploadedFileData> entries = GetUploadedFiles();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].m_strName, L"Europe.Brown.map");
    EXPECT_EQ(entries[1].m_strTitle, L"");
    EXPECT_EQ(entries[1].m_strKindText, L"");
    EXPECT_EQ(entries[2].m_strKindText, L"scen");

    // The file is read again only for a new catalogue, and replaces the entries.
    WriteAll(GetUploadedFilesPath(), "Europe.Green.5.map\n");
    // This call keeps the three old entries although the file has changed. Creating the catalogue
    // below is what lets the next lookup see the new text.
    LoadUploadedFiles();
    EXPECT_EQ(GetUploadedFiles().size(), 3u);
    CFileCatalog again;
    CUploadedFileData found;
    ASSERT_TRUE(FindUploadedFile(L"Europe", L"map", &found));
    EXPECT_EQ(found.m_strAuthor, L"Green");
    // Both title and extension must match, and the output pointer may be null.
    EXPECT_FALSE(FindUploadedFile(L"Europe", L"scen", nullptr));
}

TEST_F(CatalogTest, LocalFilesListHoldsMapsScenariosAndRulesSets) {
    SaveMap(L"Europe", L"Smith", L"1");
    CHeaderInformationForGame game;
    WriteHeaderFile(GetSavedGamesFolder() + L"Campaign.game", game);
    // The local files list is shared by the whole process, so it is emptied first and again at the
    // end. Entries from another test would otherwise make EnsureLocalFiles do nothing.
    DeleteAllHeaders(GetLocalFiles());
    EnsureLocalFiles();
    ASSERT_EQ(GetLocalFiles().size(), 1u);
    EXPECT_EQ(GetLocalFiles()[0]->MakeFileName(), L"Europe.Smith.1.map");
    SaveMap(L"Asia", L"Smith", L"1");
    EnsureLocalFiles();  // not empty: kept as it was
    EXPECT_EQ(GetLocalFiles().size(), 1u);
    RebuildLocalFiles();
    EXPECT_EQ(GetLocalFiles().size(), 2u);
    DeleteAllHeaders(GetLocalFiles());
}

// Adding the same entry twice stores it once, and a single removal is then enough. The removal
// also leaves the shared list without this test's entry.
TEST(SharedFiles, SetAddsOnceAndRemovesEveryCopy) {
    SetSharedEntry(L"Europe.Smith.map", true);
    SetSharedEntry(L"Europe.Smith.map", true);
    std::vector<CString> entries = GetSharedEntries();
    EXPECT_EQ(std::count(entries.begin(), entries.end(), CString(L"Europe.Smith.map")), 1);
    EXPECT_TRUE(IsSharedEntry(L"Europe.Smith.map"));
    SetSharedEntry(L"Europe.Smith.map", false);
    EXPECT_FALSE(IsSharedEntry(L"Europe.Smith.map"));
}

TEST_F(CatalogTest, ServerCacheKeepsOneEntryPerUserAndThread) {
    CRemoteSMUFilesCache cache;
    EXPECT_EQ(cache.GetValue(L"ann", L""), 0);
    EXPECT_FALSE(cache.IsLoaded());  // an empty thread reads nothing
    cache.SetValue(L"ann", L"77", 4);
    // The second value for the same user and thread replaces the first, so the file shows 5 and no
    // line with 4.
    cache.SetValue(L"ann", L"77", 5);
    cache.SetValue(L"bob", L"77", 2);
    // An empty user is not stored. The file compared below was written by SetValue itself, since
    // there is no separate save call.
    cache.SetValue(L"", L"77", 9);
    EXPECT_EQ(ReadAll(CRemoteSMUFilesCache::GetFilePath()),
              "<Data><u>ann</u><t>77</t><s>0</s><v>5</v></Data>\r\n"
              "<Data><u>bob</u><t>77</t><s>0</s><v>2</v></Data>\r\n");

    CRemoteSMUFilesCache reread;
    EXPECT_EQ(reread.GetValue(L"ann", L"77"), 5);
    EXPECT_EQ(reread.GetValue(L"bob", L"77"), 2);
    EXPECT_EQ(reread.GetValue(L"bob", L"78"), 0);
}

TEST_F(CatalogTest, ServerCacheValuesCannotBreakTheFile) {
    CRemoteSMUFilesCache cache;
    // The user text imitates the file's own tags. Written unescaped it would read back as a second
    // record with value 99, so the test demands exactly two items and the unchanged key.
    cache.SetValue(L"a</u><v>99</v></Data><Data><u>x", L"<t>", 3);
    cache.SetValue(L"plain", L"1", 7);
    CRemoteSMUFilesCache reread;
    reread.Load();
    ASSERT_EQ(reread.GetItems().size(), 2u);
    EXPECT_EQ(reread.GetValue(L"a</u><v>99</v></Data><Data><u>x", L"<t>"), 3);
    EXPECT_EQ(reread.GetValue(L"plain", L"1"), 7);

    // A file the original program wrote, with s set, is read as it stands.
    WriteAll(CRemoteSMUFilesCache::GetFilePath(),
             "<Data><u>ann</u><t>12</t><s>1</s><v>-3</v><other>z</other></Data>\r\n<Junk></Junk>\r\n");
    CRemoteSMUFilesCache old;
    old.Load();
    // The Junk element makes no item, and the unknown child "other" does not spoil the record that
    // holds it.
    ASSERT_EQ(old.GetItems().size(), 1u);
    EXPECT_TRUE(old.GetItems()[0].m_bS);
    EXPECT_EQ(old.GetItems()[0].m_iV, -3);
}

}  // namespace
