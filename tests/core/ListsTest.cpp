/*
 * Pins down the small list classes: integer lists, number pairs, string lists and lists of named
 * values or texts. Most tests build a list through its own calls and compare contents, counts or
 * sums, so duplicates, order and missing names are settled by example. The classes that are saved
 * are also compared byte for byte, read back, and given a count larger than the data behind it.
 */
#include <gtest/gtest.h>

#include "core/ByteStream.h"
#include "core/IntList.h"
#include "core/LongAndLongList.h"
#include "core/StringListEx.h"
#include "core/ValueLists.h"
#include "support/TestSupport.h"

using qel::test::Hex;

namespace {
std::vector<int32_t> Items(const CIntList& l) { return {l.begin(), l.end()}; }
}  // namespace

TEST(IntListTest, ParsesAndPrintsCommaText) {
    const struct {
        const wchar_t* text;
        std::vector<int32_t> values;
    } cases[] = {
        {L"1,2,3", {1, 2, 3}}, {L"1,", {1, 0}}, {L"", {}}, {L"-4, 7x,z", {-4, 7, 0}}, {L"12", {12}},
    };
    // An empty text gives no values, but an empty piece after a comma counts as 0, so "1," gives 1
    // and 0. "7x" reads as 7 and "z" as 0.
    for (const auto& c : cases) {
        CIntList l;
        // Put in first to show that parsing replaces the old contents, even when the text is
        // empty.
        l.AddTail(99);
        l.ParseText(c.text);
        EXPECT_EQ(Items(l), c.values);
    }
    CIntList l;
    EXPECT_EQ(l.ToText(), L"");
    l.ParseText(L"3,-1,0");
    EXPECT_EQ(l.ToText(), L"3,-1,0");
}

TEST(IntListTest, SortedInsertsKeepASet) {
    CIntList l;
    for (int v : {5, 1, 9, 5, 3, 9, 0}) l.AddSorted(v);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{0, 1, 3, 5, 9}));
    // The same set rule, searched from the other end: 4 lands between 3 and 5, its repeat is
    // dropped, and 10 goes last.
    l.AddSortedFromBack(4);
    l.AddSortedFromBack(4);
    l.AddSortedFromBack(10);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{0, 1, 3, 4, 5, 9, 10}));

    CIntList range;
    // Both ends are included. 1 to 102 is refused as a whole and adds nothing, while the 101
    // values of 1 to 101 are accepted.
    range.AddRangeSorted(1, 102);
    EXPECT_TRUE(range.IsEmpty());
    range.AddRangeSorted(1, 101);
    EXPECT_EQ(range.GetCount(), 101);

    CIntList other;
    other.AddTail(9);
    other.AddTail(2);
    other.AddTail(9);
    EXPECT_TRUE(l.SharesAny(other));
    // Entries of the argument are counted, not distinct values: 9 stands twice in it and 2 is not
    // in l, which gives 2.
    EXPECT_EQ(l.CountCommon(other), 2);
    EXPECT_FALSE(CIntList().SharesAny(other));
    l.MergeSorted(other);
    EXPECT_EQ(Items(l), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 9, 10}));
    l.Remove(4);
    EXPECT_FALSE(l.Contains(4));
    // Copy drops the 101 old values and keeps the source's order and duplicates, so the result
    // need not be sorted.
    range.Copy(other);
    EXPECT_EQ(Items(range), (std::vector<int32_t>{9, 2, 9}));
}

TEST(IntListTest, SavedFormAndBadCounts) {
    CIntList l;
    l.AddTail(1);
    l.AddTail(-2);
    CByteStream s;
    l.Serialize(s);
    // An int32 count comes first, then each value, low byte first; -2 is FE FF FF FF.
    EXPECT_EQ(Hex(s.GetData(), s.GetLength()), "02 00 00 00 01 00 00 00 FE FF FF FF");
    s.SetPosition(0);
    CIntList back;
    ASSERT_TRUE(back.Deserialize(s));
    EXPECT_EQ(Items(back), Items(l));

    CByteStream bad;
    bad.WriteInt32(1000000);
    bad.WriteInt32(5);
    bad.SetPosition(0);
    // The count promises a million values but only one follows. Reading fails and also drops the 1
    // and -2 that the list held before.
    EXPECT_FALSE(back.Deserialize(bad));
    EXPECT_TRUE(back.IsEmpty());
}

TEST(LongAndLongListTest, FirstPairWins) {
    CLongAndLongList l;
    l.SetValue(4, 10);
    l.SetValue(7, 10);
    l.SetValue(4, 11);
    EXPECT_EQ(l.GetCount(), 2);
    EXPECT_EQ(l.GetValue(4), 11);
    EXPECT_EQ(l.GetValue(5), 0);
    // Key 4 has moved on to 11, so 7 is the first pair holding 10. Adding key 2 with the same
    // value later does not change that.
    EXPECT_EQ(l.GetKey(10), 7);
    l.SetValue(2, 10);
    EXPECT_EQ(l.GetKey(10), 7);
    EXPECT_EQ(l.CountValue(10), 2);
    // A missing value gives key 0, just as a missing key gives value 0 above.
    EXPECT_EQ(l.GetKey(99), 0);
}

