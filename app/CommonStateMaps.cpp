// Maps and scenarios: read-only world files read into the server world of a
// new game, and their header readers for the file lists.
#include "app/CommonState.h"
#include "core/BCString.h"
#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "core/ObjectReader.h"
#include "core/WorldFileFrame.h"
#include "objects/PoiPD.h"
#include "objects/Unit.h"
#include "platform/File.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/Player.h"
#include "world/ScenarioPopupText.h"
#include "world/WorldBuildDesc.h"

namespace {

constexpr int32_t kMapMagic = kMapFileMagic;
constexpr int32_t kScenarioMagic = kScenarioFileMagic;
constexpr int kMaxMapVersion = kMaxMapFileVersion;
constexpr int kMaxScenarioVersion = kMaxScenarioFileVersion;
constexpr unsigned kWorldFileReadLimit = 4000000;
constexpr unsigned kHeaderReadLimit = kWorldFileHeaderLimit;

// A count read from the stream that the remaining bytes can hold at minBytes each.
bool ReadCount(CByteStream& stream, int minBytes, int& count) {
    count = stream.GetInt32();
    if (stream.HasOverrun() || count < 0 || count > stream.GetRemaining() / std::max(minBytes, 1)) {
        // Marks the stream as overrun even when bytes are left, so a later HasOverrun test fails
        // as well.
        stream.SetOverrun();
        return false;
    }
    return true;
}

// The map editor's view a map or scenario was saved with (fields 7 and 8).
struct EditorView {
    // Stays false for files older than version 5 and for files saved without a view; values then
    // holds nothing to apply.
    bool present = false;
    float values[4] = {};
};

// Fields 7 to 13: the editor view and the byte maps of a map or scenario.
bool ReadWorldMaps(CByteStream& stream, CWorldDescServer& server, int version, int bitGridVersion, EditorView& view) {
    // The presence flag itself exists only from version 5. The short-circuit keeps an older file's
    // stream from being moved on by a byte that belongs to the next map.
    view.present = version >= 5 && stream.GetBool();
    if (view.present)
        for (float& value : view.values) value = stream.GetFloat();
    const CWorldBuildDesc& settings = *server.GetSettings();
    // One map cell covers 4 by 4 world units, so a world 1024 wide needs maps 256 cells wide. The
    // sizes come from the server's own settings, while ReadWorldBody sizes the maps from its
    // target record, so the two must agree on the world size.
    const int cellsX = settings.m_iWorldWidth / 4, cellsY = settings.m_iWorldHeight / 4;
    auto sized = [&](const CByteMap* map) { return map->GetWidth() == cellsX && map->GetHeight() == cellsY; };
    CByteMap* terrain = server.GetTerrainMap();
    CByteMap* height = server.GetLandTypeMap();
    CByteMap* passability = server.GetTerrainCodeMap();
    bool read;
    // Up to version 5 the three maps are stored raw; later versions store them run-length coded,
    // the terrain in a different form from the other two. The && chain reads them in file order
    // and stops at the first failure.
    if (version <= 5)
        read = terrain->DeserializeRaw(stream) && height->DeserializeRaw(stream) && passability->DeserializeRaw(stream);
    else
        read = terrain->DeserializeRle(stream) && height->DeserializeRle2(stream) && passability->DeserializeRle2(stream);
    // Each map carries its own size in the file. One that disagrees with the settings ends the
    // load, since later code indexes all these maps with the same cell coordinates.
    if (!read || !sized(terrain) || !sized(height) || !sized(passability)) return false;
    if (version >= 9 && (!server.GetMapColoringMap()->DeserializeRle2(stream) || !sized(server.GetMapColoringMap())))
        return false;
    // The mask entered the two file kinds at different versions: LoadMap passes 10 and
    // LoadScenario 11.
    if (version >= bitGridVersion) {
        CBitGrid& grid = server.GetImpassableMaskRef();
        if (!grid.Deserialize(stream) || grid.GetWidth() != cellsX || grid.GetHeight() != cellsY) return false;
    }
    // The wrap flags and full size are set again after reading, from the settings and not from the
    // file's maps. The colouring map is included even when the file was too old to hold one.
    for (CByteMap* map : {terrain, height, passability, server.GetMapColoringMap()}) {
        map->SetWrap(settings.m_bWrapX, settings.m_bWrapY);
        map->SetFullSize(settings.m_iWorldWidth, settings.m_iWorldHeight);
    }
    server.GetImpassableMaskRef().SetWrap(settings.m_bWrapX, settings.m_bWrapY);
    return !stream.HasOverrun();
}

bool ReadLinePoints(CByteStream& stream, CWorldDescServer& server) {
    // The old points go before the count is read, so a failed read leaves only the points read up
    // to the failure.
    server.RemoveAllMapLinePoints();
    int count = 0;
    if (!ReadCount(stream, 8, count)) return false;
    for (int i = 0; i < count; ++i) {
        auto point = std::make_unique<CMapLinePoint>();
        if (!point->Deserialize(stream)) return false;
        server.AddMapLinePoint(std::move(point));
    }
    return true;
}

bool ReadLabels(CByteStream& stream, CWorldDescServer& server) {
    server.RemoveAllMapLabels();
    int count = 0;
    if (!ReadCount(stream, 2, count)) return false;
    for (int i = 0; i < count; ++i) {
        auto label = std::make_unique<CMapLabel>();
        if (!label->Deserialize(stream)) return false;
        // A label without text is still read in full, which keeps the stream in step, and is then
        // dropped.
        if (!label->m_strText.IsEmpty()) server.AddMapLabel(std::move(label));
    }
    return true;
}

// Every city on a water cell makes that cell land of height 8.
void RaiseCitiesOnWater(CWorldDescServer& server) {
    for (IWorldPoi* poi : server.GetAllObjects()) {
        if (poi->GetKind() != enumPoiCity) continue;
        float x = 0, y = 0;
        poi->GetPosition(x, y);
        // Multiplying by 0.25 turns world units into cells, matching the division by 4 in
        // ReadWorldMaps: a city at (10, 7) lies in cell (2, 1).
        const int cx = static_cast<int>(x * 0.25f), cy = static_cast<int>(y * 0.25f);
        if (!server.IsLandCell(cx, cy)) server.SetTerrain(cx, cy, 8);
    }
}

// Must run after the objects are attached and the terrain is final, because the derived maps, node
// classes and regions are rebuilt from them.
void FinishWorld(CWorldDescServer& server) {
    CResourceTable& table = server.GetObjectTable();
    // Loaded objects keep their saved ids, so new ids start past the highest one: with a maximum
    // of 57 the next object gets 58.
    table.SetNextId(table.GetMaxId() + 1);
    server.RefreshDerivedMaps(true, true);
    server.RefreshNodeClasses();
    server.RebuildGeography();
    server.UpdateCoastalFlags();  // the cities were attached before the regions existed
}

// Clears what a map or scenario brings into the server world.
void PrepareServerWorld(CWorldDescServer& server) {
    server.RemoveAllObjects();
    server.DeleteAllGeos();
    server.RemoveAllMapLinePoints();
    server.ClearNationalBorderHistory();
}

// The server world cleared, the file read (at most 4,000,000 bytes), its
// preamble and header: the version, or 0 when the file is not of the kind.
template <class Header>
int OpenWorldFile(CWorldDescServer& server, const CString& path, int32_t magic, int maxVersion, CByteStream& stream) {
    // Clearing comes before the file is opened, so a missing or foreign file also leaves the
    // server world emptied.
    PrepareServerWorld(server);
    if (!stream.LoadFromFile(path, kWorldFileReadLimit)) return 0;
    const int version = ReadWorldFilePreamble(stream, magic, maxVersion);
    if (version == 0) return 0;
    Header header;
    header.m_strFileName = CBCString::FileNameFromPath(path);
    // The header's contents are not kept here. Reading it moves the stream to the settings record,
    // which the callers read next.
    return header.Read(stream) && !stream.HasOverrun() ? version : 0;
}

// Sizes the maps for the settings' world and reads fields 7 to 14.
bool ReadWorldBody(CByteStream& stream, CWorldDescServer& server, const CWorldBuildDesc& target, int version,
                   int bitGridVersion, EditorView& view) {
    const int w = target.m_iWorldWidth, h = target.m_iWorldHeight;
    // The size may come straight from the file, so it is checked before any map is allocated from
    // it.
    if (!CWorldDesc::IsReadableWorldSize(w, h)) return false;
    server.SizeMaps(w, h);
    server.CreateGrids();
    return ReadWorldMaps(stream, server, version, bitGridVersion, view) && server.CWorldDescBase::Deserialize(stream);
}

// The objects (count, then each in the save form); those keep() refuses are
// dropped, the others attached under their own ids.
template <class Keep>
bool ReadWorldObjects(CByteStream& stream, CWorldDescServer& server, Keep keep) {
    int count = 0;
    if (!ReadCount(stream, 1, count)) return false;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CStreamObject> object = ReadObject(stream, &server);
        // The cast is tested while object still owns the pointer, so an object of another type is
        // deleted on the early return. Only after that does ownership pass to owned, which deletes
        // the object if keep() refuses it.
        auto* base = dynamic_cast<CBaseObject*>(object.get());
        if (!base || stream.HasOverrun()) return false;
        object.release();
        std::unique_ptr<CBaseObject> owned(base);
        if (!keep(*base)) continue;
        const int id = base->GetObjectId();
        server.AttachObject(std::move(owned), id);
    }
    return true;
}

}  // namespace

