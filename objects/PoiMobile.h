// CPoiMobile: the common base of everything on the map that moves under
// orders (units and unit groups). It adds to CPoiObject the ordered list of
// orders (the first is the current one), the movement record from which the
// position at any moment follows, the standing field order, the last base and
// the state the per-tic simulation keeps. It is never made by itself.
//
// Locking: every change or walk of the order list holds the object lock
// (GetLock); its count alone is read without it. Lock order: world, turn
// server's path lock, the global simulation lock, the object lock, then the
// resource table's lock (a leaf: see core/ResourceTable.h).
#pragma once

#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "core/IntList.h"
#include "core/ResourcePtr.h"
#include "objects/PoiObject.h"
#include "objects/UnitOrder.h"
#include "world/CellBox.h"

class CMapNodeGrid;
class CMovementRates;
class CPoiPD;

// The mobile part of the server's record for one player (no tag of its own).
class CPoiMobile_ServerToPlayerFlat : public CPoiObject_ServerToPlayerFlat {
public:
    // int32 version 2, then by detail mode: 1 the order ids, repeat
    // flag and last order time; 2 no orders and the time; 3 nothing real.
    void Serialize(CByteStream& stream) const override;
    // Counts are checked against the bytes left (stream marked bad).
    void Deserialize(CByteStream& stream) override;

    CIntList m_lstOrderIds;  // list order
    bool m_bRepeatOrders = false;
    float m_fLastOrderTime = 0.0f;
};

// The mobile part of what the owner sends of his mobile (no tag of its own).
class CPoiMobile_PlayerToServerFlat : public CPoiObject_PlayerToServerFlat {
public:
    // int32 version 4, order ids, repeat flag, field order, wide
    // custom field order name, last base id.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    CIntList m_lstOrderIds;
    bool m_bRepeatOrders = false;
    int32_t m_nFieldOrder = 0;
    CString m_strCustomFieldOrder;
    int32_t m_nLastBase = 0;
};

// What a mobile's engagement scan found this tic, in the order found.
struct SEngagementFindings {
    std::vector<int> blocking;  // ids of the objects in its way
    std::vector<int> partners;  // ids of those it engages
};

// What a mobile's engagement search asks of the mobile itself, once per search.
struct SEngagementSearch {
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;     // nothing farther can block it, be fought or be captured
    float longest = 0.0f;    // its longest effective attack range
    bool unitReach = false;  // a unit is fought only within longest + 5 by the rules' distance
    SMapPoint from{};
};

class CPoiMobile : public CPoiObject, public IOrderMobile {
public:
    using OrderHandle = CResourceOPtr<CUnitOrder>;

    CPoiMobile();
    ~CPoiMobile() override;
    CPoiMobile(const CPoiMobile&) = delete;
    CPoiMobile& operator=(const CPoiMobile&) = delete;
    CPoiMobile* AsPoiMobile() override { return this; }

    // Overrides of CPoi and CPoiObject
    int AttachToWorld(CWorldDesc* world, int requestedId) override;
    // "Y2" (version 6), then the CPoiObject section. Counts are checked
    // against the bytes left.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    void SetWorld(CWorldDesc* world) override;
    void ClearDrawFlags() override;
    // A change clears the orders first.
    void SetRemoved(bool removed) override;
    IWorldOrder* GetCurrentOrder() const override;
    bool HasAttackOrder() const override;
    bool IsMobileKind() const override { return true; }
    bool ShouldDraw() const override { return IsShown() || m_bRadarGhost; }
    // Nothing when the id is its own.
    void SetContainer(int containerId, bool force) override;
    int GetFieldOrder() const override { return m_nFieldOrder; }
    bool Blocks(CPoiObject& object) override;
    void SetEntrenched(bool entrenched) override { m_bEntrenched = entrenched; }
    bool IsEntrenched() const override { return m_bEntrenched; }
    bool IsLanded() const override;
    bool IsMoving() const override;
    void SetMotion(float startTime, float x, float y, float vx, float vy) override;
    void GetMotion(float& startTime, float& vx, float& vy) const override;
    void SetGhost(bool ghost) override { m_bRadarGhost = ghost; }
    void SetLastSeenTime(float time) override { m_fLastSeenTime = time; }
    float GetLastSeenTime() const override { return m_fLastSeenTime; }
    // Walks out of unit groups to the innermost real container.
    void SetLastBase(int containerId) override;
    int GetLastBase() const override { return m_hLastBase.GetId(); }
    void SetBuildingAirfield(bool building, float done) override {
        m_bBuildingAirfield = building;
        m_fAirfieldCompletionTurn = done;
    }
    void GetBuildingAirfield(bool& building, float& done) const override {
        building = m_bBuildingAirfield;
        done = m_fAirfieldCompletionTurn;
    }

