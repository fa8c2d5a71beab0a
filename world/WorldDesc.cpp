#include "world/WorldDesc.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/CircleSpans.h"
#include "core/Log.h"
#include "core/ParallelFor.h"
#include "core/ReadAhead.h"
#include "platform/Random.h"
#include "world/FloatToInt.h"
#include "world/MapLabel.h"
#include "world/MapLinePoint.h"
#include "world/MapNodeGrid.h"
#include "world/ScenarioPopupText.h"
#include "world/TurnBasedNationalBorders.h"
#include "world/WorldBuildDesc.h"

namespace {

IWorldFactory* g_pWorldFactory = nullptr;

const std::vector<IMapObject*> kNoObjects;

EObjectClass ClassOf(CBaseObject* object) {
    if (auto* poi = dynamic_cast<IWorldPoi*>(object)) return poi->GetObjectClass();
    if (dynamic_cast<IWorldOrder*>(object)) return EObjectClass::UnitOrder;
    return EObjectClass::Other;
}

bool ApplyTo(CBaseObject* object, const CBaseObject_Flat& flat) {
    if (auto* poi = dynamic_cast<IWorldPoi*>(object)) return poi->ApplyRecord(flat);
    if (auto* order = dynamic_cast<IWorldOrder*>(object)) return order->ApplyRecord(flat);
    return false;
}

// The name the checkpoint log gives an object's class.
const wchar_t* ObjectClassName(const IWorldPoi& poi) {
    switch (poi.GetKind()) {
        case enumPoiAirfield: return L"CAirfield";
        case enumPoiUnit: return L"CUnit";
        case enumPoiUnitGroup: return L"CUnitGroup";
        case enumPoiDestination: return L"CPoiPD";
        case enumPoiResourceSource: return L"CResourceSource";
        case enumPoiCity: return L"CCity";
        default: return poi.IsMobile() ? L"CPoiMobile" : L"CPoiObject";
    }
}

}  // namespace

IWorldFactory* GetWorldFactory() { return g_pWorldFactory; }
void SetWorldFactory(IWorldFactory* factory) { g_pWorldFactory = factory; }

CWorldDesc::CWorldDesc(const CWorldBuildDesc* settings, bool computerPlayer)
    : CWorldDescBase(settings, computerPlayer) {
    if (settings) {
        m_Calendar = settings->m_Calendar;
        SizeMaps(settings->m_iWorldWidth, settings->m_iWorldHeight);
    }
    m_Relations.m_pWorld = this;
}

CWorldDesc::~CWorldDesc() {
    RemoveAllObjects();
    DeleteAllRoadChunks();
    RemoveAllMapLinePoints();
    ClearNationalBorderHistory();
    m_NationalEvents.clear();
    m_PopupTexts.clear();
    m_Animations.clear();
    m_TradeAgreements.clear();
    m_Identities.clear();
    m_RegisteredMapObjects.clear();
    m_Relations.m_pWorld = nullptr;
}

// Maps

void CWorldDesc::SizeMaps(int widthUnits, int heightUnits) {
    widthUnits = std::max(widthUnits, 0);
    heightUnits = std::max(heightUnits, 0);
    const int cellsX = widthUnits / 4;
    const int cellsY = heightUnits / 4;
    const bool wrapX = m_pSettings && m_pSettings->m_bWrapX;
    const bool wrapY = m_pSettings && m_pSettings->m_bWrapY;
    struct SMapLayer {
        CByteMap* map;
        uint8_t fill;
        int mode;
    };
    const SMapLayer layers[] = {{&m_TerrainMap, 0, 0}, {&m_LandTypeMap, 5, 0}, {&m_TerrainCodeMap, 0, 0},
                            {&m_MapColoringMap, 0, CByteMap::kSampleNearest}};
    for (const SMapLayer& layer : layers) {
        layer.map->Create(cellsX, cellsY);
        layer.map->SetWrap(wrapX, wrapY);
        layer.map->SetSamplingMode(layer.mode);
        layer.map->SetFullSize(widthUnits, heightUnits);
        layer.map->Fill(layer.fill);
    }
    m_ImpassableMask.Create(cellsX, cellsY, 0);
    m_ImpassableMask.SetWrap(wrapX, wrapY);
    for (CBoolMap* area : {&m_VisibleArea, &m_ShownArea}) {
        area->Create(widthUnits, heightUnits);
        area->SetWrap(wrapX, wrapY);
        area->Fill(false);
    }
    DeleteDrawBuckets();
    m_DrawBuckets.assign(static_cast<size_t>(heightUnits) + 400, {});
}

void CWorldDesc::ClearMaps() {
    m_TerrainMap.Fill(0);
    m_LandTypeMap.Fill(5);
    m_TerrainCodeMap.Fill(0);
    m_ImpassableMask.Fill(0);
    m_MapColoringMap.Fill(0);
    m_VisibleArea.Fill(false);
    m_ShownArea.Fill(false);
    DeleteAllGeos();
}

void CWorldDesc::FillMaps(uint8_t value) {
    m_LandTypeMap.Fill(value);
    m_TerrainCodeMap.Fill(value);
    m_ImpassableMask.Fill(0);
    m_MapColoringMap.Fill(0);
}

void CWorldDesc::RecomputeCodeAt(int x, int y) {
    const int terrain = m_TerrainMap.GetCell(x, y);
    uint8_t code = 0;
    if (terrain > 7) {
        code = m_LandTypeMap.GetCell(x, y);
    } else if (terrain != 0) {
        code = IsLandNear(x, y, 2, 2) ? 2 : 1;
    }
    m_TerrainCodeMap.SetCell(x, y, code);
}

void CWorldDesc::RegisterCitiesAndMountains(const std::function<bool(IWorldPoi&)>& inside) {
    std::vector<IWorldPoi*> objects;
    for (IMapObject* object : m_RegisteredMapObjects)
        if (auto* poi = dynamic_cast<IWorldPoi*>(object)) objects.push_back(poi);
    for (int kind : {static_cast<int>(enumPoiMountain), static_cast<int>(enumPoiCity)})
        for (IWorldPoi* poi : objects)
            if (poi->GetKind() == kind && inside(*poi)) poi->RegisterInGrid(*this);
}

void CWorldDesc::RefreshDerivedMaps(bool recomputeCodes, bool reregisterObjects) {
    EnsureGridSize();
    if (recomputeCodes) {
        for (int x = 0; x < m_LandTypeMap.GetWidth(); ++x)
            for (int y = 0; y < m_LandTypeMap.GetHeight(); ++y) RecomputeCodeAt(x, y);
    }
    if (reregisterObjects) RegisterCitiesAndMountains([](IWorldPoi&) { return true; });
}

void CWorldDesc::RefreshDerivedMapsInRect(int x0, int x1, int y0, int y1) {
    for (int i = x0; i <= x1; ++i) {
        for (int j = y0; j <= y1; ++j) {
            int x = i;
            int y = j;
            if (WrapCell(x, y) && x < m_TerrainMap.GetWidth() && y < m_TerrainMap.GetHeight()) RecomputeCodeAt(x, y);
        }
    }
    RegisterCitiesAndMountains([&](IWorldPoi& poi) {
        float px = 0.0f;
        float py = 0.0f;
        poi.GetPosition(px, py);
        const int cx = TruncateToInt(px / 4.0f);
        const int cy = TruncateToInt(py / 4.0f);
        return cx > x0 - 5 && cx < x1 + 5 && cy > y0 - 5 && cy < y1 + 5;
    });
}

void CWorldDesc::RebuildAfterEdit() {
    SetCurrentTime(0.1f);
    CalculateWhoCanSeeEachPoi();
    RefreshDerivedMaps(true, true);
    RefreshNodeClasses();
    RebuildGeography();
}

bool CWorldDesc::WrapsX() const { return m_pSettings && m_pSettings->m_bWrapX; }
bool CWorldDesc::WrapsY() const { return m_pSettings && m_pSettings->m_bWrapY; }

void CWorldDesc::SetTerrain(int x, int y, int value) {
    if (WrapCell(x, y) && x < m_TerrainMap.GetWidth() && y < m_TerrainMap.GetHeight())
        m_TerrainMap.SetCell(x, y, static_cast<uint8_t>(std::clamp(value, 0, 255)));
}

void CWorldDesc::SetLandType(int x, int y, int landType) {
    if (WrapCell(x, y) && x < m_LandTypeMap.GetWidth() && y < m_LandTypeMap.GetHeight())
        m_LandTypeMap.SetCell(x, y, static_cast<uint8_t>(std::clamp(landType, 0, 255)));
}

void CWorldDesc::SetImpassable(int x, int y, bool flag) {
    if (WrapCell(x, y) && x < m_ImpassableMask.GetWidth() && y < m_ImpassableMask.GetHeight())
        m_ImpassableMask.SetCell(x, y, flag ? 1 : 0);
}

// Objects

int CWorldDesc::AddObject(CBaseObject* object, int id) {
    const int got = m_ObjectTable.AddObject(object, id);
    if (got != 0) m_ObjectIds.Insert(got);
    return got;
}

CBaseObject* CWorldDesc::GetObject(int id) { return dynamic_cast<CBaseObject*>(m_ObjectTable.GetObject(id)); }

uint64_t CWorldDesc::NextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

IWorldPoi* CWorldDesc::GetPoi(int id) {
    // The passes ask for the same few objects again and again (blockers,
    // targets, partners): each thread keeps its last answers by id, good
    // while no object was entered, listed, taken out or deleted since, and
    // answers them without the table's lock and two hash searches.
    struct SKept {
        uint64_t world = 0;
        uint64_t changes = 0;
        int id = 0;
        IWorldPoi* poi = nullptr;
    };
    static constexpr uint32_t kKept = 256;
    thread_local SKept kept[kKept];
    const uint64_t changes =
        m_ObjectTable.GetChangeCount() + m_uListedChanges.load(std::memory_order_relaxed);
    SKept& answer = kept[static_cast<uint32_t>(id) % kKept];
    if (answer.world == m_uSerial && answer.changes == changes && answer.id == id) return answer.poi;
    IWorldPoi* poi = nullptr;
    if (CResourceObj* object = m_ObjectTable.GetObject(id)) {
        // A listed object is known without the cast, which costs about a
        // thousand instructions in the deep hierarchy of the map objects.
        if (const auto listed = m_ListedPois.find(id);
            listed != m_ListedPois.end() && static_cast<CResourceObj*>(listed->second.poi) == object)
            poi = listed->second.poi;
        else
            poi = dynamic_cast<IWorldPoi*>(object);
    }
    answer = {m_uSerial, changes, id, poi};
    return poi;
}

bool CWorldDesc::GetObjectOwner(int id, int& owner) {
    const IWorldPoi* poi = GetPoi(id);
    if (!poi) return false;
    owner = poi->GetOwner();
    return true;
}

int CWorldDesc::AttachObject(std::unique_ptr<CBaseObject> object, int id) {
    if (!object || id < 0) return 0;
    CBaseObject* raw = object.release();
    const int got = raw->AttachToWorld(this, id);
    if (got == 0 || m_ObjectTable.GetObject(got) != raw) {
        delete raw;
        return 0;
    }
    if (auto* poi = dynamic_cast<IWorldPoi*>(raw)) {
        AddPoi(poi);
        RegisterMapObject(poi);
    } else {
        m_OtherObjects[got] = std::make_unique<CResourceOPtr<CBaseObject>>(&m_ObjectTable, got);
    }
    return got;
}

void CWorldDesc::AddPoi(IWorldPoi* object) {
    if (!object) return;
    DropNearbyIndex();
    const int id = object->GetId();
    if (IsCheckpointLogOn()) {
        CString line;
        line.Format(L"%ls::AddPoi() CWorldDesc:0x%p #LocalPlayer%d %ls:%d/0x%p Size:%d)", GetClassName(),
                    static_cast<void*>(this), GetOwnPlayer(), ObjectClassName(*object), id,
                    static_cast<void*>(object), 4);
        DebugLog(line);
    }
    std::unique_ptr<CResourcePtr<CBaseObject>> handle;
    if (object->GetKind() == enumPoiDestination) {
        handle = std::make_unique<CResourceUPtr<CBaseObject>>(&m_ObjectTable, id, this);
    } else {
        handle = std::make_unique<CResourceOPtr<CBaseObject>>(&m_ObjectTable, id, this);
    }
    m_AllObjects.push_back({std::move(handle), object});
    m_ListedPois[id] = {object, object};
    m_uListedChanges.fetch_add(1, std::memory_order_relaxed);
}

void CWorldDesc::OnResourceDeleted(CResourceLink* link) {
    if (link) RemovePoi(link->GetId());
}

void CWorldDesc::RemovePoi(int id) {
    DropNearbyIndex();
    // Nothing here asks the object anything: it may be in the middle of its deletion.
    const auto listedAt = m_ListedPois.find(id);
    IWorldPoi* found = listedAt != m_ListedPois.end() ? listedAt->second.poi : nullptr;
    IMapObject* mapPart = listedAt != m_ListedPois.end() ? listedAt->second.mapPart : nullptr;
    CString line;
    line.Format(L"RemovePoi CWorldDesc:0x%p %u%ls", static_cast<void*>(this), static_cast<unsigned>(id),
                found ? L"" : L" .");
    DebugLog(line);
    std::vector<std::unique_ptr<CResourcePtr<CBaseObject>>> removed;
    for (auto it = m_AllObjects.begin(); it != m_AllObjects.end();) {
        if (it->handle->GetId() == id) {
            removed.push_back(std::move(it->handle));
            it = m_AllObjects.erase(it);
        } else {
            ++it;
        }
    }
    DebugLogBool(true);
    const bool listed = !removed.empty();
    if (listed && mapPart) {
        DebugLogBool(true);
        m_RegisteredMapObjects.erase(std::remove(m_RegisteredMapObjects.begin(), m_RegisteredMapObjects.end(), mapPart),
                                     m_RegisteredMapObjects.end());
        m_RegisteredObjects.erase(std::remove(m_RegisteredObjects.begin(), m_RegisteredObjects.end(), found),
                                  m_RegisteredObjects.end());
        DropOwnerIndex();
    }
    if (listed && found) {
        DebugLogBool(true);
        m_ObjectTable.RemoveLink(id);
        m_ObjectIds.Erase(id);
        DebugLogBool(true);
    }
    if (mapPart)
        for (auto& bucket : m_DrawBuckets) bucket.erase(std::remove(bucket.begin(), bucket.end(), mapPart), bucket.end());
    if (listedAt != m_ListedPois.end()) m_ListedPois.erase(listedAt);
    m_uListedChanges.fetch_add(1, std::memory_order_relaxed);
    DebugLogBool(true);
    // Dropping the last owning handle deletes the object; nothing above looks at it afterwards.
    removed.clear();
}

void CWorldDesc::RemoveObject(int id) {
    if (IWorldPoi* poi = GetPoi(id)) UnregisterMapObject(poi);
    RemovePoi(id);
    auto other = m_OtherObjects.find(id);
    if (other != m_OtherObjects.end()) {
        std::unique_ptr<CResourcePtr<CBaseObject>> handle = std::move(other->second);
        m_OtherObjects.erase(other);
        m_ObjectTable.RemoveLink(id);
        m_ObjectIds.Erase(id);
    }
}

void CWorldDesc::RemoveAllObjects() {
    // Orders must not re-target or drop themselves while their targets go
    // one by one: the objects they would look at are half torn down.
    m_ObjectTable.SetClearing(true);
    DropNearbyIndex();
    DeselectAllObjects();
    ClearSelectionList();
    m_RegisteredMapObjects.clear();
    m_RegisteredObjects.clear();
    DropOwnerIndex();
    for (auto& bucket : m_DrawBuckets) bucket.clear();
    m_Animations.clear();
    std::vector<CListedHandle> handles;
    handles.swap(m_AllObjects);
    m_ListedPois.clear();
    m_uListedChanges.fetch_add(1, std::memory_order_relaxed);
    handles.clear();
    m_OtherObjects.clear();
    m_ObjectTable.DeleteAll();
    m_ObjectIds.Clear();
    m_ObjectTable.SetClearing(false);
}

