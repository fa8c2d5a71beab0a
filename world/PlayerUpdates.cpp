/*
 * Gives both update classes their lists of object records and holds the installed record factory.
 * Each class picks a list through ListIndex, so an object class has the same slot in both
 * directions. The factory is one global pointer that is not owned here, so whoever installs it
 * must keep it alive until it is replaced or set to null.
 */
#include "world/PlayerUpdates.h"

#include "rules/TechnologyResearchLevel.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/PlayerRelations.h"
#include "world/RoadChunk.h"
#include "world/ScenarioPopupText.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldServices.h"

namespace {

IPlayerWorldRecords* g_pPlayerWorldRecords = nullptr;

size_t ListIndex(EObjectClass objectClass) {
    const int index = static_cast<int>(objectClass);
    // Values outside 0..9 share list 0 instead of indexing past the ten lists.
    return index >= 0 && index < 10 ? static_cast<size_t>(index) : 0;
}

}  // namespace

IPlayerWorldRecords* GetPlayerWorldRecords() { return g_pPlayerWorldRecords; }
void SetPlayerWorldRecords(IPlayerWorldRecords* records) { g_pPlayerWorldRecords = records; }

// Defined here because destroying the unique_ptr members needs complete types, which the header
// only forward-declares.
CServerToPlayerUpdateContent::CServerToPlayerUpdateContent() = default;
CServerToPlayerUpdateContent::~CServerToPlayerUpdateContent() = default;

std::vector<std::unique_ptr<CBaseObject_Flat>>& CServerToPlayerUpdateContent::Flats(EObjectClass objectClass) {
    return m_Flats[ListIndex(objectClass)];
}

CPlayerToServerUpdateContent::CPlayerToServerUpdateContent() = default;
CPlayerToServerUpdateContent::~CPlayerToServerUpdateContent() = default;

std::vector<std::unique_ptr<CBaseObject_Flat>>& CPlayerToServerUpdateContent::Flats(EObjectClass objectClass) {
    return m_Flats[ListIndex(objectClass)];
}

const std::vector<std::unique_ptr<CBaseObject_Flat>>& CPlayerToServerUpdateContent::Flats(
    EObjectClass objectClass) const {
    return m_Flats[ListIndex(objectClass)];
}

std::unique_ptr<CPlayerToServerUpdateContent> IWorldServices::CreatePlayerToServerUpdate() {
    return std::make_unique<CPlayerToServerUpdateContent>();
}
