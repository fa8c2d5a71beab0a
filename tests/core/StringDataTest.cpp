/*
 * Feeds short texts to CStringData and compares the resulting tree of named values with an
 * expected one-line dump. Dump flattens a tree recursively, StringParseAndDump does so for a fresh
 * object, and CTrickleReader stands in for a slow byte source. Text arrives by three routes, a
 * string, a reader or a file path, which differ in how they treat carriage returns and in whether
 * they keep the raw text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "core/ByteReader.h"
#include "core/StringData.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace {

// "name=value{child,child}" for each child of the item, joined with ",".
std::string Dump(const CStringDataItem& item) {
    // The item's own name is left out, so a dump of the root shows its children. Nothing is
    // escaped: an equals sign or CR inside a value appears as it stands.
    std::string out;
    for (const auto& child : item.GetChildren()) {
        if (!out.empty()) out += ",";
        out += child->GetName() + "=" + child->GetValue();
        if (!child->GetChildren().empty()) out += "{" + Dump(*child) + "}";
    }
    return out;
}

std::string StringParseAndDump(const std::string& text, const std::string& separator = "\n") {
    // A new object for each call matters, since Parse appends to the tree it already has.
    CStringData data;
    data.SetSeparator(separator);
    data.Parse(text);
    return Dump(data.GetRoot());
}

// Hands out its bytes a few at a time, as a network reply may.
class CTrickleReader : public IByteReader {
public:
    explicit CTrickleReader(std::string bytes) : m_bytes(std::move(bytes)) {}
    int Read(void* buffer, int n) override {
        // Gives the smallest of the request, 7 and what is left, so 44 bytes come as six reads of
        // 7 and one of 2. After that the count is 0, which tells the caller the data has ended.
        int count = std::min({n, 7, static_cast<int>(m_bytes.size() - m_position)});
        std::memcpy(buffer, m_bytes.data() + m_position, static_cast<size_t>(count));
        m_position += static_cast<size_t>(count);
        return count;
    }

private:
    std::string m_bytes;
    size_t m_position = 0;
};

}  // namespace

TEST(StringDataTest, ParsesTheKeyValueRules) {
    struct Case {
        std::string text, tree;
    };
    // In the depth case, d has three tabs. The lines of e and f have five and six, but both land
    // at depth 4 and so become siblings under d, not parent and child.
    const Case cases[] = {
        {"a = 1\n\tb = 2\nc = 3", "a=1{b=2},c=3"},
        {"name=with=equals", "name=with=equals"},
        {" \t \n// note = x\n= x\n\t//x\nk=v", "k=v"},        // blank, comments, no name
        {"my key = v", "my key=v"},
        {"\t name \t=\t v \t", "name=\t v \t"},               // values lose spaces only
        {"k =\nj\n\n", "k=,j="},                              // empty values; the last line needs no separator
        {"a = 1\r\nb\r\n", "a=1\r,b\r="},                     // CR before LF stays
        {"a\n\tb\n\t\tc\n\t\t\td\n\t\t\t\t\te=5\n\t\t\t\t\t\tf", "a={b={c={d={e=5,f=}}}}"},  // depth stops at 4
        {"\t\tx=1\ny=2", "x=1,y=2"},                          // no parent yet: nearest ancestor
        {"a\n\t\tb\n\tc\n\t\td", "a={b=,c={d=}}"},
        {"a\n\tb\nc\n\t\td", "a={b={d=}},c="},                 // depth 2 hangs from the last depth-1 item
        {"", ""},
        {"\n\n\n", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(StringParseAndDump(c.text), c.tree) << c.text;
    EXPECT_EQ(StringParseAndDump("x=1<y=2", "<"), "x=1,y=2");
    EXPECT_EQ(StringParseAndDump("x=1<<y=2<", "<<"), "x=1,y=2");  // only the first character separates
}

TEST(StringDataTest, ParseAppendsAndLooksUp) {
    CStringData data;
    data.Parse(
        "// search results\n"
        "Result = first\n"
        "\tTitle = Islands\n"
        "\tAuthor = sam\n"
        "\t\tRating = 4.5\n"
        "Result = second\n"
        "\tTitle = Desert = Storm\n");
    // A second Parse adds to the first: two Result items plus Count make the three root children
    // checked next.
    data.Parse("Count = 2");
    EXPECT_EQ(data.GetRoot().GetChildren().size(), 3u);
    EXPECT_EQ(data.FindItem(""), &data.GetRoot());
    EXPECT_EQ(data.GetValue("Count"), "2");
    EXPECT_EQ(data.GetValue("Result", "", "", 1), "second");
    EXPECT_EQ(data.GetValue("Result", "Title"), "Islands");
    EXPECT_EQ(data.GetValue("Result", "Author", "Rating"), "4.5");
    // The index counts among matches of the last name given. Here it asks for a second Title
    // inside the first Result, which has one, whereas above it picked the second Result itself.
    EXPECT_EQ(data.GetValue("Result", "Title", "", 1), "");  // only the first Result is walked
    EXPECT_EQ(data.GetValue("result"), "");
    EXPECT_EQ(data.FindItem("Result", "Missing"), nullptr);
    EXPECT_EQ(data.FindItem("Result", "", "", 2), nullptr);
    EXPECT_EQ(data.GetRoot().FindChild("Result", 1)->GetValue(), "second");
    EXPECT_EQ(data.GetRoot().FindChild("Result", 1)->GetChildren()[0]->GetValue(), "Desert = Storm");
    EXPECT_TRUE(data.GetRawText().empty());  // Parse keeps no text
}

TEST(StringDataTest, ParseFromReader) {
    CStringData none;
    none.ParseFromFile(nullptr);
    EXPECT_TRUE(none.GetRoot().GetChildren().empty());

    CStringData data;
    // The length is passed because a plain literal would end at the embedded zero. 44 takes in the
    // 43 characters written and the closing zero; the parsed text must stop after "Body = x".
    CTrickleReader reply(std::string("Status = ok\n\tCode = 200\nBody = x\0Hidden = y", 44));
    data.ParseFromFile(&reply);
    EXPECT_EQ(data.GetRawText(), "Status = ok\n\tCode = 200\nBody = x");
    EXPECT_EQ(Dump(data.GetRoot()), "Status=ok{Code=200},Body=x");

    // Past the first 100000 bytes nothing is read.
    std::string big = "First = 1\n" + std::string(CStringData::kMaxReadBytes, '\n') + "Late = 2\n";
    // "First = 1" and its newline take 10 bytes, so "Late" begins 10 bytes past the limit and must
    // not show up in the tree.
    CMemoryByteReader bigReader(big);
    CStringData limited;
    limited.ParseFromFile(&bigReader);
    EXPECT_EQ(limited.GetRawText().size(), size_t(CStringData::kMaxReadBytes));
    EXPECT_EQ(Dump(limited.GetRoot()), "First=1");
}

TEST(StringDataTest, LoadFile) {
    qel::test::TempDir dir;
    CString path = dir.File(L"UploadedFiles.data");
    qel::test::WriteAll(path, "File = a.map\r\n\tId = 7\r\nFile = b.map\r\n");
    CStringData data;
    EXPECT_TRUE(data.LoadFile(path));
    // Loading by path turns CR LF into LF, unlike the reader route at the end of this test.
    EXPECT_EQ(data.GetRawText(), "File = a.map\n\tId = 7\nFile = b.map\n");
    EXPECT_EQ(Dump(data.GetRoot()), "File=a.map{Id=7},File=b.map");

    // A failed load must leave both the raw text and the tree of the previous load untouched.
    EXPECT_FALSE(data.LoadFile(dir.File(L"missing.data")));
    EXPECT_EQ(data.GetRawText(), "File = a.map\n\tId = 7\nFile = b.map\n");
    EXPECT_EQ(data.GetRoot().GetChildren().size(), 2u);

    // An open local file through the reader interface: read as it stands (binary).
    std::FILE* file = qel::OpenFile(path, "rb");
    ASSERT_NE(file, nullptr);
    CStdioByteReader reader(file);
    CStringData fromFile;
    fromFile.ParseFromFile(&reader);
    // The reader works on this handle, so it is closed after parsing; the tree is still usable
    // then.
    std::fclose(file);
    EXPECT_EQ(Dump(fromFile.GetRoot()), "File=a.map\r{Id=7\r},File=b.map\r");
}
