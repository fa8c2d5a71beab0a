/*
 * Checks a lenient tag-text parser by flattening its trees into short strings and comparing them
 * with expected ones. Text goes through Parse or LoadFile into a document, whose root item is a
 * nameless holder for the parsed elements, and the helpers below walk down from that root. Other
 * tests look items up by tag, index and path, feed deep or bracket-heavy input to check that depth
 * and size stay bounded, and read plain and scrambled files. The last test repeats the main rules
 * on the wide-character classes.
 */
#include <gtest/gtest.h>

#include "core/BCString.h"
#include "core/BCXMLDocument.h"
#include "core/IntegrityConstants.h"
#include "core/StringHelpersA.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

namespace {

// "tag=value{child,child}" for each child of the item, joined with ",".
std::string Dump(const CBCXMLItem& item) {
    // The item's own tag and value are left out, so dumping a document's root shows just its
    // contents. Each child adds at least "=", so a non-empty string reliably means a comma is due.
    std::string out;
    for (const auto& child : item.GetChildren()) {
        if (!out.empty()) out += ",";
        out += child->GetTag() + "=" + child->GetValue();
        if (!child->GetChildren().empty()) out += "{" + Dump(*child) + "}";
    }
    return out;
}

// An empty rootTag parses the whole text; otherwise the chosen element becomes the root's child,
// which is why expected strings start with "Doc=".
std::string ParseAndDump(const std::string& text, const std::string& rootTag = std::string()) {
    CBCXMLDocument doc;
    doc.Parse(text, rootTag);
    return Dump(doc.GetRoot());
}

size_t ValueBytes(const CBCXMLItem& item) {
    size_t n = item.GetValue().size();
    for (const auto& child : item.GetChildren()) n += ValueBytes(*child);
    return n;
}

// Follows first children only, which is enough for these texts because they nest along that line.
// It loops rather than recurses, so a very deep tree can't exhaust the stack here.
int Depth(const CBCXMLItem& item) {
    int depth = 0;
    for (const CBCXMLItem* at = &item; !at->GetChildren().empty(); at = at->GetChildren().front().get()) ++depth;
    return depth;
}

}  // namespace

TEST(BCXMLDocumentTest, ParsesTheTagTextRules) {
    struct Case {
        const char* text;
        const char* tree;
    };
    const Case cases[] = {
        {"<a>1</a><b>2</b>", "a=1,b=2"},
        {"<a>x<b>1</b>y</a>", "a=x{b=1}"},                 // text after a child is lost
        {"<a><b/><c/><d/></a>", "a={b/=,c/=,d/=}"},
        {"<p>one<br>two</p>", "p=one{br=}"},
        {"<T:>a<b>c</T:>", "T:=a<b>c"},                    // raw leaf keeps brackets
        {"<a>1</b>", "a=1"},                               // closing names are not compared
        {"<a>x>y</a><b>2</b>", "a=x>y{=y,b=2}"},           // a stray ">" makes an empty tag
        {"<a>x<y</a>", "a=x"},
        {"<a>1<b>2", "a=1"},                               // ends inside an element
        {"<a>1</a><T:>never closed", "a=1"},
        {"<a></a><b> spaced \n</b>", "a=,b= spaced \n"},   // values exactly as written
        {"no tags at all", ""},
        {"", ""},
        {"<x>1</x>trailing<", "x=1"},
        {"<<<>>>", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseAndDump(c.text), c.tree) << c.text;
}

TEST(BCXMLDocumentTest, RootTagSelectsTheElement) {
    EXPECT_EQ(ParseAndDump("junk<R>x</R><Doc><X>1</X></Doc><Y>2</Y>", "Doc"), "Doc={X=1}");
    EXPECT_EQ(ParseAndDump("<Other><X>1</X></Other>", "Doc"), "");
    // An opening without its closing selects nothing, although the same unclosed text can give
    // items when no root tag is asked for.
    EXPECT_EQ(ParseAndDump("<Doc><X>1</X>", "Doc"), "");
    EXPECT_EQ(ParseAndDump("</Doc><Doc><X>1</X>", "Doc"), "");  // closing text only before the opening

    CBCXMLDocument doc;
    doc.Parse("<a>1</a>");
    doc.Parse("<b>2</b>");  // a second parse replaces the tree
    EXPECT_EQ(Dump(doc.GetRoot()), "b=2");
}

TEST(BCXMLDocumentTest, LookupsByTagIndexAndPath) {
    CBCXMLDocument doc;
    doc.Parse(
        "<Unitset><Name>Modern</Name>"
        "<Units><Unit>U0</Unit><Other>o</Other><Unit>U1</Unit><Unit>U2</Unit><Unit>U3<Cost>5</Cost></Unit></Units>"
        "<Units><Unit>second</Unit></Units></Unitset>",
        "Unitset");
    const CBCXMLItem& root = doc.GetRoot();
    const CBCXMLItem* set = root.FindByPath("Unitset");
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->FindByPath(""), set);
    EXPECT_EQ(root.FindByPath(""), &root);
    EXPECT_EQ(root.GetValueByPath("Unitset", "Name"), "Modern");
    // The index picks among matches of the last tag given, while earlier tags take their first
    // match. Index 3 is thus the fourth Unit of the first Units.
    EXPECT_EQ(set->FindByPath("Units", "Unit", "", "", 3)->GetValue(), "U3");
    EXPECT_EQ(set->GetValueByPath("Units", "", "", "", 1), "");  // second Units has no value of its own
    EXPECT_EQ(set->FindByPath("Units", "", "", "", 1)->GetChildValue("Unit"), "second");
    EXPECT_EQ(root.GetValueByPath("Unitset", "Units", "Unit", "Cost", 0), "");  // Unit 0 has no Cost
    // Both Units together hold five Unit items, but the search stays in the first one, so index 4
    // finds nothing.
    EXPECT_EQ(set->FindByPath("Units", "Unit", "", "", 4), nullptr);
    EXPECT_EQ(root.FindByPath("Unitset", "Nope", "Unit"), nullptr);

    const CBCXMLItem* units = set->FindChild("Units");
    EXPECT_EQ(units->CountChildren("Unit"), 4);
    EXPECT_EQ(units->CountChildren("unit"), 0);
    // Indexes count matching tags only: the Other between U0 and U1 takes no number.
    EXPECT_EQ(units->GetChildValue("Unit", 2), "U2");
    EXPECT_EQ(units->GetChildValue("Unit", 9), "");
    EXPECT_EQ(units->FindChild("Unit", -1), nullptr);
    EXPECT_EQ(units->FindChild("Unit", 3)->GetChildValue("Cost"), "5");
}

