/*
 * Packs changed terrain cells into few bytes and unpacks them. Write codes the cells of
 * m_CellsToSend against the cell before them, with values from the source, or stores m_Cells as
 * plain records when no cells are to be sent. Read accepts both forms and fills m_Cells. Writer
 * and reader must step through the same previous cell, starting from a default record, so
 * ChooseCode, WriteCoded and ReadCode have to change together. Cells listed down a column, y
 * rising by one, pack best.
 */
#include "server/TerrainDelta.h"

#include <cstring>

#include "core/ByteStream.h"

namespace {

// Codes of the coded form (bytes 1..35 are runs).
enum : uint8_t {
    // In these notes height is m_uLandType, passability m_uTerrainCode, overlay m_uMapColouring
    // and flag m_uImpassable. The values are part of the stream form, and the last three must stay
    // in rising order because WriteCoded and ReadCode compare codes with >=.
    kTerrain = 40,             // next row: terrain
    kHeightBoth = 41,          // next row: height = passability
    kTerrainHeight = 42,       // next row: terrain, height = passability
    kTerrainHeightPass = 43,   // next row: terrain, height, passability
    kSmallTerrain = 80,        // byte x, y: terrain
    kSmallTerrainHeight = 81,  // byte x, y: terrain, height = passability
    kTerrainAt = 82,
    kTerrainHeightAt = 83,
    kSmallNoCity = 123,        // byte x, y: terrain, height, passability; city 0
    kNoCityAt = 124,
    kSmallOverlay = 125,       // byte x, y: ... overlay; city 0
    kOverlayFlagAt = 126,      // ... overlay, flag; city 0
    kFull = 127,
};

// Must mirror GetAt. A small position takes 2 bytes instead of 4 and can hold only 0 to 255, a
// range that ChooseCode has checked.
void Put(CByteStream& s, const STerrainCellRecord& c, bool small) {
    if (small) {
        s.WriteByte(static_cast<uint8_t>(c.m_iX));
        s.WriteByte(static_cast<uint8_t>(c.m_iY));
    } else {
        s.WriteInt16(c.m_iX);
        s.WriteInt16(c.m_iY);
    }
}

// The byte that codes the cell against the previous one (0 for a run).
uint8_t ChooseCode(const STerrainCellRecord& c, const STerrainCellRecord& prev) {
    const bool column = c.m_iX == prev.m_iX && c.m_iY == prev.m_iY + 1;
    const bool t = c.m_uTerrain == prev.m_uTerrain;
    const bool h = c.m_uLandType == prev.m_uLandType;
    const bool p = c.m_uTerrainCode == prev.m_uTerrainCode;
    const bool o = c.m_uMapColouring == prev.m_uMapColouring;
    const bool city = c.m_iCityId == prev.m_iCityId;
    const bool f = c.m_uImpassable == prev.m_uImpassable;
    const bool ph = c.m_uTerrainCode == c.m_uLandType;
    const bool small = c.m_iX >= 0 && c.m_iX <= 255 && c.m_iY >= 0 && c.m_iY <= 255;
    const bool noCity = c.m_iCityId == 0;
    // The codes up to kTerrainHeightAt do not store these three fields, and the reader takes them
    // from the previous cell, so they must be equal.
    const bool keep = o && city && f;
    // Shorter codes are tested before longer ones that would fit too. After a cell at (4, 7), an
    // equal cell at (4, 8) returns 0. If only its terrain differs it gets kTerrain, 2 bytes; the
    // same change at (9, 8) gets kSmallTerrain, 4 bytes, and at (300, 8) kTerrainAt, 6 bytes.
    if (column && t && h && p && keep) return 0;
    if (column && h && p && keep) return kTerrain;
    if (column && t && ph && keep) return kHeightBoth;
    if (column && ph && keep) return kTerrainHeight;
    if (column && keep) return kTerrainHeightPass;
    if (small && h && p && keep) return kSmallTerrain;
    if (small && ph && keep) return kSmallTerrainHeight;
    if (h && p && keep) return kTerrainAt;
    if (ph && keep) return kTerrainHeightAt;
    if (small && o && noCity && f) return kSmallNoCity;
    if (o && noCity && f) return kNoCityAt;
    if (small && noCity && f) return kSmallOverlay;
    if (noCity) return kOverlayFlagAt;
    return kFull;
}

void WriteCoded(CByteStream& s, const STerrainCellRecord& c, uint8_t code) {
    s.WriteByte(code);
    switch (code) {
        case kTerrain: s.WriteByte(c.m_uTerrain); break;
        case kHeightBoth: s.WriteByte(c.m_uLandType); break;
        case kTerrainHeight:
            s.WriteByte(c.m_uTerrain);
            s.WriteByte(c.m_uLandType);
            break;
        case kTerrainHeightPass:
            s.WriteByte(c.m_uTerrain);
            s.WriteByte(c.m_uLandType);
            s.WriteByte(c.m_uTerrainCode);
            break;
        case kSmallTerrain:
        case kTerrainAt:
            Put(s, c, code == kSmallTerrain);
            s.WriteByte(c.m_uTerrain);
            break;
        case kSmallTerrainHeight:
        case kTerrainHeightAt:
            Put(s, c, code == kSmallTerrainHeight);
            s.WriteByte(c.m_uTerrain);
            s.WriteByte(c.m_uLandType);
            break;
        default:  // 123..127
            Put(s, c, code == kSmallNoCity || code == kSmallOverlay);
            s.WriteByte(c.m_uTerrain);
            s.WriteByte(c.m_uLandType);
            s.WriteByte(c.m_uTerrainCode);
            // Codes 125 to 127 add the overlay, 126 and 127 also the flag, and only 127 the city,
            // which sits between the two. ReadCode takes the bytes in this same order.
            if (code >= kSmallOverlay) s.WriteByte(c.m_uMapColouring);
            if (code == kFull) s.WriteInt16(c.m_iCityId);
            if (code >= kOverlayFlagAt) s.WriteByte(c.m_uImpassable);
            break;
    }
}

// Plain records: version 1 has no overlay and no flag, version 4 no flag.
void WritePlain(CByteStream& s, const STerrainCellRecord& c) {
    s.WriteInt16(c.m_iX);
    s.WriteInt16(c.m_iY);
    s.WriteByte(c.m_uTerrain);
    s.WriteByte(c.m_uLandType);
    s.WriteByte(c.m_uTerrainCode);
    s.WriteByte(c.m_uMapColouring);
    s.WriteInt16(c.m_iCityId);
    s.WriteByte(c.m_uImpassable);
}

int PlainSize(int version) { return version <= 3 ? 8 : version == 4 ? 9 : 10; }

STerrainCellRecord ReadPlain(CByteStream& s, int version) {
    STerrainCellRecord c;
    c.m_iX = s.GetInt16();
    c.m_iY = s.GetInt16();
    c.m_uTerrain = s.GetByte();
    c.m_uLandType = s.GetByte();
    c.m_uTerrainCode = s.GetByte();
    if (version >= 4) c.m_uMapColouring = s.GetByte();
    c.m_iCityId = s.GetInt16();
    if (version >= 5) c.m_uImpassable = s.GetByte();
    return c;
}

void GetAt(CByteStream& s, STerrainCellRecord& c, bool small) {
    if (small) {
        c.m_iX = s.GetByte();
        c.m_iY = s.GetByte();
    } else {
        c.m_iX = s.GetInt16();
        c.m_iY = s.GetInt16();
    }
}

// One explicit code read against the previous cell; false for a code the
// version does not know.
bool ReadCode(CByteStream& s, uint8_t code, int version, STerrainCellRecord& c) {
    // Version 4 streams hold the overlay but not the flag; a field that the version lacks keeps
    // the previous cell's value.
    const bool withFlag = version >= 5;
    const bool withOverlay = version >= 4;
    switch (code) {
        case kTerrain:
        case kHeightBoth:
        case kTerrainHeight:
        case kTerrainHeightPass:
            c.m_iY = static_cast<int16_t>(c.m_iY + 1);
            if (code != kHeightBoth) c.m_uTerrain = s.GetByte();
            if (code != kTerrain) c.m_uLandType = s.GetByte();
            if (code == kHeightBoth || code == kTerrainHeight) c.m_uTerrainCode = c.m_uLandType;
            if (code == kTerrainHeightPass) c.m_uTerrainCode = s.GetByte();
            return true;
        case kSmallTerrain:
        case kTerrainAt:
        case kSmallTerrainHeight:
        case kTerrainHeightAt:
            GetAt(s, c, code == kSmallTerrain || code == kSmallTerrainHeight);
            c.m_uTerrain = s.GetByte();
            if (code == kSmallTerrainHeight || code == kTerrainHeightAt) {
                c.m_uLandType = s.GetByte();
                c.m_uTerrainCode = c.m_uLandType;
            }
            return true;
        case kSmallNoCity:
        case kNoCityAt:
            // These two codes leave the overlay out to save a byte, which has a meaning only in
            // versions that store one.
            if (!withOverlay) return false;
            [[fallthrough]];
        case kSmallOverlay:
        case kOverlayFlagAt:
        case kFull:
            GetAt(s, c, code == kSmallNoCity || code == kSmallOverlay);
            c.m_uTerrain = s.GetByte();
            c.m_uLandType = s.GetByte();
            c.m_uTerrainCode = s.GetByte();
            if (withOverlay && code >= kSmallOverlay) c.m_uMapColouring = s.GetByte();
            // In this group a code other than kFull means city 0, not the previous cell's city.
            c.m_iCityId = code == kFull ? s.GetInt16() : int16_t{0};
            if (withFlag && code >= kOverlayFlagAt) c.m_uImpassable = s.GetByte();
            return true;
        default:
            return false;
    }
}

}  // namespace

