/*
 * Pins down the text helpers with fixed inputs and results: cutting, tag search and escaping,
 * random texts and ids, file reading, checksums, unscrambling and map previews. ScrambleBuffer
 * produces the input that the unscrambling test turns back, while AllOf and Split check texts
 * whose exact content varies from run to run. The checksum tests use a fixture that records
 * message boxes, because a reversed range and an empty one return the same value and only the box
 * tells them apart. Random seed and id counter outlive a test, so tests that depend on them set
 * them first.
 */
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>
#include <vector>

#include "core/BCString.h"
#include "core/IntegrityConstants.h"
#include "core/StringHelpersA.h"
#include "platform/HostServices.h"
#include "platform/Random.h"
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

using qel::test::Bytes;
using qel::test::Hex;

namespace {

// The scrambling UnscrambleBuffer undoes, step by step in reverse, as the
// programs that make scrambled files must do it.
void ScrambleBuffer(unsigned char* b, size_t n, const std::string& key) {
    // The key repeats over the buffer. It must not be empty, since the index is taken modulo its
    // length.
    auto code = [&](size_t i) { return static_cast<unsigned char>(key[i % key.size()]); };
    // Add, then xor, both with the same key byte: 0x41 with 'k' (0x6B) gives 0xAC, then 0xC7.
    // Undoing it means xor first, then subtract.
    for (size_t k = 0; k < n; ++k) b[k] = static_cast<unsigned char>(((b[k] + code(k)) & 0xFF) ^ code(k));
    uint64_t s = 0;
    // The sum takes only the low four bits of each byte, and must be complete before the masks
    // derived from it change the buffer.
    for (size_t k = 0; k < n; ++k) s += b[k] & 0x0F;
    const unsigned char even = qel::integrity::UnscrambleEvenValue(s);
    const unsigned char odd = qel::integrity::UnscrambleOddValue(s);
    for (size_t k = 0; k < n; ++k) b[k] ^= (k % 2 == 0 ? even : odd);
    // The high half stays as it is and is xored into the low half, so the same step undoes itself:
    // 0xA5 becomes 0xAF, and 0xAF becomes 0xA5 again.
    for (size_t k = 0; k < n; ++k) b[k] ^= static_cast<unsigned char>(b[k] >> 4);
    // Runs upwards in place, so b[j] may already be changed when j is below i; the reverse has to
    // run from the last byte down to the first.
    for (size_t i = 0; i < n; ++i) {
        size_t j = (i + code(i)) % n;
        // A byte xored with itself would become 0 and be lost, so it is skipped. In a buffer of
        // one byte j is 0 every time.
        if (j != i) b[i] ^= b[j];
    }
}

// True when the text has n characters, each from the set.
bool AllOf(const std::string& text, const std::string& set, size_t n) {
    return text.size() == n && text.find_first_not_of(set) == std::string::npos;
}
const std::string kDigits = "0123456789";
const std::string kLower = kDigits + "abcdefghijklmnopqrstuvwxyz";
const std::string kAlnum = kLower + "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Splits at each separator.
std::vector<std::string> Split(const std::string& text, char separator) {
    // Starts with one empty part, so the result has one part more than there are separators: ""
    // gives one part, and "a." gives "a" and "".
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator) parts.emplace_back();
        else parts.back() += c;
    }
    return parts;
}

// Installs a host that records message boxes instead of a real one. TearDown takes it out again,
// so that the global pointer does not outlive m_host.
class RecordingBoxes : public ::testing::Test {
protected:
    void SetUp() override { qel::SetHostServices(&m_host); }
    void TearDown() override { qel::SetHostServices(nullptr); }
    qel::CRecordingHostServices m_host;
};

}  // namespace