    // Operations added by CPoiMobile, in slot order (units answer from their
    // template, groups from their members)
    CString GetTemplateName() const override = 0;
    virtual int GetDefaultRotation() const { return 0; }
    virtual bool CanCarryLandUnits() const = 0;
    virtual int GetLandUnitCapacity() const = 0;
    bool CanPickUpGroundUnitsAnywhere() const override = 0;
    bool CanDropOffGroundUnitsAnywhere() const override = 0;
    virtual int GetAirUnitCapacity() const = 0;
    // The last base follows, and so do the carried mobiles' last bases.
    virtual void OnContainerChanged(int containerId);
    virtual void DrawAttackRanges(int a, int b) { (void)a; (void)b; }
    virtual void ResetDistanceFlown() {}
    virtual void AddDistanceFlown(float d) { (void)d; }
    // Out of fuel: a launched missile strikes, anything else goes home or dies (cause 1).
    virtual void CheckMovementLimit();
    virtual float GetTotalProductionCost() const = 0;
    virtual float GetReturnHomeRange() const { return 0.0f; }
    virtual float GetMovementLimit() const { return 0.0f; }
    virtual float GetSpeedOnTerrain(int terrainKind) const = 0;
    virtual float GetMovementRate() const { return 0.0f; }
    virtual float GetRoadSpeed() const { return 0.0f; }
    virtual float GetMinMovementLimit() const { return 0.0f; }
    virtual float GetMaxMovementLimit() const { return 0.0f; }
    virtual float GetMinHalfMovementLimit() const { return 0.0f; }
    virtual float GetMaxHalfMovementLimit() const { return 0.0f; }
    virtual float GetDistanceFlown() const { return 0.0f; }
    const CMovementRates* GetMovementUnitType() const override = 0;
    // 1 air, 2 land, 3 water.
    virtual int GetMovementClass() const { return 0; }
    virtual bool LaunchesIntoSpace() const { return false; }
    virtual float GetSpaceLaunchDistance() const { return 0.0f; }
    virtual float GetSpaceLifespan() const { return 0.0f; }
    virtual int ReturnZeroValue() const { return 0; }
    bool IsBallisticMissile() const override { return false; }
    virtual bool CanLandAfterLaunch() const { return false; }
    virtual bool CanMoveThroughWaypoints() const { return false; }
    virtual bool HasMovementLimit() const { return false; }
    // A city, airfield, fortification, resource site or unit up the chain.
    virtual bool IsInsideObject() const;
    virtual bool IsCombatUnit() const { return false; }
    virtual bool IsEntrenchCapable() const { return false; }
    virtual bool SelfDestructsOnAttack() const { return false; }
    virtual float GetSelfDestructBlastRadius() const { return 0.0f; }
    bool TracksTarget() const override { return true; }
    virtual bool CanBuildAirfields() const { return false; }
    virtual float GetTimeToBuildAirfield() const { return -1.0f; }
    virtual float GetTotalConsumption(const CString& resource) const { (void)resource; return 0.0f; }
    virtual float GetConsumption(const CString& resource) const { (void)resource; return 0.0f; }
    virtual float GetMovingConsumption(const CString& resource) const { (void)resource; return 0.0f; }
    virtual bool IsArmed() const { return false; }

