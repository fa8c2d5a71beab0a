#include "objects/City.h"
#include "objects/ObjectServices.h"

#include <algorithm>
#include <cmath>

#include "core/ByteStream.h"
#include "core/ClassIds.h"
#include "core/LanguageTable.h"
#include "objects/CityEconomy.h"
#include "objects/FixedObjectDrawing.h"
#include "objects/GameEventsCity.h"
#include "platform/Random.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildingDescription.h"
#include "rules/BuildOption.h"
#include "rules/UnitsetRecords.h"
#include "rules/Unitset.h"
#include "world/Geo.h"
#include "world/MapNodeGrid.h"
#include "world/SaveReading.h"
#include "world/WorldDesc.h"
#include "rules/RulesMapObject.h"
#include "world/WorldDescPlayerProxy.h"

namespace {

constexpr int kCityCellCode = 8;
constexpr int kCityNodeKind = 4;
// A lake of this many cells or fewer does not make a city coastal.
constexpr int kOceanCells = 2000;
// Cargo delivered within this many turns raises production; older records go.
constexpr float kCargoActiveTurns = 5.0f;
constexpr float kCargoKeptTurns = 10.0f;
// Unowned cities grow by this share per turn.
constexpr float kUnownedGrowth = 0.002f;
// Refugees leave at this share per turn, and at least half a person's worth.
constexpr float kRefugeeDecay = 0.2f;
constexpr float kMinRefugeeDecay = 0.5f;
// The smallest name or count entry a record can hold: a NUL, or 4 bytes.
constexpr int kMinAnsiName = 1;
constexpr int kCityMinUnicodeName = 2;
constexpr int kMinCompletion = kMinAnsiName + 4;

int CellOf(float v) { return static_cast<int>(std::floor(v / 4.0f)); }

void ReadAnsiNames(CByteStream& stream, std::vector<CString>& out) { qel::save::ReadNames(stream, out); }

void CityReadUnicodeNames(CByteStream& stream, std::vector<CString>& out) {
    int32_t count = 0;
    out.clear();
    if (!qel::save::ReadCount(stream, kCityMinUnicodeName, count)) return;
    for (int32_t i = 0; i < count && !stream.HasOverrun(); ++i) out.push_back(stream.GetUnicodeString());
}

}  // namespace

// "XG"

CCity_ServerToPlayerFlat::~CCity_ServerToPlayerFlat() { FreeOwnedRecords(); }

void CCity_ServerToPlayerFlat::FreeOwnedRecords() {
    if (!m_bOwnsRecords) return;
    for (CBuildOrder* order : m_lstBuildOrders) delete order;
    for (CBuildCompletion* completion : m_lstBuildCompletions) delete completion;
    m_lstBuildOrders.clear();
    m_lstBuildCompletions.clear();
    m_bOwnsRecords = false;
}

void CCity_ServerToPlayerFlat::ReleaseOwnedRecords() {
    m_lstBuildOrders.clear();
    m_lstBuildCompletions.clear();
    m_bOwnsRecords = false;
}