TEST(BCStringTest, CuttingAndTesting) {
    // Without the separator, the whole text counts as before it and nothing as after it. SplitAtA
    // follows the same rule below: "novalue" becomes the key and the value is empty.
    EXPECT_EQ(CBCString::TextBefore(L"abc", L"x"), L"abc");
    EXPECT_EQ(CBCString::TextAfter(L"abc", L"x"), L"");
    EXPECT_EQ(CBCString::TextBefore(L"a=b=c", L"="), L"a");
    EXPECT_EQ(CBCString::TextAfter(L"a=b=c", L"="), L"b=c");
    // The end mark is the first one after the start mark, so the later "]" plays no part.
    EXPECT_EQ(CBCString::TextBetween(L"x[ab]c]", L"[", L"]"), L"ab");
    EXPECT_EQ(CBCString::TextBetween(L"x]a[b", L"[", L"]"), L"");  // end only before start
    EXPECT_EQ(CBCString::TextBetween(L"x[ab", L"[", L"]"), L"");
    EXPECT_EQ(CBCString::TextBetween(L"xab]", L"[", L"]"), L"");

    EXPECT_TRUE(CBCString::StartsWith(L"abc", L"ab"));
    EXPECT_FALSE(CBCString::StartsWith(L"", L"a"));
    // An empty prefix does not match, whereas an empty suffix does (see EndsWith below). Callers
    // can rely on neither as a mirror of the other.
    EXPECT_FALSE(CBCString::StartsWith(L"abc", L""));
    EXPECT_FALSE(CBCString::StartsWith(L"ab", L"abc"));
    EXPECT_FALSE(CBCString::StartsWith(L"abc", L"AB"));
    EXPECT_TRUE(CBCString::EndsWith(L"abc", L"bc"));
    EXPECT_TRUE(CBCString::EndsWith(L"abc", L""));
    EXPECT_FALSE(CBCString::EndsWith(L"bc", L"abc"));

    CString key, value;
    // The spaces before the tab go, but the tab stops the trimming, so it stays in the key.
    CBCString::SplitAt(L" \tname  =  a b ", L"=", key, value);
    EXPECT_EQ(key, L"\tname");  // only spaces are trimmed
    EXPECT_EQ(value, L"a b");
    std::string keyA, valueA;
    // Splits at the first separator only; the second ":" remains in the value.
    CBCString::SplitAtA("k : v : w", ":", keyA, valueA);
    EXPECT_EQ(keyA, "k");
    EXPECT_EQ(valueA, "v : w");
    CBCString::SplitAtA("novalue", ":", keyA, valueA);
    EXPECT_EQ(keyA, "novalue");
    EXPECT_EQ(valueA, "");
}

TEST(BCStringTest, LinesAndFileNames) {
    // The count is the number of line feeds plus one, except that empty text has no lines. A
    // trailing line feed therefore opens a further, empty line, and CR LF counts once.
    EXPECT_EQ(CBCString::CountLines(L""), 0);
    EXPECT_EQ(CBCString::CountLines(L"one"), 1);
    EXPECT_EQ(CBCString::CountLines(L"one\n"), 2);
    EXPECT_EQ(CBCString::CountLines(L"a\r\nb\nc"), 3);

    // A dot in a folder name is not taken for an extension, and only the last extension is cut
    // off.
    EXPECT_EQ(CBCString::FileTitleFromPath(L"C:\\dir.x\\name"), L"name");
    EXPECT_EQ(CBCString::FileTitleFromPath(L"C:\\dir\\a.b.game"), L"a.b");
    // Both slashes separate folders, and whichever comes last decides.
    EXPECT_EQ(CBCString::FileNameFromPath(L"a/b\\c"), L"c");
    EXPECT_EQ(CBCString::FileNameFromPath(L"a\\b/c.txt"), L"c.txt");
    EXPECT_EQ(CBCString::FileNameFromPath(L"plain"), L"plain");
    EXPECT_EQ(CBCString::FileNameFromPath(L"dir/"), L"");
}

TEST(BCStringTest, AngleBrackets) {
    // Only the brackets are replaced. The ampersand stays, so the text cannot be turned back
    // unambiguously if it already held "&lt;".
    EXPECT_EQ(CBCString::EscapeAngleBrackets(L"a<b>&c"), L"a&lt;b&gt;&c");
    EXPECT_EQ(CBCString::StripAngleBrackets(CString(L"<Title>")), L"Title");
    EXPECT_EQ(CBCString::StripAngleBrackets(std::string("1.<2>")), "1.2");
    EXPECT_EQ(CBCString::StripAngleBrackets(CString(L"plain & text")), L"plain & text");
    // The narrow byte E9 equals the wide character U+00E9: one byte is compared with one
    // character, not read as UTF-8.
    EXPECT_TRUE(IsEqualToWide("caf\xE9", L"caf\u00e9"));
    EXPECT_FALSE(IsEqualToWide("cafe", L"caf\u00e9"));
}

