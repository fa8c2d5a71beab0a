/*
 * Checks how CQelInternetServer::ParseFileList turns one node of a file search reply into a typed
 * header, or into null when the node is refused. The replies are short strings that CStringData
 * splits at "<" and nests by leading tabs, so a file's fields become children of its SMUItem node.
 * The tests cover the map fields, the choice of header class by FileType, the refusals, and an
 * item that follows other top-level keys.
 */
#include "net/QelInternetServer.h"

#include <gtest/gtest.h>

#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/HeaderInformationForUnitset.h"
#include "core/StringData.h"

namespace {

// The first top-level node of a search reply ("<" between lines).
std::unique_ptr<CHeaderInformationForFile> Parse(const std::string& reply) {
    // Only the first top-level node is read, so the item must come first in the text. Null means
    // either an empty reply or a refused node.
    CStringData data;
    data.SetSeparator("<");
    data.Parse(reply);
    if (data.GetRoot().GetChildren().empty()) return nullptr;
    return CQelInternetServer::ParseFileList(*data.GetRoot().GetChildren().front());
}

}  // namespace

TEST(QelInternetServerFileList, MapNodeFillsTheMapHeader) {
    auto header = Parse("SMUItem = <\tFileType = map<\tFileUID = 77<\tTitle = Europe<\tTitle = &#1040;sia<"
                        "\tAuthor = Smith<\tVersion = 3<\tNumberOfPlayers = 6<\tMapWidth = 250<\tMapHeight = 200<"
                        "\tWrapRight = true<\tWrapBottom = 1<\tScore = 4.5<\tVotes = 12<\tDownloadSize = 1000<"
                        "\tShared = 1<\tDescription = Big &#1049;<\tUnknown = x<");
    ASSERT_NE(header, nullptr);
    auto* map = dynamic_cast<CHeaderInformationForMap*>(header.get());
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->m_strTitle.Str(), L"\u0410sia");  // the last "Title" wins, decoded
    EXPECT_EQ(map->m_strFileUID, CString(L"77"));
    EXPECT_EQ(map->m_strAuthor, CString(L"Smith"));
    // The reply names no original author, so the field takes the value of Author.
    EXPECT_EQ(map->m_strDerivedFromAuthor, CString(L"Smith"));
    EXPECT_EQ(map->m_iPlayers, 6);
    EXPECT_EQ(map->m_iWidth, 250);
    EXPECT_EQ(map->m_iHeight, 200);
    EXPECT_FALSE(map->m_bWrapLeftRight);  // only "1" is true
    EXPECT_TRUE(map->m_bWrapTopBottom);
    EXPECT_FLOAT_EQ(map->m_fScore, 4.5f);
    EXPECT_EQ(map->m_iVotes, 12);
    EXPECT_EQ(map->m_iFileSize, 1000);
    EXPECT_TRUE(map->m_bShared);
    EXPECT_EQ(map->m_strDescription.Str(), L"Big \u0419");
    EXPECT_EQ(map->m_iListingValue, 1);
}

TEST(QelInternetServerFileList, KindsAndRefusals) {
    auto scen = Parse("SMUItem = <\tFileType = scen<\tTitle = War<\tScenarioNations = &#1040;,B<"
                      "\tScenarioUnitsetUniqueId = U1<");
    // This must stop the test on a wrong kind, because the static_cast below does not check it.
    ASSERT_NE(dynamic_cast<CHeaderInformationForScenario*>(scen.get()), nullptr);
    auto* s = static_cast<CHeaderInformationForScenario*>(scen.get());
    EXPECT_EQ(s->m_strNations.Str(), L"\u0410,B");
    EXPECT_EQ(s->m_strUnitsetId, CString(L"U1"));
    // The parsed header lives only until the end of this statement, which is enough for a null
    // check.
    EXPECT_NE(dynamic_cast<CHeaderInformationForUnitset*>(Parse("SMUItem = <\tFileType = unitset<\tTitle = R<").get()),
              nullptr);

    // Each line breaks one thing: the node's name, the file type, the missing title, then a path
    // in the title and a slash in the author. Any one of them refuses the whole node.
    EXPECT_EQ(Parse("Other = <\tFileType = map<\tTitle = Europe<"), nullptr);
    EXPECT_EQ(Parse("SMUItem = <\tFileType = game<\tTitle = Europe<"), nullptr);
    EXPECT_EQ(Parse("SMUItem = <\tFileType = map<"), nullptr);  // no title
    EXPECT_EQ(Parse("SMUItem = <\tFileType = map<\tTitle = ../../x<"), nullptr);
    EXPECT_EQ(Parse("SMUItem = <\tFileType = map<\tTitle = A<\tAuthor = b/c<"), nullptr);
}

TEST(QelInternetServerFileList, ReadsTheStandInsSearchReply) {
    // The stand-in's reply form: top-level keys, then the items one level deeper.
    CStringData data;
    data.SetSeparator("<");
    data.Parse("Success = true<TotalSearchResults = 1<SMUItem = <\tFileType = map<\tTitle = Europe<");
    EXPECT_EQ(data.GetValue("Success"), "true");
    // The item is not the first node here, so it is looked up by name; the Parse helper would have
    // taken Success.
    const CStringDataItem* item = data.FindItem("SMUItem");
    ASSERT_NE(item, nullptr);
    EXPECT_NE(CQelInternetServer::ParseFileList(*item), nullptr);
}