void CCity_ServerToPlayerFlat::Serialize(CByteStream& stream) const {
    const bool foreign = m_nDetail == enumDetailForeign;
    const bool ownTurn = m_nDetail == enumDetailOwnTurn;
    stream.WriteTag(SaveTag::CCity_ServerToPlayerFlat);
    stream.WriteInt32(kVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteInt32(m_nImageVariant);
    stream.WriteBool(!foreign && m_bRepeatProduction);
    stream.WriteBool(!foreign && m_bProduceWealth);
    stream.WriteFloat(foreign ? 0.0f : m_fCargoProductionBonus);
    stream.WriteFloat(m_fRefugees);
    stream.WriteUnicodeString(m_strBuildingToRemove);
    stream.WriteInt32(static_cast<int32_t>(m_lstBuildingNames.size()));
    for (const CString& name : m_lstBuildingNames) stream.WriteUnicodeString(name);
    stream.WriteInt32(ownTurn ? static_cast<int32_t>(m_lstBuildOrders.size()) : 0);
    if (ownTurn)
        for (const CBuildOrder* order : m_lstBuildOrders) stream.WriteAnsiString(order->GetItemName());
    stream.WriteInt32(ownTurn ? static_cast<int32_t>(m_lstBuildCompletions.size()) : 0);
    if (ownTurn)
        for (const CBuildCompletion* completion : m_lstBuildCompletions) completion->Write(stream);
    CPoiObject_ServerToPlayerFlat::Serialize(stream);
}

void CCity_ServerToPlayerFlat::Deserialize(CByteStream& stream) {
    FreeOwnedRecords();
    stream.GetStringA();
    const int version = stream.GetInt32();
    if (version <= 1) {
        stream.ReadAnsiString(m_strName);
    } else {
        m_strName = stream.GetUnicodeString();
    }
    m_nImageVariant = stream.GetInt32();
    m_bRepeatProduction = stream.GetBool();
    if (version >= 3) m_bProduceWealth = stream.GetBool();
    m_fCargoProductionBonus = stream.GetFloat();
    m_fRefugees = stream.GetFloat();
    if (version >= 4) m_strBuildingToRemove = stream.GetUnicodeString();
    if (version <= 1) {
        ReadAnsiNames(stream, m_lstBuildingNames);
    } else {
        CityReadUnicodeNames(stream, m_lstBuildingNames);
    }
    m_bOwnsRecords = true;
    int32_t count = 0;
    if (qel::save::ReadCount(stream, kMinAnsiName, count)) {
        for (int32_t i = 0; i < count && !stream.HasOverrun(); ++i) {
            CString name;
            stream.ReadAnsiString(name);
            m_lstBuildOrders.push_back(new CBuildOrder(name));
        }
    }
    if (!stream.HasOverrun() && qel::save::ReadCount(stream, kMinCompletion, count)) {
        for (int32_t i = 0; i < count; ++i) {
            auto completion = std::make_unique<CBuildCompletion>();
            if (!completion->Read(stream)) break;
            m_lstBuildCompletions.push_back(completion.release());
        }
    }
    if (stream.HasOverrun()) return;
    CPoiObject_ServerToPlayerFlat::Deserialize(stream);
}

// "XH"

void CCity_PlayerToServerFlat::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CCity_PlayerToServerFlat);
    stream.WriteInt32(kVersion);
    stream.WriteBool(m_bRepeatProduction);
    stream.WriteBool(m_bProduceWealth);
    stream.WriteUnicodeString(m_strBuildingToRemove);
    stream.WriteInt32(m_nGroundRallyTargetId);
    stream.WriteFloat(m_ptGroundRally.x);
    stream.WriteFloat(m_ptGroundRally.y);
    stream.WriteInt32(m_nSeaRallyTargetId);
    stream.WriteFloat(m_ptSeaRally.x);
    stream.WriteFloat(m_ptSeaRally.y);
    stream.WriteInt32(m_nAirRallyTargetId);
    qel::save::WriteNames(stream, m_lstBuildOrders);
    CPoiObject_PlayerToServerFlat::Serialize(stream);
}

void CCity_PlayerToServerFlat::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt32();
    m_bRepeatProduction = stream.GetBool();
    m_bProduceWealth = version >= 2 ? stream.GetBool() : false;
    m_strBuildingToRemove = version >= 3 ? stream.GetUnicodeString() : CString();
    m_nGroundRallyTargetId = stream.GetInt32();
    m_ptGroundRally.x = stream.GetFloat();
    m_ptGroundRally.y = stream.GetFloat();
    m_nSeaRallyTargetId = stream.GetInt32();
    m_ptSeaRally.x = stream.GetFloat();
    m_ptSeaRally.y = stream.GetFloat();
    m_nAirRallyTargetId = stream.GetInt32();
    if (!qel::save::ReadNames(stream, m_lstBuildOrders)) return;
    CPoiObject_PlayerToServerFlat::Deserialize(stream);
}

// CCity

CCity::CCity() {
    m_nKind = enumPoiCity;
    m_strName = GetLanguageText(426, L"No Name");
    m_nHitPoints = 1;
    m_nImageVariant = qel::Rand() % 3;
}

CCity::~CCity() = default;

int CCity::AttachToWorld(CWorldDesc* world, int requestedId) {
    const int id = CPoiObject::AttachToWorld(world, requestedId);
    if (id != 0 && world && world->IsServerWorld()) UpdateCoastalFlag();
    return id;
}