void CTerrainDelta::Write(CByteStream& stream, const ITerrainCellSource* source) const {
    stream.WriteTag("XP");
    stream.WriteInt32(kVersion);
    stream.WriteInt32(static_cast<int32_t>(m_CellsToSend.size()));
    if (m_CellsToSend.empty()) {
        stream.WriteInt32(static_cast<int32_t>(m_Cells.size()));
        for (const STerrainCellRecord& cell : m_Cells) WritePlain(stream, cell);
        return;
    }
    STerrainCellRecord prev;
    // Value of the run byte just written that may still grow, or 0 when there is none. On reaching
    // 35 it returns to 0, so 37 cells that each continue the last become the bytes 35 and 2.
    int run = 0;
    for (const SGridPoint& point : m_CellsToSend) {
        STerrainCellRecord cell;
        // The position comes from the point whatever the source does. Without a source the cell
        // keeps its default values.
        if (source) source->GetTerrainCell(point.m_iX, point.m_iY, cell);
        cell.m_iX = static_cast<int16_t>(point.m_iX);
        cell.m_iY = static_cast<int16_t>(point.m_iY);
        const uint8_t code = ChooseCode(cell, prev);
        if (code != 0) {
            WriteCoded(stream, cell, code);
            run = 0;
        } else if (run >= 1 && run <= kMaxRun) {
            // Lengthen the run byte just written.
            stream.SetPosition(stream.GetPosition() - 1);
            stream.WriteByte(static_cast<uint8_t>(run + 1));
            run = run + 1 == kMaxRun ? 0 : run + 1;
        } else {
            stream.WriteByte(1);
            run = 1;
        }
        prev = cell;
    }
}

