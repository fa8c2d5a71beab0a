// Writes the edited world as a ".scen" file (version 12), as the editor's
// Save Map will: header, settings, the grids, popups, objects, relations,
// free technologies, discovered areas and reinforcements. The round trip
// tests read it back through the common state's scenario loader. Kept in
// this one place so the editor's own writer can take its role.
#pragma once

#include <memory>

#include "app/CommonState.h"
#include "core/BCString.h"
#include "core/BitGrid.h"
#include "core/ByteMap.h"
#include "core/ByteStream.h"
#include "core/HeaderInformationForScenario.h"
#include "objects/PoiPD.h"
#include "rules/TechnologyDesc.h"
#include "rules/Unitset.h"
#include "server/WorldDescServer.h"
#include "world/ScenarioPopupText.h"
#include "world/WorldBuildDesc.h"

namespace qel::editor::test {

inline bool WriteEditedScenario(CWorldDescServer& world, const CString& path) {
    const CWorldBuildDesc& settings = *world.GetSettings();
    CByteStream s;
    s.WriteInt32(0x11779F2C);
    s.WriteInt32(12);
    s.WriteAnsiString(L"1.0.1");
    s.WriteStringA(CBCString::GetFixedChecksumText(std::string()));
    CHeaderInformationForScenario header;
    header.m_strTitle = L"Edited";
    header.m_iPlayers = settings.m_iPlayerCount;
    header.m_strUnitsetFileName = settings.m_strUnitsetFileName;
    header.Write(s);
    settings.Serialize(s);
    s.WriteBool(false);  // no editor view
    world.GetTerrainMap()->SerializeRle(s);
    world.GetLandTypeMap()->SerializeRle2(s);
    world.GetTerrainCodeMap()->SerializeRle2(s);
    world.GetMapColoringMap()->SerializeRle2(s);
    world.GetImpassableMaskRef().Serialize(s);
    world.CWorldDescBase::Serialize(s);
    s.WriteInt32(static_cast<int32_t>(world.GetPopupTexts().size()));
    for (const auto& text : world.GetPopupTexts()) text->Serialize(s);
    s.WriteInt32(0);  // line points
    s.WriteInt32(0);  // labels
    std::vector<CBaseObject*> objects;
    for (IWorldPoi* poi : world.GetAllObjects())
        if (auto* object = dynamic_cast<CBaseObject*>(poi)) objects.push_back(object);
    s.WriteInt32(static_cast<int32_t>(objects.size()));
    for (CBaseObject* object : objects) object->Serialize(s);
    world.GetRelations().Serialize(s);
    std::vector<std::pair<int, CString>> techs;
    if (const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr)
        for (const auto& technology : unitset->GetTechnologies())
            for (int player = 1; player <= 10; ++player)
                if (world.HasPlayerTech(player, technology->GetName())) techs.emplace_back(player, technology->GetName());
    s.WriteInt32(static_cast<int32_t>(techs.size()));
    for (const auto& [player, name] : techs) {
        s.WriteInt32(player);
        s.WriteUnicodeString(name);
    }
    int discovered = 0;
    for (int player = 1; player <= 10; ++player) discovered += world.GetPlayerDiscoveredMap(player) != nullptr;
    s.WriteInt32(discovered);
    for (int player = 1; player <= 10; ++player)
        if (const CPlayerDiscoveredMap* record = world.GetPlayerDiscoveredMap(player)) {
            s.WriteInt32(player);
            record->m_Map.Serialize(s);
        }
    s.WriteInt32(static_cast<int32_t>(world.GetReinforcementUnits().size()));
    for (const auto& unit : world.GetReinforcementUnits()) unit->Write(s);
    return s.SaveToFile(path);
}

}  // namespace qel::editor::test
