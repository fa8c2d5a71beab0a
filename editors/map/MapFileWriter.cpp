/*
 * Writes a world and its settings as a map or a scenario, through one routine for both. The two
 * share most blocks but differ in magic, version and header, and a scenario adds popup texts,
 * relations, technologies, discovered areas and reinforcements. The order of the writes is the
 * file format, so a step moved or added here must be matched by the loaders. Saving builds the
 * whole file in memory, checks its size and only then goes to disk.
 */
#include "editors/map/MapFileWriter.h"

#include <mutex>
#include <string>
#include <vector>

#include "core/BCString.h"
#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForMap.h"
#include "core/HeaderInformationForScenario.h"
#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "objects/PoiPD.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "platform/TextCodec.h"
#include "server/WorldDescServer.h"
#include "world/BaseObject.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/Player.h"
#include "world/ScenarioPopupText.h"
#include "world/WorldBuildDesc.h"

namespace {

// What field 3 names; the loaders read it and pass it by.
constexpr const wchar_t* kMapFileAppVersion = L"1.0.1";
// The header's preview picture, as the game's saves make it.
constexpr int kMapFilePreviewWidth = 240;
constexpr int kMapFilePreviewHeight = 100;
// Player numbers run from 1 up to and including this value in the loops below.
constexpr int kMapFileMaxPlayers = 10;

// A template because the two header types are filled through the same member names; what differs
// between them is set by the caller.
template <class Header>
void FillMapHeader(Header& header, CWorldDescServer& world, const CWorldBuildDesc& settings) {
    // The header holds a quarter of the world's size in whole numbers: a width of 1000 is written
    // as 250.
    header.m_iWidth = settings.m_iWorldWidth / 4;
    header.m_iHeight = settings.m_iWorldHeight / 4;
    header.m_bWrapLeftRight = settings.m_bWrapX;
    header.m_bWrapTopBottom = settings.m_bWrapY;
    int w = 0, h = 0;
    CString cells;
    world.BuildMapPreviewText(kMapFilePreviewWidth, kMapFilePreviewHeight, w, h, cells);
    // The text must hold one character per preview cell, so a 240 by 100 result needs 24,000. On a
    // mismatch the header goes out without this preview.
    if (cells.GetLength() == w * h) header.SetMapPreview(w, h, qel::WideToUtf8(cells));
}

// The objects a file keeps: those in play, in the world's order.
std::vector<CBaseObject*> CollectSavedObjects(CWorldDescServer& world) {
    // The pointers are borrowed from the world, so the list is used only while WriteCommon holds
    // the world's mutex.
    std::vector<CBaseObject*> objects;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        if (poi->IsRemoved()) continue;
        if (auto* object = dynamic_cast<CBaseObject*>(poi)) objects.push_back(object);
    }
    return objects;
}

}  // namespace

CMapFileWriter::CMapFileWriter(CWorldDescServer& world, const CWorldBuildDesc& settings)
    : m_World(world), m_Settings(settings) {}

CString CMapFileWriter::TitleFor(const CString& path) const {
    // The writer's own title wins, then the settings' title, then the file name without its
    // extension.
    if (!m_strTitle.IsEmpty()) return m_strTitle;
    if (!m_Settings.m_strMapTitle.IsEmpty()) return m_Settings.m_strMapTitle;
    if (path.IsEmpty()) return CString();
    CString name = CBCString::FileNameFromPath(path);
    const int dot = name.ReverseFind(L'.');
    // Only the last extension is cut: "Delta.v2.map" gives "Delta.v2". A name whose only dot comes
    // first, such as ".map", is kept whole, since cutting it would leave an empty title.
    return dot > 0 ? name.Left(dot) : name;
}

void CMapFileWriter::WriteMap(CByteStream& out) const { WriteCommon(out, false); }

void CMapFileWriter::WriteScenario(CByteStream& out) const { WriteCommon(out, true); }