void CWorldDesc::HoldAllObjects(int reason, int delta) { m_ObjectTable.SetHoldForAll(reason, delta); }

std::vector<IWorldPoi*> CWorldDesc::GetAllObjects() const {
    std::vector<IWorldPoi*> out;
    GetAllObjects(out);
    return out;
}

bool CWorldDesc::GetAllObjects(std::vector<IWorldPoi*>& out) const {
    out.clear();
    bool resolved = true;
    out.reserve(m_AllObjects.size());
    // The handles lie apart on the heap: each is asked for a few ahead.
    constexpr size_t kAhead = 8;
    const size_t count = m_AllObjects.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + kAhead < count) __builtin_prefetch(m_AllObjects[i + kAhead].handle.get());
        const CListedHandle& listed = m_AllObjects[i];
        CBaseObject* object = listed.handle->Get();
        if (object && object == static_cast<CBaseObject*>(listed.poi)) out.push_back(listed.poi);
        resolved = resolved && object;
    }
    return resolved;
}

const std::vector<IWorldPoi*>& CWorldDesc::KeepAllObjects(SKeptObjects& kept) const {
    const uint64_t changes = m_uListedChanges.load(std::memory_order_relaxed);
    if (!kept.hold || kept.world != m_uSerial || kept.at != changes) {
        kept.hold = GetAllObjects(kept.objects);
        kept.world = m_uSerial;
        kept.at = changes;
    }
    return kept.objects;
}

void CWorldDesc::BuildOwnerIndex() {
    m_OwnerIndex.assign(32, {});
    for (IWorldPoi* poi : m_RegisteredObjects) {
        // Every sum skips objects without an economy (unit groups, mountains): the index leaves them out.
        if (!poi->GetEconomy()) continue;
        const int owner = poi->GetOwner();
        if (owner >= 0 && owner < 32) m_OwnerIndex[static_cast<size_t>(owner)].push_back(poi);
    }
}

const std::vector<IWorldPoi*>& CWorldDesc::OwnedObjects(int player) const {
    // Owners out of the index's range are only found by the whole list.
    if (m_OwnerIndex.empty() || player < 0 || player >= 32) return m_RegisteredObjects;
    return m_OwnerIndex[static_cast<size_t>(player)];
}

void CWorldDesc::RegisterMapObject(IMapObject* object) {
    if (!object) return;
    DropOwnerIndex();
    m_RegisteredMapObjects.push_back(object);
    auto* poi = dynamic_cast<IWorldPoi*>(object);
    if (poi) poi->CacheEconomy();
    if (poi && poi->GetKind() != enumPoiMountain) m_RegisteredObjects.push_back(poi);
}

void CWorldDesc::UnregisterMapObject(IMapObject* object) {
    DropOwnerIndex();
    m_RegisteredMapObjects.erase(std::remove(m_RegisteredMapObjects.begin(), m_RegisteredMapObjects.end(), object),
                                 m_RegisteredMapObjects.end());
    m_RegisteredObjects.erase(
        std::remove_if(m_RegisteredObjects.begin(), m_RegisteredObjects.end(),
                       [object](IWorldPoi* p) { return static_cast<IMapObject*>(p) == object; }),
        m_RegisteredObjects.end());
    RemoveFromBucket(object);
}

void CWorldDesc::RemoveFromBucket(IMapObject* object) {
    const int key = object->GetCurrentDrawKey();
    if (key < 1 || key >= static_cast<int>(m_DrawBuckets.size())) return;
    auto& bucket = m_DrawBuckets[key];
    bucket.erase(std::remove(bucket.begin(), bucket.end(), object), bucket.end());
}

void CWorldDesc::MoveToDrawBucket(IMapObject* object) {
    if (!object) return;
    RemoveFromBucket(object);
    const int key = object->GetWantedDrawKey();
    object->SetCurrentDrawKey(key);
    if (key >= 1 && key < static_cast<int>(m_DrawBuckets.size())) m_DrawBuckets[key].push_back(object);
}

const std::vector<IMapObject*>& CWorldDesc::GetDrawBucket(int key) const {
    if (key < 1 || key >= static_cast<int>(m_DrawBuckets.size())) return kNoObjects;
    return m_DrawBuckets[key];
}

void CWorldDesc::DeleteDrawBuckets() { m_DrawBuckets.clear(); }

void CWorldDesc::CollectLiveObjects(std::vector<IWorldPoi*>& out) const {
    out.clear();
    for (IWorldPoi* poi : m_RegisteredObjects)
        if (!poi->IsRemoved()) out.push_back(poi);
}

void CWorldDesc::UpdateOrdersTargeting(int id) {
    IWorldPoi* target = GetPoi(id);
    if (!target) return;
    std::vector<IWorldOrder*> orders;
    for (IWorldPoi* mobile : GetAllObjects()) {
        if (!mobile->IsMobile()) continue;
        orders.clear();
        mobile->CollectOrders(orders);
        for (IWorldOrder* order : orders) {
            if (order->GetTargetId() != id) continue;
            const IWorldPoi* executor = GetPoi(order->GetExecutorId());
            if (!executor) continue;
            const int owner = executor->GetOwner();
            if (!target->IsSeenBy(owner)) continue;
            if (target->IsRemoved()) {
                order->OnTargetGone();
            } else if (target->GetOwner() == owner && orders.size() == 1) {
                order->SetType(enumType_Enter);
                order->RecomputeTarget();
            }
        }
    }
}

void CWorldDesc::StopPlayerObjects(int player, bool destroy) {
    std::vector<int> ids;
    for (IWorldPoi* poi : GetAllObjects()) ids.push_back(poi->GetId());
    for (int id : ids) {
        IWorldPoi* poi = GetPoi(id);
        if (!poi || poi->GetKind() != enumPoiUnit || poi->GetOwner() != player || poi->IsRemoved()) continue;
        if (destroy) {
            poi->Die(5);
        } else {
            poi->SetRemoved(true);
        }
    }
    for (int id : ids) {
        IWorldPoi* poi = GetPoi(id);
        if (!poi || poi->GetOwner() != player || poi->GetKind() == enumPoiUnitGroup || poi->IsRemoved()) continue;
        if (destroy) {
            poi->Capture(0);
        } else {
            poi->SetOwner(0);
        }
    }
}

// Objects at a point

IWorldPoi* CWorldDesc::FindObjectAt(float x, float y, bool checkMobiles) {
    float bestDx = 100.0f;
    float bestDy = 100.0f;
    IWorldPoi* result = nullptr;
    for (IWorldPoi* poi : GetAllObjects()) {
        if (poi->GetKind() == enumPoiMountain) continue;
        if (checkMobiles && poi->IsMobile() && !poi->GetPickFlag()) continue;
        if (poi->IsRemoved() || !poi->IsShownOnMap() || poi->GetContainer()) continue;
        float px = 0.0f;
        float py = 0.0f;
        poi->GetPosition(px, py);
        const float dx = std::fabs(x - px);
        const float dy = std::fabs(y - py);
        const float radius = poi->GetPickRadius();
        if (!(radius > dx && radius > dy)) continue;
        if (bestDx + bestDy > dx + dy) {
            result = poi;
            bestDx = dx;
            bestDy = dy;
        }
    }
    return result;
}

IWorldPoi* CWorldDesc::TryFindObjectAt(float x, float y, bool checkMobiles) {
    qel::ScopedLock lock(GetMutex(), 0);
    if (!lock.IsLocked()) return nullptr;
    return FindObjectAt(x, y, checkMobiles);
}

void CWorldDesc::GetObjectsAt(float x, float y, std::vector<IWorldPoi*>& out) {
    for (IWorldPoi* poi : GetAllObjects()) {
        if (poi->GetKind() == enumPoiMountain || poi->IsRemoved()) continue;
        if (poi->GetKind() == enumPoiUnitGroup ? !poi->IsOwnedByViewer() : !poi->IsShownOnMap()) continue;
        float px = 0.0f;
        float py = 0.0f;
        poi->GetPosition(px, py);
        const float radius = poi->GetPickRadius();
        if (radius > std::fabs(x - px) && radius > std::fabs(y - py)) out.push_back(poi);
    }
}

float CWorldDesc::GetDistanceToNearestCity(float x, float y) {
    float best = 1000000.0f;
    for (IWorldPoi* poi : GetAllObjects()) {
        if (poi->GetKind() != enumPoiCity) continue;
        float px = 0.0f;
        float py = 0.0f;
        poi->GetPosition(px, py);
        best = std::min(best, GetDistance(x, y, px, py));
    }
    return best;
}

float CWorldDesc::GetDistanceBetween(const IMapObject& a, const IMapObject& b) const {
    float bx = 0.0f;
    float by = 0.0f;
    b.GetPosition(bx, by);
    return GetDistanceTo(a, bx, by);
}

float CWorldDesc::GetDistanceTo(const IMapObject& object, float x, float y) const {
    float ox = 0.0f;
    float oy = 0.0f;
    object.GetPosition(ox, oy);
    return GetDistance(ox, oy, x, y);
}

void CWorldDesc::DeselectAllObjects() {
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->IsSelected()) poi->SetSelected(false);
}

void CWorldDesc::ClearSelectionList() {
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->IsInSelectionList()) poi->SetInSelectionList(false);
}

// Time and replay

void CWorldDesc::SetCurrentTime(float time) {
    std::atomic_ref<float>(m_fGameTime).store(time);
    std::atomic_ref<int>(m_Calendar.m_iCurrentTurn).store(TruncateToInt(time + 0.01f));
}

void CWorldDesc::AdvanceTime(bool jump, float time) {
    const float previous = m_fReplayTime;
    m_fReplayTime = time;
    if (!jump && previous < time) {
        for (size_t i = 0; i < m_NationalEvents.size(); ++i) {
            const float e = m_NationalEvents[i]->GetTime();
            if ((previous < e && e <= time) || (previous == 1.0f && e <= time)) m_NationalEvents[i]->AddNewsLine(*this);
        }
        for (size_t i = 0; i < m_Animations.size(); ++i) {
            const float s = m_Animations[i]->GetStartTime();
            if (previous < s && s <= time) m_Animations[i]->OnStartReached();
        }
    } else {
        jump = true;
    }
    for (IWorldPoi* poi : GetAllObjects()) poi->AdvanceToTime(jump, time);
}

void CWorldDesc::SeekToTurnStart() { AdvanceTime(true, static_cast<float>(GetCurrentTurn()) + 0.001f); }

namespace {

constexpr size_t kShareWhoSeesFrom = 1024;

// The fields a who-sees pass reads, at the offsets the list's first object
// that tells them gives.
class CSightReadAhead : public qel::CReadAhead<IWorldPoi, IWorldPoi::kSightReadsMax> {
public:
    explicit CSightReadAhead(const std::vector<IWorldPoi*>& objects) : CReadAhead(objects.data()) {
        for (const IWorldPoi* poi : objects) {
            SetCount(poi->GetSightReads(Offsets()));
            if (GetCount() > 0) break;
        }
    }
};

// A viewer of a who-sees pass and its greatest sight range.
struct SGatheredViewer {
    CPoiObjectViewer m_Member;
    float m_fRange = 0.0f;
};

std::vector<SGatheredViewer> GatherViewers(const std::vector<IWorldPoi*>& viewers);
std::vector<CPoiObjectViewerGroup> GroupGathered(const CWorldDesc& world, const std::vector<SGatheredViewer>& gathered);

}  // namespace

void CWorldDesc::CalculateWhoCanSeeEachPoi() {
    // The list is kept from pass to pass. A handle once resolved keeps its
    // object until the object is deleted, which takes it off the list, so
    // while the list of handles stays and all were resolved the objects stay.
    const std::vector<IWorldPoi*>& objects = KeepAllObjects(m_WhoSeesObjects);
    // One group as a rule: each object's candidates are kept from tic to
    // tic while nothing moved far enough to change them.
    const int players = m_pSettings ? std::clamp(m_pSettings->m_iPlayerCount, 0, 31) : 0;
    if (!m_WhoSeesViewers.TakeOneGroupPass(m_pSettings, m_RegisteredObjects, objects, players)) {
        std::vector<IWorldPoi*> viewers;
        for (IWorldPoi* poi : m_RegisteredObjects)
            if (poi->GetOwner() != 0 && !poi->IsRemoved()) viewers.push_back(poi);
        m_WhoSeesViewers.Refile(GroupGathered(*this, GatherViewers(viewers)), m_pSettings);
    }
    const CPoiObjectViewers& filed = m_WhoSeesViewers;
    bool prepared = false;
    for (IWorldPoi* poi : objects)
        if (poi->PrepareWhoCanSee(filed)) {
            prepared = true;
            break;
        }
    const float time = m_fGameTime;
    if (!prepared) {
        // The records would ask the sharing themselves: one thread, in order.
        for (size_t i = 0; i < objects.size(); ++i) {
            const uint32_t found = objects[i]->FindWhoCanSee(filed, i);
            if (!(found & IWorldPoi::kSightSettled)) objects[i]->RecordWhoCanSee(time, found, filed);
        }
        return;
    }
    // Each object's viewers are found and its sight events made side by
    // side: a find reads the filed viewers and the viewers' rules, never
    // their observers, and a record changes only its own object's observers
    // and sight bits, so no order among objects shows. Recording right after
    // the find also finds the object still in the cache.
    // Waking the workers costs more than a few hundred objects' finds.
    const size_t grain = objects.size() < kShareWhoSeesFrom ? objects.size() : 64;
    const CSightReadAhead ahead(objects);
    qel::ParallelFor(objects.size(), grain, [&, ahead](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            ahead.Ask(i, end);
            const uint32_t found = objects[i]->FindWhoCanSee(filed, i);
            if (!(found & IWorldPoi::kSightSettled)) objects[i]->RecordWhoCanSee(time, found, filed);
        }
    });
}