    // Order list (each takes the object lock)
    // Drops indefinite Sentry orders, attaches the order to the world (a new
    // id) and appends it; the list owns it from here. False (the order
    // deleted) when the world refused it.
    bool AddOrder(CUnitOrder* order);
    // The same without dropping Sentry orders.
    bool AppendOrder(CUnitOrder* order);
    // Appends an owning handle for an order the world already holds.
    void AppendOrderId(int orderId);
    void RemoveOrder(CUnitOrder& order) override;
    void ClearOrders();
    void RemoveFirstOrder();
    // The current order: clears all; a later one: drops the front through it.
    void RemoveOrdersThrough(CUnitOrder& order);
    void RemoveIndefiniteSentryOrders();
    // Only for the local player's mobile.
    void RemoveDisbandOrders();
    // Read without the lock: every pass of every tic asks each mobile.
    int GetOrderCount() const { return m_lstOrders.Count(); }
    // Null when the index is out of range or the order is gone.
    CUnitOrder* GetOrderAt(int index) const;
    CUnitOrder* GetCurrentUnitOrder() const { return GetOrderAt(0); }
    // The ids in list order.
    CIntList GetOrderIds() const;
    // The orders in list order: what the updates carry and the world's
    // order scans see.
    void CollectOrders(std::vector<IWorldOrder*>& orders) const override;
    // While a list is set on this thread, every mobile whose order list was
    // empty and gains an order is appended to it (the tic's order pass skips
    // mobiles with nothing to do and must learn of those given work on the
    // way); null ends the watch.
    static void WatchOrderGains(std::vector<CPoiMobile*>* watch);

    // Field orders and ad-hoc engagement (PoiMobileFieldOrders.cpp; server side)
    // Whether the standing field order accepts the target (strict: the
    // tighter test of an automatic engagement).
    bool IsFieldOrderTarget(CPoiObject& target, bool strict);
    // Its part past the tests of removal, owner, city, world and war, and,
    // unless the field order is -1, of a combat unit and of an armed attacker
    // free of Attack orders: the caller has made them already.
    bool FieldOrderAccepts(CPoiObject& target, bool strict);
    // Whether the mobile should engage the target on its own.
    bool ShouldAutoAttack(CPoiObject& target, bool strict);
    // The same, where reaches tells that CanReachTarget (target, 0) holds.
    bool ShouldAutoAttack(CPoiObject& target, bool strict, bool reaches);
    // A land unit inside a city or fortification whose protection it draws on.
    bool DrawsOnShelter() const;
    // An entrenched land unit that holds its ground: ShouldAutoAttack is false
    // whatever the target.
    bool StaysEntrenched() const;
    // Rebuilds the blocking list and adds the combat targets the field order takes.
    void UpdateCombatAndBlockingFlags(float time) override;
    // UpdateCombatAndBlockingFlags in two halves: the search writes only into
    // found, so many mobiles may search at once while nothing changes; the
    // apply step then writes the mobile's lists.
    void FindCombatAndBlocking(SEngagementFindings& found);
    void ApplyCombatAndBlocking(const SEngagementFindings& found);
    // The search in its parts, for a scan that finds the objects within the
    // radius by other means: false (found emptied) when the mobile searches
    // nothing; then the test of each other owner's object within the radius,
    // in object order, with whether the mobile's owner sees it.
    bool BeginEngagementSearch(SEngagementSearch& search, SEngagementFindings& found);
    // The same, with radius, longest and unitReach taken from another
    // mobile's search of the same GetEngagementReachKey (when not null).
    bool BeginEngagementSearch(SEngagementSearch& search, SEngagementFindings& found,
                               const SEngagementSearch* sameReach);
    // Whether BeginEngagementSearch searches at all.
    bool SearchesForEngagement() const;
    // What the search's reach depends on alone (a unit's template), null when
    // it depends on more (a group's members).
    const void* GetEngagementReachKey() const;
    void TestEngagementWith(const SEngagementSearch& search, CPoiObject& other, bool seen,
                            SEngagementFindings& found);
    // Its last part, for an object at war with the owner that the owner sees,
    // and that a unit is within reach of by the rules' distance: whether the
    // mobile takes it on.
    void TestEngagementPartner(CPoiObject& other, SEngagementFindings& found);
    // An ad-hoc attack or capture of the nearest suitable enemy, when the
    // mobile has nothing more urgent.
    void MakeAdHocOrder();
    // Replaces the ad-hoc order by an attack on the target, at the end of
    // the list; dropped again when no path leads there.
    void AddAdHocAttackOrder(CPoiObject& target);

