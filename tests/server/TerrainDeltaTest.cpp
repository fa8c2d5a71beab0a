/*
 * Pins the bytes CTerrainDelta writes for changed terrain cells, and checks that Read restores the
 * same cells, accepts older versions and refuses malformed streams. For the coded form, cells go
 * into a fake terrain and their coordinates into m_CellsToSend; Write looks each one up there, and
 * a second delta reads the result. Streams for older versions and bad input are built by hand on a
 * common header. A stream has to be rewound between writing and reading, as both move the same
 * position.
 */
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "core/ByteStream.h"
#include "server/TerrainDelta.h"

namespace {

// Arguments follow the order of the plain record: coordinates, terrain, land type, terrain code,
// colouring, city, flag. The casts cut silently, so values must fit 16 bits for coordinates and
// city and 8 bits for the rest.
STerrainCellRecord Cell(int x, int y, int t, int h, int p, int o = 0, int city = 0, int flag = 0) {
    STerrainCellRecord c;
    c.m_iX = static_cast<int16_t>(x);
    c.m_iY = static_cast<int16_t>(y);
    c.m_uTerrain = static_cast<uint8_t>(t);
    c.m_uLandType = static_cast<uint8_t>(h);
    c.m_uTerrainCode = static_cast<uint8_t>(p);
    c.m_uMapColouring = static_cast<uint8_t>(o);
    c.m_iCityId = static_cast<int16_t>(city);
    c.m_uImpassable = static_cast<uint8_t>(flag);
    return c;
}

// Compares by field, because a raw memory compare could also see padding. A field added to the
// record needs a line here and in Cell, or these tests will not notice it.
bool Same(const STerrainCellRecord& a, const STerrainCellRecord& b) {
    return a.m_iX == b.m_iX && a.m_iY == b.m_iY && a.m_uTerrain == b.m_uTerrain && a.m_uLandType == b.m_uLandType &&
           a.m_uTerrainCode == b.m_uTerrainCode && a.m_uMapColouring == b.m_uMapColouring &&
           a.m_iCityId == b.m_iCityId && a.m_uImpassable == b.m_uImpassable;
}

// A server terrain made of the cells it is given.
class CFakeTerrain : public ITerrainCellSource {
public:
    // A coordinate that was not given returns false and leaves the caller's cell untouched.
    bool GetTerrainCell(int x, int y, STerrainCellRecord& cell) const override {
        auto it = m_Cells.find({x, y});
        if (it == m_Cells.end()) return false;
        cell = it->second;
        return true;
    }
    std::map<std::pair<int, int>, STerrainCellRecord> m_Cells;
};

// Writes the cells coded and returns the bytes after tag, version and n.
std::vector<uint8_t> Encode(const std::vector<STerrainCellRecord>& cells, CTerrainDelta* readBack = nullptr) {
    CFakeTerrain terrain;
    CTerrainDelta delta;
    for (const auto& c : cells) {
        // The map holds one cell per coordinate, so a repeated coordinate would keep only its last
        // value. The send list keeps the given order, which matters because a cell is coded
        // against the one before it.
        terrain.m_Cells[{c.m_iX, c.m_iY}] = c;
        delta.m_CellsToSend.push_back({c.m_iX, c.m_iY});
    }
    CByteStream s;
    delta.Write(s, &terrain);
    if (readBack) {
        s.SetPosition(0);
        // 400 by 400 leaves room for column 300. EXPECT is used because gtest's ASSERT macros need
        // a function returning void.
        EXPECT_TRUE(readBack->Read(s, 400, 400));
    }
    // 11 is 3 bytes of tag with its closing zero, 4 of version and 4 of n.
    return std::vector<uint8_t>(s.GetData() + 11, s.GetData() + s.GetLength());
}

// Leaves the position just after the version, ready for the caller to append n and the cells.
CByteStream Header(int version) {
    CByteStream s;
    s.WriteTag("XP");
    s.WriteInt32(version);
    return s;
}

}  // namespace