TEST(BCXMLDocumentTest, EscapedValuesComeBack) {
    // The explicit length keeps the zero byte and what follows it; without it the string would
    // stop after "a<b>".
    std::string bytes("a<b>\0\x1E\x1F z", 9);
    CBCXMLDocument doc;
    doc.Parse("<Reply><Data>" + EscapeTagText(bytes) + "</Data><Empty></Empty></Reply>", "Reply");
    // The tree holds the value still escaped, so unescaping is the caller's step.
    EXPECT_EQ(UnescapeTagText(doc.GetRoot().GetValueByPath("Reply", "Data")), bytes);
    // A missing item also reads as "", so only the pointer proves that the empty element was kept.
    ASSERT_NE(doc.GetRoot().FindByPath("Reply", "Empty"), nullptr);
    EXPECT_EQ(doc.GetRoot().GetValueByPath("Reply", "Empty"), "");
}

TEST(BCXMLDocumentTest, DeepNestingIsBounded) {
    std::string text;
    for (int i = 0; i < 100000; ++i) text += "<a>x";
    CBCXMLDocument doc;
    doc.Parse(text);
    EXPECT_EQ(Depth(doc.GetRoot()), kMaxTagTextDepth);

    std::string fine;
    for (int i = 0; i < 50; ++i) fine += "<a>";
    fine += "<b>1</b>";
    doc.Parse(fine);
    // Fifty unclosed "<a>" levels plus the "<b>" inside them.
    EXPECT_EQ(Depth(doc.GetRoot()), 51);
}

TEST(BCXMLDocumentTest, StrayBracketsCannotMultiplyTheText) {
    // Each ">" before the "<" nests an empty tag whose value runs to the end.
    std::string text(200000, '>');
    text += "<";
    CBCXMLDocument doc;
    doc.Parse(text);
    // Without real nesting the size limit below would hold trivially.
    EXPECT_GT(Depth(doc.GetRoot()), 1);
    // Full values at every level would add up to many copies of the text; the limit here is 404098
    // bytes, about two copies.
    EXPECT_LE(ValueBytes(doc.GetRoot()), 2 * text.size() + 4096);
}

TEST(BCXMLDocumentTest, ItemParseReturnsThePositionAfterItsLevel) {
    CBCXMLItem item("top", "");
    std::string text = "<x>1</x></top><y>2</y>";
    // "<x>1</x>" takes 8 characters and "</top>" 6, so the level ends at 14.
    EXPECT_EQ(item.Parse(text, 0), 14);
    EXPECT_EQ(Dump(item), "x=1");
    // Parsing again adds to the children already there; nothing is cleared first.
    EXPECT_EQ(item.Parse(text, 14), 22);
    EXPECT_EQ(Dump(item), "x=1,y=2");
    // A start past the end comes back unchanged and adds nothing.
    EXPECT_EQ(item.Parse(text, 500), 500);
    item.Clear();
    EXPECT_TRUE(item.GetTag().empty());
    EXPECT_TRUE(item.GetChildren().empty());
}