bool CCommonState::LoadMap(const CString& path, CWorldBuildDesc* settings) {
    if (!m_pServerWorld) return false;
    CWorldDescServer& server = *m_pServerWorld;
    // Held until the load returns, so a thread that takes this lock does not see a half-filled
    // world.
    std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
    CByteStream stream;
    const int version = OpenWorldFile<CHeaderInformationForMap>(server, path, kMapMagic, kMaxMapVersion, stream);
    if (version == 0) return false;
    m_strCurrentFilePath = path;

    // Without a settings argument the file's record overwrites the server's own settings, which
    // GetSettings gives out as const.
    CWorldBuildDesc& target = settings ? *settings : const_cast<CWorldBuildDesc&>(*server.GetSettings());
    if (settings) {
        // With a settings argument the file's record is read into a temporary and only the world's
        // size, wrapping and the two values copied here are taken over. Players and the other
        // choices of the new game stay as the caller set them.
        CWorldBuildDesc stored;
        if (!stored.Deserialize(stream)) return false;
        settings->m_iAuxValue = stored.m_iAuxValue;
        settings->m_fElevationBrightness = stored.m_fElevationBrightness;
        settings->SetWorldSize(stored.m_iWorldWidth, stored.m_iWorldHeight);
        settings->m_bWrapX = stored.m_bWrapX;
        settings->m_bWrapY = stored.m_bWrapY;
        settings->m_strUnitsetFileName.Empty();
    } else if (!target.Deserialize(stream)) {
        return false;
    }
    EditorView view;
    if (!ReadWorldBody(stream, server, target, version, 10, view)) return false;
    if (version >= 4 && !ReadLinePoints(stream, server)) return false;
    if (version >= 7 && !ReadLabels(stream, server)) return false;

    // Resource sites are dropped only for a caller's settings with resources turned off; a map
    // loaded into the server's own settings keeps them.
    const bool dropSites = settings && !settings->m_bResources;
    auto keep = [&](CBaseObject& object) {
        auto* poi = dynamic_cast<IWorldPoi*>(&object);
        return !(dropSites && poi && poi->GetKind() == enumPoiResourceSource);
    };
    if (!ReadWorldObjects(stream, server, keep)) return false;
    RaiseCitiesOnWater(server);
    FinishWorld(server);
    // Applied last, so a load that fails earlier does not move the editor's view.
    if (view.present) m_UI.ApplyMapEditorView(view.values);
    return true;
}