bool CTerrainDelta::Read(CByteStream& stream, int cellsX, int cellsY) {
    // Both lists are emptied first, so a delta that has been read writes itself back in the plain
    // form.
    m_CellsToSend.clear();
    m_Cells.clear();
    // On failure the caller gets no cells at all, not the part read so far.
    auto fail = [&] {
        m_Cells.clear();
        stream.SetOverrun();
        return false;
    };
    (void)stream.GetStringA();
    const int version = stream.GetInt32();
    if (stream.HasOverrun() || version < 1 || version > kVersion) return fail();
    // With a size of zero or less on either side, positions and counts are not held against a map.
    // The cell total is taken in 64 bits so that the product cannot overflow.
    const bool bounded = cellsX > 0 && cellsY > 0;
    const long long mapCells = bounded ? static_cast<long long>(cellsX) * cellsY : 0;
    auto onMap = [&](const STerrainCellRecord& c) {
        return !bounded || (c.m_iX >= 0 && c.m_iY >= 0 && c.m_iX < cellsX && c.m_iY < cellsY);
    };
    auto tooMany = [&](long long count) { return count < 0 || (bounded && count > mapCells); };

    int n = version == 1 ? 0 : stream.GetInt32();
    if (stream.HasOverrun() || tooMany(n)) return fail();
    // Version 1 has no coded count, version 2 has nothing but the coded form, and later versions
    // store a plain count and its records when the coded count is 0. Versions 1 to 3 share one
    // plain layout.
    if (n == 0 && version != 2) {
        const int plainVersion = version <= 3 ? 1 : version;
        const int m = stream.GetInt32();
        if (stream.HasOverrun() || tooMany(m) || m > stream.GetRemaining() / PlainSize(plainVersion)) return fail();
        m_Cells.reserve(static_cast<size_t>(m));
        for (int i = 0; i < m; ++i) {
            STerrainCellRecord c = ReadPlain(stream, plainVersion);
            if (stream.HasOverrun() || !onMap(c)) return fail();
            m_Cells.push_back(c);
        }
        return true;
    }
    // Every byte codes at most one run of 35 cells.
    if (n > 0 && static_cast<long long>(n) > static_cast<long long>(stream.GetRemaining()) * kMaxRun) return fail();
    m_Cells.reserve(static_cast<size_t>(n));
    STerrainCellRecord prev;
    while (static_cast<int>(m_Cells.size()) < n) {
        const uint8_t code = stream.GetByte();
        if (stream.HasOverrun()) return fail();
        if (code <= kMaxRun) {
            // A zero would make no progress, and a run may not pass the announced total: with n at
            // 40 and 38 cells read, a run of 3 fails.
            if (code == 0 || code > n - static_cast<int>(m_Cells.size())) return fail();
            // From (4, 7) a byte of 3 gives (4, 8), (4, 9) and (4, 10), each with the values of
            // the previous cell.
            for (int k = 0; k < code; ++k) {
                prev.m_iY = static_cast<int16_t>(prev.m_iY + 1);
                if (!onMap(prev)) return fail();
                m_Cells.push_back(prev);
            }
            continue;
        }
        STerrainCellRecord c = prev;
        if (!ReadCode(stream, code, version, c) || stream.HasOverrun() || !onMap(c)) return fail();
        m_Cells.push_back(c);
        prev = c;
    }
    return true;
}
