// CUnitOrder: one order of a mobile (a unit or a unit group). The mobile's
// order list owns its orders; the first is the current one. An order knows
// its mobile, an optional target, an aim point, an optional meeting point
// that it owns and its movement path. CUnitOrder_Flat is its record in the
// updates between players and server.
#pragma once

#include <cstdint>
#include <vector>

#include "core/ResourcePtr.h"
#include "objects/MapObject.h"
#include "objects/MovePath.h"
#include "platform/String.h"
#include "world/BaseObject.h"
#include "world/PlayerUpdates.h"
#include "world/WorldObjects.h"

class CByteStream;
class CCycleStopwatch;
class CMovementRates;
class CPoi;
class CPoiMobile;
class CPoiObject;
class CPoiPD;
class CUnitOrder;
class CWorldDesc;
class CWorldDescBase;

// Order types.
enum EUnitOrderType : int32_t {
    enumType_Undefined = 0,
    enumType_MoveTo = 1,
    // enumType_Enter = 2 comes from world/WorldObjects.h
    enumType_Exit = 3,
    enumType_Attack = 4,
    enumType_Join = 5,
    enumType_AutoAttackEnemyAircraft = 6,
    enumType_BuildAirfield = 7,
    enumType_Upgrade = 8,
    enumType_Disband = 9,
    enumType_Wait = 10,
    enumType_Sentry = 11,
};

// Attack modes.
enum EAttackMode : int32_t {
    enumAttackMode_Plain = 0,
    enumAttackMode_CityOrAirfield = 1,
    enumAttackMode_Capture = 2,
};

// What an order asks of the mobile that carries it out; the mobile classes
// implement it beside CPoiObject.
class IOrderMobile {
public:
    virtual ~IOrderMobile() = default;
    // The neighbours of the order in the mobile's list (null at the ends or
    // when the order is not listed).
    virtual CUnitOrder* GetOrderBefore(const CUnitOrder& order) const = 0;
    virtual CUnitOrder* GetOrderAfter(const CUnitOrder& order) const = 0;
    // The first order of the list, or null.
    virtual CUnitOrder* GetFirstOrder() const = 0;
    // Takes the order out of the list (it may be deleted on return).
    virtual void RemoveOrder(CUnitOrder& order) = 0;
    // Checks the paths of the orders again after a change.
    virtual void RevalidateOrderPaths() = 0;
    // Speed (world units per turn) at a point; 0 where it cannot go.
    virtual float GetSpeedAt(float x, float y) = 0;
    virtual const CMovementRates* GetMovementUnitType() const = 0;
    // Whether the mobile's field orders would attack the other object.
    virtual bool WouldFieldOrdersAttack(CPoiObject& other) = 0;
    // An attacker that follows a moving target.
    virtual bool TracksTarget() const = 0;
    virtual bool CanPickUpGroundUnitsAnywhere() const = 0;
    virtual bool CanDropOffGroundUnitsAnywhere() const = 0;
};

// "XA".
class CUnitOrder_Flat : public CBaseObject_Flat {
public:
    static constexpr int kVersion = 4;

    // Tag, version 4, the fields, then the id. The attack kind and the
    // elapsed value are not written.
    void Serialize(CByteStream& stream) const override;
    // Counts of candidates, path points and regions are checked against the
    // bytes left; a bad record marks the stream.
    void Deserialize(CByteStream& stream) override;
    int GetLinkedObjectId() const override { return m_iMobileId; }

    int32_t m_iMobileId = 0;
    int32_t m_iType = enumType_Undefined;
    bool m_bEndWhenEngaged = false;
    int32_t m_iAttackMode = 0;
    bool m_bAdHoc = false;
    float m_fMaxPathLength = 1000000.0f;
    bool m_bAdHocMarker[3] = {false, false, false};
    bool m_bUntilRepaired = false;
    int32_t m_iSentryTurns = 0;
    bool m_bFinished = false;
    int32_t m_iTargetId = 0;
    std::vector<int32_t> m_lstCandidates;
    float m_fAimX = 0.0f;
    float m_fAimY = 0.0f;
    CString m_strAttackKind;  // in memory only
    int32_t m_iPoiPDId = 0;
    CMovePath m_Path;
    std::vector<int32_t> m_lstRegions;
};