bool CCommonState::LoadScenario(const CString& path, const CString& unitsetName, const CString& unitsetFileUID,
                                CWorldBuildDesc* settings) {
    if (!m_pServerWorld) return false;
    CWorldDescServer& server = *m_pServerWorld;
    std::lock_guard<qel::RecursiveMutex> lock(server.GetMutex());
    CByteStream stream;
    const int version =
        OpenWorldFile<CHeaderInformationForScenario>(server, path, kScenarioMagic, kMaxScenarioVersion, stream);
    if (version == 0) return false;
    m_strCurrentFilePath = path;

    CWorldBuildDesc& target = settings ? *settings : const_cast<CWorldBuildDesc&>(*server.GetSettings());
    if (settings) {
        // Read only to move the stream past the record. The caller's settings stay in force, so
        // their world size must already match the scenario's maps or ReadWorldBody fails.
        CWorldBuildDesc stored;
        if (!stored.Deserialize(stream)) return false;
        if (!unitsetName.IsEmpty()) settings->m_strUnitsetFileName = unitsetName;
    } else {
        if (!target.Deserialize(stream)) return false;
        if (!unitsetName.IsEmpty()) {
            target.m_strUnitsetFileName = unitsetName;
            // Despite its name, m_strUnitsetTitle holds the rules set's file UID here, and
            // SelectUnitset receives it as such below.
            target.m_strUnitsetTitle = unitsetFileUID;
        }
    }
    // The rules set must be in place before the objects are read, because units without a template
    // are dropped further down. The user may be asked for a replacement, so the name and UID of
    // the set actually chosen are written back to the record.
    SetUnitset(SelectUnitset(target.m_strUnitsetFileName, target.m_strUnitsetTitle, true));
    if (!m_pUnitset) return false;
    target.m_strUnitsetFileName = m_pUnitset->GetFileName();
    target.m_strUnitsetTitle = m_pUnitset->GetFileUID();

    EditorView view;
    if (!ReadWorldBody(stream, server, target, version, 11, view)) return false;
    int count = 0;
    // The popup texts lie between the world body and the line points, so they must be read at this
    // place.
    if (version >= 12) {
        if (!ReadCount(stream, 9, count)) return false;
        for (int i = 0; i < count; ++i) {
            auto text = std::make_unique<CScenarioPopupText>();
            if (!text->Deserialize(stream)) return false;
            server.AddPopupText(std::move(text));
        }
    }
    if (version >= 4 && !ReadLinePoints(stream, server)) return false;
    if (version >= 7 && !ReadLabels(stream, server)) return false;

    auto keep = [&](CBaseObject& object) {
        auto* poi = dynamic_cast<IWorldPoi*>(&object);
        // A unit whose template is not found is left out of the world, and the load goes on.
        if (auto* unit = dynamic_cast<CUnit*>(&object); unit && !unit->GetTemplate()) return false;
        // Unlike LoadMap, this follows the resources setting of whichever record is in use, also
        // when the caller passed none.
        if (!target.m_bResources && poi && poi->GetKind() == enumPoiResourceSource) return false;
        return !(poi && poi->IsRemoved());
    };
    if (!ReadWorldObjects(stream, server, keep)) return false;
    RaiseCitiesOnWater(server);
    for (const auto& p : target.m_Players) p->LoadFlagSprite();
    CResourceTable& table = server.GetObjectTable();
    table.SetNextId(table.GetMaxId() + 1);
    if (!server.GetRelations().Deserialize(stream)) return false;

    if (!ReadCount(stream, 5, count)) return false;
    for (int i = 0; i < count; ++i) {
        const int player = stream.GetInt32();
        CString name;
        // Names are ANSI strings up to version 7 and Unicode after that; reading the wrong form
        // would put the stream out of step for everything that follows.
        if (version <= 7)
            stream.ReadAnsiString(name);
        else
            name = stream.GetUnicodeString();
        if (stream.HasOverrun()) return false;
        // Entries for players outside 1 to 10 and repeated techs are skipped after being read,
        // without failing the load.
        if (player >= 1 && player <= 10 && !server.HasPlayerTech(player, name)) server.AddPlayerTech(player, name);
    }
    if (!ReadCount(stream, 5, count)) return false;
    for (int i = 0; i < count; ++i) {
        const int player = stream.GetInt32();
        CBoolMap area;
        // The area is read before the player number is judged, since skipping it unread would
        // leave the stream in the middle of the record.
        if (!area.Deserialize(stream)) return false;
        if (player < 1 || player > 10) continue;
        // Makes room for the record before it is looked up: in a four-player scenario an area for
        // player 6 asks for 6 records, one for player 2 asks for 4.
        server.SetDiscoveredMapCount(std::max(player, target.m_iPlayerCount));
        if (CPlayerDiscoveredMap* record = server.GetPlayerDiscoveredMap(player)) record->m_Map = std::move(area);
    }
    if (version >= 10) {
        if (!ReadCount(stream, 15, count)) return false;
        for (int i = 0; i < count; ++i) {
            auto unit = std::make_unique<CReinforcementUnit>();
            if (!unit->Read(stream)) return false;
            server.AddReinforcementUnit(std::move(unit));
        }
    }
    FinishWorld(server);
    if (view.present) m_UI.ApplyMapEditorView(view.values);
    return true;
}