    // What the orders ask of their mobile
    CUnitOrder* GetOrderBefore(const CUnitOrder& order) const override;
    CUnitOrder* GetOrderAfter(const CUnitOrder& order) const override;
    CUnitOrder* GetFirstOrder() const override { return GetOrderAt(0); }
    // Not for air units: drops the orders whose paths no longer hold, looking
    // no farther than about 20 path points ahead.
    void RevalidateOrderPaths() override;
    // The same, with the dropped orders handed over instead of deleted, for
    // re-plans run side by side: deleting an order lets go of what it held
    // (its table entry, a meeting point's lists, a destination), which only
    // the turn's thread may do, afterwards and in order.
    void RevalidateOrderPaths(std::vector<std::unique_ptr<OrderHandle>>& dropped);
    // The speed on the terrain under the point (air units: the air speed).
    float GetSpeedAt(float x, float y) override;
    // GetSpeedAt of a land mover at a point its world's grid has found off
    // the road: a walking step asks that test once for both.
    float GetSpeedOffRoadAt(float x, float y);
    // An enemy the field orders would fight is no zone to path around.
    bool WouldFieldOrdersAttack(CPoiObject& other) override { return IsFieldOrderTarget(other, false); }

    // Queries on the orders
    bool IsSentryIndefinitely() const;
    bool IsSentryForTurns() const;
    bool IsSentryUntilRepaired() const;
    bool HasIndefiniteSentryOrder() const;
    bool HasUpgradeOrder() const override;
    bool HasDisbandOrder() const;
    // Types 1, 2, 4, 5, 7.
    bool HasMovementOrder() const;
    // -0.1 while there is a current order.
    float GetIdleTime() const;
    // The turn a timed Sentry order ends; 0 for any other current order.
    float GetSentryEndTurn() const;
    // The target of a current Upgrade order, or 0.
    int GetUpgradeTarget() const;
    bool HasAdHocOrder() const;
    CUnitOrder* GetAdHocOrder() const;
    bool HasAdHocMarker(int index) const;
    void UpdateAllAimPoints();
    // Where the orders end: the last Enter order's target (MoveTo, Exit and
    // Attack orders after it clear it), starting from the current container.
    CPoiObject* GetFinalDestinationObject() const;
    // The aim of the last MoveTo, Attack or Enter order, else the position.
    float GetFinalAimX() const;
    float GetFinalAimY() const;
    // A container up the chain is a mobile with orders.
    bool IsCarriedByMovingMobile() const;
    // Fuel-limited mobiles that may land must plan a way back.
    bool NeedsReturnTrip() const;

    // Orders given by the player interface (the local player's mobile, except
    // the Sentry orders)
    void OrderDisband();
    // False when no path could be found.
    bool OrderSentryIndefinitely();
    bool OrderSentryForTurns(int turns);
    bool OrderSentryUntilRepaired();
    // Needs a builder and a site the world allows; with Ctrl held (the order
    // host's key state) the orders stay. False when refused or without a path.
    bool OrderBuildAirfield(float x, float y);
    // A copy of the order appended; removed again when it finds no path.
    void RepeatOrder(const CUnitOrder& order);

