// CWorldDesc: the world as both the turn server and the players hold it: the
// geography of CWorldDescBase plus the map objects by id, the terrain maps,
// the game and replay times, the relations, the calendar and the lists the
// game, the map view and the editor keep per world. Its save form is the
// "Xg" section (WorldDescSave.cpp).
//
// Lock order: the world mutex first, then a list mutex, never the reverse.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <unordered_map>
#include <memory>
#include <mutex>
#include <vector>

#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ByteMap.h"
#include "core/ResourcePtr.h"
#include "core/ResourceTable.h"
#include "rules/NameLists.h"
#include "rules/NationalResources.h"
#include "world/AscendingIds.h"
#include "world/ChatRecords.h"
#include "world/GameCalendar.h"
#include "world/KeptObjects.h"
#include "world/PlayerRelations.h"
#include "world/PoiNearbyIndex.h"
#include "world/TerrainBrushes.h"
#include "world/TurnSummaryIcon.h"
#include "world/WorldDescBase.h"
#include "world/WorldObjects.h"

class CInstantMessageLine;
class CMapLabel;
class CMapLinePoint;
class CScenarioPopupText;
class CTurnBasedNationalBorders;

// What the player-to-server checks found.
enum class EPlayerRecordCheck : int {
    Allowed,
    NotOwner,         // the object (or an order's executor) is not the player's
    IdOutsideBlock,   // a new id outside the player's block of ids
    ForeignMember,    // a new group names a member that is not the player's
    WrongClass,       // the id holds an object of another class
};