void CMapFileWriter::WriteCommon(CByteStream& s, bool scenario) const {
    // Held to the end so that each count still matches the elements written after it, and the
    // blocks describe the same state of the world.
    std::lock_guard<qel::RecursiveMutex> lock(m_World.GetMutex());
    const CString title = TitleFor(m_strPathTitle);
    const CString description = m_strDescription.IsEmpty() ? m_Settings.m_strDescription : m_strDescription;

    // Fields 1 to 5: magic, version, application version, integrity text, header.
    s.WriteInt32(scenario ? kScenarioMagic : kMapMagic);
    s.WriteInt32(scenario ? kScenarioVersion : kMapVersion);
    s.WriteAnsiString(kMapFileAppVersion);
    s.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    if (scenario) {
        CHeaderInformationForScenario header;
        header.m_strTitle = title;
        header.m_strVersion = m_strVersion;
        header.m_strDescription = description;
        header.m_iPlayers = m_Settings.m_iPlayerCount;
        CString nations;
        for (const auto& player : m_Settings.m_Players) {
            // The separator goes in only once there is text before it, so names A and B give "A,
            // B".
            if (!nations.IsEmpty()) nations += L", ";
            nations += player->GetName();
        }
        header.m_strNations = nations;
        header.SetRulesSet(m_Settings.m_strUnitsetFileName, m_Settings.m_strUnitsetTitle);
        FillMapHeader(header, m_World, m_Settings);
        header.Write(s);
    } else {
        CHeaderInformationForMap header;
        header.m_strTitle = title;
        header.m_strVersion = m_strVersion;
        header.m_strDescription = description;
        // A map's player count comes from the start cities placed in the world, while a scenario
        // takes it from the settings.
        header.m_iPlayers = m_World.CountStartCities();
        FillMapHeader(header, m_World, m_Settings);
        header.Write(s);
    }
    // Fields 6 to 8: settings and the editor's view.
    m_Settings.Serialize(s);
    // The flag is written even without a view, because it tells the reader whether the values
    // follow.
    s.WriteBool(m_View.present);
    if (m_View.present)
        for (float value : m_View.values) s.WriteFloat(value);
    // Fields 9 to 13: the cell maps, the colouring and the impassable grid.
    m_World.GetTerrainMap()->SerializeRle(s);
    m_World.GetLandTypeMap()->SerializeRle2(s);
    m_World.GetTerrainCodeMap()->SerializeRle2(s);
    m_World.GetMapColoringMap()->SerializeRle2(s);
    m_World.GetImpassableMaskRef().Serialize(s);
    // The geography block (the road chunks).
    m_World.CWorldDescBase::Serialize(s);
    if (scenario) {
        const auto& texts = m_World.GetPopupTexts();
        s.WriteInt32(static_cast<int32_t>(texts.size()));
        for (const auto& text : texts) text->Serialize(s);
    }
    {
        // Taken while the world's mutex is already held; code that needs both should lock in this
        // order to avoid a deadlock. The braces release it before the labels are locked.
        std::lock_guard<qel::RecursiveMutex> points(m_World.GetLinePointMutex());
        const auto& linePoints = m_World.GetMapLinePoints();
        s.WriteInt32(static_cast<int32_t>(linePoints.size()));
        for (const auto& point : linePoints) point->Serialize(s);
    }
    {
        std::lock_guard<qel::RecursiveMutex> labels(m_World.GetLabelMutex());
        // Filtered before the count is written, so the count covers only what follows: five labels
        // with two empty ones give 3.
        std::vector<const CMapLabel*> kept;
        for (const auto& label : m_World.GetMapLabels())
            if (!label->m_strText.IsEmpty()) kept.push_back(label.get());  // the loaders drop empty ones
        s.WriteInt32(static_cast<int32_t>(kept.size()));
        for (const CMapLabel* label : kept) label->Serialize(s);
    }
    const std::vector<CBaseObject*> objects = CollectSavedObjects(m_World);
    s.WriteInt32(static_cast<int32_t>(objects.size()));
    for (CBaseObject* object : objects) object->Serialize(s);
    // A map file ends here.
    if (!scenario) return;

    // Fields 19 to 22: relations, technologies, discovered areas, reinforcements.
    m_World.GetRelations().Serialize(s);
    // The world keeps its technologies as (player, name) pairs; those of the
    // rules set in force are the ones a scenario can name.
    std::vector<std::pair<int, CString>> techs;
    // Without a common state or a rules set the list stays empty and a count of 0 is written. A
    // technology the world holds but the rules set lacks is not saved.
    if (const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr)
        for (int player = 1; player <= kMapFileMaxPlayers; ++player)
            for (const auto& technology : unitset->GetTechnologies())
                if (m_World.HasPlayerTech(player, technology->GetName())) techs.emplace_back(player, technology->GetName());
    s.WriteInt32(static_cast<int32_t>(techs.size()));
    for (const auto& [player, name] : techs) {
        s.WriteInt32(player);
        s.WriteUnicodeString(name);
    }
    std::vector<const CPlayerDiscoveredMap*> areas;
    // Players without an area are left out, so each entry carries its player number: areas for 1
    // and 4 give a count of 2.
    for (int player = 1; player <= kMapFileMaxPlayers; ++player)
        if (const CPlayerDiscoveredMap* area = m_World.GetPlayerDiscoveredMap(player)) areas.push_back(area);
    s.WriteInt32(static_cast<int32_t>(areas.size()));
    for (const CPlayerDiscoveredMap* area : areas) {
        s.WriteInt32(area->m_iPlayer);
        area->m_Map.Serialize(s);
    }
    const auto& reinforcements = m_World.GetReinforcementUnits();
    s.WriteInt32(static_cast<int32_t>(reinforcements.size()));
    for (const auto& unit : reinforcements) unit->Write(s);
}

EMapFileSave CMapFileWriter::SaveMap(const CString& path) const { return Save(path, false); }

EMapFileSave CMapFileWriter::SaveScenario(const CString& path) const { return Save(path, true); }

EMapFileSave CMapFileWriter::Save(const CString& path, bool scenario) const {
    CByteStream stream;
    // Lends the file name to TitleFor during this save. It is emptied afterwards so that a later
    // write to a bare stream does not take its title from this path.
    m_strPathTitle = path;
    WriteCommon(stream, scenario);
    m_strPathTitle.Empty();
    // Returns before the disk is touched, so an existing file at the path stays as it was. A
    // stream of exactly the limit is still saved.
    if (stream.GetLength() > kReadLimit) return EMapFileSave::TooLarge;
    return stream.SaveToFile(path) ? EMapFileSave::Saved : EMapFileSave::WriteFailed;
}

// A successful save gives an empty text. The failure messages show the file name without its
// folder.
CString CMapFileWriter::GetResultText(EMapFileSave result, const CString& path) {
    const CString name = CBCString::FileNameFromPath(path);
    switch (result) {
        case EMapFileSave::Saved: return CString();
        case EMapFileSave::TooLarge:
            return FormatString(GetLanguageText(2940, L"Cannot save %s: the map is too large to be loaded again. "
                                                       L"Make it smaller or simpler and save again."),
                                name.GetString());
        case EMapFileSave::WriteFailed:
            return FormatString(
                GetLanguageText(2941, L"Cannot save %s: the file could not be written. The old file is kept."),
                name.GetString());
    }
    return CString();
}