    // Bases
    CPoiObject* GetLastBaseObject() const { return m_hLastBase.Get(); }
    // The last base, replaced by the target of each Enter order.
    CPoiObject* GetPlannedBase() const;
    // The first Enter order's target, else the last base, else the last base
    // of the first carried mobile that has one.
    CPoiObject* GetReturnBase() const;
    // 1,000,000 without a planned base.
    float GetDistanceFromPathEndToBase() const;

    // Per-tic simulation (PoiMobileTic.cpp); runs on the turn thread inside
    // the world lock.
    // Turn start: launch allowed, the turn-cleared mark, the way home of a
    // fuel-limited mobile; true when it was ordered home.
    bool StartTurn();
    // The tic: costs, order steps (each under the simulation lock, at most
    // 5000 in one tic), space lifespan and fuel.
    void UpdateTic(float time, float dt) override;
    // One step of the order; dt is the time left in the tic (in and out).
    void PerformOrderStep(CUnitOrder& order, float time, float& dt, bool& finished);
    // Combat of the tic. Quiet here: the combat layer defines it (PoiMobileCombat.cpp).
    void CombatTic(float time, float dt) override;
    // False when CombatTic would do nothing: removed, or no target, no
    // partner of the tic and no detonation due.
    bool MayFightThisTic() const {
        return !IsRemoved() && (m_nCombatTargetId != 0 || !m_lstCombatThisTic.empty() || m_bStrike);
    }
    // Post-tic movement record (drift 0.2, jump filter) and entrenchment.
    void RecordLocation(bool force, bool stop) override;
    // The tic's passes over the object list, each reading a few fields of
    // every object.
    enum class ETicPass { Start, Orders, Combat, Records };
    static constexpr int kTicReadsMax = 9;
    // Where the fields the pass reads lie in a mobile, as byte offsets from
    // its CPoiObject part; their count. The passes ask the memory for them a
    // few objects ahead: the objects lie scattered over the heap, and a pass
    // would otherwise wait on each in turn.
    int GetTicReads(ETicPass pass, std::ptrdiff_t offsets[kTicReadsMax]) const;
    // The line of memory that holds what the passes read of every mobile.
    const void* GetTicFields() const { return &m_pTemplate; }
    // What the step of the first order reads beyond the mobile itself: the
    // list's slot, the order's handle, the order, the path points it walks
    // next and the map cells of the first two (null where none), for the
    // orders pass to ask the memory ahead. Reads the list without the lock:
    // only while nothing changes it.
    static constexpr int kOrderStepReads = 6;
    void GetOrderStepReads(const void* reads[kOrderStepReads]) const;
    void SetMovement(float time, float x, float y, float vx, float vy);
    // Any world: the position from the movement record at the shown time.
    void UpdatePositionFromMovement();
    void RefuelAtBase();
    // True when it sent the mobile home.
    bool TryReturnToBase();
    void OrderReturnToBase();
    // Fuel tests.
    bool CanReachReturnBase() const;
    bool IsAtReturnLimit() const;
    bool HasRangeForOrder() const;
    // The turn-start way home: a return order when the orders do not end at
    // a base; false when none was needed or possible.
    bool AppendReturnToBaseOrder();
    // Ground and sea: re-plans when the paths just ahead are no longer passable.
    void CheckPathAhead();
    // The test of CheckPathAhead alone: it only reads, so the mobiles of a tic
    // may be tested on several threads at once while no search runs.
    bool IsPathAheadBlocked() const;
    // Asks the memory for one link of what the re-plan checks read, so that a
    // pass over many mobiles finds each in the cache: link 0 the fields every
    // mobile's check reads, then (with orders) the order list, the first
    // handle, the first order and its path points, each link once the one
    // before it has come. Only while nobody changes the orders.
    static constexpr int kPathAheadLinks = 5;
    void ReadAheadPathAhead(int link) const {
        if (link > 0) {
            ReadAheadOrders(link);
            return;
        }
        __builtin_prefetch(&m_nOwner);
        __builtin_prefetch(&m_fDistanceSinceReplan);
        __builtin_prefetch(&m_pTemplate);
    }
    // A ballistic missile's flight state for the time since launch; false
    // while it has not arrived (or without orders).
    bool ComputeBallisticFlight();
    // An engaged order names its target for the tic's combat, with the
    // order's candidates to fall back on.
    void SetCombatTarget(CPoiObject* target, const std::vector<int32_t>& candidates);
    const std::vector<int32_t>& GetCombatCandidates() const { return m_lstCombatCandidates; }
    float GetDistanceSinceReplan() const { return m_fDistanceSinceReplan; }
    void AddDistanceSinceReplan(float d) { m_fDistanceSinceReplan += d; }
    void ResetDistanceSinceReplan() { m_fDistanceSinceReplan = 0.0f; }
    bool IsLaunchAllowed() const { return m_bLaunchAllowed; }
    bool IsOrderFinished() const { return m_bOrderFinished; }