struct STurnForecast;
class CWorldDesc : public CWorldDescBase,
                   public IRelationsWorld,
                   public INameListWorld,
                   public ITerrainBrushTarget,
                   public INationalRates {
public:
    static constexpr int kVersion = 15;
    // Ids a player may choose for new objects: N x kPlayerIdBlock + 1 .. (N + 1) x kPlayerIdBlock.
    static constexpr int kPlayerIdBlock = 10000000;
    // Largest world size a save may name (the setup's largest is 4000 x 3200).
    static constexpr int kMaxWorldUnits = 4000;
    // The one test of a world size that every reader and the new-game set-up
    // share: a world is never built that its own save could not be read back.
    static constexpr bool IsReadableWorldSize(int width, int height) {
        return width > 0 && height > 0 && width <= kMaxWorldUnits && height <= kMaxWorldUnits;
    }

    CWorldDesc(const CWorldBuildDesc* settings, bool computerPlayer);
    ~CWorldDesc() override;

    // Saving ("Xg" version 15; reads 1-15). The reader fails cleanly (false,
    // stream marked overrun) on bad or truncated data.
    void Serialize(CByteStream& stream) const override;
    bool Deserialize(CByteStream& stream) override;
    // Set when Serialize found the object table changed while it was written.
    bool HadSerializeWarning() const { return m_bSerializeWarning; }

    // Maps
    CByteMap* GetTerrainMap() const override { return &m_TerrainMap; }
    CByteMap* GetTerrainCodeMap() const override { return &m_TerrainCodeMap; }
    CByteMap* GetLandTypeMap() const override { return &m_LandTypeMap; }
    CByteMap* GetMapColoringMap() const { return &m_MapColoringMap; }
    const CBitGrid* GetImpassableMask() const override { return &m_ImpassableMask; }
    CBitGrid& GetImpassableMaskRef() { return m_ImpassableMask; }
    CBoolMap& GetVisibleAreaMap() { return m_VisibleArea; }
    CBoolMap& GetShownAreaMap() { return m_ShownArea; }
    // Re-creates every map for a world of that many units (cells = units / 4).
    void SizeMaps(int widthUnits, int heightUnits);
    void ClearMaps();
    void FillMaps(uint8_t value);
    void RefreshDerivedMaps(bool recomputeCodes, bool reregisterObjects);
    void RefreshDerivedMapsInRect(int x0, int x1, int y0, int y1);
    void RebuildAfterEdit();
    int GetDrawBucketCount() const { return static_cast<int>(m_DrawBuckets.size()); }

    // Objects
    CResourceTable& GetObjectTable() { return m_ObjectTable; }
    int AddObject(CBaseObject* object, int id);
    CBaseObject* GetObject(int id);
    IWorldPoi* GetPoi(int id);
    // Attaches a new object under the id (0: the table chooses), lists a map
    // object and registers it; the world then owns it. 0 when refused.
    int AttachObject(std::unique_ptr<CBaseObject> object, int id);
    void AddPoi(IWorldPoi* object);
    // An object of the all-objects list went away (deleted by its owner): its
    // entries leave the lists.
    void OnResourceDeleted(CResourceLink* link) override;
    void RemovePoi(int id);
    void RemoveObject(int id);
    void RemoveAllObjects();
    void HoldAllObjects(int reason, int delta);
    // Live objects of the all-objects list, in list order.
    std::vector<IWorldPoi*> GetAllObjects() const;
    // The same into out, reusing its room; true when every listed handle
    // had found its object.
    bool GetAllObjects(std::vector<IWorldPoi*>& out) const;
    // The kept list, listed anew only when this world is not the one it was
    // listed from (by serial: another world may have had its address) or has
    // listed or dropped an object since. A list taken with every handle
    // resolved holds until then: a resolved handle keeps its object until
    // deletion takes it off the list.
    const std::vector<IWorldPoi*>& KeepAllObjects(SKeptObjects& kept) const;
    void RegisterMapObject(IMapObject* object);
    void UnregisterMapObject(IMapObject* object);
    // While a save's objects are read into a world that held none: an object
    // read before its container notes itself under the container's id, and
    // the container, when it comes, takes the ids noted (in reading order)
    // instead of walking every object read so far. False when no such read
    // is under way: the caller walks the objects.
    void NoteWaitingForContainer(int containerId, int id);
    bool TakeWaitingForContainer(int containerId, std::vector<int>& ids);
    void MoveToDrawBucket(IMapObject* object);
    const std::vector<IMapObject*>& GetDrawBucket(int key) const;
    const std::vector<IMapObject*>& GetRegisteredMapObjects() const { return m_RegisteredMapObjects; }
    void CollectLiveObjects(std::vector<IWorldPoi*>& out) const;
    // Where the objects stand now, for steps that only look; dropped by
    // DropNearbyIndex and whenever an object is listed or leaves the list.
    void BuildNearbyIndex() {
        if (!m_pNearbyIndex) m_pNearbyIndex = std::move(m_pSpareNearbyIndex);
        if (m_pNearbyIndex)
            m_pNearbyIndex->Rebuild(*this);
        else
            m_pNearbyIndex = std::make_unique<CPoiNearbyIndex>(*this);
    }
    void DropNearbyIndex() {
        // Kept aside for the next build's room.
        if (m_pNearbyIndex) m_pSpareNearbyIndex = std::move(m_pNearbyIndex);
    }
    // The index while one is built, else null.
    const CPoiNearbyIndex* GetNearbyIndex() const { return m_pNearbyIndex.get(); }
    // Each player's registered objects that have an economy, in list order,
    // for the accounting sums of steps that change no owner; dropped by
    // DropOwnerIndex and whenever an object is registered or leaves the list.
    void BuildOwnerIndex();
    void DropOwnerIndex() { m_OwnerIndex.clear(); }
    void UpdateOrdersTargeting(int id);
    void StopPlayerObjects(int player, bool destroy);
    bool GetObjectOwner(int id, int& owner) override;
    int GetRelation(int a, int b) const override { return m_Relations.GetRelation(a, b); }
    CPlayerRelations& GetRelations() { return m_Relations; }

    // Objects at a point (world units)
    IWorldPoi* FindObjectAt(float x, float y, bool checkMobiles);
    // The same under a zero-wait try of the world mutex; null at once when busy.
    IWorldPoi* TryFindObjectAt(float x, float y, bool checkMobiles);
    void GetObjectsAt(float x, float y, std::vector<IWorldPoi*>& out);
    // Objects within their pick radius that are shown, in play and not carried.
    void GetTopLevelObjectsAt(float x, float y, std::vector<IWorldPoi*>& out);
    // Orders of shown mobiles whose target lies within 7 units on both axes;
    // an unselected mobile's only when they have a destination marker.
    void GetOrdersNear(float x, float y, std::vector<IWorldOrder*>& out);
    float GetDistanceToNearestCity(float x, float y);
    // Distances between map positions, the short way round.
    float GetDistanceBetween(const IMapObject& a, const IMapObject& b) const;
    float GetDistanceTo(const IMapObject& object, float x, float y) const;
    // The local player's mobiles that wait for orders, in list order.
    void CollectIdleUnits(std::vector<IWorldPoi*>& out);
    // Every observer's blocks older than the given number of turns (one kept).
    void PurgeOldEventBlocks(int player, int turns);
    // The area map becomes the visible area plus what the own mobiles show.
    void CollectShownArea(CBoolMap& area);
    void DeleteFinishedMapObjects();
    // Takes the animation out of the list without deleting it.
    void RemoveAnimation(IWorldAnimation* animation);

    // Selection and view flags
    void DeselectAllObjects();
    void ClearSelectionList();
    void ToggleShowPatrols() { m_bShowPatrols = !m_bShowPatrols; }
    void ToggleShowAllOrders() { m_bShowAllOrders = !m_bShowAllOrders; }
    void ToggleCityView() { m_bCityView = !m_bCityView; }

    // Time and replay
    // Other threads read the time while the turn server steps it, so the two
    // are read and set atomically.
    int GetCurrentTurn() const override { return std::atomic_ref<int>(const_cast<int&>(m_Calendar.m_iCurrentTurn)).load(); }
    float GetCurrentTime() const { return std::atomic_ref<float>(const_cast<float&>(m_fGameTime)).load(); }
    void SetCurrentTime(float time);
    float GetReplayTime() const { return m_fReplayTime; }
    virtual void AdvanceTime(bool jump, float time);
    // Stores a new replay time; the one before.
    float ExchangeReplayTime(float time) {
        const float previous = m_fReplayTime;
        m_fReplayTime = time;
        return previous;
    }
    void SeekToTurnStart();
    void SetReplayMode(bool on);
    // The settings' description and ", Turn %d".
    CString GetDescriptionWithTurn() const;
    static CString MakeUniqueId();

    // Relations and teams (the server world overrides them)
    virtual void SetRelation(int a, int b, int state) { m_Relations.SetRelation(a, b, state); }
    // A proposed team unless one of that id exists; false then.
    virtual bool SuggestTeam(const CString& id, const CString& name, const CIntList& members, int suggester);
    virtual bool AcceptTeam(int member, const CString& description, const CString& id) {
        return m_Relations.AcceptTeam(member, id, description);
    }
    virtual bool DeclineTeam(int member, const CString& description, const CString& id) {
        return m_Relations.DeclineTeam(member, id, description);
    }
    // The player has resigned at the current turn; unless keepObjects his
    // objects leave play.
    void SetPlayerResigned(int player, bool keepObjects);
    virtual bool IsGameOver() const { return false; }
    // The name the checkpoint log gives the world's class.
    virtual const wchar_t* GetClassName() const { return L"CWorldDesc"; }
    // A player world keeps the player's event messages; others drop them.
    virtual bool IsPlayerWorld() const { return false; }
    virtual void AddEventMessage(std::unique_ptr<CInstantMessageLine> line) { (void)line; }
    void CalculateWhoCanSeeEachPoi();
    const CPoiObjectViewers& GetWhoSeesViewers() const { return m_WhoSeesViewers; }
    // Groups viewers (owned, in play) within 100 units of a group's centre.
    static std::vector<CPoiObjectViewerGroup> GroupViewers(const CWorldDesc& world,
                                                           const std::vector<IWorldPoi*>& viewers);
    void AssignStartCities();
    int CountStartCities() const;

    // Lists
    // Takes the event; a second add of the same event is ignored.
    void AddNationalEvent(std::unique_ptr<INationalGameEvent> event);
    const std::vector<std::unique_ptr<INationalGameEvent>>& GetNationalEvents() const { return m_NationalEvents; }
    void AddAnimation(std::unique_ptr<IWorldAnimation> animation);
    const std::vector<std::unique_ptr<IWorldAnimation>>& GetAnimations() const { return m_Animations; }
    void AddPopupText(std::unique_ptr<CScenarioPopupText> text);
    const std::vector<std::unique_ptr<CScenarioPopupText>>& GetPopupTexts() const { return m_PopupTexts; }
    void CreateMapLinePoint(float x, float y, float red, float green, float blue);
    void AddMapLinePoint(std::unique_ptr<CMapLinePoint> point);
    void RemoveMapLinePointsNear(float x, float y, float radius);
    void RecolourMapLinePointsNear(float x, float y, float radius, float red, float green, float blue);
    float DistanceToNearestMapLinePoint(float x, float y);
    void RemoveAllMapLinePoints();
    const std::vector<std::unique_ptr<CMapLinePoint>>& GetMapLinePoints() const { return m_LinePoints; }
    void AddMapLabel(std::unique_ptr<CMapLabel> label);
    void RemoveMapLabel(CMapLabel* label);
    void RemoveAllMapLabels();
    void MoveMapLabel(CMapLabel* label);
    const std::vector<std::unique_ptr<CMapLabel>>& GetMapLabels() const { return m_Labels; }
    // Map pings, under their own lock (the map view draws them while the
    // user-interface thread adds them).
    void AddTurnSummaryIcon(int kind, float x, float y, uint32_t nowMs);
    // The pings not yet expired; the expired ones are dropped.
    std::vector<CTurnSummaryIcon> GetLiveTurnSummaryIcons(uint32_t nowMs);
    void ClearTurnSummaryIcons();
    CTurnBasedNationalBorders* GetNationalBordersOfTurn(int turn) const;
    // Null for a turn outside 0..kMaxTurn.
    CTurnBasedNationalBorders* GetOrCreateNationalBordersOfTurn(int turn);
    void ClearNationalBorderHistory();
    int GetNationalBordersSize() const { return static_cast<int>(m_Borders.size()); }
    ITradeAgreement* FindTradeAgreement(const CString& id) const;
    const std::vector<std::unique_ptr<ITradeAgreement>>& GetTradeAgreements() const { return m_TradeAgreements; }
    virtual void AddTradeAgreement(std::unique_ptr<ITradeAgreement> agreement);
    // A party's answer to an agreement: the computer player, the trade
    // windows and (in a shown player world) a notice hear of it.
    void ApplyTradeAgreementResponse(const CString& id, int responder, int detail, int state);
    // The notice text of a response; empty when the response gives none.
    CString GetTradeResponseText(int responder, int detail, int state) const;
    void RememberIdentity(std::unique_ptr<CPoiObjectIdAndName> record);
    CPoiObjectIdAndName* FindIdentity(int id) const;
    bool FillIdentity(int id, CPoiObjectIdAndName& out);
    const std::vector<std::unique_ptr<CPoiObjectIdAndName>>& GetIdentities() const { return m_Identities; }
    void AddPbemResult(std::unique_ptr<IWorldRecord> result);
    const std::vector<std::unique_ptr<IWorldRecord>>& GetPbemResults() const { return m_PbemResults; }
    void SetReplayList(std::unique_ptr<IWorldRecord> list) { m_pReplayList = std::move(list); }
    int GetCounter(int key) const;
    int IncrementCounter(int key);
    qel::RecursiveMutex& GetLabelMutex() { return m_LabelMutex; }
    qel::RecursiveMutex& GetLinePointMutex() { return m_LinePointMutex; }
    qel::RecursiveMutex& GetBordersMutex() { return m_BordersMutex; }

    // Server records for one object id: the existing object of that class
    // takes the record, or a new one from the factory is attached under the id.
    // False when the id holds an object of another class or nothing was made.
    bool ApplyServerRecord(EObjectClass objectClass, const CBaseObject_Flat& flat);
    bool ApplyCityRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::City, f); }
    bool ApplyResourceSourceRecord(const CBaseObject_Flat& f) {
        return ApplyServerRecord(EObjectClass::ResourceSource, f);
    }
    bool ApplyUnitRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::Unit, f); }
    bool ApplyAirfieldRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::Airfield, f); }
    bool ApplyFortificationRecord(const CBaseObject_Flat& f) {
        return ApplyServerRecord(EObjectClass::Fortification, f);
    }
    bool ApplyMountainRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::Mountain, f); }
    bool ApplyUnitGroupRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::UnitGroup, f); }
    bool ApplyUnitOrderRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::UnitOrder, f); }
    bool ApplyPoiPDRecord(const CBaseObject_Flat& f) { return ApplyServerRecord(EObjectClass::PoiPD, f); }

    // A player's records, applied by the server world to its own objects after
    // CheckPlayerRecord allowed them.
    static bool IsIdInPlayerBlock(int player, int id);
    // The one place that decides whether a player may send this record: an
    // existing object must be his (an order or marker: its executor), a new
    // id must lie in his block, a new group's members must be his.
    EPlayerRecordCheck CheckPlayerRecord(int player, EObjectClass objectClass, const CBaseObject_Flat& flat);
    bool ApplyCityOrders(int player, const CBaseObject_Flat& flat);
    bool ApplyAirfieldOrders(int player, const CBaseObject_Flat& flat);
    bool ApplyUnitOrders(int player, const CBaseObject_Flat& flat);
    bool ApplyPlayerUnitOrderRecord(int player, const CBaseObject_Flat& flat);
    bool ApplyPlayerPoiPDRecord(int player, const CBaseObject_Flat& flat);
    bool ApplyUnitGroupOrders(int player, const CBaseObject_Flat& flat);

    // Interfaces of the rules and brush code
    void GetTradeAgreementFacts(std::vector<CTradeAgreementFacts>& out) const override;
    bool GetPlayerFlagName(int player, CString& flagName) const override;
    void CollectAirfieldNames(std::vector<CString>& names) const override;
    void CollectUnitNames(int player, std::vector<CString>& names) const override;
    int GetCellsX() const override { return CWorldDescBase::GetCellsX(); }
    int GetCellsY() const override { return CWorldDescBase::GetCellsY(); }
    bool WrapsX() const override;
    bool WrapsY() const override;
    int GetTerrain(int x, int y) const override { return GetTerrainAtCell(x, y); }
    void SetTerrain(int x, int y, int value) override;
    void SetLandType(int x, int y, int landType) override;
    void SetImpassable(int x, int y, bool flag) override;

    // National accounting (WorldDescAccounting.cpp). Sums run over the
    // registered objects the player owns, give 0 for player 0, and (but for
    // money) 0 when the settings switch resources off. span is in turns.
    // Counts run over every object, removed ones included.
    int GetCityCount(int player) const;
    int GetResourceSourceCount(int player) const;
    int GetUnitCount(int player) const;
    int CountBuildings(int player, const CString& building) const;
    int CountQueuedBuildings(int player, const CString& building) const;
    // The research spending of a player whose research queue is not empty.
    float GetResearchMoneyTerm(int player, float span) const;
    float GetMoneyRateOfObjects(int player, float span) override;
    float GetIronRateOfObjects(int player, float span) override;
    float GetOilRateOfObjects(int player, float span) override;
    float GetFoodRateOfObjects(int player, float span) override;
    float GetMoneyProduction(int player, float span) override;
    float GetIronRate(int player, float span) override;
    int GetOilProduction(int player) const;
    // Buildings can at most double the oil of the sites.
    int GetOilProductionBonus(int player) const;
    int GetOilBonusHeadroom(int player, bool includeQueued) const;
    float GetOilRate(int player, float span) override;
    float GetConnectedFood(int player, float span) const;
    float GetUnconnectedFood(int player, float span) const;
    float GetFoodProvidedToUnits(int player, float span) const;
    float GetLandFoodBonusCapacity(int player, float span) const;
    float GetFoodRate(int player, float span) override;
    // The rate the turn server applies to the player's store of the good.
    float GetResourceRate(int player, const CString& good, float span) const;
    int GetFoodIncome(int player) const;
    int GetUnconnectedFoodIncome(int player) const;
    int GetLandFoodBonus(int player) const;
    int GetFoodBonusHeadroom(int player, bool includeQueued) const;
    void AddTradeFlows(int player, CStringAndFloatList& totals) override;
    // The eight rates in one pass over the player's objects, each summed in
    // the same order as its own call sums it.
    SRates GetRates(int player, float span) override;
    // The player's stock of the good over the next turn, object by object
    // (NationalAccounting.h); resources off leaves every good but money at 0.
    void ForecastTurn(int player, const CString& good, STurnForecast& forecast) const;
    // The research level a player spends on while his queue is not empty;
    // false when this world does not know it (player and server worlds answer).
    virtual bool GetActiveResearchLevel(int player, int& level) const { (void)player; (void)level; return false; }
    // Placement searches and distances (WorldDescPlacement.cpp). Distances are
    // 100000 when no object qualifies; cell distances from the point's cell.
    float DistanceToNearestCityOrSite(float x, float y);
    float DistanceToNearestStaticObject(float x, float y);
    float DistanceToNearestFoodOnLand(float x, float y);
    float DistanceToNearestIron(float x, float y);
    float DistanceToNearestGold(float x, float y);
    float DistanceToNearestFood(float x, float y);
    float DistanceToNearestOil(float x, float y);
    float DistanceToNearestMountain(float x, float y);
    // Unit distance to the nearest resource site of that resource name.
    float DistanceToNearestResource(float x, float y, const wchar_t* resource);
    // What the searches read of an object.
    struct SPlacedObject {
        IWorldPoi* poi = nullptr;
        int kind = 0;
        bool mobile = false;
        float x = 0.0f;
        float y = 0.0f;
        CString resource;  // a resource site's resource name
    };
    static SPlacedObject DescribePlaced(IWorldPoi& poi);
    // While set, the searches read this list instead of the object list; the
    // world builder keeps it in step with what it attaches (not owned).
    void SetPlacementSnapshot(std::vector<SPlacedObject>* snapshot) { m_pPlacementSnapshot = snapshot; }
    std::vector<SPlacedObject>* m_pPlacementSnapshot = nullptr;
    bool TryPlaceMountain(float x, float y, const std::vector<IWorldPoi*>& nearby);
    bool PlaceMountainNear(float x, float y);
    // Random searches; (0, 0) when nothing acceptable was drawn within their bound.
    CLocation FindOpenSpot();
    CLocation FindOpenLandSpot();
    CLocation FindOpenWaterSpot();
    CLocation FindCitySiteSpot();
    CLocation FindSpotNearMountains();
    bool IsClearLandSpot(bool strict, float x, float y);
    CLocation RandomCellInSector(int sector);
    void FitMapInBox(int width, int height, int& outWidth, int& outHeight) const;
    // One character per pixel, row by row: "0" unseen, "1" water, land "2"-"6",
    // cities a "7" ring round "8" (own), "9" (other) or "a" (no owner).
    void BuildMapPreviewText(int width, int height, int& outWidth, int& outHeight, CString& text);
    // The same picture as RGB bytes, row by row (3 x outWidth x outHeight).
    void DrawMapPreview(int width, int height, int& outWidth, int& outHeight, std::vector<uint8_t>& rgb);

    bool m_bSaved = false;                 // written by the game's save
    CGameCalendar m_Calendar;              // the first field is the current turn
    bool m_bShowPatrols = false;
    bool m_bShowAllOrders = false;
    bool m_bCityView = false;
    bool m_bRedrawRequest = true;          // read and cleared by the map window
    bool m_bRedrawRequest2 = false;
    bool m_bReplayMode = false;
    bool m_bReplayPaused = false;
    int32_t m_iPbemValue = 0;              // kept for the play-by-email game
    std::vector<int32_t> m_PbemInts;       // kept for the play-by-email game
    bool m_bEndTurnWarning1 = false;       // not saved
    bool m_bEndTurnWarning2 = false;