namespace {

constexpr float kViewerSquare = 32.0f;  // world units
constexpr int kMaxViewerSquares = 256;  // per axis

// floor(v / side) as an int, kept in a range where the arithmetic stays sound.
int SquareIndex(float v, float side) {
    const float q = v / side;
    if (!(q == q)) return 0;
    // floor without a library call: within the clamp every value converts.
    const float clamped = std::clamp(q, -1.0e6f, 1.0e6f);
    const int truncated = static_cast<int>(clamped);
    return truncated - (clamped < static_cast<float>(truncated) ? 1 : 0);
}

// The squares from lo to hi on one axis (before wrapping): all of them where
// a wrapping span covers the axis, clamped to the map where it does not wrap.
void SquareSpan(float lo, float hi, float side, int count, bool wrap, int& first, int& last) {
    first = SquareIndex(lo, side);
    last = SquareIndex(hi, side);
    if (wrap && last - first + 1 >= count) {
        first = 0;
        last = count - 1;
    } else if (!wrap) {
        first = std::clamp(first, 0, count - 1);
        last = std::clamp(last, 0, count - 1);
    }
}

// The squares of the world that viewer groups' centres are filed under. A
// viewer joins the first group whose centre lies less than 100 units away,
// so the centres lie 100 units or more apart, and the groups a viewer may
// join are filed in the squares round its own (sides over 100 units).
class CGroupCentreSquares {
public:
    explicit CGroupCentreSquares(const CWorldBuildDesc* settings) {
        if (!settings || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) return;
        m_Columns = Axis(static_cast<float>(settings->m_iWorldWidth), settings->m_bWrapX);
        m_Rows = Axis(static_cast<float>(settings->m_iWorldHeight), settings->m_bWrapY);
        m_Filed.resize(static_cast<size_t>(m_Columns.count) * static_cast<size_t>(m_Rows.count));
    }
    // Points far off the map, or not numbers, are not filed: they are matched
    // with every group, and every group with them.
    static bool IsFileable(float x, float y) {
        return std::fabs(x) <= kLimit && std::fabs(y) <= kLimit;  // false for NaN
    }
    bool IsEmpty() const { return m_Filed.empty(); }
    void File(float x, float y, int32_t group) {
        if (IsEmpty() || !IsFileable(x, y)) {
            m_Unfiled.push_back(group);
            return;
        }
        m_Filed[Square(m_Columns.Index(x), m_Rows.Index(y))].push_back(group);
    }
    // Calls visit(group) for the groups whose centres may lie within 100
    // units of the point (a fileable one), each once.
    template <class Visit>
    void ForEachNear(float x, float y, Visit visit) const {
        for (int32_t group : m_Unfiled) visit(group);
        int columns[3];
        int rows[3];
        const int columnCount = m_Columns.Near(m_Columns.Index(x), columns);
        const int rowCount = m_Rows.Near(m_Rows.Index(y), rows);
        for (int r = 0; r < rowCount; ++r)
            for (int c = 0; c < columnCount; ++c)
                for (int32_t group : m_Filed[Square(columns[c], rows[r])]) visit(group);
    }

private:
    static constexpr float kLimit = 1.0e6f;
    struct SAxis {
        int count = 1;
        float side = 1.0f;
        bool wrap = false;
        int Index(float v) const {
            const int i = static_cast<int>(std::floor(v / side));
            return wrap ? qel::WrapIndex(i, count) : std::clamp(i, 0, count - 1);
        }
        // The distinct squares next to i and i itself.
        int Near(int i, int (&out)[3]) const {
            if (count <= 3) {
                for (int k = 0; k < count; ++k) out[k] = k;
                return count;
            }
            int n = 0;
            for (int k = i - 1; k <= i + 1; ++k) {
                if (wrap)
                    out[n++] = qel::WrapIndex(k, count);
                else if (k >= 0 && k < count)
                    out[n++] = k;
            }
            return n;
        }
    };
    static SAxis Axis(float length, bool wrap) {
        SAxis axis;
        // Sides of 128 units or more leave a margin for rounding at the edges.
        axis.count = std::clamp(static_cast<int>(length / 128.0f), 1, 256);
        axis.side = length / static_cast<float>(axis.count);
        axis.wrap = wrap;
        return axis;
    }
    size_t Square(int column, int row) const {
        return static_cast<size_t>(row) * static_cast<size_t>(m_Columns.count) + static_cast<size_t>(column);
    }

    SAxis m_Columns;
    SAxis m_Rows;
    std::vector<std::vector<int32_t>> m_Filed;  // per square, the groups in the order they were made
    std::vector<int32_t> m_Unfiled;
};

}  // namespace

std::vector<CPoiObjectViewerGroup> CWorldDesc::GroupViewers(const CWorldDesc& world,
                                                           const std::vector<IWorldPoi*>& viewers) {
    return GroupGathered(world, GatherViewers(viewers));
}

namespace {

std::vector<SGatheredViewer> GatherViewers(const std::vector<IWorldPoi*>& viewers) {
    std::vector<SGatheredViewer> gathered;
    gathered.reserve(viewers.size());
    for (IWorldPoi* viewer : viewers) {
        SGatheredViewer& g = gathered.emplace_back();
        g.m_fRange = viewer->GetMaxViewRange();
        viewer->GetPosition(g.m_Member.m_fX, g.m_Member.m_fY);
        g.m_Member.m_pPoi = viewer;
        g.m_Member.m_fReach = viewer->GetSightReach();
        g.m_Member.m_nOwner = viewer->GetOwner();
        g.m_Member.m_pRangeTemplate = viewer->GetSightRangeTemplate();
    }
    return gathered;
}

std::vector<CPoiObjectViewerGroup> GroupGathered(const CWorldDesc& world, const std::vector<SGatheredViewer>& gathered) {
    std::vector<CPoiObjectViewerGroup> groups;
    CGroupCentreSquares squares(world.GetSettings());
    for (const SGatheredViewer& viewer : gathered) {
        const float r = viewer.m_fRange;
        const float px = viewer.m_Member.m_fX;
        const float py = viewer.m_Member.m_fY;
        // The first group made whose centre is near enough.
        int32_t first = -1;
        float distance = 0.0f;
        auto consider = [&](int32_t g) {
            if (first >= 0 && g > first) return;
            const CPoiObjectViewerGroup& group = groups[static_cast<size_t>(g)];
            const float d = world.GetDistance(group.m_fX, group.m_fY, px, py);
            if (d < 100.0f) {
                first = g;
                distance = d;
            }
        };
        if (!squares.IsEmpty() && CGroupCentreSquares::IsFileable(px, py))
            squares.ForEachNear(px, py, consider);
        else
            for (int32_t g = 0; g < static_cast<int32_t>(groups.size()) && first < 0; ++g) consider(g);
        if (first >= 0) {
            CPoiObjectViewerGroup& group = groups[static_cast<size_t>(first)];
            group.m_fRadius = std::max(group.m_fRadius, distance + r + 50.0f);
            group.m_Members.push_back(viewer.m_Member);
            continue;
        }
        squares.File(px, py, static_cast<int32_t>(groups.size()));
        groups.push_back({px, py, r + 50.0f, {viewer.m_Member}});
    }
    return groups;
}

// Whether one group whose circle holds every point may stand for the
// groups. A member's group circle reaches 50 units past its greatest sight
// range round the member, while an object it sees lies within its sight
// reach and the gap of 4.5. With that reach a unit or more inside the 50,
// the object lies within the circle too, by the triangle rule of the
// world's distance; that rule holds where every point lies within a quarter
// of the world of the map on a wrapping axis, so that the distance is the
// short way round. Elsewhere the groups' circles may decide.
class COneGroupShape {
public:
    explicit COneGroupShape(const CWorldBuildDesc* settings) {
        if (!settings) return;
        m_fWidth = static_cast<float>(settings->m_iWorldWidth);
        m_fHeight = static_cast<float>(settings->m_iWorldHeight);
        m_bWrapX = settings->m_bWrapX;
        m_bWrapY = settings->m_bWrapY;
        m_bValid = m_fWidth > 0.0f && m_fWidth < kLargest && m_fHeight > 0.0f && m_fHeight < kLargest;
    }
    bool IsValid() const { return m_bValid; }
    bool PointFits(float x, float y) const {
        auto within = [](float v, float length, bool wrap) {
            return wrap ? v >= -length / 4.0f && v <= length * 1.25f : std::fabs(v) < kLargest;
        };
        return within(x, m_fWidth, m_bWrapX) && within(y, m_fHeight, m_bWrapY);
    }
    bool ViewerFits(float range, float reach, float x, float y) const {
        return range >= 0.0f && range < kLargest && reach < kLargest && reach + 5.5f <= range + 50.0f &&
               PointFits(x, y);
    }

private:
    static constexpr float kLargest = 1.0e5f;  // world sizes and ranges where float rounding stays far below the unit
    float m_fWidth = 0.0f;
    float m_fHeight = 0.0f;
    bool m_bWrapX = false;
    bool m_bWrapY = false;
    bool m_bValid = false;
};

}  // namespace

namespace {

// Where each entry's run of one owner ends: at the next owner, or at the
// end of its square's entries (starts: each square's first, then the end;
// empty: one block).
void FileInOwnerRuns(const std::vector<SFiledViewer>& entries, const std::vector<int32_t>& starts,
                     std::vector<int32_t>& runEnd) {
    runEnd.resize(entries.size());
    auto block = [&](size_t begin, size_t end) {
        int32_t stop = static_cast<int32_t>(end);
        for (size_t k = end; k-- > begin;) {
            if (k + 1 < end && entries[k].Owner() != entries[k + 1].Owner()) stop = static_cast<int32_t>(k + 1);
            runEnd[k] = stop;
        }
    };
    if (starts.empty()) {
        block(0, entries.size());
        return;
    }
    for (size_t square = 0; square + 1 < starts.size(); ++square)
        block(static_cast<size_t>(starts[square]), static_cast<size_t>(starts[square + 1]));
}

}  // namespace

namespace {

uint64_t NextPassSerial() {
    static std::atomic<uint64_t> passes{0};
    return ++passes;
}

}  // namespace

CPoiObjectViewers::CPoiObjectViewers(std::vector<CPoiObjectViewerGroup> groups, const CWorldBuildDesc* settings) {
    Refile(std::move(groups), settings);
}

void CPoiObjectViewers::FileMembers(std::vector<CPoiObjectViewerGroup> groups) {
    m_Groups = std::move(groups);
    m_iSharesPlayers = -1;  // asked again, kept for the comparison
    m_uFoundFrom = 0;
    size_t members = 0;
    for (const CPoiObjectViewerGroup& group : m_Groups) members += group.m_Members.size();
    // Every block written in one pass, slot by slot (runs every tic).
    m_Members.resize(members);
    m_Current.resize(members);
    m_CurrentX.resize(members);
    m_CurrentY.resize(members);
    m_CurrentReach.resize(members);
    m_RangeTemplate.resize(members);
    m_RuleOf.resize(members);
    uint32_t place = 0;
    for (size_t g = 0; g < m_Groups.size(); ++g)
        for (const CPoiObjectViewer& member : m_Groups[g].m_Members) {
            // Only a game object that sees past its own owner's can show
            // anything to a player who does not own the object already.
            CPoiObject* object = member.m_pPoi && member.m_pPoi->SeesOthers() ? member.m_pPoi->AsPoiObject() : nullptr;
            const bool counts = object && member.m_nOwner >= 1 && member.m_nOwner <= 31;
            const uint32_t owner = counts ? static_cast<uint32_t>(member.m_nOwner) : 0u;
            m_Members[place] = {member, static_cast<int32_t>(g), object};
            m_Current[place] = {member.m_fX, member.m_fY, member.m_fReach, place << 5 | owner, object,
                                static_cast<int32_t>(g)};
            m_CurrentX[place] = member.m_fX;
            m_CurrentY[place] = member.m_fY;
            m_CurrentReach[place] = member.m_fReach;
            m_RangeTemplate[place] = member.m_pRangeTemplate;
            m_RuleOf[place] = NumberRule(member.m_pRangeTemplate);
            ++place;
        }
    m_uPassSerial = NextPassSerial();
    m_bPlacesRead = false;
}

void CPoiObjectViewers::Refile(std::vector<CPoiObjectViewerGroup> groups, const CWorldBuildDesc* settings,
                               float margin) {
    // The blocks are kept from pass to pass: new ones each tic cost more in
    // page faults than the filing itself.
    FileMembers(std::move(groups));
    m_bListsKept = false;
    m_SquareStart.clear();
    m_Filed.clear();
    m_Everywhere.clear();
    m_Spans.clear();
    m_iColumns = 0;
    m_iRows = 0;
    auto entry = [this](size_t place) { return m_Current[place]; };
    m_EverywhereRunEnd.clear();
    m_FiledRunEnd.clear();
    if (!settings || settings->m_iWorldWidth <= 0 || settings->m_iWorldHeight <= 0) {
        for (size_t place = 0; place < m_Members.size(); ++place)
            if (entry(place).Owner() != 0) m_Everywhere.push_back(entry(place));
        std::stable_sort(m_Everywhere.begin(), m_Everywhere.end(),
                         [](const SFiledViewer& a, const SFiledViewer& b) { return a.Owner() < b.Owner(); });
        FileInOwnerRuns(m_Everywhere, {}, m_EverywhereRunEnd);
        return;
    }
    const float width = static_cast<float>(settings->m_iWorldWidth);
    const float height = static_cast<float>(settings->m_iWorldHeight);
    m_iColumns = std::clamp(static_cast<int>(width / kViewerSquare), 1, kMaxViewerSquares);
    m_iRows = std::clamp(static_cast<int>(height / kViewerSquare), 1, kMaxViewerSquares);
    // Squares divide the world evenly, so a wrapped coordinate falls in the same square.
    m_fSquareWidth = width / static_cast<float>(m_iColumns);
    m_fSquareHeight = height / static_cast<float>(m_iRows);
    m_bWrapX = settings->m_bWrapX;
    m_bWrapY = settings->m_bWrapY;
    const size_t squares = static_cast<size_t>(m_iColumns) * static_cast<size_t>(m_iRows);
    // Each filed member's squares (before wrapping) and entry, found once.
    m_Spans.reserve(m_Members.size());
    for (size_t place = 0; place < m_Members.size(); ++place) {
        const SFiledViewer filed = entry(place);
        if (filed.Owner() == 0) continue;  // sees for no player
        // The gap test's 4.5, and a unit more for rounding at square edges.
        const float reach = filed.m_fReach + 5.5f + margin;
        if (!(reach < std::max(width, height)) || !(filed.m_fX == filed.m_fX) || !(filed.m_fY == filed.m_fY)) {
            m_Everywhere.push_back(filed);
            continue;
        }
        SSquares& span = m_Spans.emplace_back(SSquares{filed, 0, 0, 0, 0});
        SquareSpan(filed.m_fY - reach, filed.m_fY + reach, m_fSquareHeight, m_iRows, m_bWrapY, span.firstRow,
                   span.lastRow);
        SquareSpan(filed.m_fX - reach, filed.m_fX + reach, m_fSquareWidth, m_iColumns, m_bWrapX, span.firstColumn,
                   span.lastColumn);
    }
    auto forEachSquare = [this](const SSquares& span, auto visit) {
        for (int r = span.firstRow; r <= span.lastRow; ++r) {
            const size_t row = static_cast<size_t>(m_bWrapY ? qel::WrapIndex(r, m_iRows) : r) *
                               static_cast<size_t>(m_iColumns);
            for (int c = span.firstColumn; c <= span.lastColumn; ++c)
                visit(row + static_cast<size_t>(m_bWrapX ? qel::WrapIndex(c, m_iColumns) : c));
        }
    };
    // Count each square's entries, then file them, so one block holds every square.
    m_SquareStart.assign(squares + 1, 0);
    for (const SSquares& span : m_Spans) forEachSquare(span, [&](size_t square) { ++m_SquareStart[square + 1]; });
    for (size_t i = 0; i < squares; ++i) m_SquareStart[i + 1] += m_SquareStart[i];
    m_Filed.resize(static_cast<size_t>(m_SquareStart[squares]));
    m_Next.assign(m_SquareStart.begin(), m_SquareStart.end() - 1);
    // Filed owner by owner (members in order within an owner), so each
    // square holds its entries in runs of one owner.
    std::array<int32_t, 33> ownerStart{};
    for (const SSquares& span : m_Spans) ++ownerStart[static_cast<size_t>(span.entry.Owner()) + 1];
    for (size_t o = 0; o + 1 < ownerStart.size(); ++o) ownerStart[o + 1] += ownerStart[o];
    m_ByOwner.resize(m_Spans.size());
    for (size_t i = 0; i < m_Spans.size(); ++i)
        m_ByOwner[static_cast<size_t>(ownerStart[static_cast<size_t>(m_Spans[i].entry.Owner())]++)] = static_cast<int32_t>(i);
    for (int32_t i : m_ByOwner) {
        const SSquares& span = m_Spans[static_cast<size_t>(i)];
        forEachSquare(span, [&](size_t square) { m_Filed[static_cast<size_t>(m_Next[square]++)] = span.entry; });
    }
    std::stable_sort(m_Everywhere.begin(), m_Everywhere.end(),
                     [](const SFiledViewer& a, const SFiledViewer& b) { return a.Owner() < b.Owner(); });
    FileInOwnerRuns(m_Filed, m_SquareStart, m_FiledRunEnd);
    FileInOwnerRuns(m_Everywhere, {}, m_EverywhereRunEnd);
}