    // Order chain queries used by the simulation (PoiMobileOrders.cpp)
    // The first order's meeting point, or null.
    CPoiPD* GetMeetingPoint() const;
    // Idle: no orders, not removed, not carried by a moving mobile.
    bool NeedsOrders() const;
    // The point reached after moving limit units along the orders' paths
    // (the end of the orders when they are shorter).
    SMapPoint GetPositionAfterOrders(float limit = 1.0e9f) const;
    // Distance flown plus every order's path length (an Enter order restarts the sum).
    float GetPlannedDistance() const;
    // The point on the planned paths where the fuel runs out; false when it does not.
    bool GetPointAtMovementLimit(SMapPoint& out) const;
    // The (mobile, order) chain the orders pass through by boarding other
    // mobiles or meeting points, at most 10 links, starting with this mobile's orders.
    void CollectOrderChain(std::vector<std::pair<CPoiMobile*, CUnitOrder*>>& out);
    // Walking the orders: one whose meeting point is a comes before one whose meeting point is b.
    bool IsOrderPointBefore(const CPoiPD* a, const CPoiPD* b) const;
    // Drops the orders that can no longer be carried out (no path).
    void RevalidateOrders();

    // Other
    void SetFieldOrder(int number, const CString& name) {
        m_nFieldOrder = number;
        m_strCustomFieldOrder = name;
    }
    const CString& GetCustomFieldOrder() const { return m_strCustomFieldOrder; }
    void SetTicStartPosition(float x, float y) { m_ptTicStart = {x, y}; }
    SMapPoint GetTicStartPosition() const { return m_ptTicStart; }
    // Left its tic start position, or its movement record has it moving: a
    // quick guess at who records its movement after the tic.
    bool MovedOrMoving() const {
        return m_ptPosition.x != m_ptTicStart.x || m_ptPosition.y != m_ptTicStart.y || m_fVelocityX != 0.0f ||
               m_fVelocityY != 0.0f;
    }
    // Position at time t from the movement record (none: the current position).
    SMapPoint GetPositionAt(float time) const;
    void SetAirfieldCompletionTurn(float turn) { m_fAirfieldCompletionTurn = turn; }
    bool IsBuildingAirfield() const { return m_bBuildingAirfield; }
    float GetAirfieldCompletionTurn() const { return m_fAirfieldCompletionTurn; }
    bool IsRadarGhost() const { return m_bRadarGhost; }
    bool GetRepeatOrders() const { return m_bRepeatOrders; }
    void SetRepeatOrders(bool repeat) { m_bRepeatOrders = repeat; }
    float GetLastOrderTime() const { return m_fLastOrderTime; }
    void SetLastOrderTime(float time) { m_fLastOrderTime = time; }
    // The current order's flow of a good over dt (0 removed or without orders).
    float GetOrderMoneyFlow(float dt) const;
    float GetOrderIronFlow(float dt) const;
    float GetOrderOilFlow(float dt) const;
    float GetOrderFoodFlow(float dt) const;
    // What its current order's flows take from the owner's stocks in a turn.
    void GetTurnStockFlows(const CString& good, float& gain, float& cost) const override;
    int GetTerrainKindHere() const;
    // 10 air, 1 water, 5 land, 0 otherwise.
    int GetDefaultTerrainKind() const;