class CUnitOrder : public IWorldOrder, public CResourcePtrEventHandler, public IPlayerWorldObject {
public:
    static constexpr int kVersion = 6;
    static constexpr int32_t kSentryIndefinitely = 1000000;

    CUnitOrder();
    ~CUnitOrder() override;

    // Binding
    // Remembers the world and points the handles and the path at its table.
    void AttachToWorld(CWorldDesc* world);
    // Attaches first when needed, then registers under the id (0: the table
    // chooses); the id or 0.
    int AttachToWorld(CWorldDesc* world, int requestedId) override;
    int AddToWorld(CWorldDesc* world, int id) { return AttachToWorld(world, id); }
    void SetPoiMobile(int mobileId) override;
    CPoiObject* GetPoiMobile() const;
    IOrderMobile* GetOrderMobile() const;
    CPoi* GetTargetPoi() const;
    CPoiObject* GetTargetObject() const;
    CPoiPD* GetPoiPD() const;
    CUnitOrder* GetNextOrder() const;
    CUnitOrder* GetPreviousOrder() const;

    // IWorldOrder
    int GetTargetId() const override { return m_hTarget.GetId(); }
    int GetType() const override { return m_iType; }
    void SetType(int type) override { m_iType = type; }
    int GetExecutorId() const override { return m_hMobile.GetId(); }
    void GetTargetPoint(float& x, float& y) const override {
        x = m_fAimX;
        y = m_fAimY;
    }
    bool HasDestinationMarker() const override { return m_hPoiPD.GetId() != 0; }
    bool ApplyRecord(const CBaseObject_Flat& flat) override;
    // The order goes to the server in its mobile's owner's update, before
    // the mobile's own record that lists it.
    std::unique_ptr<CBaseObject_Flat> MakePlayerToServerFlat(int ownPlayer, EObjectClass& listClass) const override;

    // Kinds
    void SetTypeMoveTo(float x, float y);
    void SetTypeAttackLocation(float x, float y);
    void SetTypeBuildAirfield(float x, float y);
    void SetTypeDisband() { m_iType = enumType_Disband; }
    void SetTypeSentry(int turns, bool untilRepaired);
    void SetTypeWait(float time);
    void SetTypeJoin(int id);
    void SetTypeEnter(int id);
    void SetTypeExit(int id);
    void SetTypeAttack(int id, const CString& attackKind);
    void SetTypeUpgrade(int id);
    bool IsMovementOrder() const;
    bool IsPlayerMovementOrder() const;

    // Copies and records
    // The settings of the other order; a meeting point of its own when the
    // other has one. The path is not copied.
    void CopyFrom(const CUnitOrder& other);
    // A new meeting point at the aim, transported by the mobile.
    CPoiPD* CreatePoiPD(int id);
    // Ends the meeting point's time window now and lets go of it.
    void ReleasePoiPD();
    void FillFlat(CUnitOrder_Flat& flat) const;
    void ApplyFlat(const CUnitOrder_Flat& flat);
    // "YA" version 6; reads 1-6.
    void Serialize(CByteStream& stream) const override;
    void Deserialize(CByteStream& stream) override;

    // Targets
    bool RetargetFromCandidates();
    void CheckTargetGone();
    void OnResourceDeleted(CResourceLink* link) override;

    // Paths
    CLocation GetStartingPoint() const { return m_Path.m_ptPosition; }
    CLocation GetPathDestination() const { return m_Path.m_ptDestination; }
    const std::vector<CLocation>& GetPathPoints() const { return m_Path.m_lstPoints; }
    CMovePath& GetPath() { return m_Path; }
    const CMovePath& GetPath() const { return m_Path; }
    void DeleteNodeList() { m_Path.DeletePoints(); }
    CLocation GetLocationAfterMoving(float x, float y, float distance);
    float GetTotalRealDistance() const { return m_Path.GetRemainingLength(); }
    bool GetShortTermTarget(float& x, float& y) const;
    void UpdateAimPoint();
    CWorldDescBase* GetPathWorld() const;
    bool RecomputePath();
    bool UpdatePathForValidation();
    bool ValidateAndUpdateMovementPath();
    bool ValidateFirstOrder();