TEST(BCXMLDocumentTest, LoadFile) {
    qel::test::TempDir dir;
    CString path = dir.File(L"rules.txt");
    qel::test::WriteAll(path, std::string("head\r\n<Doc><A>1\r\n2</A></Doc>\r\n<B>3</B>\0<C>4</C>", 47));

    CBCXMLDocument doc;
    EXPECT_TRUE(doc.LoadFile(path));
    EXPECT_EQ(Dump(doc.GetRoot()), "Doc={A=1\n2},B=3");  // CR LF read as LF; nothing after the NUL
    EXPECT_TRUE(doc.LoadFile(path, "Doc"));
    EXPECT_EQ(Dump(doc.GetRoot()), "Doc={A=1\n2}");

    // A failed load keeps the earlier tree, whether the root tag or the file itself is missing.
    EXPECT_FALSE(doc.LoadFile(path, "Missing"));
    EXPECT_EQ(Dump(doc.GetRoot()), "Doc={A=1\n2}");  // unchanged
    EXPECT_FALSE(doc.LoadFile(dir.File(L"none.txt")));
    EXPECT_EQ(Dump(doc.GetRoot()), "Doc={A=1\n2}");
}

TEST(BCXMLDocumentTest, LoadFileUnscramblesWithAKey) {
    qel::test::TempDir dir;
    CString path = dir.File(L"set.unitset");
    std::string plain = "<Unitset>\r\n<Name>Modern</Name></Unitset>";
    // Scrambled by the reverse of UnscrambleBuffer's steps (see BCStringTest).
    std::string scrambled = plain;
    {
        auto* b = reinterpret_cast<unsigned char*>(scrambled.data());
        const std::string key = "secretless";
        size_t n = scrambled.size();
        auto code = [&](size_t i) { return static_cast<unsigned char>(key[i % key.size()]); };
        // Both operations work on single bytes and can be undone: XOR with the key byte, then
        // subtract it.
        for (size_t k = 0; k < n; ++k) b[k] = static_cast<unsigned char>(((b[k] + code(k)) & 0xFF) ^ code(k));
        uint64_t s = 0;
        // The sum must be taken here, after the key step and before the XOR that depends on it.
        for (size_t k = 0; k < n; ++k) s += b[k] & 0x0F;
        for (size_t k = 0; k < n; ++k)
            b[k] ^= k % 2 == 0 ? qel::integrity::UnscrambleEvenValue(s) : qel::integrity::UnscrambleOddValue(s);
        // The high half stays and is XORed into the low half, so 0xA5 becomes 0xAF, and repeating
        // the step restores it.
        for (size_t k = 0; k < n; ++k) b[k] ^= static_cast<unsigned char>(b[k] >> 4);
        // The order matters, since b[j] may already have been changed by an earlier pass; undoing
        // it means going from the last index down. A byte paired with itself is skipped because
        // the XOR would erase it to zero.
        for (size_t i = 0; i < n; ++i)
            if (size_t j = (i + code(i)) % n; j != i) b[i] ^= b[j];
    }
    qel::test::WriteAll(path, scrambled);

    CBCXMLDocument doc;
    // The key has to be set before loading, as the file is unscrambled while it is read.
    doc.SetScrambleKey("secretless");
    EXPECT_TRUE(doc.LoadFile(path, "Unitset"));
    EXPECT_EQ(Dump(doc.GetRoot()), "Unitset=\r\n{Name=Modern}");  // binary: CR LF stays
}

TEST(BCXMLDocumentTest, WideFormParsesAlike) {
    CBCXMLDocumentUnicode doc;
    doc.Parse(L"<Page><Title>Caf\u00e9 \u4e2d</Title><p>one<br>two</p><T:>a<b></T:></Page>", L"Page");
    const CBCXMLItemUnicode* page = doc.GetRoot().FindChild(L"Page");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetChildValue(L"Title"), L"Caf\u00e9 \u4e2d");
    EXPECT_EQ(page->FindChild(L"p")->CountChildren(L"br"), 1);
    // Finding this directly under Page also shows that "</p>" ended p despite the unclosed br.
    EXPECT_EQ(page->GetChildValue(L"T:"), L"a<b>");
    EXPECT_EQ(page->GetChildValue(L"Missing"), L"");

    // Unlike a failed LoadFile, a Parse that doesn't find its root tag leaves the tree empty.
    doc.Parse(L"<Other/>", L"Page");
    EXPECT_TRUE(doc.GetRoot().GetChildren().empty());
}
