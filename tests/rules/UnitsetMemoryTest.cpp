// Rules sets travel between peers: a small crafted binary set must not make
// the loader hold far more memory than the file is long.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "UnitsetFiles.h"
#include "rules/Unitset.h"
#include "support/HeapPeak.h"

namespace {

using namespace unitsettest;

constexpr int kFileBytes = 2 << 20;
// 64 MiB is 67,108,864 bytes, 32 times the length of the 2 MiB files built below.
constexpr long long kHeapLimit = 64ll << 20;
// An 8-bit list entry the crafted bytes replace.
const char kMark[] = "MARKED-ENTRY";

// One crafted file and its expected outcome. The craft function shapes the small set before it is
// written; the entry then decides how the written bytes are grown to kFileBytes.
struct CraftedSet {
    const char* what;
    std::function<void(UnitsetSetup&, BinaryExtras&)> craft;
    std::string entry;   // 8-bit text, terminator included, repeated in place of the mark
    bool counted;        // the list's int32 count stands right before the mark
    bool refused = true;
};

// The set's binary form with the marked entry repeated to fill the file.
std::string CraftedBytes(const CraftedSet& c) {
    UnitsetSetup desc = SmallUnitset();
    BinaryExtras extras;
    c.craft(desc, extras);
    CByteStream stream;
    WriteUnitsetBinary(stream, desc, extras);
    std::string bytes(reinterpret_cast<const char*>(stream.GetData()), static_cast<size_t>(stream.GetLength()));
    // Without an entry there is no mark to replace, so zero bytes fill the file. The written set
    // must be no longer than kFileBytes, or the unsigned subtraction would wrap.
    if (c.entry.empty()) return bytes + std::string(kFileBytes - bytes.size(), '\0');
    // sizeof counts the terminator, so all 13 bytes of the marked text are matched and later
    // replaced, leaving no stray zero byte behind the repeated entries.
    const size_t at = bytes.find(std::string(kMark, sizeof kMark));
    EXPECT_NE(at, std::string::npos) << c.what;
    if (at == std::string::npos) return bytes;
    // Division rounds down, so only whole entries go in. With the two-byte entry this gives just
    // over a million, and the 13 mark bytes that drop out keep the result below kFileBytes.
    const int32_t count = static_cast<int32_t>((kFileBytes - bytes.size()) / c.entry.size());
    std::string filled;
    filled.reserve(kFileBytes);
    for (int32_t i = 0; i < count; ++i) filled += c.entry;
    // The written list held a single entry, so its count must be raised to match the repeated
    // ones.
    if (c.counted) std::memcpy(&bytes[at - 4], &count, 4);
    return bytes.replace(at, sizeof kMark, filled);
}

TEST(UnitsetMemoryTest, CraftedBinarySetsLoadInBoundedMemory) {
    if (!qel::test::HeapPeak::Available()) GTEST_SKIP() << "needs the address sanitizer's allocator";
    const CraftedSet cases[] = {
        {"header texts of version 0 take no bytes, yet each unitsubset gets default amounts",
         [](UnitsetSetup&, BinaryExtras& x) {
             x.headerVersion = 0;
             x.bodyVersion = 3;
             // Close to 2.1 million unitsubsets are announced by the count alone, while the body
             // behind it is mostly zero padding.
             x.unitsubsetCount = kFileBytes - 4096;
         },
         "", false},
        {"a million one-letter unitsubset names",
         [](UnitsetSetup& s, BinaryExtras& x) {
             x.headerVersion = 1;
             x.bodyVersion = 3;
             s.unitsubsets = {kMark};
         },
         std::string("u", 2), true},
        {"a long unitsubset name copied into half a million list entries",
         [](UnitsetSetup& s, BinaryExtras& x) {
             x.bodyVersion = 1;
             // The 256-character name is what multiplies the memory: each list entry costs two
             // bytes in the file but may bring a copy of it.
             s.blocks[1].name.assign(256, 'n');
             s.blocks[1].freeTech = {kMark};
         },
         std::string("x", 2), false},
        {"two million empty militia names",
         [](UnitsetSetup& s, BinaryExtras& x) {
             x.bodyVersion = 1;
             s.militia = {kMark};
         },
         std::string(1, '\0'), true},
        {"two million empty names in an analysis set, which name nothing",
         [](UnitsetSetup& s, BinaryExtras&) { s.analysisSets = {{"Land", {kMark}}}; },
         std::string(1, '\0'), true, false},
        {"a million one-letter names in an analysis set",
         [](UnitsetSetup& s, BinaryExtras&) { s.analysisSets = {{"Land", {kMark}}}; },
         std::string("u", 2), true, false},
    };
    for (const CraftedSet& c : cases) {
        const std::string bytes = CraftedBytes(c);
        CByteStream stream;
        stream.WriteRaw(bytes.data(), static_cast<int>(bytes.size()));
        stream.SetPosition(0);
        CUnitset set;
        bool loaded = true;
        // The file bytes, stream and set exist before measuring starts, so the peak covers the
        // load alone.
        const long long peak = qel::test::HeapPeak::Measure([&] { loaded = set.ReadBinaryStream(stream); });
        EXPECT_LT(peak, kHeapLimit) << c.what;
        EXPECT_EQ(loaded, !c.refused) << c.what;
        // A refused set must leave an error text, and an accepted one must leave none.
        EXPECT_EQ(set.GetLoadError().IsEmpty(), !c.refused) << c.what;
    }
}

}  // namespace