    // Execution per tic (UnitOrderExecute.cpp), on the turn thread.
    // Spends timeLeft (in and out, turns); true when the order is finished.
    bool UpdateTime(float& timeLeft);
    // Moves the mobile along the path; true when the path is used up.
    bool MoveAlongPath(float& timeLeft);
    void CheckEngagement(bool targetHasUnits, bool& keepMoving, bool& engaged);
    // The last step of building an airfield, on the server: the new airfield
    // for the builder's owner at its position, attached to the world; its id,
    // or 0 when none was made (UnitOrderAirfield.cpp).
    int CreateAirfieldForBuilder();
    // Joining two plain units: the new unit group for the mobile's owner at
    // the target's position, attached to the world; null when none was made
    // (UnitOrderJoin.cpp).
    CPoiObject* CreateGroupForJoin(CPoiObject& target);
    // The five process-wide stopwatches of the execution phases: 1, 2, 3,
    // 3B (path recomputation), 4; on the cycle counter, as a step is short.
    static CCycleStopwatch& GetPhaseStopwatch(int index);
    // What the order makes the mobile use of a good over dt, 0 or more: what
    // its type needs while moving, an upgrade's or an airfield's cost.
    // False when every flow is 0 (no move, upgrade or airfield).
    bool HasFlows() const;
    float GetFlow(const CString& good, float dt) const;
    float GetMoneyFlow(float dt) const;
    float GetIronFlow(float dt) const;
    float GetOilFlow(float dt) const;
    float GetFoodFlow(float dt) const;

    // Fields
    bool m_bAdHoc = false;
    float m_fMaxPathLength = 1000000.0f;
    bool m_bAdHocMarker[3] = {false, false, false};
    int32_t m_iType = enumType_Undefined;
    bool m_bEndWhenEngaged = false;
    int32_t m_iAttackMode = 0;
    bool m_bFinished = false;
    bool m_bUntilRepaired = false;
    int32_t m_iSentryTurns = 0;
    float m_fAimX = 0.0f;
    float m_fAimY = 0.0f;
    CString m_strAttackKind;
    std::vector<int32_t> m_lstCandidates;
    std::vector<int32_t> m_lstRegions;
    float m_fWaitTimeLeft = 0.0f;
    float m_fElapsed = 0.0f;

private:
    // The steps by type (UnitOrderExecute.cpp); true when finished.
    bool UpdateMoveTo(CPoiMobile& mobile, float& timeLeft);
    bool UpdateJoin(CPoiMobile& mobile, float& timeLeft);
    bool UpdateAttack(CPoiMobile& mobile, float& timeLeft);
    bool UpdateAutoAttack(CPoiMobile& mobile, float& timeLeft);
    bool UpdateEnter(CPoiMobile& mobile, float& timeLeft);
    bool UpdateBuildAirfield(CPoiMobile& mobile, float& timeLeft);
    bool UpdateUpgrade(CPoiMobile& mobile, float& timeLeft);
    // After arriving: drops off and waits for those to be picked up.
    bool FinishAtMeetingPoint(CPoiMobile& mobile, float& timeLeft);
    // Targets the object, re-planning when the aim moved by more than 5.
    void ReaimAt(CPoiObject& target);
    bool IsAirfieldAllowedAt(SMapPoint at) const;
    float GetUpgradeFlow(float dt, bool iron) const;

    // Re-aims (and, for Enter and Exit, lists the mobile at a meeting point).
    void SetTarget(int id);
    // The position of the mobile (or a target) as the order's viewer sees it.
    SMapPoint PositionSeen(const CPoiObject& object) const;
    int GetViewer() const;
    // Tells the path what the order goes for: no enemy zone and no blocker
    // on the way to it.
    void SpareOwnTargets();
    // The meeting point id a record may hand this order (0 when refused).
    int AcceptedPoiPDId(int id) const;
    CWorldDesc* World() const;

    CResourceUPtr<CPoiObject> m_hMobile;
    CResourceUPtr<CPoi> m_hTarget;
    CResourceOPtr<CPoiPD> m_hPoiPD;
    CMovePath m_Path;
};