namespace {

// An object the kept lists are made for: its position, the world's shape,
// its owner.
struct SKeptPlace {
    float x, y;
    bool wrapX, wrapY;
    float width, height, halfWidth, halfHeight;
    uint32_t own;
};

// Writes to out the tags of the filed members [first, first + count) that
// are not the object's owner's and lie within their limit of it on each
// axis and by the square of the distance: farther now, a member stays
// beyond reach and gap while the list holds. Returns how many.
size_t KeepNear(const SKeptPlace& at, const CPoiObjectViewers::SKeptFiling& filed, size_t first, size_t count,
                uint32_t* out) {
    size_t n = 0;
    for (size_t k = first; k < first + count; ++k) {
        float dx = std::fabs(at.x - filed.m_X[k]);
        float dy = std::fabs(at.y - filed.m_Y[k]);
        if (at.wrapX && dx > at.halfWidth) dx = std::fabs(at.width - dx);
        if (at.wrapY && dy > at.halfHeight) dy = std::fabs(at.height - dy);
        const float limit = filed.m_Limit[k];
        const bool keep = (filed.m_Tag[k] & 31u) != at.own && !(dx > limit) && !(dy > limit) &&
                          !(dx * dx + dy * dy > limit * limit);
        out[n] = filed.m_Tag[k];
        n += keep ? 1u : 0u;
    }
    return n;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QEL_KEPT_WIDE 1
[[gnu::target("avx2")]] inline __m256 KeptAxisGap(float here, const float* m, bool wrap, float length, float half) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_set1_ps(here), _mm256_loadu_ps(m)));
    if (wrap) {
        const __m256 far = _mm256_cmp_ps(d, _mm256_set1_ps(half), _CMP_GT_OQ);
        d = _mm256_blendv_ps(d, _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_set1_ps(length), d)), far);
    }
    return d;
}

// KeepNear eight members at a time: the same operations on wider registers,
// so the same members in the same order.
[[gnu::target("avx2")]] size_t KeepNearWide(const SKeptPlace& at, const CPoiObjectViewers::SKeptFiling& filed,
                                            size_t first, size_t count, uint32_t* out) {
    size_t n = 0;
    size_t k = first;
    const __m256i ownerBits = _mm256_set1_epi32(31);
    const __m256i own = _mm256_set1_epi32(static_cast<int>(at.own));
    for (; k + 8 <= first + count; k += 8) {
        const __m256 dx = KeptAxisGap(at.x, filed.m_X.data() + k, at.wrapX, at.width, at.halfWidth);
        const __m256 dy = KeptAxisGap(at.y, filed.m_Y.data() + k, at.wrapY, at.height, at.halfHeight);
        const __m256 limit = _mm256_loadu_ps(filed.m_Limit.data() + k);
        const __m256i tags = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(filed.m_Tag.data() + k));
        const __m256 owned = _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(tags, ownerBits), own));
        const __m256 far = _mm256_or_ps(
            _mm256_or_ps(_mm256_cmp_ps(dx, limit, _CMP_GT_OQ), _mm256_cmp_ps(dy, limit, _CMP_GT_OQ)),
            _mm256_cmp_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(limit, limit),
                          _CMP_GT_OQ));
        for (unsigned keep = static_cast<unsigned>(~_mm256_movemask_ps(_mm256_or_ps(far, owned))) & 0xFFu; keep != 0;
             keep &= keep - 1)
            out[n++] = filed.m_Tag[k + static_cast<size_t>(__builtin_ctz(keep))];
    }
    return n + KeepNear(at, filed, k, first + count - k, out + n);
}

bool HasWideKeptFiling() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Whether any of the listed members (place << 5 | owner) is marked in
// changed, eight at a time. Each mark is read with the three bytes after it,
// which changed must hold, and kept alone.
[[gnu::target("avx2")]] bool AnyListedChangedWide(const uint32_t* list, size_t count, const uint8_t* changed) {
    __m256i any = _mm256_setzero_si256();
    size_t k = 0;
    const int* const marks = reinterpret_cast<const int*>(changed);
    for (; k + 8 <= count; k += 8) {
        const __m256i places = _mm256_srli_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(list + k)), 5);
        any = _mm256_or_si256(any, _mm256_i32gather_epi32(marks, places, 1));
    }
    if (k < count) {
        const __m256i inList = _mm256_cmpgt_epi32(_mm256_set1_epi32(static_cast<int>(count - k)),
                                                  _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
        const __m256i places =
            _mm256_srli_epi32(_mm256_maskload_epi32(reinterpret_cast<const int*>(list + k), inList), 5);
        any = _mm256_or_si256(any, _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), marks, places, inList, 1));
    }
    any = _mm256_and_si256(any, _mm256_set1_epi32(0xFF));
    return !_mm256_testz_si256(any, any);
}
#endif

}  // namespace

bool IWorldPoi::ReadAsViewer(CPoiObjectViewer& member, float& range, CPoiObject*& seer) {
    const int owner = GetOwner();
    if (owner == 0 || IsRemoved()) return false;
    range = GetMaxViewRange();
    GetPosition(member.m_fX, member.m_fY);
    member.m_pPoi = this;
    member.m_fReach = GetSightReach();
    member.m_nOwner = owner;
    member.m_pRangeTemplate = GetSightRangeTemplate();
    // Only a game object that sees past its own owner's can show anything
    // to a player who does not own the object already.
    seer = SeesOthers() ? AsPoiObject() : nullptr;
    return true;
}

float CPoiObjectViewers::ReadViewer(IWorldPoi* poi, SViewerRead& read) {
    float range = 0.0f;
    read.m_bViewer = poi->ReadAsViewer(read.m_Member, range, read.m_pObject);
    return read.m_bViewer ? range : 0.0f;
}

void CPoiObjectViewers::ReadViewers(const std::vector<IWorldPoi*>& registered) {
    for (size_t k = 0; k < registered.size(); ++k) ReadViewer(registered[k], m_Read[k]);
}

// Inline: it runs for every viewer every tic.
[[gnu::always_inline]] inline void CPoiObjectViewers::SetMember(uint32_t place, const SViewerRead& read) {
    const CPoiObjectViewer& member = read.m_Member;
    // As FileMembers files a member of the one group.
    const bool counts = read.m_pObject && member.m_nOwner >= 1 && member.m_nOwner <= 31;
    const uint32_t owner = counts ? static_cast<uint32_t>(member.m_nOwner) : 0u;
    m_Current[place] = {member.m_fX, member.m_fY, member.m_fReach, place << 5 | owner, read.m_pObject, 0};
    m_CurrentX[place] = member.m_fX;
    m_CurrentY[place] = member.m_fY;
    m_CurrentReach[place] = member.m_fReach;
    // A rule keeps its number: looked up only where the member's rule changed.
    if (m_RangeTemplate[place] != member.m_pRangeTemplate || (m_RuleOf[place] == 0 && member.m_pRangeTemplate)) {
        m_RangeTemplate[place] = member.m_pRangeTemplate;
        m_RuleOf[place] = FindRule(member.m_pRangeTemplate);
    }
}

namespace {
size_t RuleHash(const CUnitTemplate* rule) {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(rule) * 0x9E3779B97F4A7C15ull) >> 32);
}
}  // namespace

uint16_t CPoiObjectViewers::FindRule(const CUnitTemplate* rule) const {
    if (!rule || m_RuleSlots.empty()) return 0;
    const size_t mask = m_RuleSlots.size() - 1;
    for (size_t h = RuleHash(rule);; ++h) {
        const SRuleSlot& slot = m_RuleSlots[h & mask];
        if (slot.rule == rule) return slot.number;
        if (!slot.rule) return 0;
    }
}

uint16_t CPoiObjectViewers::NumberRule(const CUnitTemplate* rule) {
    if (!rule) return 0;
    if (const uint16_t number = FindRule(rule)) return number;
    // Past the numbers a member holds its range is asked of its object.
    if (m_Rules.size() >= 0xFFFFu) return 0;
    m_Rules.push_back(rule);
    auto place = [this](size_t k) {
        const size_t mask = m_RuleSlots.size() - 1;
        size_t h = RuleHash(m_Rules[k]);
        while (m_RuleSlots[h & mask].rule) ++h;
        m_RuleSlots[h & mask] = {m_Rules[k], static_cast<uint16_t>(k + 1)};
    };
    if (2 * m_Rules.size() > m_RuleSlots.size()) {
        // Kept at most half full, so a search soon meets an empty slot.
        m_RuleSlots.assign(std::bit_ceil(std::max<size_t>(64, 4 * m_Rules.size())), SRuleSlot{});
        for (size_t k = 0; k < m_Rules.size(); ++k) place(k);
    } else {
        place(m_Rules.size() - 1);
    }
    return static_cast<uint16_t>(m_Rules.size());
}

void CPoiObjectViewers::NumberNewRules() {
    for (size_t place = 0; place < m_RuleOf.size(); ++place)
        if (m_RuleOf[place] == 0 && m_RangeTemplate[place]) m_RuleOf[place] = NumberRule(m_RangeTemplate[place]);
}

namespace {

// Equal to the bit, so that a position or reach read anew counts as
// changed wherever a test might tell it from the last (not a number too).
bool SameBits(float a, float b) { return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b); }

// Whether a find reads the same of the member in both.
bool SameFacts(const SFiledViewer& a, const SFiledViewer& b) {
    return SameBits(a.m_fX, b.m_fX) && SameBits(a.m_fY, b.m_fY) && SameBits(a.m_fReach, b.m_fReach) &&
           a.m_uPlaceAndOwner == b.m_uPlaceAndOwner && a.m_pObject == b.m_pObject;
}

}  // namespace

bool CPoiObjectViewers::AnyListedChanged(const uint32_t* list, size_t count) const {
#if defined(QEL_KEPT_WIDE)
    if (m_bWideListChecks) return AnyListedChangedWide(list, count, m_MemberChanged.data());
#endif
    uint8_t changed = 0;
    for (size_t k = 0; k < count; ++k) changed |= m_MemberChanged[list[k] >> 5];
    return changed != 0;
}

void CPoiObjectViewers::NoteFound(size_t place, uint32_t found, bool byRules, int sightClass,
                                  const CUnitTemplate* target) const {
    if (place >= m_Found.size()) return;
    m_Found[place] = {byRules ? m_uPassSerial : 0, target, found, sightClass};
}