TEST(TerrainDeltaTest, CodesFollowTheCellsAndReadBackTheSame) {
    struct Case {
        const char* name;
        std::vector<STerrainCellRecord> cells;
        std::vector<uint8_t> bytes;
    };
    // A code byte says which fields follow; the others come from the previous cell. Column 300 is
    // stored as 44, 1, since 1 * 256 + 44 = 300. In the first case 83 carries terrain 9 and one
    // value 3 for both land type and terrain code, then 82 carries only terrain. Codes 40 to 43
    // carry no coordinates and mean the next row down: 40 brings a new terrain, 41 a new shared
    // value, 42 both, and 43 terrain with the two values apart.
    const std::vector<Case> cases = {
        {"column 300 keeps a 16-bit form even with equal values",
         {Cell(300, 5, 9, 3, 3), Cell(300, 9, 9, 3, 3)},
         {83, 44, 1, 5, 0, 9, 3, 82, 44, 1, 9, 0, 9}},
        {"passability apart from height one row down is code 43",
         {Cell(4, 4, 9, 3, 3), Cell(4, 5, 9, 3, 7)},
         {81, 4, 4, 9, 3, 43, 9, 3, 7}},
        {"a city after no city is code 127",
         {Cell(4, 4, 9, 3, 3), Cell(4, 5, 9, 3, 3, 0, 7)},
         {81, 4, 4, 9, 3, 127, 4, 0, 5, 0, 9, 3, 3, 0, 7, 0, 0}},
        {"terrain changes down a column",
         {Cell(2, 2, 9, 3, 3), Cell(2, 3, 10, 3, 3), Cell(2, 4, 10, 5, 5), Cell(2, 5, 11, 6, 6)},
         {81, 2, 2, 9, 3, 40, 10, 41, 5, 42, 11, 6}},
        {"overlay and flag with no city",
         {Cell(2, 2, 9, 3, 4, 21, 0, 0), Cell(300, 2, 9, 3, 4, 21, 0, 1)},
         {125, 2, 2, 9, 3, 4, 21, 126, 44, 1, 2, 0, 9, 3, 4, 21, 1}},
        {"same overlay, passability apart, no city",
         {Cell(2, 2, 9, 3, 4), Cell(300, 9, 9, 3, 4)},
         {123, 2, 2, 9, 3, 4, 82, 44, 1, 9, 0, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTerrainDelta back;
        EXPECT_EQ(Encode(c.cells, &back), c.bytes);
        // Stops here on a wrong count, since the loop below indexes back.m_Cells by the expected
        // size.
        ASSERT_EQ(back.m_Cells.size(), c.cells.size());
        for (size_t i = 0; i < c.cells.size(); ++i) EXPECT_TRUE(Same(back.m_Cells[i], c.cells[i])) << i;
    }
}

TEST(TerrainDeltaTest, ThirtySixIdenticalCellsMakeRunsOf35And1) {
    std::vector<STerrainCellRecord> cells;
    // Rows 10 to 46 are 37 cells: the first is written in full and the other 36 repeat it.
    for (int y = 10; y <= 46; ++y) cells.push_back(Cell(7, y, 12, 40, 40, 5));
    CTerrainDelta back;
    const std::vector<uint8_t> bytes = Encode(cells, &back);
    // Code 125 carries the first cell with its colouring 5. The bytes 35 and 1 are run lengths,
    // each repeating the previous cell down the column.
    const std::vector<uint8_t> expected = {125, 7, 10, 12, 40, 40, 5, 35, 1};
    EXPECT_EQ(bytes, expected);
    ASSERT_EQ(back.m_Cells.size(), 37u);
    EXPECT_TRUE(Same(back.m_Cells[36], Cell(7, 46, 12, 40, 40, 5)));
}

TEST(TerrainDeltaTest, ReadDeltaIsWrittenAgainInThePlainForm) {
    CTerrainDelta delta;
    delta.m_Cells = {Cell(1, 2, 3, 4, 5, 6, 7, 1)};
    CByteStream s;
    // With no terrain and nothing in m_CellsToSend, Write falls back on m_Cells. It writes n as 0
    // to mark the plain form, then a separate count of 1 and the record of 11 bytes.
    delta.Write(s, nullptr);
    const std::vector<uint8_t> bytes(s.GetData(), s.GetData() + s.GetLength());
    const std::vector<uint8_t> expected = {'X', 'P', 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                           1,   0,   2, 0, 3, 4, 5, 6, 7, 0, 1};
    EXPECT_EQ(bytes, expected);
    s.SetPosition(0);
    CTerrainDelta back;
    ASSERT_TRUE(back.Read(s));
    ASSERT_EQ(back.m_Cells.size(), 1u);
    EXPECT_TRUE(Same(back.m_Cells[0], delta.m_Cells[0]));
}

TEST(TerrainDeltaTest, OlderVersionsRead) {
    // Version 1: count, plain records without overlay and flag.
    CByteStream v1 = Header(1);
    v1.WriteInt32(1);
    for (int16_t v : {3, 4}) v1.WriteInt16(v);
    for (uint8_t b : {9, 2, 2}) v1.WriteByte(b);
    v1.WriteInt16(6);
    // Version 2: codes without overlay or flag; 126 carries terrain, height, passability.
    CByteStream v2 = Header(2);
    // n counts cells, not codes: 126 gives row 3, the run of 2 gives rows 4 and 5, and 40 gives
    // row 6 with terrain 8. In version 5 code 126 also carries colouring and flag, so a code has
    // to be read by its version.
    v2.WriteInt32(4);
    for (uint8_t b : {126, 44, 1, 3, 0, 9, 2, 5, 2, 40, 8}) v2.WriteByte(b);
    // Version 3 with n = 0: plain version-1 records.
    CByteStream v3 = Header(3);
    v3.WriteInt32(0);
    v3.WriteInt32(1);
    for (int16_t v : {3, 4}) v3.WriteInt16(v);
    for (uint8_t b : {9, 2, 2}) v3.WriteByte(b);
    v3.WriteInt16(6);
    // Version 4: 127 carries overlay and city but no flag.
    CByteStream v4 = Header(4);
    v4.WriteInt32(1);
    for (uint8_t b : {127, 3, 0, 4, 0, 9, 2, 2, 8, 6, 0}) v4.WriteByte(b);

    struct Case {
        CByteStream* stream;
        std::vector<STerrainCellRecord> cells;
    } cases[] = {
        {&v1, {Cell(3, 4, 9, 2, 2, 0, 6)}},
        {&v2, {Cell(300, 3, 9, 2, 5), Cell(300, 4, 9, 2, 5), Cell(300, 5, 9, 2, 5), Cell(300, 6, 8, 2, 5)}},
        {&v3, {Cell(3, 4, 9, 2, 2, 0, 6)}},
        {&v4, {Cell(3, 4, 9, 2, 2, 8, 6)}},
    };
    // Labels the cases by position, so they must stay in version order from 1.
    int version = 1;
    for (Case& c : cases) {
        SCOPED_TRACE(version++);
        c.stream->SetPosition(0);
        CTerrainDelta delta;
        ASSERT_TRUE(delta.Read(*c.stream));
        ASSERT_EQ(delta.m_Cells.size(), c.cells.size());
        for (size_t i = 0; i < c.cells.size(); ++i) EXPECT_TRUE(Same(delta.m_Cells[i], c.cells[i])) << i;
    }
}

TEST(TerrainDeltaTest, BadStreamsFailTheRead) {
    // n is written as given and not taken from the bytes, so a case can claim more cells than it
    // supplies.
    auto coded = [](int version, int n, std::vector<uint8_t> bytes) {
        CByteStream s = Header(version);
        s.WriteInt32(n);
        for (uint8_t b : bytes) s.WriteByte(b);
        return s;
    };
    // In the run past n, the first cell uses one of two and a run of 5 overshoots. On the 40 by 40
    // map, column 50 is outside, a run of 1 from row 39 reaches row 40, and 1601 is one more than
    // 40 * 40. A count of 1000 cannot come from five bytes even if each were a run of 35.
    struct Case {
        const char* name;
        CByteStream stream;
        int cellsX, cellsY;
    } cases[] = {
        {"code 37 is outside the table", coded(5, 1, {37, 1, 1, 1}), 0, 0},
        {"code 200 is outside the table", coded(5, 1, {200, 1, 1, 1}), 0, 0},
        {"code 123 did not exist in version 2", coded(2, 1, {123, 1, 1, 1, 1, 1}), 0, 0},
        {"a run of 0", coded(5, 1, {0}), 0, 0},
        {"a run past n", coded(5, 2, {81, 1, 1, 1, 1, 5}), 0, 0},
        {"n beyond the bytes", coded(5, 1000, {81, 1, 1, 1, 1}), 0, 0},
        {"a cell off the map", coded(5, 1, {81, 50, 1, 1, 1}), 40, 40},
        {"a run that leaves the map", coded(5, 2, {81, 1, 39, 1, 1, 1}), 40, 40},
        {"more cells than the map holds", coded(5, 1601, {81, 1, 1, 1, 1}), 40, 40},
        {"a negative plain count", coded(5, 0, {255, 255, 255, 255}), 0, 0},
        {"a version from the future", coded(6, 0, {0, 0, 0, 0}), 0, 0},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.stream.SetPosition(0);
        CTerrainDelta delta;
        EXPECT_FALSE(delta.Read(c.stream, c.cellsX, c.cellsY));
        // The stream must report the failure too, even where bytes are left unread, as with
        // version 6. Cells decoded before the bad code must not remain in the delta.
        EXPECT_TRUE(c.stream.HasOverrun());
        EXPECT_TRUE(delta.m_Cells.empty());
    }
}