TEST(BCStringTest, FindNextTagSearchesBothBracketsFromTheSamePlace) {
    std::string tag = "untouched";
    int start = -1, after = -1;
    // start is the place of "<" and after is the place behind ">": here "<" is at 2 and ">" at 5,
    // hence 2 and 6.
    EXPECT_TRUE(CBCString::FindNextTag("ab<cd>ef", 0, tag, start, after));
    EXPECT_EQ(tag, "cd");
    EXPECT_EQ(start, 2);
    EXPECT_EQ(after, 6);
    // Here after (2) lies before start (3). A search continued from 2 finds "<" at 3 and ">" at 6,
    // and so gets "/a".
    EXPECT_TRUE(CBCString::FindNextTag("x>y</a>", 0, tag, start, after));  // ">" first: empty tag
    EXPECT_EQ(tag, "");
    EXPECT_EQ(start, 3);
    EXPECT_EQ(after, 2);
    tag = "untouched";
    // Fails when either bracket is missing from the given place on, or when that place is past the
    // end. The tag then keeps its old text.
    EXPECT_FALSE(CBCString::FindNextTag("<a>", 1, tag, start, after));
    EXPECT_FALSE(CBCString::FindNextTag("<a", 0, tag, start, after));
    EXPECT_FALSE(CBCString::FindNextTag("<a>", 99, tag, start, after));
    EXPECT_EQ(tag, "untouched");

    CString wtag;
    // Positions count characters: the accented letters take one place each, so ">" is at 4.
    EXPECT_TRUE(CBCString::FindNextTagW(L"\u00e9<T\u00e9>", 0, wtag, start, after));
    EXPECT_EQ(wtag, L"T\u00e9");
    EXPECT_EQ(after, 5);
}

TEST(BCStringTest, RandomTextsFollowTheSeed) {
    // Both rounds draw in the same order after seeding; swapping the two calls in one round would
    // change what each receives.
    qel::SRand(7);
    CString a = CBCString::RandomAlphanumeric(40);
    std::string d = RandomDigitsA(20);
    qel::SRand(7);
    EXPECT_EQ(CBCString::RandomAlphanumeric(40), a);
    EXPECT_EQ(RandomDigitsA(20), d);
    EXPECT_TRUE(AllOf(qel::WideToUtf8(a), kLower, 40));
    EXPECT_TRUE(AllOf(d, kDigits, 20));
    EXPECT_TRUE(AllOf(RandomAlphanumericA(5), kLower, 5));
    EXPECT_EQ(CBCString::RandomDigits(0), L"");
}

TEST(BCStringTest, TimeAndUniqueIds) {
    // map-YYYYMMDD-hhmmss.<ms>.<rand>
    std::string timeId = qel::WideToUtf8(CBCString::AppendTimeId(L"map-"));
    std::vector<std::string> parts = Split(timeId, '.');
    ASSERT_EQ(parts.size(), 3u) << timeId;
    // Prefix 4, date 8, dash 1 and time 6 characters, which puts the dash at index 12.
    EXPECT_EQ(parts[0].size(), 4u + 8 + 1 + 6) << timeId;
    EXPECT_EQ(parts[0].substr(0, 4), "map-");
    EXPECT_EQ(parts[0][12], '-');
    EXPECT_TRUE(AllOf(parts[0].substr(4, 8) + parts[0].substr(13), kDigits, 14));
    // Compared with their own lengths, so only the characters are checked: these two parts have no
    // fixed width.
    EXPECT_TRUE(AllOf(parts[1] + parts[2], kDigits, parts[1].size() + parts[2].size()));

    // YYYYMMDD.hhmmss.<ms>.<counter hi><lo>.<x><y>.<rand>.<id counter>
    CBCString::SetUniqueIdCounter(1999999999);
    const char* expected[] = {"2000000000", "0", "1"};
    for (const char* counter : expected) {
        std::string id = qel::WideToUtf8(CBCString::MakeUniqueId());
        parts = Split(id, '.');
        ASSERT_EQ(parts.size(), 7u) << id;
        EXPECT_TRUE(AllOf(parts[0], kDigits, 8)) << id;
        EXPECT_TRUE(AllOf(parts[1], kDigits, 6)) << id;
        EXPECT_EQ(parts[4], "00") << id;  // no pointer position here
        EXPECT_EQ(parts[6], counter) << id;
    }
}

