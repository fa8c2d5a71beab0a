// CPoiObject: the base of every map object with an owner, a name, hit points
// and a history: cities, airfields, fortifications, resource sites,
// mountains, units and unit groups. It adds to CPoi the owner and flag, the
// container that carries it and the sorted list of what it carries, one
// observer per player that knows it, the combat bookkeeping of the current
// tic and the per-turn combat records. It is the world's IPoiBucketObject.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/IntList.h"
#include "objects/CombatRecord.h"
#include "objects/GameEvent.h"
#include "objects/Poi.h"
#include "objects/PoiObjectState.h"
#include "objects/PoiObserver.h"
#include "world/PlayerUpdates.h"
#include "world/PoiBucketGrid.h"

class CAttackVs;
class CBitGrid;
class CBoolMap;
class CUnit;
class CUnitTemplate;

// "XS" server to player: the events a player has not had yet, then "XT".
class CPoiObject_ServerToPlayerFlat : public CPoi_ServerToPlayerFlat {
public:
    // Tag "XS", int32 version 1, int32 count, the events; then "XT".
    void Serialize(CByteStream& stream) const override;
    // An event the object reader cannot build fails the whole record (stream
    // marked bad): its bytes cannot be skipped. A discarded one is left out.
    void Deserialize(CByteStream& stream) override;

    std::vector<CGameEventRef> m_lstEvents;  // oldest first
    CWorldDesc* m_pReadWorld = nullptr;      // handed to the object reader; not owned
};

// "XS" player to server: the owner's requests, then the id.
class CPoiObject_PlayerToServerFlat : public CPoi_PlayerToServerFlat {
public:
    // Tag "XS", int32 version 2, int32 container, byte removal, int32 0, id.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    int32_t m_nRequestedContainer = -1;  // -1: no request
    bool m_bRequestedRemoval = false;
};