bool CPoiObjectViewers::TakeOneGroupPass(const CWorldBuildDesc* settings, const std::vector<IWorldPoi*>& registered,
                                         const std::vector<IWorldPoi*>& objects, int players) {
    const COneGroupShape shape(settings);
    if (!shape.IsValid()) return false;
    // Objects that came or went since the last pass are filed into the kept
    // lists, so the pass below finds the rest in place.
    if (KeptFor(settings, players) &&
        !(std::equal(registered.begin(), registered.end(), m_PassRegistered.begin(), m_PassRegistered.end()) &&
          std::equal(objects.begin(), objects.end(), m_KeptObjects.begin(), m_KeptObjects.end(),
                     [](const IWorldPoi* poi, const SKept& kept) { return poi == kept.m_pPoi; })))
        FileComersAndGoers(registered, objects, players);
    const size_t registeredCount = registered.size();
    const size_t objectCount = objects.size();
    const float width = static_cast<float>(settings->m_iWorldWidth);
    const float height = static_cast<float>(settings->m_iWorldHeight);
    // The members take the places the last such pass gave them while the
    // same objects are registered and the same of them are viewers.
    const bool inPlace = m_bPlacesRead && m_PassRegistered.size() == registeredCount &&
                         m_PlaceOfRegistered.size() == registeredCount;
    const size_t members = m_Current.size();
    const bool kept = m_bListsKept && inPlace && settings == m_pKeptSettings && players == m_iKeptPlayers &&
                      width == m_fKeptWidth && height == m_fKeptHeight && settings->m_bWrapX == m_bWrapX &&
                      settings->m_bWrapY == m_bWrapY && m_KeptMembers.size() == members &&
                      m_Members.size() == members && m_KeptObjects.size() == objectCount;
    auto near = [](const SKept& k, float x, float y) {
        return std::fabs(x - k.m_fX) <= kListDrift && std::fabs(y - k.m_fY) <= kListDrift;
    };
    m_Read.resize(registeredCount);
    // The finds of the last pass stand only where its lists are kept; the
    // pass tells which of what they read changed.
    const uint64_t lastPass = m_uPassSerial;
    m_uFoundFrom = 0;
#if defined(QEL_KEPT_WIDE)
    // Decided once here: the finds ask it of nearly every object every tic.
    m_bWideListChecks = WideTests() && HasWideKeptFiling();
#endif
    m_Found.resize(objectCount);
    if (kept) {
        m_MemberDrift.resize(members);
        m_ObjectDrift.resize(objectCount);
        m_MemberRefile.resize(members);
        m_ObjectRefile.resize(objectCount);
        // Three more, read past the last mark by the wide test.
        m_MemberChanged.resize(members + 3);
        m_ObjectChanged.resize(objectCount);
    }
    m_ObjectPositions.resize(2 * objectCount);
    m_ObjectOwners.resize(objectCount);
    std::atomic<bool> groupsDecide{false};
    std::atomic<bool> replaced{false};
    std::atomic<bool> changed{false};
    std::atomic<bool> drifted{false};
    std::atomic<bool> refile{false};
    std::atomic<bool> unnumbered{false};
    // Each registered object and each object of the pass read once, side by
    // side: a read touches only its own slot, and a member in place is
    // written and held against its kept facts there too. The registered
    // object and the object of one place are read together: the two lists
    // mostly hold the same objects in the same order, so the second read
    // finds the object in the cache of the thread that read it first.
    const size_t count = std::max(registeredCount, objectCount);
    // The pass is the first of the tic to read the registered objects here,
    // scattered over the heap: they are asked for a few places ahead.
    const CSightReadAhead ahead(registered);
    qel::ParallelFor(count, count < kShareWhoSeesFrom ? count : 128, [&, ahead](size_t begin, size_t end) {
        bool decide = false;
        bool replacedHere = false;
        bool changedHere = false;
        bool driftedHere = false;
        bool refileHere = false;
        bool unnumberedHere = false;
        const size_t readEnd = std::min(end, registeredCount);
        for (size_t k = begin; k < end; ++k) {
            ahead.Ask(k, readEnd);
            // A viewer's reading of the object of the same place, if it is the same object.
            const CPoiObjectViewer* same = nullptr;
            SViewerRead local;
            if (k < registeredCount) {
                IWorldPoi* poi = registered[k];
                // Kept for placing afresh only where the places may change.
                SViewerRead& read = inPlace ? local : m_Read[k];
                const float range = ReadViewer(poi, read);
                if (read.m_bViewer && k < objectCount && objects[k] == poi) same = &read.m_Member;
                // A viewer that sees no other owner's objects (a pickup point
                // has no sight at all) is filed as no one's and never asked.
                if (read.m_bViewer && read.m_pObject)
                    decide = decide || !shape.ViewerFits(range, read.m_Member.m_fReach, read.m_Member.m_fX,
                                                         read.m_Member.m_fY);
                const int32_t place = inPlace ? m_PlaceOfRegistered[k] : -1;
                if (!inPlace) {
                    // Placed afresh after the loop.
                } else if (m_PassRegistered[k] != poi || (place < 0 && read.m_bViewer)) {
                    replacedHere = true;
                } else if (place >= 0) {
                    const size_t at = static_cast<size_t>(place);
                    const SFiledViewer before = m_Current[at];
                    const uint16_t ruleBefore = m_RuleOf[at];
                    if (read.m_bViewer) {
                        SetMember(static_cast<uint32_t>(place), read);
                    } else {
                        // No longer a viewer (removed, or no one's): it keeps its
                        // place as a member no pass counts, where it was.
                        SViewerRead none;
                        none.m_Member = {poi, before.m_fX, before.m_fY, before.m_fReach, 0, m_RangeTemplate[at]};
                        SetMember(static_cast<uint32_t>(place), none);
                    }
                    if (kept) m_MemberChanged[at] = !SameFacts(before, m_Current[at]) || ruleBefore != m_RuleOf[at];
                    unnumberedHere = unnumberedHere || (read.m_Member.m_pRangeTemplate &&
                                                        m_RuleOf[static_cast<size_t>(place)] == 0);
                    if (kept) {
                        const SFiledViewer& entry = m_Current[static_cast<size_t>(place)];
                        const SKept& was = m_KeptMembers[static_cast<size_t>(place)];
                        changedHere = changedHere || was.m_pPoi != poi;
                        // Another owner or reach: filed anew where it stands.
                        const bool refile = !(was.m_uOwner == static_cast<uint32_t>(entry.Owner()) &&
                                              was.m_fReach == entry.m_fReach);
                        m_MemberRefile[static_cast<size_t>(place)] = refile;
                        refileHere = refileHere || refile;
                        const bool drift = !near(was, entry.m_fX, entry.m_fY);
                        m_MemberDrift[static_cast<size_t>(place)] = drift;
                        driftedHere = driftedHere || drift;
                    }
                }
            }
            if (k < objectCount) {
                const size_t i = k;
                IWorldPoi* poi = objects[i];
                float& x = m_ObjectPositions[2 * i];
                float& y = m_ObjectPositions[2 * i + 1];
                const float xBefore = x;
                const float yBefore = y;
                const int ownerBefore = m_ObjectOwners[i];
                int owner = 0;
                if (same) {
                    x = same->m_fX;
                    y = same->m_fY;
                    owner = same->m_nOwner;
                } else {
                    poi->GetPosition(x, y);
                    owner = poi->GetOwner();
                }
                m_ObjectOwners[i] = owner;
                if (kept) m_ObjectChanged[i] = !SameBits(x, xBefore) || !SameBits(y, yBefore) || owner != ownerBefore;
                decide = decide || !shape.PointFits(x, y);
                if (kept) {
                    const SKept& was = m_KeptObjects[i];
                    changedHere = changedHere || was.m_pPoi != poi;
                    // Another owner: its list is made again.
                    const bool refile = was.m_uOwner != static_cast<uint32_t>(owner);
                    m_ObjectRefile[i] = refile;
                    refileHere = refileHere || refile;
                    const bool drift = !near(was, x, y);
                    m_ObjectDrift[i] = drift;
                    driftedHere = driftedHere || drift;
                }
            }
        }
        if (decide) groupsDecide.store(true, std::memory_order_relaxed);
        if (replacedHere) replaced.store(true, std::memory_order_relaxed);
        if (changedHere) changed.store(true, std::memory_order_relaxed);
        if (driftedHere) drifted.store(true, std::memory_order_relaxed);
        if (refileHere) refile.store(true, std::memory_order_relaxed);
        if (unnumberedHere) unnumbered.store(true, std::memory_order_relaxed);
    });
    if (groupsDecide.load()) {
        m_bPlacesRead = false;
        return false;
    }
    if (unnumbered.load()) NumberNewRules();
    m_Groups.resize(1);
    m_Groups.front() = {0.0f, 0.0f, std::numeric_limits<float>::infinity(), {}};
    m_iSharesPlayers = -1;  // asked again, kept for the comparison
    m_uPassSerial = NextPassSerial();
    if (!inPlace || replaced.load()) {
        // Other viewers: places given again in the registered order, from
        // readings made again where the pass expected them in place.
        if (inPlace) ReadViewers(registered);
        m_PassRegistered.assign(registered.begin(), registered.end());
        m_PlaceOfRegistered.resize(registeredCount);
        uint32_t place = 0;
        for (size_t k = 0; k < registeredCount; ++k) m_PlaceOfRegistered[k] = m_Read[k].m_bViewer ? place++ : -1;
        m_Members.resize(place);
        m_Current.resize(place);
        m_CurrentX.resize(place);
        m_CurrentY.resize(place);
        m_CurrentReach.resize(place);
        m_RangeTemplate.resize(place);
        m_RuleOf.resize(place);
        for (size_t k = 0; k < registeredCount; ++k)
            if (m_PlaceOfRegistered[k] >= 0) {
                const uint32_t at = static_cast<uint32_t>(m_PlaceOfRegistered[k]);
                SetMember(at, m_Read[k]);
                m_Members[at] = {m_Read[k].m_Member, 0, m_Read[k].m_pObject};
            }
        NumberNewRules();
        m_bPlacesRead = true;
        MakeKeptLists(settings, objects, players);
        return true;
    }
    if (kept && !changed.load()) {
        // m_bListsKept stays; only what drifted is kept anew. A list kept
        // anew only gains members, which moved, or is an object's that
        // moved. A rule numbered late changes what a find of the member reads.
        // Members and objects of another owner or reach are filed anew
        // as drifted ones.
        const bool refiled = !refile.load() || RefileChanged(players);
        if (refiled && ((!drifted.load() && !refile.load()) || UpdateKeptLists())) {
            if (!unnumbered.load()) m_uFoundFrom = lastPass;
            return true;
        }
    }
    RefreshMembers();
    MakeKeptLists(settings, objects, players);
    return true;
}

bool CPoiObjectViewers::RefileChanged(int players) {
    const uint32_t counted = static_cast<uint32_t>(std::clamp(players, 0, 31));
    const float bound = std::max(m_fKeptWidth, m_fKeptHeight);
    bool dropped = false;
    for (size_t place = 0; place < m_MemberRefile.size(); ++place) {
        if (!m_MemberRefile[place]) continue;
        const SFiledViewer& entry = m_Current[place];
        const uint32_t owner = static_cast<uint32_t>(entry.Owner());
        const bool counts = owner != 0 && owner <= counted;
        // As MakeKeptLists: lists only for members of bounded reach.
        if (counts && (!(entry.m_fReach + 5.5f + kListMargin < bound) || !(entry.m_fX == entry.m_fX) ||
                       !(entry.m_fY == entry.m_fY)))
            return false;
        SKept& was = m_KeptMembers[place];
        dropped = dropped || (was.m_uOwner != 0 && was.m_uOwner <= counted);
        was.m_uOwner = owner;
        was.m_fReach = entry.m_fReach;
        int32_t& j = m_KeptAllOf[place];
        if (!counts) {
            // Its slot is left beyond every reach.
            if (j >= 0) m_KeptAll.m_Limit[static_cast<size_t>(j)] = -1.0f;
            j = -1;
            continue;
        }
        if (j < 0) {
            j = static_cast<int32_t>(m_KeptAll.m_X.size());
            m_KeptAll.Resize(m_KeptAll.m_X.size() + 1);
        }
        const size_t slot = static_cast<size_t>(j);
        const float limit = entry.m_fReach >= 0.0f ? entry.m_fReach + 5.5f + kListMargin : 3.0e38f;
        m_KeptAll.m_X[slot] = entry.m_fX;
        m_KeptAll.m_Y[slot] = entry.m_fY;
        m_KeptAll.m_Limit[slot] = limit;
        m_KeptAll.m_Tag[slot] = static_cast<uint32_t>(place) << 5 | owner;
        m_fKeptLimitMax = std::max(m_fKeptLimitMax, limit);
        // Placed as one that drifted: it joins the lists of what it reaches.
        m_MemberDrift[place] = 1;
    }
    // Its old tag leaves every list; an object whose list lost one finds afresh.
    if (dropped)
        for (size_t i = 0; i < m_ListCount.size(); ++i) {
            uint32_t* list = m_ListMembers.data() + m_ListStart[i];
            const uint32_t count = m_ListCount[i];
            uint32_t n = 0;
            for (uint32_t k = 0; k < count; ++k)
                if (!m_MemberRefile[list[k] >> 5]) list[n++] = list[k];
            if (n == count) continue;
            m_uListed -= count - n;
            m_ListCount[i] = n;
            m_Found[i].m_uPass = 0;
        }
    for (size_t i = 0; i < m_ObjectRefile.size(); ++i) {
        if (!m_ObjectRefile[i]) continue;
        m_KeptObjects[i].m_uOwner = static_cast<uint32_t>(m_ObjectOwners[i]);
        m_ObjectsAt.m_Tag[i] = m_KeptObjects[i].m_uOwner;
        m_ObjectDrift[i] = 1;
    }
    return true;
}

void CPoiObjectViewers::RefreshMembers() {
    for (size_t place = 0; place < m_Members.size(); ++place) {
        Member& member = m_Members[place];
        const SFiledViewer& entry = m_Current[place];
        member = {{member.m_Member.m_pPoi, entry.m_fX, entry.m_fY, entry.m_fReach, static_cast<int>(entry.Owner()),
                   m_RangeTemplate[place]},
                  0,
                  entry.m_pObject};
    }
}

void CPoiObjectViewers::MakeKeptLists(const CWorldBuildDesc* settings, const std::vector<IWorldPoi*>& objects,
                                      int players) {
    m_bListsKept = false;
    // Only where every member that counts is of bounded reach.
    const float width = static_cast<float>(settings->m_iWorldWidth);
    const float height = static_cast<float>(settings->m_iWorldHeight);
    for (const SFiledViewer& entry : m_Current) {
        if (entry.Owner() == 0) continue;
        const float reach = entry.m_fReach + 5.5f + kListMargin;
        if (!(reach < std::max(width, height)) || !(entry.m_fX == entry.m_fX) || !(entry.m_fY == entry.m_fY)) {
            std::vector<CPoiObjectViewerGroup> groups(1);
            groups.front() = {0.0f, 0.0f, std::numeric_limits<float>::infinity(), {}};
            groups.front().m_Members.reserve(m_Members.size());
            for (const Member& member : m_Members) groups.front().m_Members.push_back(member.m_Member);
            Refile(std::move(groups), settings, kListMargin);
            return;
        }
    }
    const std::vector<float>& positions = m_ObjectPositions;
    // The squares' filing of the ordinary pass is not made: every object
    // of this pass finds its candidates in its list.
    m_Spans.clear();
    m_Filed.clear();
    m_Everywhere.clear();
    m_FiledRunEnd.clear();
    m_EverywhereRunEnd.clear();
    m_SquareStart.clear();
    m_iColumns = std::clamp(static_cast<int>(width / kViewerSquare), 1, kMaxViewerSquares);
    m_iRows = std::clamp(static_cast<int>(height / kViewerSquare), 1, kMaxViewerSquares);
    m_fSquareWidth = width / static_cast<float>(m_iColumns);
    m_fSquareHeight = height / static_cast<float>(m_iRows);
    m_bWrapX = settings->m_bWrapX;
    m_bWrapY = settings->m_bWrapY;
    m_pKeptSettings = settings;
    m_iKeptPlayers = players;
    m_fKeptWidth = width;
    m_fKeptHeight = height;
    m_KeptMembers.resize(m_Current.size());
    for (size_t place = 0; place < m_Current.size(); ++place) {
        const SFiledViewer& entry = m_Current[place];
        m_KeptMembers[place] = {m_Members[place].m_Member.m_pPoi, entry.m_fX, entry.m_fY, entry.m_fReach,
                                static_cast<uint32_t>(entry.Owner())};
    }
    m_KeptObjects.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        m_KeptObjects[i] = {objects[i], positions[2 * i], positions[2 * i + 1], 0.0f,
                            static_cast<uint32_t>(m_ObjectOwners[i])};

    // The members an object may count (owners 1 .. players), owner by owner
    // and in their order within an owner, so a square holds runs of one owner.
    const uint32_t counted = static_cast<uint32_t>(std::clamp(players, 0, 31));
    std::array<int32_t, 33> ownerStart{};
    for (const SFiledViewer& entry : m_Current)
        if (entry.Owner() != 0 && static_cast<uint32_t>(entry.Owner()) <= counted) ++ownerStart[static_cast<size_t>(entry.Owner()) + 1];
    for (size_t o = 0; o + 1 < ownerStart.size(); ++o) ownerStart[o + 1] += ownerStart[o];
    m_ByOwner.resize(static_cast<size_t>(ownerStart[32]));
    for (size_t place = 0; place < m_Current.size(); ++place) {
        const int owner = m_Current[place].Owner();
        if (owner != 0 && static_cast<uint32_t>(owner) <= counted)
            m_ByOwner[static_cast<size_t>(ownerStart[static_cast<size_t>(owner)]++)] = static_cast<int32_t>(place);
    }
    // Each member under every square its reach, the gap, a unit for
    // rounding at square edges and the margin touch (before wrapping).
    m_KeptSpans.resize(m_ByOwner.size());
    const size_t squares = static_cast<size_t>(m_iColumns) * static_cast<size_t>(m_iRows);
    const bool share = m_ByOwner.size() >= kShareWhoSeesFrom;
    qel::ParallelFor(m_ByOwner.size(), share ? 256 : m_ByOwner.size(), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            const SFiledViewer& entry = m_Current[static_cast<size_t>(m_ByOwner[i])];
            const float reach = entry.m_fReach + 5.5f + kListMargin;
            SKeptSpan& span = m_KeptSpans[i];
            SquareSpan(entry.m_fY - reach, entry.m_fY + reach, m_fSquareHeight, m_iRows, m_bWrapY, span.firstRow,
                       span.lastRow);
            SquareSpan(entry.m_fX - reach, entry.m_fX + reach, m_fSquareWidth, m_iColumns, m_bWrapX,
                       span.firstColumn, span.lastColumn);
        }
    });
    // The squares of the span in rows [rowBegin, rowEnd) (after wrapping).
    auto forEachSquareInRows = [this](const SKeptSpan& span, int rowBegin, int rowEnd, auto visit) {
        int first = span.firstRow;
        int last = span.lastRow;
        if (!m_bWrapY) {
            first = std::max(first, rowBegin);
            last = std::min(last, rowEnd - 1);
        }
        for (int r = first; r <= last; ++r) {
            const int wrapped = m_bWrapY ? qel::WrapIndex(r, m_iRows) : r;
            if (wrapped < rowBegin || wrapped >= rowEnd) continue;
            const int32_t row = wrapped * m_iColumns;
            if (!m_bWrapX) {
                for (int c = span.firstColumn; c <= span.lastColumn; ++c) visit(static_cast<size_t>(row + c));
                continue;
            }
            int c = qel::WrapIndex(span.firstColumn, m_iColumns);
            for (int n = span.lastColumn - span.firstColumn; n >= 0; --n) {
                visit(static_cast<size_t>(row + c));
                if (++c == m_iColumns) c = 0;
            }
        }
    };
    // Counted and filed in bands of rows side by side: a band writes only
    // its own squares, member after member in the order above.
    // A band per thread: each band looks over every member's span.
    const size_t threads = static_cast<size_t>(std::max(1, qel::GetParallelThreadCount()));
    const size_t bandRows = share ? (static_cast<size_t>(m_iRows) + threads - 1) / threads : static_cast<size_t>(m_iRows);
    m_KeptSquareStart.assign(squares + 1, 0);
    qel::ParallelFor(static_cast<size_t>(m_iRows), bandRows, [&](size_t begin, size_t end) {
        for (const SKeptSpan& span : m_KeptSpans)
            forEachSquareInRows(span, static_cast<int>(begin), static_cast<int>(end),
                                [&](size_t square) { ++m_KeptSquareStart[square + 1]; });
    });
    for (size_t i = 0; i < squares; ++i) m_KeptSquareStart[i + 1] += m_KeptSquareStart[i];
    const size_t filings = static_cast<size_t>(m_KeptSquareStart[squares]);
    m_KeptFiled.Resize(filings);
    m_Next.assign(m_KeptSquareStart.begin(), m_KeptSquareStart.end() - 1);
    qel::ParallelFor(static_cast<size_t>(m_iRows), bandRows, [&](size_t begin, size_t end) {
        for (size_t i = 0; i < m_ByOwner.size(); ++i) {
            const SFiledViewer& entry = m_Current[static_cast<size_t>(m_ByOwner[i])];
            // A negative reach is never passed over (as the full test would not).
            const float limit = entry.m_fReach >= 0.0f ? entry.m_fReach + 5.5f + kListMargin : 3.0e38f;
            forEachSquareInRows(m_KeptSpans[i], static_cast<int>(begin), static_cast<int>(end), [&](size_t square) {
                const size_t k = static_cast<size_t>(m_Next[square]++);
                m_KeptFiled.m_X[k] = entry.m_fX;
                m_KeptFiled.m_Y[k] = entry.m_fY;
                m_KeptFiled.m_Limit[k] = limit;
                m_KeptFiled.m_Tag[k] = entry.m_uPlaceAndOwner;
            });
        }
    });
    m_Lists.resize(objects.size());
    const float halfWidth = width / 2.0f;
    const float halfHeight = height / 2.0f;