void CCity::Serialize(CByteStream& stream) const {
    stream.WriteTag(SaveTag::CCity);
    stream.WriteInt16(kSaveVersion);
    stream.WriteUnicodeString(m_strName);
    stream.WriteInt32(m_nImageVariant);
    stream.WriteBool(m_bStartLocation);
    stream.WriteBool(m_bCoastal);
    stream.WriteFloat(m_fPopulation);
    stream.WriteFloat(m_fRefugees);
    stream.WriteFloat(m_fCargoProductionBonus);
    stream.WriteBool(m_bRepeatProduction);
    stream.WriteBool(m_bProduceWealth);
    stream.WriteUnicodeString(m_strBuildingToRemove);
    stream.WriteInt32(m_nGroundRallyTargetId);
    stream.WriteFloat(m_ptGroundRally.x);
    stream.WriteFloat(m_ptGroundRally.y);
    stream.WriteInt32(m_nSeaRallyTargetId);
    stream.WriteFloat(m_ptSeaRally.x);
    stream.WriteFloat(m_ptSeaRally.y);
    stream.WriteInt32(m_nAirRallyTargetId);
    stream.WriteInt32(static_cast<int32_t>(m_listBuildOrders.size()));
    for (const auto& order : m_listBuildOrders) stream.WriteAnsiString(order->GetItemName());
    qel::save::WriteRecords(stream, m_listBuildCompletions);
    stream.WriteInt32(static_cast<int32_t>(m_listBuildings.size()));
    for (const CBuildingDescription* building : m_listBuildings) stream.WriteAnsiString(building->m_strInternalName);
    CPoiObject::Serialize(stream);
}

void CCity::Deserialize(CByteStream& stream) {
    stream.GetStringA();
    const int version = stream.GetInt16();
    if (version >= 4) {
        m_strName = stream.GetUnicodeString();
    } else {
        stream.ReadAnsiString(m_strName);
    }
    m_nImageVariant = stream.GetInt32();
    m_bStartLocation = stream.GetBool();
    m_bCoastal = stream.GetBool();
    m_fPopulation = stream.GetFloat();
    m_fRefugees = stream.GetFloat();
    m_fCargoProductionBonus = stream.GetFloat();
    m_bRepeatProduction = stream.GetBool();
    if (version >= 5) m_bProduceWealth = stream.GetBool();
    if (version >= 6) m_strBuildingToRemove = stream.GetUnicodeString();
    if (version >= 3) {
        m_nGroundRallyTargetId = stream.GetInt32();
        m_ptGroundRally.x = stream.GetFloat();
        m_ptGroundRally.y = stream.GetFloat();
        m_nSeaRallyTargetId = stream.GetInt32();
        m_ptSeaRally.x = stream.GetFloat();
        m_ptSeaRally.y = stream.GetFloat();
        m_nAirRallyTargetId = stream.GetInt32();
    }
    std::vector<CString> names;
    if (!qel::save::ReadNames(stream, names)) return;
    m_listBuildOrders.clear();
    for (const CString& name : names) m_listBuildOrders.push_back(std::make_unique<CBuildOrder>(name));
    if (!qel::save::ReadRecords(stream, kMinCompletion, m_listBuildCompletions)) return;
    if (!qel::save::ReadNames(stream, names)) return;
    m_listBuildings.clear();
    for (const CString& name : names) AddBuildingByName(name);
    CPoiObject::Deserialize(stream);
}

bool CCity::CanContainTemplate(const CUnitTemplate& unitTemplate) {
    (void)unitTemplate;
    return true;
}

bool CCity::CanContain(CPoi& object) {
    auto* other = dynamic_cast<CPoiObject*>(&object);
    return other && other->GetKind() == enumPoiUnit;
}

int CCity::GetGeoId() const {
    return m_pWorld ? m_pWorld->FindNearestLandGeoId(CellOf(m_ptPosition.x), CellOf(m_ptPosition.y), 1, 1) : 0;
}

void CCity::UpdateTic(float time, float dt) {
    if (IsRemoved()) return;
    if (m_nOwner > 0) {
        const float growth = GetOwnerPopulationGrowth(*this);
        const float change = m_fPopulation * dt * (growth - 1.0f);
        if (change < 0.0f) AddStarvationLoss(-change);
        m_fPopulation += change;
    } else {
        m_fPopulation += m_fPopulation * dt * kUnownedGrowth;
    }
    if (m_fRefugees != 0.0f) {
        m_fRefugees = std::min(m_fRefugees, kMaxRefugeeShare * m_fPopulation);
        m_fRefugees -= std::max(m_fRefugees, kMinRefugeeDecay) * dt * kRefugeeDecay;
        if (m_fRefugees < 0.0f) m_fRefugees = 0.0f;
    }
    if (m_nOwner > 0) ProductionTic(time, dt);
}