    // Flat records
    void FillServerToPlayerFlat(CPoiMobile_ServerToPlayerFlat& flat, int player, int detail) const;
    // Modes 1 and 3 make the order list exactly the record's; mode 2 keeps it.
    void ReadFlat(const CPoiMobile_ServerToPlayerFlat& flat);
    void FillPlayerToServerFlat(CPoiMobile_PlayerToServerFlat& flat) const;
    // On the server, after the world's check of the player's record.
    void ApplyPlayerToServerFlat(const CPoiMobile_PlayerToServerFlat& flat);

    // Simulation state kept for the per-tic steps
    bool m_bTurnCleared = false;
    float m_fDistanceSinceReplan = 0.0f;
    bool m_bOrderFinished = false;
    float m_fBallistic[12] = {0, 0, 0, 1.0f, 0, 0, 0, 1.0f, 0, 0, 0, 1.0f};
    float m_fCurrentAimX = 0.0f;
    float m_fCurrentAimY = 0.0f;
    CPoiObject* m_pCurrentTarget = nullptr;  // not owned
    bool m_bFacingNotSet = true;
    int32_t m_nDisplayedFacing = 0;          // 16 facings, 0 north, clockwise
    bool m_bLaunchAllowed = false;

protected:
    void OnResourceDeleted(CResourceLink* link) override;
    // Under the lock: a handle bound to the world's table for the id.
    std::unique_ptr<OrderHandle> MakeOrderHandle(int orderId);
    // Under the lock: makes the list exactly the ids (new handles first, so an
    // order named again is never dropped in between).
    void ReplaceOrders(const CIntList& ids);
    // After an order went in: tells the watch when the list was empty before.
    void NoteOrderGain(bool wasEmpty);
    void RemoveOrdersIf(bool (*match)(const CUnitOrder&));
    // Dropped orders go to the list when one is given, else are deleted at once.
    void RevalidateOrderPathsKeeping(std::vector<std::unique_ptr<OrderHandle>>* dropped);
    bool AnyOrder(bool (*match)(const CUnitOrder&)) const;
    // The links of ReadAheadPathAhead past the mobile's own fields.
    void ReadAheadOrders(int link) const;
    // Per-tic helpers (PoiMobileTic.cpp)
    // An overloaded transport, or one carrying such, does nothing this tic.
    bool IsHeldByLoad() const;
    // The first order and its id, read once under the lock for the tic's
    // costs and its first step; null without orders.
    struct SFirstOrder {
        CUnitOrder* order = nullptr;
        int id = 0;
    };
    SFirstOrder ReadFirstOrder() const;
    // False when an oil shortage kept it grounded (its orders cleared).
    bool ChargeTicCosts(float dt, const SFirstOrder& first);
    void RunOrderSteps(float time, float dt, const SFirstOrder& start);
    void RecordEntrenched(float time, bool entrenched);
    float GetDistanceToReturnBase() const;
    // A new order of this mobile, bound to its world.
    CUnitOrder* NewOrder() const;
    bool AddSentry(int turns, bool untilRepaired);
    // The aim of the last order of one of the types, else the position.
    SMapPoint GetLastAimOf(std::initializer_list<int> types) const;