TEST(BCStringTest, UniqueIdCounterIsSharedSafelyByThreads) {
    CBCString::SetUniqueIdCounter(0);
    // Many threads start together and keep drawing, so a counter that is not
    // shared safely loses a step on every run, not now and then.
    constexpr int kThreads = 8, kEach = 3000;
    // Sized before the threads start, and each thread appends only to its own list, so the lists
    // need no lock.
    std::vector<std::vector<std::string>> made(kThreads);
    std::vector<std::thread> threads;
    std::latch start(kThreads);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Holds each thread until all eight have arrived, so that none finishes its draws
            // before the others begin.
            start.arrive_and_wait();
            for (int i = 0; i < kEach; ++i) {
                std::string id = qel::WideToUtf8(CBCString::MakeUniqueId());
                // Keeps just the counter: the other parts can differ and would hide a counter
                // value handed out twice.
                made[t].push_back(id.substr(id.rfind('.') + 1));
            }
        });
    for (auto& th : threads) th.join();
    std::set<std::string> counters;
    for (auto& list : made) counters.insert(list.begin(), list.end());
    // The set drops duplicates, so 8 times 3000 draws leave 24000 entries only if no value came
    // twice.
    EXPECT_EQ(counters.size(), size_t(kThreads * kEach));
    // Every step was taken: the counters are 1 to the number drawn.
    std::set<std::string> expected;
    for (int n = 1; n <= kThreads * kEach; ++n) expected.insert(std::to_string(n));
    EXPECT_EQ(counters, expected);
}

TEST(BCStringTest, ReadTextFileTakesUtf16OrAnsi) {
    qel::test::TempDir dir;
    // FF FE marks UTF-16 with the low byte first. The text ends at the 00 00 pair, so neither the
    // 43 00 nor the odd last byte is reached.
    qel::test::WriteAll(dir.File(L"u.txt"), Bytes("FF FE 41 00 E9 00 0D 00 0A 00 42 00 00 00 43 00 44"));
    EXPECT_EQ(CBCString::ReadTextFile(dir.File(L"u.txt")), L"A\u00e9\r\nB");  // ends at NUL; CR LF kept
    // Without the mark each byte is one character, and a single 00 ends the text.
    qel::test::WriteAll(dir.File(L"a.txt"), Bytes("41 E9 0D 0A 42 00 43"));
    EXPECT_EQ(CBCString::ReadTextFile(dir.File(L"a.txt")), L"A\u00e9\r\nB");
    // The last byte is half a character and is dropped.
    qel::test::WriteAll(dir.File(L"odd.txt"), Bytes("FF FE 41 00 42"));
    EXPECT_EQ(CBCString::ReadTextFile(dir.File(L"odd.txt")), L"A");
    EXPECT_EQ(CBCString::ReadTextFile(dir.File(L"missing.txt")), L"");
}

TEST_F(RecordingBoxes, XorChecksum) {
    std::string five = Bytes("01 02 04 08 10");
    // Bytes are xored in turn into four state bytes, the first being the lowest: 01 xor 10 gives
    // 11, followed by 02, 04 and 08.
    EXPECT_EQ(CBCString::GetXorChecksum(five.data(), 0, 5), 0x08040211u);  // fifth byte into state byte 0
    // The end is exclusive and the state byte counts from the range's start, so 02 lands in byte 0
    // and 04 in byte 1.
    EXPECT_EQ(CBCString::GetXorChecksum(five.data(), 1, 3), 0x00000402u);
    EXPECT_EQ(CBCString::GetXorChecksum(five.data(), 2, 2), 0u);
    EXPECT_TRUE(m_host.Boxes().empty());
    // A start beyond the end also returns 0, but shows a box.
    EXPECT_EQ(CBCString::GetXorChecksum(five.data(), 3, 2), 0u);
    ASSERT_EQ(m_host.Boxes().size(), 1u);
    EXPECT_EQ(m_host.Boxes()[0].text, L"CBCString::GetChecksum Error");
    EXPECT_EQ(m_host.Boxes()[0].type, MB_OK);
}