private:
    bool ReadObjects(CByteStream& stream, int version);
    bool ReadObjectEntries(CByteStream& stream, int version);
    // Terrain 0 gives code 0, land its land type, water 1 or (land within 2 cells) 2.
    void RecomputeCodeAt(int x, int y);
    void DeleteDrawBuckets();
    void RemoveFromBucket(IMapObject* object);
    void RegisterCitiesAndMountains(const std::function<bool(IWorldPoi&)>& inside);

    float m_fGameTime = -1.0f;
    float m_fReplayTime = -1.0f;
    CPlayerRelations m_Relations;
    std::vector<std::unique_ptr<INationalGameEvent>> m_NationalEvents;
    std::vector<std::unique_ptr<CScenarioPopupText>> m_PopupTexts;
    std::vector<std::unique_ptr<IWorldAnimation>> m_Animations;
    std::mutex m_TurnSummaryIconMutex;
    std::vector<CTurnSummaryIcon> m_TurnSummaryIcons;  // guarded by m_TurnSummaryIconMutex
    CResourceTable m_ObjectTable;
    // The pointers AddPoi saw, so that an object being deleted is found
    // without asking it anything.
    struct SListedPoi {
        IWorldPoi* poi;
        IMapObject* mapPart;
    };
    std::unordered_map<int, SListedPoi> m_ListedPois;
    // Grows with every change of m_ListedPois and m_AllObjects (they change
    // together); with the table's change count it tells when an answer of
    // GetPoi that a thread kept still holds, and when the who-sees pass must
    // list the objects again.
    std::atomic<uint64_t> m_uListedChanges{0};
    // Tells this world's kept answers from those of a world that was at the
    // same address before.
    const uint64_t m_uSerial = NextSerial();
    static uint64_t NextSerial();
    // The world's own reference on objects that are no map objects (orders);
    // whoever else holds them (a mobile's order list) adds its own.
    std::unordered_map<int, std::unique_ptr<CResourcePtr<CBaseObject>>> m_OtherObjects;
    CAscendingIds m_ObjectIds;                              // ids entered through AddObject
    bool m_bReadingObjects = false;                         // ReadObjects into an empty world
    std::unordered_map<int, std::vector<int>> m_WaitingForContainer;  // by container id, while reading
    std::vector<std::vector<IMapObject*>> m_DrawBuckets;    // by draw key; 0 unused
    std::vector<IMapObject*> m_RegisteredMapObjects;
    std::vector<IWorldPoi*> m_RegisteredObjects;            // not mountains
    CPoiObjectViewers m_WhoSeesViewers;                     // the last who-sees pass's, refiled by the next
    SKeptObjects m_WhoSeesObjects;                          // the objects of the last who-sees pass
    std::vector<std::vector<IWorldPoi*>> m_OwnerIndex;      // by owner 0 .. 31; empty: none built
    // The registered objects a sum over player's objects must look at.
    const std::vector<IWorldPoi*>& OwnedObjects(int player) const;
    // A listed object's handle, with the object as the world sees it (valid
    // while the handle still finds that object).
    struct CListedHandle {
        std::unique_ptr<CResourcePtr<CBaseObject>> handle;
        IWorldPoi* poi = nullptr;
    };
    std::vector<CListedHandle> m_AllObjects;  // owning but for markers
    std::unique_ptr<CPoiNearbyIndex> m_pNearbyIndex;
    std::unique_ptr<CPoiNearbyIndex> m_pSpareNearbyIndex;  // the last one dropped, for its room
    std::vector<std::unique_ptr<IWorldRecord>> m_PbemResults;
    std::map<int, int> m_Counters;
    mutable CByteMap m_TerrainMap;
    mutable CByteMap m_LandTypeMap;
    mutable CByteMap m_TerrainCodeMap;
    mutable CByteMap m_MapColoringMap;
    CBitGrid m_ImpassableMask;
    CBoolMap m_VisibleArea;
    CBoolMap m_ShownArea;
    qel::RecursiveMutex m_LinePointMutex;
    std::vector<std::unique_ptr<CMapLinePoint>> m_LinePoints;
    qel::RecursiveMutex m_BordersMutex;
    std::vector<std::unique_ptr<CTurnBasedNationalBorders>> m_Borders;  // by turn
    qel::RecursiveMutex m_LabelMutex;
    std::vector<std::unique_ptr<CMapLabel>> m_Labels;
    std::vector<std::unique_ptr<ITradeAgreement>> m_TradeAgreements;
    std::vector<std::unique_ptr<CPoiObjectIdAndName>> m_Identities;
    std::unique_ptr<IWorldRecord> m_pReplayList;
    mutable bool m_bSerializeWarning = false;
};