TEST(StringListExTest, ToggleAndSavedForm) {
    CStringListEx l;
    l.AddTail(L"a");
    l.AddTail(L"A");
    l.AddTail(L"a");
    // Toggling a text that is present removes each copy of it. Case matters, so "A" stays.
    l.Toggle(L"a");
    EXPECT_EQ(l.GetCount(), 1);
    l.Toggle(L"b");
    l.AddUnique(L"b");
    l.AddUnique(L"caf\u00e9");
    EXPECT_EQ(l.GetCount(), 3);
    CByteStream s;
    l.Serialize(s);
    // The count, then 8-bit strings, each ended by a 0 byte; the accented letter takes the single
    // byte E9.
    EXPECT_EQ(Hex(s.GetData(), s.GetLength()), "03 00 00 00 41 00 62 00 63 61 66 E9 00");
    s.SetPosition(0);
    CStringListEx back;
    ASSERT_TRUE(back.Deserialize(s));
    EXPECT_EQ(back, l);

    CByteStream bad;
    bad.WriteInt32(3);
    bad.WriteStringA("x");
    bad.SetPosition(0);
    EXPECT_FALSE(back.Deserialize(bad));
}

TEST(ValueListsTest, NamedFloatsAndLongs) {
    CStringAndFloatList f;
    f.SetValue(L"Oil", 2.5f);
    f.AddValue(L"Iron", 1.0f);
    f.AddValue(L"Oil", 0.5f);
    EXPECT_FLOAT_EQ(f.GetValue(L"Oil"), 3.0f);
    EXPECT_FLOAT_EQ(f.GetValue(L"oil"), 0.0f);
    CStringAndFloatList g;
    g.AddValue(L"Food", 4.0f);
    g.AddValue(L"Iron", 1.0f);
    // Iron is summed to 2 and Food is new, so it goes to the end. With Oil at 3 the sum is 9.
    f.MergeAdd(g);
    EXPECT_FLOAT_EQ(f.GetValue(L"Iron"), 2.0f);
    EXPECT_FLOAT_EQ(f.Sum(), 9.0f);
    EXPECT_EQ(f.back().m_strName, L"Food");
    // push_back does not look for the name, so Oil is now there twice; RemoveNamed takes out both
    // and leaves Iron 2 and Food 4.
    f.push_back({L"Oil", 1.0f});
    f.RemoveNamed(L"Oil");
    EXPECT_EQ(f.GetCount(), 2);
    g.CopyFrom(f);
    EXPECT_FLOAT_EQ(g.Sum(), 6.0f);

    CStringAndLongList l;
    l.AddValue(L"Gold", 3);
    // A sum that comes to 0 removes the entry, whereas a new name added with 0 is kept, as "Zero"
    // shows below.
    l.AddValue(L"Gold", -3);
    EXPECT_EQ(l.GetCount(), 0);
    EXPECT_EQ(l.GetValue(L"Gold"), 0);
    l.AddValue(L"Zero", 0);
    EXPECT_EQ(l.GetCount(), 1);
    l.SetValue(L"Zero", 5);
    EXPECT_EQ(l.GetValue(L"Zero"), 5);
}

TEST(ValueListsTest, StringListMapAndNamedTexts) {
    CStringListMap m;
    m.Add(L"k", L"x");
    m.Add(L"k", L"x");
    m.Add(L"k", L"y");
    m.Add(L"j", L"x");
    EXPECT_EQ(m.GetEntries().size(), 2u);
    EXPECT_EQ(m.GetEntries().front().m_texts.GetCount(), 2);
    m.Remove(L"k", L"x");
    EXPECT_FALSE(m.Contains(L"k", L"x"));
    EXPECT_TRUE(m.Contains(L"j", L"x"));
    EXPECT_TRUE(m.Contains(L"k", L"y"));

    CNamedTextList t;
    // A new text given the count 0 starts at 1. On an existing one, -1 replaces the text and
    // leaves the count alone.
    t.Set(L"room", L"hello", 0);
    EXPECT_EQ(t.Find(L"room")->m_iCount, 1);
    t.Set(L"room", L"bye", 4);
    t.Set(L"room", L"again", -1);
    EXPECT_EQ(t.Find(L"room")->m_strText, L"again");
    EXPECT_EQ(t.Find(L"room")->m_iCount, 4);
    EXPECT_EQ(t.Find(L"none"), nullptr);
}