TEST_F(RecordingBoxes, KeyedChecksum) {
    const std::string zero(80, '0');
    // Null data is accepted with an empty range and raises no box.
    EXPECT_EQ(CBCString::GetChecksum(nullptr, 0, 0), zero);
    EXPECT_TRUE(m_host.Boxes().empty());
    EXPECT_EQ(CBCString::GetChecksum("abc", 2, 1), zero);  // bad range counts as empty
    EXPECT_EQ(m_host.Boxes().size(), 1u);

    std::string data = "The quick brown fox jumps over the lazy dog, twice over to pass the key length.";
    std::string sum = CBCString::GetChecksum(data.data(), 0, static_cast<int>(data.size()));
    EXPECT_TRUE(AllOf(sum, kAlnum, 80)) << sum;
    EXPECT_NE(sum, zero);
    EXPECT_EQ(CBCString::GetChecksum(data.data(), 0, static_cast<int>(data.size())), sum);
    // One flipped bit must change the sum at the first byte, at the last, and at two neighbours in
    // between.
    for (size_t at : {size_t(0), size_t(54), size_t(55), data.size() - 1}) {
        std::string changed = data;
        changed[at] ^= 1;
        EXPECT_NE(CBCString::GetChecksum(changed.data(), 0, static_cast<int>(changed.size())), sum) << at;
    }
    // The range, not the buffer, is summed.
    std::string framed = "xx" + data + "yy";
    // From 2 up to the data's length plus 2, which leaves out "xx" and "yy".
    EXPECT_EQ(CBCString::GetChecksum(framed.data(), 2, static_cast<int>(data.size()) + 2), sum);
}

TEST(BCStringTest, FixedChecksumTextIsOneConstant) {
    // The result does not depend on the arguments, so it cannot reveal a change in the data,
    // unlike GetChecksum.
    std::string text = CBCString::GetFixedChecksumText(nullptr, 0, 0);
    EXPECT_TRUE(AllOf(text, kLower, 80));
    EXPECT_EQ(CBCString::GetFixedChecksumText("a"), text);
    EXPECT_EQ(CBCString::GetFixedChecksumText("a", "b"), text);
    EXPECT_EQ(CBCString::GetFixedChecksumText("zz", 0, 2), text);
}

TEST(BCStringTest, UnscrambleUndoesTheScrambling) {
    // Longer than each key below, so the key has to wrap, and ending in a zero byte, which must be
    // processed like the others.
    std::string plain = "<Unitset><Name>Modern</Name></Unitset>\r\n" + std::string(300, 'z') + std::string(1, '\0');
    for (const std::string& key : {std::string("k"), std::string("QelRules2"), std::string(70, 'x')}) {
        std::string bytes = plain;
        auto* b = reinterpret_cast<unsigned char*>(bytes.data());
        ScrambleBuffer(b, bytes.size(), key);
        EXPECT_NE(bytes, plain);
        // Had either of these calls changed the bytes, the real one after them would no longer
        // arrive at the plain text.
        UnscrambleBuffer(b, bytes.size(), key, 0);  // any mode but 1 does nothing
        UnscrambleBuffer(b, bytes.size(), key, 2);
        UnscrambleBuffer(b, bytes.size(), key, kUnscramble);
        EXPECT_EQ(bytes, plain) << key;
    }
    std::string one = "Q";
    ScrambleBuffer(reinterpret_cast<unsigned char*>(one.data()), 1, "key");
    UnscrambleBuffer(reinterpret_cast<unsigned char*>(one.data()), 1, "key", kUnscramble);
    EXPECT_EQ(one, "Q");
}

TEST(BCStringTest, UnscrambleWithoutKeyOrBytesDoesNothing) {
    std::string bytes = "abc";
    UnscrambleBuffer(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), "", kUnscramble);
    EXPECT_EQ(bytes, "abc");
    UnscrambleBuffer(reinterpret_cast<unsigned char*>(bytes.data()), 0, "key", kUnscramble);
    EXPECT_EQ(bytes, "abc");
    // Nothing is left to compare here; the test is that the call returns although the length is
    // not 0.
    UnscrambleBuffer(nullptr, 5, "key", kUnscramble);
}