// Cells and coast

void CCity::MarkCityCells(CWorldDesc& world) {
    if (world.SharesMainGrids()) return;
    CByteMap* derived = world.GetTerrainCodeMap();
    if (!derived) return;
    CMapNodeGrid* grid = world.GetMapNodeGrid();
    const int cx = CellOf(m_ptPosition.x);
    const int cy = CellOf(m_ptPosition.y);
    for (int i = cx - 4; i <= cx + 4; ++i) {
        for (int j = cy - 2; j <= cy + 2; ++j) {
            int x = i;
            int y = j;
            if (!world.WrapCell(x, y) || x >= derived->GetWidth() || y >= derived->GetHeight()) continue;
            const int code = derived->GetCell(x, y);
            const bool own = i == cx && j == cy;
            if (!own && code <= 2) continue;
            derived->SetCell(x, y, kCityCellCode);
            if (CTerrainNode* node = grid ? grid->GetNode(x, y) : nullptr) {
                node->m_uTerrainCode = kCityCellCode;
                grid->MarkChanged();
                node->m_iNodeClass = kCityNodeKind;
                node->m_uCityId = static_cast<uint16_t>(GetObjectId());
            }
        }
    }
}

bool CCity::CollectNearbyWaterRegions(std::vector<int>& ids) const {
    if (!m_pWorld) return false;
    const int cx = CellOf(m_ptPosition.x);
    const int cy = CellOf(m_ptPosition.y);
    bool anyWater = false;
    for (int i = cx - 5; i <= cx + 5; ++i) {
        for (int j = cy - 3; j <= cy + 3; ++j) {
            int x = i;
            int y = j;
            if (!m_pWorld->WrapCell(x, y)) continue;
            const int code = m_pWorld->GetTerrainAtCell(x, y);
            if (code >= 8) continue;
            if (code >= 1) anyWater = true;
            int id = 0;
            if (m_pWorld->GetGeoAtCell(x, y)) id = m_pWorld->GetGeoIdAt(x * 4.0f + 2.0f, y * 4.0f + 2.0f);
            if (id != 0 && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
    }
    return anyWater;
}

bool CCity::HasNearbyOcean() const {
    if (!m_pWorld) return false;
    std::vector<int> ids;
    const bool anyWater = CollectNearbyWaterRegions(ids);
    if (GetGeoId() == 0) return anyWater;
    for (int id : ids) {
        const CGeoWater* water = m_pWorld->GetGeoWater(id);
        if (water && water->m_iCellCount > kOceanCells) return true;
    }
    return false;
}

void CCity::UpdateCoastalFlag() { m_bCoastal = HasNearbyOcean(); }

bool CCity::IsOnExcludedRegion() const {
    const CGeoLand* land = m_pWorld ? m_pWorld->GetGeoLand(GetGeoId()) : nullptr;
    return land && land->m_iStartPlayer != 0;
}

// Rally points

void CCity::SetGroundRallyPoint(int targetId, float x, float y) {
    m_nGroundRallyTargetId = targetId;
    m_ptGroundRally = {x, y};
}

void CCity::GetGroundRallyPoint(int& targetId, SMapPoint& point) const {
    targetId = m_nGroundRallyTargetId;
    point = m_ptGroundRally;
}

void CCity::SetSeaRallyPoint(int targetId, float x, float y) {
    m_nSeaRallyTargetId = targetId;
    m_ptSeaRally = {x, y};
}

void CCity::GetSeaRallyPoint(int& targetId, SMapPoint& point) const {
    targetId = m_nSeaRallyTargetId;
    point = m_ptSeaRally;
}

// Cargo

void CCity::RecordCargoDelivery(int sourceCityId, float value) {
    if (sourceCityId == 0 || sourceCityId == GetObjectId()) return;
    CCityCargo& record = FindOrAddCargo(sourceCityId);
    record.m_fTime = m_pWorld ? m_pWorld->GetCurrentTime() : 0.0f;
    record.m_nSourceCityId = sourceCityId;
    record.m_fValue = value;
    record.m_fCarriedOver = 0.0f;
}

CCityCargo& CCity::FindOrAddCargo(int sourceCityId) {
    auto found = std::find_if(m_listCargo.begin(), m_listCargo.end(),
                              [&](const auto& record) { return record->m_nSourceCityId == sourceCityId; });
    std::unique_ptr<CCityCargo> record;
    if (found != m_listCargo.end()) {
        record = std::move(*found);
        m_listCargo.erase(found);
    } else {
        record = std::make_unique<CCityCargo>();
        record->m_nSourceCityId = sourceCityId;
    }
    m_listCargo.push_back(std::move(record));
    return *m_listCargo.back();
}

void CCity::UpdateCargoTic(float time, float dt) {
    std::erase_if(m_listCargo, [&](const auto& record) { return record->m_fTime + kCargoKeptTurns < time; });
    if (m_listCargo.empty()) return;
    const float limit = GetProduction(true, true) * dt;
    float sum = 0.0f;
    for (auto& record : m_listCargo) {
        if (!(time < record->m_fTime + kCargoActiveTurns)) continue;
        sum += record->m_fValue * dt;
        if (sum > limit) {
            record->m_fCarriedOver += sum - limit;
            sum = limit;
        }
    }
    for (auto& record : m_listCargo) {
        if (!(sum < limit)) break;
        if (record->m_fCarriedOver <= 0.0f) continue;
        const float room = limit - sum;
        if (record->m_fCarriedOver <= room) {
            sum += record->m_fCarriedOver;
            record->m_fCarriedOver = 0.0f;
        } else {
            record->m_fCarriedOver -= room;
            sum = limit;
        }
    }
}

void CCity::UpdateCargoProductionBonus(float time) {
    const float limit = GetProduction(true, true);
    float sum = 0.0f;
    for (const auto& record : m_listCargo)
        if (time < record->m_fTime + kCargoActiveTurns) sum = std::min(limit, sum + record->m_fValue);
    for (const auto& record : m_listCargo) {
        if (!(sum < limit)) break;
        if (record->m_fCarriedOver > 0.0f) sum = std::min(limit, sum + record->m_fCarriedOver);
    }
    m_fCargoProductionBonus = sum;
}

// Reports

void CCity::AddStarvationLoss(float amount) { m_fStarvationLoss += amount; }

void CCity::ReportStarvation(float time) {
    if (m_fStarvationLoss > 0.0f) {
        auto* event = new CGameEventStarvation2;
        event->m_fTime = time;
        event->m_nCityId = GetObjectId();
        event->m_fStarved = m_fStarvationLoss;
        event->m_fPopulation = m_fPopulation;
        CGameEventRef ref(event);
        AddEvent(ref);
        ApplyGameEvent(true, *ref);
    }
    m_fStarvationLoss = 0.0f;
}

void CCity::RecordPopulation(float time) {
    auto* event = new CGameEventPopulationChange;
    event->m_fTime = time;
    event->m_nCode = 3;
    event->m_fPopulation = m_fPopulation;
    event->m_fNewPopulation = m_fPopulation;
    CGameEventRef ref(event);
    AddEvent(ref);
    ApplyGameEvent(true, *ref);
}

void CCity::CleanUpAfterCapture() {
    RemoveOwnerBoundBuildings();
    ClearBuildOrders();
    ClearBuildCompletions();
}

float CCity::GetGarrisonFoodDemand(float dt) const {
    float sum = 0.0f;
    for (CPoiObject* object : GetCarried())
        if (!object->IsRemoved()) sum += object->GetFoodDemandRate(dt);
    return sum;
}

// Sight

float CCity::GetSpecialViewRangeFor(CPoiObject& object) const {
    if (const CUnitset* unitset = GetUnitset()) {
        for (const CViewRange& entry : unitset->GetCityViewRanges())
            if (object.CanUseTag(entry.m_strTag)) return entry.m_fRange;
        return unitset->GetCityViewRange();
    }
    return 0.0f;
}

SScreenOffset CCity::GetSizeOffset() const {
    return {-NumberPictureWidth(static_cast<int>(m_fPopulation)) / 2, 0};
}

float CCity::GetViewRange() const {
    const CUnitset* unitset = GetUnitset();
    float best = unitset ? unitset->GetCityViewRange() : 0.0f;
    for (const CBuildingDescription* building : m_listBuildings) best = std::max(best, building->m_fViewDefault);
    return best;
}

float CCity::GetRangeAgainst(CPoiObject& object) {
    if (object.GetKind() == enumPoiUnit && object.IsInsideUnit()) return 0.0f;
    if (object.GetKind() == enumPoiUnitGroup) {
        float best = -1.0f;
        for (CPoiObject* member : object.GetCarried()) best = std::max(best, GetRangeAgainst(*member));
        return best;
    }
    float range = GetSpecialViewRangeFor(object);
    const CRulesObjectView view(object);
    for (const CBuildingDescription* building : m_listBuildings)
        range = std::max(range, building->GetViewRangeFor(view));
    return std::max(range, -1.0f);
}

float CCity::GetMaxRange() const {
    float best = GetViewRange();
    if (const CUnitset* unitset = GetUnitset())
        for (const CViewRange& entry : unitset->GetCityViewRanges()) best = std::max(best, entry.m_fRange);
    for (const CBuildingDescription* building : m_listBuildings) best = std::max(best, building->GetMaxViewRange());
    return best;
}

float CCity::GetRadarRange() const {
    float best = 0.0f;
    for (const CBuildingDescription* building : m_listBuildings) best = std::max(best, building->m_fRadarRange);
    return best;
}

void CCity::AddSelectableObjects(std::vector<CPoiObject*>& out) {
    out.push_back(this);
    for (CPoiObject* object : GetCarried())
        if (!object->IsRemoved()) object->AddSelectableObjects(out);
}

// Accounting

void CCity::CollectBuildings(std::vector<const CBuildingDescription*>& out) const {
    out.insert(out.end(), m_listBuildings.begin(), m_listBuildings.end());
}

void CCity::CollectQueuedBuildings(std::vector<const CBuildingDescription*>& out) const {
    for (const auto& order : m_listBuildOrders) {
        const CBuildOption* option = GetBuildOption(order->GetItemName());
        if (option && option->GetKind() == CBuildOption::kBuilding && option->GetBuilding())
            out.push_back(option->GetBuilding());
    }
}

void CCity::CollectContents(std::vector<IWorldPoi*>& out) const {
    for (CPoiObject* object : GetCarried()) out.push_back(object);
}

bool CCity::GetOwnerFoodBalance(float& balance) const { return GetOwnerNetChange(*this, L"Food", balance); }

bool CCity::GetOwnerOilBalance(float& balance) const { return GetOwnerNetChange(*this, L"Oil", balance); }

CUnitset* CCity::GetUnitset() const { return GetCurrentUnitset(); }

// Flat records

void CCity::FillServerToPlayerFlat(CCity_ServerToPlayerFlat& flat, int player, int detail) const {
    CPoiObject::FillServerToPlayerFlat(flat, player, detail);
    flat.m_strName = m_strName;
    flat.m_nImageVariant = m_nImageVariant;
    flat.m_bRepeatProduction = m_bRepeatProduction;
    flat.m_bProduceWealth = m_bProduceWealth;
    flat.m_fCargoProductionBonus = m_fCargoProductionBonus;
    flat.m_fRefugees = m_fRefugees;
    flat.m_strBuildingToRemove = m_strBuildingToRemove;
    flat.m_lstBuildingNames.clear();
    for (const CBuildingDescription* building : m_listBuildings)
        flat.m_lstBuildingNames.push_back(building->m_strInternalName);
    flat.m_lstBuildOrders.clear();
    flat.m_lstBuildCompletions.clear();
    if (player == m_nOwner) {
        for (const auto& order : m_listBuildOrders) flat.m_lstBuildOrders.push_back(order.get());
        for (const auto& completion : m_listBuildCompletions) flat.m_lstBuildCompletions.push_back(completion.get());
    }
}

void CCity::ApplyServerToPlayerFlat(CCity_ServerToPlayerFlat& flat) {
    const bool ownTurn = flat.m_nDetail == enumDetailOwnTurn;
    m_strName = flat.m_strName;
    m_nImageVariant = flat.m_nImageVariant;
    if (ownTurn) {
        m_bRepeatProduction = flat.m_bRepeatProduction;
        m_bProduceWealth = flat.m_bProduceWealth;
    }
    m_fCargoProductionBonus = flat.m_fCargoProductionBonus;
    m_fRefugees = flat.m_fRefugees;
    m_strBuildingToRemove = flat.m_strBuildingToRemove;
    m_listBuildings.clear();
    for (const CString& name : flat.m_lstBuildingNames) AddBuildingByName(name);
    if (ownTurn && flat.OwnsRecords()) {
        m_listBuildOrders.clear();
        m_listBuildCompletions.clear();
        for (CBuildOrder* order : flat.m_lstBuildOrders) m_listBuildOrders.emplace_back(order);
        for (CBuildCompletion* completion : flat.m_lstBuildCompletions) m_listBuildCompletions.emplace_back(completion);
        flat.ReleaseOwnedRecords();
    }
    flat.FreeOwnedRecords();
    CPoiObject::ApplyServerToPlayerFlat(flat);
}

void CCity::FillPlayerToServerFlat(CCity_PlayerToServerFlat& flat) const {
    CPoiObject::FillPlayerToServerFlat(flat);
    flat.m_bRepeatProduction = m_bRepeatProduction;
    flat.m_bProduceWealth = m_bProduceWealth;
    flat.m_strBuildingToRemove = m_strBuildingToRemove;
    flat.m_nGroundRallyTargetId = m_nGroundRallyTargetId;
    flat.m_ptGroundRally = m_ptGroundRally;
    flat.m_nSeaRallyTargetId = m_nSeaRallyTargetId;
    flat.m_ptSeaRally = m_ptSeaRally;
    flat.m_nAirRallyTargetId = m_nAirRallyTargetId;
    flat.m_lstBuildOrders.clear();
    for (const auto& order : m_listBuildOrders) flat.m_lstBuildOrders.push_back(order->GetItemName());
}

void CCity::ApplyPlayerToServerFlat(const CCity_PlayerToServerFlat& flat) {
    m_bRepeatProduction = flat.m_bRepeatProduction;
    m_bProduceWealth = flat.m_bProduceWealth;
    m_strBuildingToRemove = flat.m_strBuildingToRemove;
    m_nGroundRallyTargetId = flat.m_nGroundRallyTargetId;
    m_ptGroundRally = flat.m_ptGroundRally;
    m_nSeaRallyTargetId = flat.m_nSeaRallyTargetId;
    m_ptSeaRally = flat.m_ptSeaRally;
    m_nAirRallyTargetId = flat.m_nAirRallyTargetId;
    m_listBuildOrders.clear();
    for (const CString& name : flat.m_lstBuildOrders) m_listBuildOrders.push_back(std::make_unique<CBuildOrder>(name));
    CPoiObject::ApplyPlayerToServerFlat(flat);
}

bool CCity::ApplyRecord(const CBaseObject_Flat& flat) {
    if (const auto* request = dynamic_cast<const CCity_PlayerToServerFlat*>(&flat)) {
        ApplyPlayerToServerFlat(*request);
        return true;
    }
    // The world hands records over as const; a read record's queue is moved
    // into the city, which the flat allows once.
    if (const auto* record = dynamic_cast<const CCity_ServerToPlayerFlat*>(&flat)) {
        ApplyServerToPlayerFlat(const_cast<CCity_ServerToPlayerFlat&>(*record));
        return true;
    }
    return false;
}

std::unique_ptr<CBaseObject_Flat> CCity::MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const {
    if (IsRemoved() || m_nOwner != ownPlayer) return nullptr;
    auto flat = std::make_unique<CCity_PlayerToServerFlat>();
    FillPlayerToServerFlat(*flat);
    listClass = EObjectClass::City;
    return flat;
}

std::unique_ptr<CBaseObject_Flat> CCity::MakeServerToPlayerFlat(int player, int detail, EObjectClass& listClass) const {
    auto flat = std::make_unique<CCity_ServerToPlayerFlat>();
    FillServerToPlayerFlat(*flat, player, detail);
    listClass = EObjectClass::City;
    return flat;
}

void CCity::ShowDescriptionDialog() { GetObjectDialogs().OpenCityDialog(*this); }

void CCity::ShowPopup(int x, int y) { GetObjectDialogs().OpenCityPopup(*this, x, y); }