    float m_fLastOrderTime = 1.0f;
    int32_t m_nFieldOrder = 0;
    CString m_strCustomFieldOrder;
    float m_fLastSeenTime = 0.0f;
    bool m_bRadarGhost = false;
    bool m_bRepeatOrders = false;
    // The order handles, first the current one, with their count beside them:
    // the tic asks the count of every mobile, and most have none, so it is
    // read without the lock; every change (made under the lock) sets it.
    class COrderList {
    public:
        using Handle = std::unique_ptr<OrderHandle>;
        using Handles = std::vector<Handle>;

        int Count() const { return m_Count.load(std::memory_order_relaxed); }
        size_t size() const { return m_Handles.size(); }
        bool empty() const { return m_Handles.empty(); }
        Handles::iterator begin() { return m_Handles.begin(); }
        Handles::iterator end() { return m_Handles.end(); }
        Handles::const_iterator begin() const { return m_Handles.begin(); }
        Handles::const_iterator end() const { return m_Handles.end(); }
        Handle& front() { return m_Handles.front(); }
        Handle& operator[](size_t i) { return m_Handles[i]; }
        const Handle& operator[](size_t i) const { return m_Handles[i]; }
        void push_back(Handle handle) {
            m_Handles.push_back(std::move(handle));
            Sync();
        }
        Handles::iterator erase(Handles::iterator it) {
            it = m_Handles.erase(it);
            Sync();
            return it;
        }
        Handles::iterator erase(Handles::iterator first, Handles::iterator last) {
            first = m_Handles.erase(first, last);
            Sync();
            return first;
        }
        void swap(Handles& other) {
            m_Handles.swap(other);
            Sync();
        }

    private:
        void Sync() { m_Count.store(static_cast<int>(m_Handles.size()), std::memory_order_relaxed); }

        // The count first: the passes read it of every mobile, the handles
        // only of those with orders.
        std::atomic<int> m_Count{0};
        Handles m_Handles;
    };
    bool m_bBuildingAirfield = false;
    float m_fAirfieldCompletionTurn = 0.0f;
    CResourceUPtr<CPoiObject> m_hLastBase;
    std::vector<int32_t> m_lstCombatCandidates;
    // The path points whose legs the last path-ahead test found open, on that
    // grid at that change count and for those rates: the legs between them
    // need no new test while the terrain stays as it was. The cells of box
    // were all found open the same way: a leg from here inside it is open.
    struct SOpenPathAhead {
        const CMapNodeGrid* grid = nullptr;
        const CMovementRates* rates = nullptr;
        int changeCount = 0;
        std::vector<CLocation> points;
        SCellBox box;
    };
    mutable SOpenPathAhead m_OpenAhead;
    // Written at each tic's start for every mobile that moved: kept out of
    // the line below, which other threads read of every mobile.
    SMapPoint m_ptTicStart;

    // What the tic's passes read of every mobile, last and in one line of
    // memory (GetTicFields): a unit's template (CUnit's; null for a group),
    // the movement record, the order count.
    alignas(64) const CUnitTemplate* m_pTemplate = nullptr;  // the unit set's; not owned
    float m_fMoveStartTime = -1.0f;  // negative: no movement record
    SMapPoint m_ptMoveStart;
    float m_fVelocityX = 0.0f;  // world units per turn
    float m_fVelocityY = 0.0f;
    bool m_bEntrenched = false;

public:
    bool m_bStrike = false;  // simulation state as those above

protected:
    COrderList m_lstOrders;
};

// The object's order side. A mobile's is found without the cast through the
// map objects' deep hierarchy, which costs several hundred instructions.
inline IOrderMobile* AsOrderMobile(CPoiObject* object) {
    if (!object) return nullptr;
    if (CPoiMobile* mobile = object->AsPoiMobile()) return mobile;
    return dynamic_cast<IOrderMobile*>(object);
}