#if defined(QEL_KEPT_WIDE)
    const bool wide = WideTests() && HasWideKeptFiling();
#endif
    // Each object's list is made from its square's runs, reading only.
    qel::ParallelFor(objects.size(), objects.size() < kShareWhoSeesFrom ? objects.size() : 64,
                     [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) {
            std::vector<uint32_t>& list = m_Lists[i];
            const SKeptPlace at{positions[2 * i], positions[2 * i + 1], m_bWrapX, m_bWrapY,
                                width, height, halfWidth, halfHeight,
                                static_cast<uint32_t>(m_KeptObjects[i].m_uOwner)};
            const size_t square = static_cast<size_t>(SquareAt(at.x, at.y));
            const size_t first = static_cast<size_t>(m_KeptSquareStart[square]);
            const size_t count = static_cast<size_t>(m_KeptSquareStart[square + 1]) - first;
            list.resize(count);
            size_t n = 0;
#if defined(QEL_KEPT_WIDE)
            if (wide) n = KeepNearWide(at, m_KeptFiled, first, count, list.data());
            else
#endif
                n = KeepNear(at, m_KeptFiled, first, count, list.data());
            list.resize(n);
        }
    });
    // Read object after object every tic: one block, not one per object,
    // with room in each object's part for members that come near later.
    m_ListStart.resize(objects.size() + 1);
    m_ListCount.resize(objects.size());
    size_t total = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        m_ListStart[i] = static_cast<uint32_t>(total);
        m_ListCount[i] = static_cast<uint32_t>(m_Lists[i].size());
        total += m_Lists[i].size() + kListRoom;
    }
    m_ListStart[objects.size()] = static_cast<uint32_t>(total);
    m_uListed = 0;
    for (const uint32_t count : m_ListCount) m_uListed += count;
    m_uListedWhenMade = m_uListed;
    m_ListMembers.resize(total);
    for (size_t i = 0; i < objects.size(); ++i)
        std::copy(m_Lists[i].begin(), m_Lists[i].end(), m_ListMembers.begin() + m_ListStart[i]);
    // Every counted member and every object where the lists placed them,
    // for keeping the lists of those that drift one by one.
    m_KeptAll.Resize(m_ByOwner.size());
    m_KeptAllOf.assign(m_Current.size(), -1);
    for (size_t j = 0; j < m_ByOwner.size(); ++j) {
        const SFiledViewer& entry = m_Current[static_cast<size_t>(m_ByOwner[j])];
        m_KeptAll.m_X[j] = entry.m_fX;
        m_KeptAll.m_Y[j] = entry.m_fY;
        m_KeptAll.m_Limit[j] = entry.m_fReach >= 0.0f ? entry.m_fReach + 5.5f + kListMargin : 3.0e38f;
        m_KeptAll.m_Tag[j] = entry.m_uPlaceAndOwner;
        m_KeptAllOf[static_cast<size_t>(m_ByOwner[j])] = static_cast<int32_t>(j);
    }
    m_fKeptLimitMax = 0.0f;
    for (const float limit : m_KeptAll.m_Limit) m_fKeptLimitMax = std::max(m_fKeptLimitMax, limit);
    m_ObjectsAt.Resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i) {
        m_ObjectsAt.m_X[i] = positions[2 * i];
        m_ObjectsAt.m_Y[i] = positions[2 * i + 1];
        m_ObjectsAt.m_Tag[i] = m_KeptObjects[i].m_uOwner;
    }
    m_bListsKept = true;
    ++m_uKeptListsMade;
}

namespace {

// Writes to out the places in [first, count) of the objects (positions, and
// owners as tags) whose owner is not the member's (at.own) and that lie
// within limit of the member at (at.x, at.y), by KeepNear's tests. Returns
// how many.
size_t ObjectsNear(const SKeptPlace& at, float limit, const CPoiObjectViewers::SKeptFiling& objects, size_t first,
                   size_t count, uint32_t* out) {
    size_t n = 0;
    for (size_t k = first; k < count; ++k) {
        float dx = std::fabs(objects.m_X[k] - at.x);
        float dy = std::fabs(objects.m_Y[k] - at.y);
        if (at.wrapX && dx > at.halfWidth) dx = std::fabs(at.width - dx);
        if (at.wrapY && dy > at.halfHeight) dy = std::fabs(at.height - dy);
        const bool keep = objects.m_Tag[k] != at.own && !(dx > limit) && !(dy > limit) &&
                          !(dx * dx + dy * dy > limit * limit);
        out[n] = static_cast<uint32_t>(k);
        n += keep ? 1u : 0u;
    }
    return n;
}

#if defined(QEL_KEPT_WIDE)
[[gnu::target("avx2")]] size_t ObjectsNearWide(const SKeptPlace& at, float limit,
                                               const CPoiObjectViewers::SKeptFiling& objects, size_t count,
                                               uint32_t* out) {
    size_t n = 0;
    size_t k = 0;
    const __m256i own = _mm256_set1_epi32(static_cast<int>(at.own));
    const __m256 wide = _mm256_set1_ps(limit);
    const __m256 squared = _mm256_mul_ps(wide, wide);
    for (; k + 8 <= count; k += 8) {
        // |object - member| as KeepNear's |member - object|: the same value.
        const __m256 dx = KeptAxisGap(at.x, objects.m_X.data() + k, at.wrapX, at.width, at.halfWidth);
        const __m256 dy = KeptAxisGap(at.y, objects.m_Y.data() + k, at.wrapY, at.height, at.halfHeight);
        const __m256i owners = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(objects.m_Tag.data() + k));
        const __m256 owned = _mm256_castsi256_ps(_mm256_cmpeq_epi32(owners, own));
        const __m256 far = _mm256_or_ps(
            _mm256_or_ps(_mm256_cmp_ps(dx, wide, _CMP_GT_OQ), _mm256_cmp_ps(dy, wide, _CMP_GT_OQ)),
            _mm256_cmp_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), squared, _CMP_GT_OQ));
        for (unsigned keep = static_cast<unsigned>(~_mm256_movemask_ps(_mm256_or_ps(far, owned))) & 0xFFu; keep != 0;
             keep &= keep - 1)
            out[n++] = static_cast<uint32_t>(k + static_cast<size_t>(__builtin_ctz(keep)));
    }
    return n + ObjectsNear(at, limit, objects, k, count, out + n);
}
#endif

std::atomic<bool> g_bWideKeptTests{true};
}  // namespace

bool CPoiObjectViewers::UpdateKeptLists() {
    // Lists kept anew keep the members that drifted off them, and every
    // find reads them: once they have grown by an eighth, all are made again.
    if (m_uListed > m_uListedWhenMade + m_uListedWhenMade / 8 + 64) return false;
    const size_t objectCount = m_KeptObjects.size();
    m_DriftedMembers.clear();
    m_DriftedObjects.clear();
    for (size_t place = 0; place < m_MemberDrift.size(); ++place)
        if (m_MemberDrift[place]) m_DriftedMembers.push_back(static_cast<uint32_t>(place));
    for (size_t i = 0; i < objectCount; ++i)
        if (m_ObjectDrift[i]) m_DriftedObjects.push_back(static_cast<uint32_t>(i));
    // Each placed anew is held against every object or member: where that
    // comes to many more tests than making them all again took, they are.
    // Many more: a test here is one of eight side by side, and making them
    // all again also finds every object's viewers afresh in that pass, where
    // kept lists let most finds stand.
    constexpr size_t kMakeWeight = 8;
    const size_t tests = m_DriftedMembers.size() * objectCount + m_DriftedObjects.size() * m_KeptAll.m_X.size();
    // Making them all takes the filings, and each object's tests of the
    // members filed in its square (as the squares stand since).
    size_t makeTests = static_cast<size_t>(m_KeptSquareStart.back());
    for (size_t i = 0; i < objectCount && kMakeWeight * makeTests < tests; ++i) {
        const size_t square = static_cast<size_t>(SquareAt(m_KeptObjects[i].m_fX, m_KeptObjects[i].m_fY));
        makeTests += static_cast<size_t>(m_KeptSquareStart[square + 1] - m_KeptSquareStart[square]);
    }
    if (tests > kMakeWeight * makeTests) return false;
    SKeptPlace at{0.0f, 0.0f, m_bWrapX, m_bWrapY, m_fKeptWidth, m_fKeptHeight, m_fKeptWidth / 2.0f,
                  m_fKeptHeight / 2.0f, 0u};
#if defined(QEL_KEPT_WIDE)
    const bool wide = WideTests() && HasWideKeptFiling();
#endif
    m_Near.resize(std::max(objectCount, m_KeptAll.m_X.size()));
    // Where many are placed anew among many, each tests only what lies in
    // the squares within its reach (the same tests, on fewer). Filing them
    // all costs about a pass over the squares and a few tests' worth for
    // each member and object, and each look-up some hundreds of tests.
    const size_t squares = static_cast<size_t>(m_iColumns) * static_cast<size_t>(m_iRows);
    const size_t lookUps = m_DriftedMembers.size() + m_DriftedObjects.size();
    const bool bySquares = m_fKeptLimitMax + 1.0f < std::min(m_fKeptWidth, m_fKeptHeight) / 2.0f &&
                           tests > 8 * (squares + 4 * (objectCount + m_KeptAll.m_X.size())) + 400 * lookUps;
    if (bySquares) FileDriftSquares(m_ObjectsAt, objectCount, m_DriftObjects);
    // The filing's entries at the candidates' places, for the tests below.
    auto gather = [this](const SKeptFiling& from) {
        const size_t n = m_DriftNear.size();
        m_DriftFiling.Resize(n);
        for (size_t k = 0; k < n; ++k) {
            const size_t at = m_DriftNear[k];
            m_DriftFiling.m_X[k] = from.m_X[at];
            m_DriftFiling.m_Y[k] = from.m_Y[at];
            m_DriftFiling.m_Limit[k] = from.m_Limit[at];
            m_DriftFiling.m_Tag[k] = from.m_Tag[at];
        }
        return n;
    };
    auto placed = [](const SKeptPlace& place) { return place.x == place.x && place.y == place.y; };
    // A member placed anew joins the list of every object now within its
    // limit (those that drifted get theirs made again below).
    for (const uint32_t place : m_DriftedMembers) {
        const SFiledViewer& entry = m_Current[place];
        SKept& was = m_KeptMembers[place];
        was.m_fX = entry.m_fX;
        was.m_fY = entry.m_fY;
        const int32_t j = m_KeptAllOf[place];
        if (j < 0) continue;  // counted in no list
        m_KeptAll.m_X[static_cast<size_t>(j)] = entry.m_fX;
        m_KeptAll.m_Y[static_cast<size_t>(j)] = entry.m_fY;
        const uint32_t tag = m_KeptAll.m_Tag[static_cast<size_t>(j)];
        const float limit = m_KeptAll.m_Limit[static_cast<size_t>(j)];
        at.x = entry.m_fX;
        at.y = entry.m_fY;
        at.own = tag & 31u;
        size_t n = 0;
        if (bySquares && placed(at)) {
            m_DriftNear.clear();
            DriftCandidates(m_DriftObjects, at.x, at.y, limit + 1.0f, false, m_DriftNear);
            const size_t candidates = gather(m_ObjectsAt);
#if defined(QEL_KEPT_WIDE)
            if (wide) n = ObjectsNearWide(at, limit, m_DriftFiling, candidates, m_Near.data());
            else
#endif
                n = ObjectsNear(at, limit, m_DriftFiling, 0, candidates, m_Near.data());
            for (size_t k = 0; k < n; ++k) m_Near[k] = m_DriftNear[m_Near[k]];
        } else {
#if defined(QEL_KEPT_WIDE)
            if (wide) n = ObjectsNearWide(at, limit, m_ObjectsAt, objectCount, m_Near.data());
            else
#endif
                n = ObjectsNear(at, limit, m_ObjectsAt, 0, objectCount, m_Near.data());
        }
        for (size_t k = 0; k < n; ++k) {
            const uint32_t i = m_Near[k];
            if (m_ObjectDrift[i]) continue;
            uint32_t* list = m_ListMembers.data() + m_ListStart[i];
            uint32_t& count = m_ListCount[i];
            if (std::find(list, list + count, tag) != list + count) continue;
            if (m_ListStart[i] + count == m_ListStart[i + 1]) return false;  // no room: all made again
            list[count++] = tag;
            ++m_uListed;
        }
    }
    // An object placed anew gets its list made again from every member
    // (where they stand now), in the members' order.
    if (bySquares) FileDriftSquares(m_KeptAll, m_KeptAll.m_X.size(), m_DriftMembers);
    for (const uint32_t i : m_DriftedObjects) {
        SKept& was = m_KeptObjects[i];
        was.m_fX = m_ObjectPositions[2 * size_t{i}];
        was.m_fY = m_ObjectPositions[2 * size_t{i} + 1];
        m_ObjectsAt.m_X[i] = was.m_fX;
        m_ObjectsAt.m_Y[i] = was.m_fY;
        at.x = was.m_fX;
        at.y = was.m_fY;
        at.own = was.m_uOwner;
        size_t n = 0;
        const bool near = bySquares && placed(at);
        if (near) {
            m_DriftNear.clear();
            DriftCandidates(m_DriftMembers, at.x, at.y, m_fKeptLimitMax + 1.0f, true, m_DriftNear);
        }
        const SKeptFiling& from = near ? m_DriftFiling : m_KeptAll;
        const size_t count = near ? gather(m_KeptAll) : m_KeptAll.m_X.size();
#if defined(QEL_KEPT_WIDE)
        if (wide) n = KeepNearWide(at, from, 0, count, m_Near.data());
        else
#endif
            n = KeepNear(at, from, 0, count, m_Near.data());
        if (m_ListStart[i] + n > m_ListStart[i + 1]) return false;  // no room: all made again
        std::copy(m_Near.begin(), m_Near.begin() + static_cast<std::ptrdiff_t>(n), m_ListMembers.begin() + m_ListStart[i]);
        m_uListed = m_uListed + n - m_ListCount[i];
        m_ListCount[i] = static_cast<uint32_t>(n);
    }
    return true;
}