namespace {

// Reads the start of a file for a list without touching the server world. False means the file
// could not be loaded or its preamble did not match; a header that fails to read still gives true,
// so callers must look at m_bValid.
template <class Header>
bool ReadWorldFileHeaderAt(const CString& path, int32_t magic, int maxVersion, Header* header,
                         CWorldBuildDesc* settings) {
    CByteStream stream;
    if (!stream.LoadFromFile(path, kHeaderReadLimit)) return false;
    if (ReadWorldFilePreamble(stream, magic, maxVersion) == 0) return false;
    Header temporary;
    // The header is read even when the caller wants only the settings, because the settings record
    // follows it in the stream.
    Header& target = header ? *header : temporary;
    target.m_strFileName = CBCString::FileNameFromPath(path);
    if (target.Read(stream) && !stream.HasOverrun()) {
        target.m_bValid = target.m_bLocal = target.m_bPresent = true;
        // Asked of the file system, since the stream was loaded under the header limit and need
        // not hold the whole file. A negative result leaves m_iFileSize as it was.
        const int64_t size = qel::GetFileSize(path);
        if (size >= 0) target.m_iFileSize = static_cast<int>(size);
    } else {
        target.m_bValid = false;
    }
    if (settings) settings->Deserialize(stream);
    return true;
}

}  // namespace

// Needs no server world and takes no lock, unlike LoadMap; either output pointer may be null.
bool CCommonState::ReadMapHeader(const CString& path, CHeaderInformationForMap* header, CWorldBuildDesc* settings) {
    return ReadWorldFileHeaderAt(path, kMapMagic, kMaxMapVersion, header, settings);
}

bool CCommonState::ReadScenarioHeader(const CString& path, CHeaderInformationForScenario* header,
                                      CWorldBuildDesc* settings) {
    return ReadWorldFileHeaderAt(path, kScenarioMagic, kMaxScenarioVersion, header, settings);
}