TEST(BCStringTest, DecodeMapPreview) {
    struct Case {
        std::string text, cells;
        int width, height;
    };
    // The header is one digit for the version and three each for width and height: "0003002" is
    // version 0, 3 by 2. Versions 0 and 1 are decoded. Too few symbols give a short result: "2b"
    // yields three cells of six.
    const Case cases[] = {
        {"0003002" "2b", "211", 3, 2},
        {"0002001" "111", "111", 2, 1},                  // stops only once the count exceeds 2
        {"0002001" "jb", std::string(256, '1'), 2, 1},   // b is never reached
        {"1003001" " Z2", "2", 3, 1},                    // symbols without entry add nothing
        {"0010001" "XY!@#$", "122177778887", 10, 1},
        {"0004001" "aO", "a00", 4, 1},
        {"2003002" "2b", "", 0, 0},                      // unknown version
        {"9", "", 0, 0},
        {"", "", 0, 0},
        {"0003", "", 3, 0},                              // short header: height 0
        {"0-01001" "111", "", 0, 0},                     // damaged size
        {"0001-01" "111", "", 0, 0},
    };
    for (const Case& c : cases) {
        // Values no case expects, so a size left unset on failure shows up.
        int w = -7, h = -7;
        EXPECT_EQ(CBCString::DecodeMapPreview(c.text, w, h), c.cells) << c.text;
        EXPECT_EQ(w, c.width) << c.text;
        EXPECT_EQ(h, c.height) << c.text;
    }
}

TEST(BCStringTest, DecodeMapPreviewStopsNearTheCellCount) {
    int w = 0, h = 0;
    std::string cells = CBCString::DecodeMapPreview("0999999" + std::string(100000, 'W'), w, h);
    EXPECT_EQ(w, 999);
    EXPECT_EQ(h, 999);
    // 999 by 999 is 998001 cells. Decoding stops after the symbol that passes this, so the excess
    // is limited by what one symbol can add, up to 256. To get past 998001, the 100000 equal
    // symbols must add at least 10 cells each; decoding them all would give 1000000 or more and
    // break the upper limit.
    EXPECT_GT(cells.size(), size_t(999 * 999));
    EXPECT_LE(cells.size(), size_t(999 * 999 + 256));
}

TEST(StringHelpersATest, Cutting) {
    EXPECT_EQ(TextBeforeA("abc", "x"), "abc");
    // A separator of several characters is matched and removed as a whole, at its first
    // occurrence.
    EXPECT_EQ(TextBeforeA("a::b::c", "::"), "a");
    EXPECT_EQ(TextAfterA("abc", "x"), "");
    EXPECT_EQ(TextAfterA("a::b::c", "::"), "b::c");
    EXPECT_EQ(TextBetweenA("<id>42</id>", "<id>", "</id>"), "42");
    EXPECT_EQ(TextBetweenA("</id>42<id>", "<id>", "</id>"), "");
    EXPECT_TRUE(StartsWithA("abc", "a"));
    EXPECT_FALSE(StartsWithA("abc", ""));
    EXPECT_FALSE(StartsWithA("", "a"));
    EXPECT_TRUE(EndsWithA("abc", ""));
    EXPECT_TRUE(EndsWithA("abc", "bc"));
    EXPECT_FALSE(EndsWithA("c", "bc"));
}

TEST(StringHelpersATest, TagTextEscaping) {
    // 1E introduces a pair: 3C becomes 1E 3D, and 1E itself 1E 1E. Zero becomes a lone 1F, which
    // is why a real 1F has to be written as 1E 1F.
    EXPECT_EQ(Hex(EscapeTagText(Bytes("00 3C 1E 41"))), "1F 1E 3D 1E 1E 41");
    EXPECT_EQ(Hex(UnescapeTagText(Bytes("1F 1E 3D 1E 1E 41"))), "00 3C 1E 41");
    EXPECT_EQ(Hex(EscapeTagText(Bytes("1F 3E"))), "1E 1F 1E 3F");
    EXPECT_EQ(UnescapeTagText(""), "");
    // A null pointer gives empty text even with a length of 3.
    EXPECT_EQ(EscapeTagText(nullptr, 3), "");

    std::string all;
    // Covers all 256 byte values, so a byte whose escaped form collided with another's would fail
    // the round trip.
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    std::string escaped = EscapeTagText(all);
    EXPECT_EQ(escaped.find('\0'), std::string::npos);
    EXPECT_EQ(escaped.find('<'), std::string::npos);
    EXPECT_EQ(escaped.find('>'), std::string::npos);
    EXPECT_EQ(UnescapeTagText(escaped), all);

    // Never produced, but must decode soundly: an unknown pair keeps its byte, a final 1E is dropped.
    EXPECT_EQ(Hex(UnescapeTagText(Bytes("41 1E 42 1E"))), "41 42");
}