void CPoiObjectViewers::FileDriftSquares(const SKeptFiling& filing, size_t count, SDriftSquares& out) const {
    const size_t squares = static_cast<size_t>(m_iColumns) * static_cast<size_t>(m_iRows);
    out.m_Start.assign(squares + 1, 0);
    out.m_Loose.clear();
    if (out.m_iColumns != m_iColumns || out.m_iRows != m_iRows || out.m_fSquareWidth != m_fSquareWidth ||
        out.m_fSquareHeight != m_fSquareHeight || out.m_bWrapX != m_bWrapX || out.m_bWrapY != m_bWrapY) {
        out.m_SquareOf.clear();
        out.m_iColumns = m_iColumns;
        out.m_iRows = m_iRows;
        out.m_fSquareWidth = m_fSquareWidth;
        out.m_fSquareHeight = m_fSquareHeight;
        out.m_bWrapX = m_bWrapX;
        out.m_bWrapY = m_bWrapY;
    }
    out.m_SquareOf.resize(count, -1);
    out.m_X.resize(count, 0.0f);
    out.m_Y.resize(count, 0.0f);
    for (size_t k = 0; k < count; ++k) {
        const float x = filing.m_X[k];
        const float y = filing.m_Y[k];
        int32_t& square = out.m_SquareOf[k];
        if (square < 0 || !SameBits(x, out.m_X[k]) || !SameBits(y, out.m_Y[k])) {
            out.m_X[k] = x;
            out.m_Y[k] = y;
            // Positions that are not numbers are near everything.
            square = x == x && y == y ? SquareAt(x, y) : static_cast<int32_t>(squares);
        }
        ++out.m_Start[static_cast<size_t>(square) + 1];
    }
    for (size_t i = 0; i < squares; ++i) out.m_Start[i + 1] += out.m_Start[i];
    out.m_Next.assign(out.m_Start.begin(), out.m_Start.end() - 1);
    out.m_Items.resize(static_cast<size_t>(out.m_Start[squares]));
    for (size_t k = 0; k < count; ++k) {
        const size_t square = static_cast<size_t>(out.m_SquareOf[k]);
        if (square == squares)
            out.m_Loose.push_back(static_cast<uint32_t>(k));
        else
            out.m_Items[static_cast<size_t>(out.m_Next[square]++)] = static_cast<uint32_t>(k);
    }
}

void CPoiObjectViewers::DriftCandidates(const SDriftSquares& filed, float x, float y, float reach, bool sorted,
                                        std::vector<uint32_t>& out) const {
    int firstRow = 0, lastRow = 0, firstColumn = 0, lastColumn = 0;
    SquareSpan(y - reach, y + reach, m_fSquareHeight, m_iRows, m_bWrapY, firstRow, lastRow);
    SquareSpan(x - reach, x + reach, m_fSquareWidth, m_iColumns, m_bWrapX, firstColumn, lastColumn);
    for (int r = firstRow; r <= lastRow; ++r) {
        const size_t row = static_cast<size_t>(m_bWrapY ? qel::WrapIndex(r, m_iRows) : r) * static_cast<size_t>(m_iColumns);
        for (int c = firstColumn; c <= lastColumn; ++c) {
            const size_t square = row + static_cast<size_t>(m_bWrapX ? qel::WrapIndex(c, m_iColumns) : c);
            out.insert(out.end(), filed.m_Items.begin() + filed.m_Start[square],
                       filed.m_Items.begin() + filed.m_Start[square + 1]);
        }
    }
    out.insert(out.end(), filed.m_Loose.begin(), filed.m_Loose.end());
    if (sorted) std::sort(out.begin(), out.end());
}

bool CPoiObjectViewers::KeptFor(const CWorldBuildDesc* settings, int players) const {
    const size_t members = m_Current.size();
    return m_bListsKept && m_bPlacesRead && settings && settings == m_pKeptSettings && players == m_iKeptPlayers &&
           static_cast<float>(settings->m_iWorldWidth) == m_fKeptWidth &&
           static_cast<float>(settings->m_iWorldHeight) == m_fKeptHeight && settings->m_bWrapX == m_bWrapX &&
           settings->m_bWrapY == m_bWrapY && m_KeptMembers.size() == members && m_Members.size() == members &&
           m_PassRegistered.size() == m_PlaceOfRegistered.size() && m_ObjectPositions.size() == 2 * m_KeptObjects.size() &&
           m_ObjectOwners.size() == m_KeptObjects.size() && m_ListCount.size() == m_KeptObjects.size() &&
           m_ListStart.size() == m_KeptObjects.size() + 1;
}

namespace {

// Far from every point of any world, yet a plain number: a place or
// position not read yet, which every test takes as moved and out of reach.
constexpr float kUnplaced = -1.0e30f;

// Each entry's place in list, by entry, sorted for lookups; false where an
// entry is listed twice.
template <class Entry, class Poi>
bool SortedPlaces(const std::vector<Entry>& list, Poi poiOf, std::vector<std::pair<const IWorldPoi*, uint32_t>>& out) {
    out.resize(list.size());
    for (size_t k = 0; k < list.size(); ++k) out[k] = {poiOf(list[k]), static_cast<uint32_t>(k)};
    std::sort(out.begin(), out.end());
    return std::adjacent_find(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.first == b.first; }) ==
           out.end();
}

// The place of poi in the sorted list, or -1.
int64_t PlaceIn(const std::vector<std::pair<const IWorldPoi*, uint32_t>>& sorted, const IWorldPoi* poi) {
    const auto at = std::lower_bound(sorted.begin(), sorted.end(), std::pair<const IWorldPoi*, uint32_t>{poi, 0u});
    return at != sorted.end() && at->first == poi ? static_cast<int64_t>(at->second) : -1;
}

}  // namespace

void CPoiObjectViewers::FileComersAndGoers(const std::vector<IWorldPoi*>& registered,
                                           const std::vector<IWorldPoi*>& objects, int players) {
    std::vector<std::pair<const IWorldPoi*, uint32_t>> wasRegistered, wasObject;
    if (!SortedPlaces(m_PassRegistered, [](const IWorldPoi* poi) { return poi; }, wasRegistered) ||
        !SortedPlaces(m_KeptObjects, [](const SKept& kept) { return kept.m_pPoi; }, wasObject))
        return;
    // The members' new places: those that stay in the registered order, with
    // the place they had (or -1: came since, read here).
    const size_t oldMembers = m_Current.size();
    std::vector<int32_t> placeOfRegistered(registered.size(), -1);
    std::vector<int64_t> from;  // by new place: old place, or -(1 + k) for registered[k] that came
    std::vector<uint8_t> taken(m_PassRegistered.size(), 0);
    std::vector<SViewerRead> comers;
    size_t came = 0;
    for (size_t k = 0; k < registered.size(); ++k) {
        const int64_t was = PlaceIn(wasRegistered, registered[k]);
        if (was >= 0) {
            if (taken[static_cast<size_t>(was)]++) return;  // listed twice
            const int32_t place = m_PlaceOfRegistered[static_cast<size_t>(was)];
            if (place < 0) continue;
            placeOfRegistered[k] = static_cast<int32_t>(from.size());
            from.push_back(place);
            continue;
        }
        ++came;
        SViewerRead read;
        ReadViewer(registered[k], read);
        if (!read.m_bViewer) continue;
        placeOfRegistered[k] = static_cast<int32_t>(from.size());
        from.push_back(-1 - static_cast<int64_t>(comers.size()));
        comers.push_back(read);
    }
    const size_t members = from.size();
    const size_t stayed = members - comers.size();
    // Many comings and goings: making the lists again costs no more.
    if (came + (oldMembers - stayed) > std::max<size_t>(16, oldMembers / 4)) return;

    std::vector<int32_t> newPlaceOf(oldMembers, -1);
    std::vector<SFiledViewer> current(members);
    std::vector<float> currentX(members), currentY(members), currentReach(members);
    std::vector<const CUnitTemplate*> rangeTemplate(members, nullptr);
    std::vector<uint16_t> ruleOf(members, 0);
    std::vector<Member> kept(members);
    std::vector<SKept> keptMembers(members);
    for (size_t q = 0; q < members; ++q) {
        const uint32_t tagPlace = static_cast<uint32_t>(q) << 5;
        if (from[q] >= 0) {
            const size_t p = static_cast<size_t>(from[q]);
            newPlaceOf[p] = static_cast<int32_t>(q);
            current[q] = m_Current[p];
            current[q].m_uPlaceAndOwner = tagPlace | (m_Current[p].m_uPlaceAndOwner & 31u);
            currentX[q] = m_CurrentX[p];
            currentY[q] = m_CurrentY[p];
            currentReach[q] = m_CurrentReach[p];
            rangeTemplate[q] = m_RangeTemplate[p];
            ruleOf[q] = m_RuleOf[p];
            kept[q] = m_Members[p];
            keptMembers[q] = m_KeptMembers[p];
            continue;
        }
        // Facts no reading gives, so the pass finds the member changed and
        // drifted, and files it near what it reaches.
        const SViewerRead& read = comers[static_cast<size_t>(-1 - from[q])];
        const CPoiObjectViewer& member = read.m_Member;
        const uint32_t owner =
            read.m_pObject && member.m_nOwner >= 1 && member.m_nOwner <= 31 ? static_cast<uint32_t>(member.m_nOwner) : 0u;
        current[q] = {kUnplaced, kUnplaced, kUnplaced, tagPlace | owner, nullptr, 0};
        currentX[q] = currentY[q] = currentReach[q] = kUnplaced;
        kept[q] = {member, 0, read.m_pObject};
        keptMembers[q] = {member.m_pPoi, kUnplaced, kUnplaced, member.m_fReach, owner};
    }

    // The objects: those that stay keep their facts, notes and lists (their
    // members under their new places); one whose list lost a member finds
    // afresh. One that came has an empty list with room for what the pass
    // files there.
    const size_t objectCount = objects.size();
    size_t longest = 0;
    for (const uint32_t count : m_ListCount) longest = std::max<size_t>(longest, count);
    std::vector<SKept> keptObjects(objectCount);
    std::vector<float> positions(2 * objectCount);
    std::vector<int32_t> owners(objectCount);
    std::vector<SFoundNote> found(objectCount);
    std::vector<uint32_t> listStart(objectCount + 1), listCount(objectCount);
    std::vector<uint32_t> listMembers;
    listMembers.reserve(m_ListMembers.size() + kListRoom + longest);
    for (size_t i = 0; i < objectCount; ++i) {
        listStart[i] = static_cast<uint32_t>(listMembers.size());
        const int64_t was = PlaceIn(wasObject, objects[i]);
        if (was < 0) {
            const int owner = objects[i]->GetOwner();
            keptObjects[i] = {objects[i], kUnplaced, kUnplaced, 0.0f, static_cast<uint32_t>(owner)};
            positions[2 * i] = positions[2 * i + 1] = kUnplaced;
            owners[i] = owner;
            listCount[i] = 0;
            listMembers.resize(listMembers.size() + kListRoom + longest);
            continue;
        }
        const size_t j = static_cast<size_t>(was);
        keptObjects[i] = m_KeptObjects[j];
        positions[2 * i] = m_ObjectPositions[2 * j];
        positions[2 * i + 1] = m_ObjectPositions[2 * j + 1];
        owners[i] = m_ObjectOwners[j];
        found[i] = m_Found[j];
        const uint32_t* list = m_ListMembers.data() + m_ListStart[j];
        uint32_t count = 0;
        for (uint32_t k = 0; k < m_ListCount[j]; ++k) {
            const int32_t q = newPlaceOf[list[k] >> 5];
            if (q < 0) continue;
            listMembers.push_back(static_cast<uint32_t>(q) << 5 | (list[k] & 31u));
            ++count;
        }
        if (count != m_ListCount[j]) found[i].m_uPass = 0;
        listCount[i] = count;
        listMembers.resize(listStart[i] + std::max<size_t>(m_ListStart[j + 1] - m_ListStart[j], count + kListRoom));
    }
    listStart[objectCount] = static_cast<uint32_t>(listMembers.size());
    m_uListed = 0;
    for (const uint32_t count : listCount) m_uListed += count;

    m_Current.swap(current);
    m_CurrentX.swap(currentX);
    m_CurrentY.swap(currentY);
    m_CurrentReach.swap(currentReach);
    m_RangeTemplate.swap(rangeTemplate);
    m_RuleOf.swap(ruleOf);
    m_Members.swap(kept);
    m_KeptMembers.swap(keptMembers);
    m_PassRegistered.assign(registered.begin(), registered.end());
    m_PlaceOfRegistered.swap(placeOfRegistered);
    m_KeptObjects.swap(keptObjects);
    m_ObjectPositions.swap(positions);
    m_ObjectOwners.swap(owners);
    m_Found.swap(found);
    m_ListStart.swap(listStart);
    m_ListCount.swap(listCount);
    m_ListMembers.swap(listMembers);
    // Every counted member owner by owner, where the lists placed it.
    const uint32_t counted = static_cast<uint32_t>(std::clamp(players, 0, 31));
    m_ByOwner.clear();
    for (uint32_t owner = 1; owner <= counted; ++owner)
        for (size_t q = 0; q < members; ++q)
            if (m_KeptMembers[q].m_uOwner == owner) m_ByOwner.push_back(static_cast<int32_t>(q));
    m_KeptAll.Resize(m_ByOwner.size());
    m_KeptAllOf.assign(members, -1);
    for (size_t j = 0; j < m_ByOwner.size(); ++j) {
        const size_t q = static_cast<size_t>(m_ByOwner[j]);
        const SKept& member = m_KeptMembers[q];
        m_KeptAll.m_X[j] = member.m_fX;
        m_KeptAll.m_Y[j] = member.m_fY;
        m_KeptAll.m_Limit[j] = member.m_fReach >= 0.0f ? member.m_fReach + 5.5f + kListMargin : 3.0e38f;
        m_KeptAll.m_Tag[j] = static_cast<uint32_t>(q) << 5 | member.m_uOwner;
        m_KeptAllOf[q] = static_cast<int32_t>(j);
    }
    m_ObjectsAt.Resize(objectCount);
    for (size_t i = 0; i < objectCount; ++i) {
        m_ObjectsAt.m_X[i] = m_KeptObjects[i].m_fX;
        m_ObjectsAt.m_Y[i] = m_KeptObjects[i].m_fY;
        m_ObjectsAt.m_Tag[i] = m_KeptObjects[i].m_uOwner;
    }
}

void CPoiObjectViewers::SetWideTests(bool wide) { g_bWideKeptTests = wide; }
bool CPoiObjectViewers::WideTests() { return g_bWideKeptTests.load(std::memory_order_relaxed); }

uint32_t CPoiObjectViewers::NewSharesSerial() {
    static std::atomic<uint32_t> next{0};
    uint32_t serial = ++next;
    while (serial == 0) serial = ++next;  // 0 stands for none
    return serial;
}

int CPoiObjectViewers::Column(float x) const {
    const int i = SquareIndex(x, m_fSquareWidth);
    if (i >= 0 && i < m_iColumns) return i;  // nearly always: no division
    return m_bWrapX ? qel::WrapIndex(i, m_iColumns) : std::clamp(i, 0, m_iColumns - 1);
}

int CPoiObjectViewers::Row(float y) const {
    const int i = SquareIndex(y, m_fSquareHeight);
    if (i >= 0 && i < m_iRows) return i;
    return m_bWrapY ? qel::WrapIndex(i, m_iRows) : std::clamp(i, 0, m_iRows - 1);
}

int CWorldDesc::CountStartCities() const {
    int n = 0;
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiCity && poi->IsStartCity()) ++n;
    return n;
}

void CWorldDesc::AssignStartCities() {
    int n = CountStartCities();
    const int players = m_pSettings ? m_pSettings->m_iPlayerCount : 0;
    if (n < players) return;
    for (int player = 1; player <= players && n > 0; ++player) {
        const int k = qel::Rand() % n;
        int counted = 0;
        for (IWorldPoi* poi : GetAllObjects()) {
            if (poi->GetKind() != enumPoiCity || !poi->IsStartCity() || poi->GetOwner() != 0) continue;
            if (counted++ == k) {
                poi->TransferOwnership(player, m_fGameTime);
                --n;
                break;
            }
        }
    }
}