class alignas(64) CPoiObject : public CPoi,
                                public IPoiBucketObject,
                                public CResourcePtrEventHandler,
                                public IPlayerWorldObject {
public:
    static constexpr int kMaxContainerDepth = 10;
    // A container request farther than this bounces.
    static constexpr float kMaxContainerRequestDistance = 15.0f;

    CPoiObject();
    ~CPoiObject() override;

    // Overrides of CPoi
    int AttachToWorld(CWorldDesc* world, int requestedId) override;
    // "Y2", then "Y1".
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;
    CString GetName() const override { return m_strName; }
    bool CanBeEnteredBy(CPoi& object) override;
    CPoiObject* GetContainer() const override;
    void SetRemoved(bool removed) override;
    void Remove() override;
    int GetOwner() const final { return m_nOwner; }
    void SetOwner(int owner) override { ChangeOwner(owner); }
    int GetRelationToLocalPlayer() const override;
    int GetRelationToPlayer(int player) const override;
    bool IsOwnedByLocalPlayer() const override;
    bool IsAlliedToLocalPlayer() const override { return GetRelationToLocalPlayer() == 3; }
    bool IsUnowned() const override { return m_nOwner == 0; }
    void SetSelected(bool selected) override;
    bool IsSelected() const override { return m_bSelected; }
    void SetHighlighted(bool highlighted) override { m_bHighlighted = highlighted; }
    bool IsHighlighted() const override { return m_bHighlighted; }
    void SetVisibleToLocal(bool visible) override { m_bVisibleToLocal = visible; }
    bool IsVisibleToLocal() const override { return m_bVisibleToLocal; }
    void SetShown(bool shown) override { m_bShown = shown; }
    bool IsShown() const override { return m_bShown; }
    bool IsVisibleToViewer() const override;
    bool SharesSightWith(int player) const override;
    void SetExpanded(bool expanded) override;
    bool IsExpanded() const override;
    // Carried objects always stand where their carrier stands.
    void SetPosition(float x, float y) override;
    SMapPoint GetDisplayPosition() const override;

    // Operations added by CPoiObject, in slot order
    virtual int GetObjectType() const { return 0; }
    virtual bool IsLandedAirUnit() const { return false; }
    virtual void RepairTic(float time) { (void)time; }
    virtual float GetGroundRepairRate() const { return 0.0f; }
    virtual float GetAirRepairRate() const { return 0.0f; }
    virtual float GetSeaRepairRate() const { return 0.0f; }
    // On the server with force: a location event at the current time.
    virtual void RecordLocation(bool force, bool stop);
    virtual bool CanJoin(CPoiObject& object) { (void)object; return false; }
    virtual float GetConsumptionRate(const CString& resource, float dt) const { (void)resource; (void)dt; return 0.0f; }
    virtual float GetProductionRate(const CString& resource, float dt) const { (void)resource; (void)dt; return 0.0f; }
    // Moves the object into the container (0: out) through containment
    // events on all three parties; without force nothing when unchanged.
    virtual void SetContainer(int containerId, bool force);
    virtual int GetSizeInContainer() const { return 0; }
    virtual int GetContainerCapacity() const { return 1000000; }
    virtual int GetUsedCapacity() const { return 0; }
    virtual bool IsContainer() const { return false; }
    virtual bool IsBase() const { return true; }
    virtual bool IsLandingPadForAirUnits() const { return true; }
    virtual bool CanLaunchAirUnits() const { return true; }
    // Inserts in sorted position unless already carried.
    virtual void AddCarried(CPoiObject& object);
    virtual void RemoveCarried(CPoiObject& object);
    virtual void DrawOnSurface(CDC& dc, int x, int y) { (void)dc; (void)x; (void)y; }
    virtual void DrawFlag() {}
    virtual int GetFieldOrder() const { return 0; }
    virtual void PlayAnimationNamed(const CString& name, int targetId) { (void)name; (void)targetId; }
    // Player side: brings the live object to what the viewing player knows at the time.
    virtual void AdvanceToTime(bool rewind, float time) override;
    virtual bool IsWithinRangeOf(CPoiObject& object);
    virtual float GetRangeAgainst(CPoiObject& object) = 0;
    // What a unit's rule of reach (CUnit::RangeOfTemplateAgainst) reads of
    // this object: its sight class and, for a unit, its template; -1 where
    // only the viewer's own GetRangeAgainst may answer.
    virtual int GetSightClass(const CUnitTemplate*& unitTemplate) const;
    virtual float GetMaxRange() const = 0;
    virtual float GetRadarRange() const { return 0.0f; }
    virtual bool Blocks(CPoiObject& object) { (void)object; return false; }
    virtual bool IsBlocking() const { return false; }
    virtual float GetMoneyRate(float dt) const { (void)dt; return 0.0f; }
    virtual float GetIronRate(float dt) const { (void)dt; return 0.0f; }
    virtual float GetOilRate(float dt) const { (void)dt; return 0.0f; }
    virtual float GetFoodRate(float dt) const { (void)dt; return 0.0f; }
    virtual float GetFoodDemandRate(float dt) const { (void)dt; return 0.0f; }
    virtual float GetLongestAttackRange() const { return 0.0f; }
    virtual float GetUpkeepValue() const { return 0.0f; }
    virtual int GetMaxHitPoints() const { return 1; }
    virtual void UpdateCombatAndBlockingFlags(float time) { (void)time; }
    virtual float GetAttackRangeVs(CPoiObject& object, bool landed) { (void)object; (void)landed; return 0.0f; }
    // A unit's attack records: against the target's combat type (its landed
    // or docked type when landed), and against installations; null without.
    virtual const CAttackVs* GetAttackVsCombatType(const CPoiObject& target, bool landed) const {
        (void)target;
        (void)landed;
        return nullptr;
    }
    virtual const CAttackVs* GetAttackVsInstallations() const { return nullptr; }
    // Every carried object dies with the cause.
    virtual void DestroyContents(int cause);
    virtual void StartPendingAnimation(float time, CPoiObject* opponent) { (void)time; (void)opponent; }
    // Appends every carried unit, descending into carried containers.
    virtual void GetCarriedUnits(std::vector<CPoiObject*>& out) const;
    // The units and groups it holds directly, in the carried list's order.
    void CollectContainedUnits(std::vector<IWorldPoi*>& units) const override;
    virtual void AddSelectableObjects(std::vector<CPoiObject*>& out) = 0;
    virtual void SetEntrenched(bool entrenched) { (void)entrenched; }
    virtual bool IsEntrenched() const { return false; }
    virtual bool IsLanded() const { return false; }
    virtual bool IsStaticTarget() const { return false; }
    virtual bool IsAttackable() const { return false; }
    bool IsAirUnit() const override { return false; }
    virtual bool IsGroundUnit() const { return false; }
    virtual bool IsSeaUnit() const { return false; }
    virtual bool CanTarget(CPoiObject& object) { (void)object; return false; }
    virtual bool CanAttack() const { return false; }
    virtual bool CanCaptureCities() const { return false; }
    virtual bool CanCaptureResources() const { return false; }
    virtual bool CanCaptureAirfields() const { return false; }
    virtual bool CanDamageAirfields() const { return false; }
    virtual bool CanDestroyAirfields() const { return false; }
    virtual bool CanCaptureFortifications() const { return CanCaptureCities(); }
    virtual bool CanAttackUnits() const { return false; }
    virtual bool CanAttackObject(CPoiObject& object) { (void)object; return false; }
    virtual bool CanDamageCities() const { return false; }
    virtual bool HasAttackRecords() const { return false; }
    virtual bool HasRangedAttack() const { return false; }
    virtual bool CanBombard() const { return false; }
    virtual bool IsOffensive() const { return false; }
    // Whether an attack record reaches the target (mode 2 tries its contents first).
    virtual bool CanReachTarget(CPoiObject& target, int mode);
    virtual float GetInstallationAttackRange() const { return 0.0f; }
    virtual float GetDefaultDefense() const { return 0.0f; }
    virtual float GetDefenseMultiplier() const { return 0.0f; }
    virtual bool HasDefenseBonus() const { return false; }
    virtual bool HasTerrainBonus() const { return false; }
    virtual bool CanEntrench() const { return false; }
    bool IsNeutralToLocalPlayer() const { return GetRelationToLocalPlayer() == 2; }
    bool IsEnemyOfLocalPlayer() const { return GetRelationToLocalPlayer() == 1; }
    virtual bool IsMoving() const { return false; }
    CPoiObject* GetCombatTarget();
    // The chance to hit the target (0 without a record; a group's best member).
    virtual float GetAttackStrengthAgainst(CPoiObject& target, bool landed);
    // The record against an installation (kinds 4 to 7) or a unit; null otherwise.
    const CAttackVs* GetAttackRecordFor(const CPoiObject& target, bool landed) const;

    // What the events change on the live object beyond the base fields (the
    // classes that hold such data override them; neutral by default)
    // A mobile's movement record: at startTime it stood at (x, y) moving at (vx, vy).
    virtual void SetMotion(float startTime, float x, float y, float vx, float vy);
    virtual void GetMotion(float& startTime, float& vx, float& vy) const { startTime = vx = vy = 0.0f; }
    // A mobile's ghost mark (drawn where it was last seen) and last-seen time.
    virtual void SetGhost(bool ghost) { (void)ghost; }
    virtual void SetLastSeenTime(float time) { (void)time; }
    virtual void SetLastBase(int containerId) { (void)containerId; }
    virtual int GetLastBase() const { return 0; }
    virtual void SetBuildingAirfield(bool building, float done) { (void)building; (void)done; }
    virtual void GetBuildingAirfield(bool& building, float& done) const { building = false; done = 0.0f; }
    virtual bool IsCityCoastal() const { return false; }
    virtual void SetCityCoastal(bool coastal) { (void)coastal; }
    virtual float GetPopulation() const { return 0.0f; }
    virtual void SetPopulation(float population) { (void)population; }
    virtual float GetRefugees() const { return 0.0f; }
    virtual void SetRefugees(float refugees) { (void)refugees; }
    virtual void RemoveBuildingNamed(const CString& name) { (void)name; }
    virtual float GetResourceAmount() const { return 0.0f; }
    virtual void SetResourceAmount(int amount) { (void)amount; }
    // A unit's template (InternalName) and its sort name (ExternalName).
    virtual CString GetTemplateName() const { return CString(); }
    virtual CString GetTemplateExternalName() const { return CString(); }
    virtual void SetTemplateByName(const CString& name) { (void)name; }
    virtual bool IsBallisticMissile() const { return false; }
    virtual int GetFacing() const { return 0; }
    virtual void SetLocation3D(const float (&placement)[12]) { (void)placement; }

    // IPoiBucketObject
    void GetBucketPosition(float& x, float& y) const override { GetPosition(x, y); }
    float GetMaxViewRange() const override { return GetViewRange(); }
    float GetMaxAttackRange() const override { return GetLongestAttackRange(); }

    // Names and flags
    void SetName(const CString& name) { m_strName = name; }
    void SetFlag(int player, const CString& name) {
        m_nFlagPlayer = player;
        m_strFlagName = name;
    }
    int GetFlagPlayer() const { return m_nFlagPlayer; }
    const CString& GetFlagName() const { return m_strFlagName; }
    int GetHitPoints() const { return m_nHitPoints; }
    void SetHitPoints(int hitPoints) { m_nHitPoints = hitPoints; }
    bool IsLaunched() const { return m_bLaunched; }
    float GetLaunchTime() const { return m_fLaunchTime; }
    void SetLaunch(bool launched, float time, float value) {
        m_bLaunched = launched;
        m_fLaunchTime = time;
        m_fLaunchValue = value;
    }
    int GetDeathCause() const { return m_nDeathCause; }

    // Containment
    int GetContainerId() const { return m_hContainer.GetId(); }
    CPoiObject* GetOutermostContainer() const;
    CPoiObject* GetOutermostMobileContainer() const;
    bool IsInsideCity() const { return HasContainerOfKind(enumPoiCity); }
    bool IsInsideAirfield() const { return HasContainerOfKind(enumPoiAirfield); }
    bool IsInsideUnit() const { return HasContainerOfKind(enumPoiUnit); }
    bool IsInsideUnitGroup() const { return HasContainerOfKind(enumPoiUnitGroup); }
    bool IsInsideNonGroupContainer() const;
    CPoiObject* GetContainingUnit() const override;
    bool IsInFortification() const;
    bool IsInside(const CPoiObject& object) const;
    int GetContainerDepth() const;
    int GetContainerDepthForDrawing() const override { return GetContainerDepth(); }
    bool IsLandedForDrawing() const override { return IsLanded(); }
    bool SkipsDrawOrder() const override { return m_nKind == enumPoiUnitGroup && IsRemoved(); }
    bool CarriesLocalPlayerObject() const;
    bool CarriesAlliedObject() const;
    bool CarriesNeutralObject() const;
    bool CarriesEnemyObject() const;
    bool CarriesUnownedUnit() const;
    int CountCarried() const;
    int CountCarriedUnits() const;
    bool IsCarrying(const CPoiObject& object) const;
    // The carried objects in list order (those that resolve).
    std::vector<CPoiObject*> GetCarried() const;
    // Whether any carried entry is listed, live or not: false means GetCarried is empty.
    bool HasCarriedEntries() const { return !m_lstCarried.empty(); }
    // The entries one by one, with no list made (what every frame asks of
    // every container): the object of entry i, null where it is gone.
    size_t CountCarriedEntries() const { return m_lstCarried.size(); }
    CPoiObject* GetCarriedEntry(size_t i) const;
    // Counts the changes of every object's carried list: while it stands, each
    // object carries what it carried (a pass over many objects may keep what
    // it read of their lists, far from the fields it reads each tic).
    static uint64_t GetCarriedListChanges() { return s_uCarriedListChanges.load(std::memory_order_relaxed); }
    void ExpandOutermostContainer();
    // The single place where the container link changes.
    void EnterContainer(int containerId) override;
    void PlaceAt(float x, float y);
    void MoveIntoContainer(int containerId) { SetContainer(containerId, false); }
    void SetLastActiveTime(float time);
    // Makes the carried list equal the ids.
    void SyncCarried(const CIntList& ids);
    // After loading: every object of the world whose container is this one enters it.
    void RelinkInsideObjects();
    // Re-sorts the whole carried list.
    void SortCarried();
    float GetFirstKnownEventTime() const;
    // Whether r may stand before s in a carried list.
    static bool MayPrecede(const CPoiObject& r, const CPoiObject& s);

    // Combat of the tic
    void RotateCombatLists();
    void UpdateCombatPartners(float time);
    // False when UpdateCombatPartners would do nothing: no partner in this
    // tic nor in the last.
    bool HasCombatPartnersToUpdate() const { return !m_lstCombatThisTic.empty() || !m_lstCombatLastTic.empty(); }
    void AddCombatPartnerThisTic(int id);
    // While a list is set on this thread, every object whose partners of the
    // tic were none and gain one is appended to it (the tic's combat pass
    // follows who must fire back); null ends the watch.
    static void WatchFirstCombatPartners(std::vector<CPoiObject*>* watch);
    void AddBlockingThisTic(int id) { m_lstBlockingThisTic.push_back(id); }
    const CIntList& GetCombatOpponents() const { return m_lstCombatOpponents; }
    const std::vector<int>& GetBlockingThisTic() const { return m_lstBlockingThisTic; }

    // Knowledge and sight
    CPoiObserver* GetObserver(int player) const;
    CPoiObserver* GetOrAddObserver(int player);
    const std::vector<std::unique_ptr<CPoiObserver>>& GetObservers() const { return m_lstObservers; }
    // A copy made for one player's world keeps only that player's record.
    void KeepOnlyObserver(int player) override;
    // Each observer reports its sight here, so the sight passes need not visit it.
    void NoteObserverSight(int player, bool visible, bool lostKind);
    CPoiObjectState* GetPlayerState(int player);
    CPoiObjectState* GetLocalViewState();
    float GetLocalLatestEventTime() const;
    void FillState(CPoiObjectState& state) const;
    void ApplyStateToObject(const CPoiObjectState& state);
    void ReplayStateToTime(float time, CPoiObjectState& state, int player = -1) const;
    SMapPoint GetPositionSeenBy(int player) const;
    void UpdateVisibilityFor(int player, float time, bool sees, bool definite);
    void UpdateWhoSees(float time, const CPoiObjectViewers& viewers);
    // Its two halves: the players (bits 1 .. 31) whose own objects see this
    // one, by reading only; then what each player sees, sharing included,
    // recorded in events.
    // place: the object's place in the pass's list (its kept candidates), or CPoiObjectViewers::kNoPlace.
    uint32_t FindWhoSees(const CPoiObjectViewers& viewers, size_t place);
    void SettleSharedSight(uint32_t& marked, uint32_t all, int players, const std::vector<uint32_t>& shares) const;
    // The find by the kept list of the object's place in the pass.
    uint32_t FindWhoSeesAmong(const CPoiObjectViewers& viewers, size_t place, CPoiObjectViewers::SKeptList list,
                              const CWorldBuildDesc& settings, int players);
    void RecordWhoSees(float time, uint32_t found, const CPoiObjectViewers& viewers);
    // Whether RecordWhoSees would record nothing and change nothing for
    // these players found (reading only; false where unsure).
    bool IsSightSettled(uint32_t found, const CPoiObjectViewers& viewers) const;
    // The same where the object is in play, sight is by the viewers' reach
    // and there are players of the observers.
    bool IsSightSettledFor(uint32_t found, const CPoiObjectViewers& viewers, int players) const;
    bool HasOwnSight() const;
    bool CanSeePoint(float x, float y, float extra) const;
    void MarkDiscoveredForOwner(int player, float extra, CBitGrid& discovered) const;
    void MarkDiscoveredForPlayer(int player, CBitGrid& discovered,
                                 std::vector<std::pair<int32_t, int32_t>>* newCells) const;
    void MarkSightForPlayer(int player, CBoolMap& sight) const;
    float GetAppliedTime() const { return m_fAppliedTime; }

    // Events
    // Records the event on the object for the observers that may know it;
    // player (not -1) is marked as already having it.
    void AddEvent(const CGameEventRef& event, int player = -1);
    // Changes the live object by the event (live: server and update; not live: replay).
    void ApplyGameEvent(bool live, CGameEvent& event);
    void Die(int cause) override;
    void Capture(int newOwner) override;
    void TransferOwnership(int newOwner, float time) override;
    void Repair(int amount);
    void Launch();
    void BeginCombatWith(float time, CPoiObject& other);
    void EndCombatWith(float time, CPoiObject& other);
    // The owner's requests of the last player update, carried out before a turn.
    void ApplyPlayerRequests();
    void AddToCombatHistory(const CGameEventRef& event);
    CPoiCombatRecord& GetCombatRecord(int turnIndex);
    const std::vector<std::unique_ptr<CPoiCombatRecord>>& GetCombatHistory() const { return m_lstCombatHistory; }
    bool CanCaptureKind(int typeCode) const;
    bool CanCaptureObject(const CPoiObject& target) const;

    // The object as a unit, null when it is none: cheaper than a dynamic_cast
    // in the steps that ask it of every object every tic.
    virtual CUnit* AsUnit() { return nullptr; }
    virtual const CUnit* AsUnit() const { return nullptr; }

    // World interface
    CPoiObject* AsPoiObject() override { return this; }
    // As IsWithinRangeOf decides for an object of another owner.
    bool SeesOthers() const override { return !IsRemoved() && !IsLandedAirUnit(); }
    bool IsSeenBy(int player) const override;
    uint32_t GetSeenByMask(int players) const final {
        if (players <= 0) return 0;
        return players >= 32 ? m_uSeenMask : m_uSeenMask & ((1u << players) - 1u);
    }
    int GetIndexReads(std::ptrdiff_t offsets[kIndexReadsMax]) const override;
    // Bound to this class: the fields as the calls above give them.
    void ReadIndexFacts(int players, float& x, float& y, int& owner, uint32_t& seenBy) const final {
        const SMapPoint at = CPoiObject::GetMapPosition();
        x = at.x;
        y = at.y;
        owner = CPoiObject::GetOwner();
        seenBy = CPoiObject::GetSeenByMask(players);
    }
    void RecordVisibleTo(int player, float time) override { UpdateVisibilityFor(player, time, true, true); }
    void UpdateWhoCanSee(float time, const CPoiObjectViewers& viewers) override {
        UpdateWhoSees(time, viewers);
    }
    bool PrepareWhoCanSee(const CPoiObjectViewers& viewers) override;
    int GetSightReads(std::ptrdiff_t offsets[kSightReadsMax]) const override;
    uint32_t FindWhoCanSee(const CPoiObjectViewers& viewers, size_t place) override;
    void RecordWhoCanSee(float time, uint32_t found, const CPoiObjectViewers& viewers) override {
        RecordWhoSees(time, found, viewers);
    }
    void PurgeOldEventBlocks(int player, int lastTurn) override;
    int GetViewStateOwner() const override;
    bool IsViewStateRemoved() const override;

    // Flat records
    void FillServerToPlayerFlat(CPoiObject_ServerToPlayerFlat& flat, int player, int detail) const;
    // Player world: the events go to the own player's observer.
    void ApplyServerToPlayerFlat(const CPoiObject_ServerToPlayerFlat& flat);
    void FillPlayerToServerFlat(CPoiObject_PlayerToServerFlat& flat) const;
    // The owner's requests for the turn's orders; none for another player's object.
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override;
    void ApplyPlayerToServerFlat(const CPoiObject_PlayerToServerFlat& flat);
    int GetRequestedContainer() const { return m_nRequestedContainer; }
    bool IsDisbandRequested() const { return m_bRequestedDisband; }

    // Unit bar
    CPoiObject* HitTestListEntry(int x, int y);

protected:
    // Handle notices: a carried or container object that goes.
    void OnResourceDeleted(CResourceLink* link) override;
    bool HasContainerOfKind(int kind) const;
    bool IsServerSide() const;
    // Sets the owner; a new one makes the world's index of positions stale.
    void ChangeOwner(int owner);

    // What the passes over every object of each tic read (the nearby index,
    // who-sees, the tic's start, combat and movement records) comes first,
    // before the bulky state, in three lines of memory (the object starts a
    // line): the one the base parts end in, with the owner and the sight
    // bits; the combat state; the carrier. A pass then touches few lines of
    // each object.
    int32_t m_nOwner = 0;
    uint32_t m_uObserverMask = 0;   // bit p: m_ObserverOf[p] is set
    uint32_t m_uSeenMask = 0;       // bit p: player p's observer sees the object
    uint32_t m_uSightLostMask = 0;  // bit p: that observer lost sight fully (no ghost)
    // The last sight step's players marked after sharing, for the players
    // found, the owner and the sharing it had (0: none yet).
    uint32_t m_uSharedFound = 0;
    uint32_t m_uSharedMarked = 0;
    uint32_t m_uSharedSerial = 0;
    int m_nSharedOwner = 0;
    float m_tLastRepair = 1.0f;
    std::vector<int> m_lstCombatThisTic;
    std::vector<int> m_lstCombatLastTic;
    int32_t m_nCombatTargetId = 0;  // the combat target's id, to forget it when it goes
    int32_t m_nHitPoints = 1;
    bool m_bRepairing = false;
    // Every order step writes it: here, in a line the turn thread's passes
    // keep, rather than beside the owner that other threads read.
    float m_tLastActive = 0.0f;
    // The carrier before the blocking list: the engagement pass writes the
    // list's end, and other objects' searches read the carrier's id.
    CResourceUPtr<CPoiObject> m_hContainer;  // the carrier (id saved)
    std::vector<int> m_lstBlockingThisTic;

    CString m_strName;
    CPoiObjectState* m_pLocalStateCache = nullptr;  // the local player's snapshot; not owned
    mutable CPoiObjectState m_stateSelf;            // the live object, refilled on demand
    int32_t m_nFlagPlayer = -1;
    CString m_strFlagName;
    float m_fReserved = 1.0f;
    CIntList m_lstCombatOpponents;  // sorted ids in combat with
    SMapPoint m_ptCombatTarget;
    CPoiObject* m_pCombatTarget = nullptr;  // cached; not owned
    std::vector<std::unique_ptr<CPoiCombatRecord>> m_lstCombatHistory;
    bool m_bSelected = false;
    bool m_bHighlighted = false;
    int32_t m_nRequestedContainer = -1;
    bool m_bRequestedDisband = false;
    int32_t m_nDeathCause = 0;
    bool m_bLaunched = false;
    float m_fLaunchTime = 0.0f;
    float m_fLaunchValue = 0.0f;
    float m_fAppliedTime = 0.0f;  // replay applied up to here
    std::vector<std::unique_ptr<CResourceUPtr<CPoiObject>>> m_lstCarried;  // sorted
    static std::atomic<uint64_t> s_uCarriedListChanges;  // GetCarriedListChanges
    static void NoteCarriedListChange() { s_uCarriedListChanges.fetch_add(1, std::memory_order_relaxed); }
    bool m_bExpanded = false;
    bool m_bVisibleToLocal = false;
    bool m_bShown = false;
    std::vector<std::unique_ptr<CPoiObserver>> m_lstObservers;
    // Each player's observer of the list above, or null: the sight passes ask
    // for them per object and tic, and the list's records lie far apart.
    CPoiObserver* m_ObserverOf[32] = {};  // players 0..31
    float m_tLastTrailPoint = 0.0f;
    float m_vLastTrailPoint[3] = {0.0f, 0.0f, 0.0f};

public:
    // Combat animation
    CPoiObject* m_pPendingOpponent = nullptr;  // engaged in this tic's combat; not owned
    float m_tAttackAnimationEnd = 0.0f;
    // Unit bar
    bool m_bHot = false;
    int32_t m_rcListEntry[4] = {0, 0, 0, 0};  // left, top, right, bottom
};