// Lists

void CWorldDesc::AddNationalEvent(std::unique_ptr<INationalGameEvent> event) {
    if (!event) return;
    for (const auto& held : m_NationalEvents)
        if (held.get() == event.get()) return;
    m_NationalEvents.push_back(std::move(event));
}

void CWorldDesc::AddAnimation(std::unique_ptr<IWorldAnimation> animation) {
    if (!animation) return;
    RegisterMapObject(animation.get());
    animation->OnAddedToWorld(*this);
    m_Animations.push_back(std::move(animation));
}

void CWorldDesc::AddPopupText(std::unique_ptr<CScenarioPopupText> text) {
    if (text) m_PopupTexts.push_back(std::move(text));
}

void CWorldDesc::CreateMapLinePoint(float x, float y, float red, float green, float blue) {
    auto point = std::make_unique<CMapLinePoint>();
    point->m_iX = static_cast<int16_t>(TruncateToInt(x));
    point->m_iY = static_cast<int16_t>(TruncateToInt(y));
    point->m_byRed = static_cast<uint8_t>(TruncateToInt(red * 255.0f));
    point->m_byGreen = static_cast<uint8_t>(TruncateToInt(green * 255.0f));
    point->m_byBlue = static_cast<uint8_t>(TruncateToInt(blue * 255.0f));
    qel::ScopedLock lock(m_LinePointMutex);
    AddMapLinePoint(std::move(point));
}

void CWorldDesc::AddMapLinePoint(std::unique_ptr<CMapLinePoint> point) {
    if (!point) return;
    if (CMapNodeGrid* grid = GetMapNodeGrid()) grid->AddMapLinePoint(point.get());
    m_LinePoints.push_back(std::move(point));
}

void CWorldDesc::RemoveMapLinePointsNear(float x, float y, float radius) {
    qel::ScopedLock lock(m_LinePointMutex);
    for (auto it = m_LinePoints.begin(); it != m_LinePoints.end();) {
        if (GetDistance(x, y, (*it)->m_iX, (*it)->m_iY) < radius) {
            if (CMapNodeGrid* grid = GetMapNodeGrid()) grid->RemoveMapLinePoint(it->get());
            it = m_LinePoints.erase(it);
        } else {
            ++it;
        }
    }
}

float CWorldDesc::DistanceToNearestMapLinePoint(float x, float y) {
    qel::ScopedLock lock(m_LinePointMutex);
    float best = 1000000.0f;
    for (const auto& point : m_LinePoints) best = std::min(best, GetDistance(x, y, point->m_iX, point->m_iY));
    return best;
}

void CWorldDesc::RemoveAllMapLinePoints() {
    qel::ScopedLock lock(m_LinePointMutex);
    if (CMapNodeGrid* grid = GetMapNodeGrid())
        for (const auto& point : m_LinePoints) grid->RemoveMapLinePoint(point.get());
    m_LinePoints.clear();
}

void CWorldDesc::AddMapLabel(std::unique_ptr<CMapLabel> label) {
    if (!label) return;
    qel::ScopedLock lock(m_LabelMutex);
    if (CMapNodeGrid* grid = GetMapNodeGrid()) grid->AddMapLabel(label.get());
    m_Labels.push_back(std::move(label));
}

void CWorldDesc::RemoveMapLabel(CMapLabel* label) {
    qel::ScopedLock lock(m_LabelMutex);
    if (CMapNodeGrid* grid = GetMapNodeGrid()) grid->RemoveMapLabel(label);
    m_Labels.erase(std::remove_if(m_Labels.begin(), m_Labels.end(), [label](const auto& l) { return l.get() == label; }),
                   m_Labels.end());
}

void CWorldDesc::RemoveAllMapLabels() {
    qel::ScopedLock lock(m_LabelMutex);
    if (CMapNodeGrid* grid = GetMapNodeGrid())
        for (const auto& label : m_Labels) grid->RemoveMapLabel(label.get());
    m_Labels.clear();
}

void CWorldDesc::MoveMapLabel(CMapLabel* label) {
    if (CMapNodeGrid* grid = GetMapNodeGrid()) {
        grid->RemoveMapLabel(label);
        grid->AddMapLabel(label);
    }
}

CTurnBasedNationalBorders* CWorldDesc::GetNationalBordersOfTurn(int turn) const {
    if (turn < 0 || turn >= static_cast<int>(m_Borders.size())) return nullptr;
    return m_Borders[turn].get();
}

CTurnBasedNationalBorders* CWorldDesc::GetOrCreateNationalBordersOfTurn(int turn) {
    if (!CTurnBasedNationalBorders::IsValidTurn(turn)) return nullptr;
    if (turn >= static_cast<int>(m_Borders.size())) m_Borders.resize(static_cast<size_t>(turn) + 10);
    if (!m_Borders[turn]) m_Borders[turn] = std::make_unique<CTurnBasedNationalBorders>(0, turn);
    return m_Borders[turn].get();
}

void CWorldDesc::ClearNationalBorderHistory() {
    for (auto& slot : m_Borders) slot.reset();
}

ITradeAgreement* CWorldDesc::FindTradeAgreement(const CString& id) const {
    for (const auto& agreement : m_TradeAgreements)
        if (agreement->GetIdText() == id) return agreement.get();
    return nullptr;
}

void CWorldDesc::AddTradeAgreement(std::unique_ptr<ITradeAgreement> agreement) {
    if (!agreement || FindTradeAgreement(agreement->GetIdText())) return;
    if (agreement->GetSender() != GetOwnPlayer()) {
        std::vector<CPoiObjectIdAndName> side;
        agreement->CollectSideIdentities(GetOwnPlayer(), side);
        for (const CPoiObjectIdAndName& record : side) RememberIdentity(std::make_unique<CPoiObjectIdAndName>(record));
    }
    m_TradeAgreements.push_back(std::move(agreement));
}

void CWorldDesc::GetTradeAgreementFacts(std::vector<CTradeAgreementFacts>& out) const {
    for (const auto& agreement : m_TradeAgreements) {
        out.push_back(agreement->GetFacts());
    }
}

void CWorldDesc::RememberIdentity(std::unique_ptr<CPoiObjectIdAndName> record) {
    if (!record) return;
    const int id = record->m_iId;
    m_Identities.erase(std::remove_if(m_Identities.begin(), m_Identities.end(),
                                      [id](const auto& r) { return r->m_iId == id; }),
                       m_Identities.end());
    record->m_fTime = m_fGameTime;
    m_Identities.push_back(std::move(record));
}

CPoiObjectIdAndName* CWorldDesc::FindIdentity(int id) const {
    for (const auto& record : m_Identities)
        if (record->m_iId == id) return record.get();
    return nullptr;
}

bool CWorldDesc::FillIdentity(int id, CPoiObjectIdAndName& out) {
    const CPoiObjectIdAndName* remembered = FindIdentity(id);
    const IWorldPoi* poi = GetPoi(id);
    if (!poi) {
        if (!remembered) return false;
        out = *remembered;
        return true;
    }
    CPoiObjectIdAndName fresh;
    poi->FillIdentity(fresh);
    fresh.m_iId = id;
    fresh.m_iKind = poi->GetKind();
    const bool newer = remembered && poi->GetLastSeenTime() < remembered->m_fTime;
    if (newer) {
        fresh.m_strName = remembered->m_strName;
        fresh.m_iOwner = remembered->m_iOwner;
        if (fresh.m_iKind == enumPoiUnit || fresh.m_iKind == enumPoiResourceSource) fresh.m_strText = remembered->m_strText;
        if (fresh.m_iKind == enumPoiCity || fresh.m_iKind == enumPoiResourceSource) fresh.m_iValue = remembered->m_iValue;
    }
    out = fresh;
    return true;
}

void CWorldDesc::AddPbemResult(std::unique_ptr<IWorldRecord> result) {
    if (result) m_PbemResults.push_back(std::move(result));
}

int CWorldDesc::GetCounter(int key) const {
    auto it = m_Counters.find(key);
    return it == m_Counters.end() ? 0 : it->second;
}

int CWorldDesc::IncrementCounter(int key) { return ++m_Counters[key]; }

// Server records

bool CWorldDesc::ApplyServerRecord(EObjectClass objectClass, const CBaseObject_Flat& flat) {
    if (CBaseObject* existing = GetObject(flat.m_iId)) {
        if (ClassOf(existing) != objectClass) return false;
        return ApplyTo(existing, flat);
    }
    IWorldFactory* factory = GetWorldFactory();
    if (flat.m_iId <= 0 || !factory) return false;
    std::unique_ptr<CBaseObject> made = factory->CreateObject(objectClass);
    if (!made || ClassOf(made.get()) != objectClass) return false;
    CBaseObject* raw = made.get();
    if (objectClass == EObjectClass::PoiPD) static_cast<IWorldPoi*>(raw)->BindMobile(flat.GetLinkedObjectId());
    if (AttachObject(std::move(made), flat.m_iId) == 0) return false;
    if (objectClass == EObjectClass::UnitOrder)
        static_cast<IWorldOrder*>(raw)->SetPoiMobile(flat.GetLinkedObjectId());
    ApplyTo(raw, flat);
    return true;
}

bool CWorldDesc::IsIdInPlayerBlock(int player, int id) {
    const long long low = static_cast<long long>(player) * kPlayerIdBlock + 1;
    const long long high = static_cast<long long>(player + 1) * kPlayerIdBlock;
    return player >= 1 && player <= 10 && id >= low && id <= high;
}

EPlayerRecordCheck CWorldDesc::CheckPlayerRecord(int player, EObjectClass objectClass, const CBaseObject_Flat& flat) {
    if (player < 1 || player > 10) return EPlayerRecordCheck::NotOwner;
    auto ownedBy = [&](int id) {
        const IWorldPoi* poi = GetPoi(id);
        return poi && poi->GetOwner() == player;
    };
    if (CBaseObject* existing = GetObject(flat.m_iId)) {
        if (ClassOf(existing) != objectClass) return EPlayerRecordCheck::WrongClass;
        int owner = 0;
        if (auto* order = dynamic_cast<IWorldOrder*>(existing)) {
            return ownedBy(order->GetExecutorId()) && ownedBy(flat.GetLinkedObjectId()) ? EPlayerRecordCheck::Allowed
                                                                                        : EPlayerRecordCheck::NotOwner;
        }
        if (objectClass == EObjectClass::PoiPD)
            return ownedBy(flat.GetLinkedObjectId()) ? EPlayerRecordCheck::Allowed : EPlayerRecordCheck::NotOwner;
        return GetObjectOwner(flat.m_iId, owner) && owner == player ? EPlayerRecordCheck::Allowed
                                                                    : EPlayerRecordCheck::NotOwner;
    }
    if (objectClass != EObjectClass::UnitOrder && objectClass != EObjectClass::PoiPD &&
        objectClass != EObjectClass::UnitGroup)
        return EPlayerRecordCheck::NotOwner;
    if (!IsIdInPlayerBlock(player, flat.m_iId)) return EPlayerRecordCheck::IdOutsideBlock;
    if (objectClass == EObjectClass::UnitGroup) {
        std::vector<int> members;
        flat.CollectMemberIds(members);
        for (int member : members)
            if (!ownedBy(member)) return EPlayerRecordCheck::ForeignMember;
        return EPlayerRecordCheck::Allowed;
    }
    return ownedBy(flat.GetLinkedObjectId()) ? EPlayerRecordCheck::Allowed : EPlayerRecordCheck::NotOwner;
}

bool CWorldDesc::ApplyCityOrders(int player, const CBaseObject_Flat& flat) {
    if (CheckPlayerRecord(player, EObjectClass::City, flat) != EPlayerRecordCheck::Allowed) return false;
    return GetPoi(flat.m_iId)->ApplyRecord(flat);
}

bool CWorldDesc::ApplyAirfieldOrders(int player, const CBaseObject_Flat& flat) {
    if (CheckPlayerRecord(player, EObjectClass::Airfield, flat) != EPlayerRecordCheck::Allowed) return false;
    return GetPoi(flat.m_iId)->ApplyRecord(flat);
}

bool CWorldDesc::ApplyUnitOrders(int player, const CBaseObject_Flat& flat) {
    if (CheckPlayerRecord(player, EObjectClass::Unit, flat) != EPlayerRecordCheck::Allowed) return false;
    return GetPoi(flat.m_iId)->ApplyRecord(flat);
}

bool CWorldDesc::ApplyPlayerUnitOrderRecord(int player, const CBaseObject_Flat& flat) {
    if (CheckPlayerRecord(player, EObjectClass::UnitOrder, flat) != EPlayerRecordCheck::Allowed) return false;
    return ApplyServerRecord(EObjectClass::UnitOrder, flat);
}

bool CWorldDesc::ApplyPlayerPoiPDRecord(int player, const CBaseObject_Flat& flat) {
    if (CheckPlayerRecord(player, EObjectClass::PoiPD, flat) != EPlayerRecordCheck::Allowed) return false;
    return ApplyServerRecord(EObjectClass::PoiPD, flat);
}

bool CWorldDesc::ApplyUnitGroupOrders(int player, const CBaseObject_Flat& flat) {
    if (CheckPlayerRecord(player, EObjectClass::UnitGroup, flat) != EPlayerRecordCheck::Allowed) return false;
    IWorldPoi* group = GetPoi(flat.m_iId);
    if (group) {
        group->ApplyRecord(flat);
    } else {
        IWorldFactory* factory = GetWorldFactory();
        std::unique_ptr<CBaseObject> made = factory ? factory->CreateObject(EObjectClass::UnitGroup) : nullptr;
        auto* poi = dynamic_cast<IWorldPoi*>(made.get());
        if (!poi || AttachObject(std::move(made), flat.m_iId) == 0) return false;
        group = poi;
        group->ApplyRecord(flat);
        float x = 0.0f;
        float y = 0.0f;
        if (flat.GetPosition(x, y)) group->SetPosition(x, y);
        group->RecordVisibleTo(player, m_fGameTime);
    }
    const int containerId = flat.GetLinkedObjectId();
    if (containerId > 0) {
        group->EnterContainer(containerId);
        float gx = 0.0f;
        float gy = 0.0f;
        group->GetPosition(gx, gy);
        float rx = gx;
        float ry = gy;
        flat.GetPosition(rx, ry);
        bool valid = false;
        if (IWorldPoi* container = GetPoi(containerId)) {
            float cx = 0.0f;
            float cy = 0.0f;
            container->GetPosition(cx, cy);
            valid = GetDistance(cx, cy, rx, ry) <= 2.0f;
        }
        std::vector<int> members;
        group->CollectMemberIds(members);
        for (int member : members) {
            const IWorldPoi* poi = GetPoi(member);
            float mx = 0.0f;
            float my = 0.0f;
            if (poi) poi->GetPosition(mx, my);
            if (!poi || mx != gx || my != gy) valid = false;
        }
        if (!valid) group->Die(5);
    }
    return true;
}

// Names for the name lists

bool CWorldDesc::GetPlayerFlagName(int player, CString& flagName) const {
    const CPlayer* record = m_pSettings ? m_pSettings->FindPlayer(player) : nullptr;
    if (!record) return false;
    flagName = record->GetFlagName();
    return true;
}

void CWorldDesc::CollectAirfieldNames(std::vector<CString>& names) const {
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiAirfield) names.push_back(poi->GetName());
}

void CWorldDesc::CollectUnitNames(int player, std::vector<CString>& names) const {
    for (IWorldPoi* poi : GetAllObjects())
        if (poi->GetKind() == enumPoiUnit && poi->GetOwner() == player) names.push_back(poi->GetName());
}
