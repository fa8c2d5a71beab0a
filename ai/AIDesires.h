// Desires: what a computer player would like to do to one world object this
// planning pass (capture a city, site or airfield, damage a city, destroy a
// unit). The thought database creates them from the AI objects, links each
// one to its neighbours and rates it by what the target is worth, what lies
// around it and how quickly the player's units get there.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ai/AIEvaluation.h"
#include "core/PiecewiseLinearFunction.h"
#include "platform/String.h"
#include "world/Location.h"

class CAIBrain;
class CAIPoiObject;
class CAITacticalProject;
class CAITacticalProject2;
class CAIThoughtDatabase;
class CAIUnit;
class CAIUnitActionIdea;
class CMultiRegion;
class CPoiObject;
class CRegionPathwaySet;
class CUnit;
class CUnitTemplate;
class CAIDesireSpatial;

// A link from one desire to another nearby.
class CAIDesireConnection {
public:
    // How much of the other desire's interest counts towards this one's area.
    float GetWeight() const;

    int32_t m_nSign = 1;            // -1 between capture-city and damage-city
    float m_fDistance = 0.0f;       // straight, wrap-aware
    bool m_bLandCell = false;       // the cell under this desire is land
    float m_fWayDistance = 0.0f;    // along this desire's neutral pathways
    int32_t m_nTransitions = 0;     // land/water changes of that way
    CAIDesireSpatial* m_pOther = nullptr;  // not owned
};

class CAIDesire2 {
public:
    enum EKind {
        kSpatial = 0,
        kCaptureAirfield = 2,
        kCaptureCity = 4,
        kDamageCity = 5,
        kCaptureResource = 6,
        kDestroyUnit = 7,
    };
    static constexpr float kNone = 1000000.0f;

    CAIDesire2();
    virtual ~CAIDesire2();
    CAIDesire2(const CAIDesire2&) = delete;
    CAIDesire2& operator=(const CAIDesire2&) = delete;

    // Rating
    // What the target alone is worth to the player.
    virtual float GetSimpleInterest() const { return 0.0f; }
    // That plus what the connected desires are worth.
    virtual float GetAreaSimpleInterest() const { return 0.0f; }
    // 0..1: how quickly the player's units get there.
    virtual float GetAccessibility() const { return 0.0f; }
    // Whether units of the type can pursue the desire.
    virtual bool CanBeDoneBy(const CUnitTemplate* type) const { (void)type; return false; }
    // Whether the object (a city that could build, or a unit) can pursue it.
    virtual bool CanBeDoneFrom(const CPoiObject* object) const { (void)object; return false; }
    virtual float GetTypeSuitability(const CUnitTemplate* type) const { (void)type; return 0.0f; }
    // The desire as a spatial one; null for any other. Asked for every pair
    // of desires in a pass, where a cast costs too much.
    virtual CAIDesireSpatial* AsSpatial() { return nullptr; }

    // Projects that took this desire (not owned).
    void AddProject(CAITacticalProject2* project);
    bool HasProjects() const { return !m_Projects.empty(); }

    CAIBrain* m_pBrain = nullptr;
    // The database that made the desire: player, world and shared data.
    CAIThoughtDatabase* m_pDatabase = nullptr;
    std::vector<CAITacticalProject*> m_TacticalProjects;  // always empty
    std::vector<CAITacticalProject2*> m_Projects;
    int32_t m_nTargetOwner = 0;
    CPiecewiseLinearFunction m_DistanceCurve;
    bool m_bScored = false;
    float Score = 0.0f;
    CAICapabilityVector m_Requirement;

protected:
    // The player whose desire this is; 0 without a database.
    int GetPlayer() const;
    // The world's relation of the player towards another player.
    int GetRelationTo(int player) const;
};

class CAIDesireSpatial : public CAIDesire2 {
public:
    CAIDesireSpatial();
    ~CAIDesireSpatial() override;

    float GetAreaSimpleInterest() const override;
    float GetAccessibility() const override { return Accessibility01; }
    CAIDesireSpatial* AsSpatial() override { return this; }

    virtual CString GetDebugText() const { return CString(L"-\r\n"); }
    virtual bool IsPoiObjectDesire() const { return false; }
    virtual int GetKind() const { return kSpatial; }
    virtual bool IsOnLand() const { return false; }
    // World units.
    virtual CLocation GetPosition() const { return CLocation(0.0f, 0.0f); }
    virtual float GetRadius() const { return 0.0f; }
    virtual CPoiObject* GetTargetWorldObject() const { return nullptr; }
    virtual CAIPoiObject* GetTarget() const { return nullptr; }
    // Links the other desire (owned connection), with the player's view.
    virtual void AddConnection(int player, CAIDesireSpatial* other);

    // Place
    // The multi-region at the position; null off the regions.
    CMultiRegion* GetMultiRegion() const;
    float GetDistanceTo(float x, float y) const;

    // Steps of the planning pass, in this order
    void CalculateAccessibility();
    void CollectResistance();
    // Mode 1 scores; any other mode does nothing.
    void CalculateScore(int mode);

    // Queries of the planners
    // The owner is not at war with the player and not a sneak-attack target.
    bool IsTargetOffLimits() const;
    // Quick-combat value of the destroy-unit desires connected closer than d.
    float GetNearbyEnemyValue(float d) const;
    void CollectNearbyDestroyDesires(std::vector<CAIDesireSpatial*>& out);
    void CollectNearbyEnemyUnits(std::vector<CUnit*>& out) const;
    void CalculateAreaCapabilityMatch();
    float GetAreaCapabilityMatch() const { return m_fAreaCapabilityMatch; }

    bool m_bTargetOnLand = false;
    bool m_bTargetAtSea = false;
    float Accessibility01 = 0.0f;
    float m_fBestTimeToTarget = kNone;
    float m_fNationalDistance = 0.0f;
    std::vector<std::unique_ptr<CAIDesireConnection>> m_Connections;
    bool m_bResistanceCollected = false;
    std::vector<CAIUnit*> m_ResistanceUnits;
    float m_fAreaCapabilityMatch = 0.0f;
    std::vector<CAIUnitActionIdea*> m_UnitActionIdeas;  // not owned
};

class CAIDesirePoiObject : public CAIDesireSpatial {
public:
    bool IsPoiObjectDesire() const override { return true; }
    // The target's state position.
    CLocation GetPosition() const override;
    CPoiObject* GetTargetWorldObject() const override;
    CAIPoiObject* GetTarget() const override { return m_pTarget; }
    virtual void SetTarget(CAIPoiObject* object) { m_pTarget = object; }
    // Shared by the leaves: a city always; a unit when its type can pursue the desire.
    bool CanBeDoneFrom(const CPoiObject* object) const override;
    // Shared by the leaves: 1 for a type that can pursue the desire, else 0.
    float GetTypeSuitability(const CUnitTemplate* type) const override { return CanBeDoneBy(type) ? 1.0f : 0.0f; }

    CAIPoiObject* m_pTarget = nullptr;

protected:
    // Relation factor of the capture desires: unowned 1.0, war 1.3, teammate 0, else 1.0.
    float GetCaptureFactor() const;
    // The geo of the desire's multi-region is land.
    bool IsOnLandGeo() const;
    // Notes the object's owner and, when asked, lists the desire with it.
    void TakeTarget(CAIPoiObject* object, bool listWithTarget);
    // The four lines of the ratings that end every debug text.
    CString GetRatingText() const;
};

class CAIDesireCaptureAirfield : public CAIDesirePoiObject {
public:
    float GetSimpleInterest() const override;
    bool CanBeDoneBy(const CUnitTemplate* type) const override;
    CString GetDebugText() const override;
    int GetKind() const override { return kCaptureAirfield; }
    bool IsOnLand() const override;
    void SetTarget(CAIPoiObject* object) override;
    virtual float GetAdditionalValue() const { return 0.0f; }
};

// A city (kind 4) or a resource site (kind 6).
class CAIDesireCaptureCitRes : public CAIDesirePoiObject {
public:
    float GetSimpleInterest() const override;
    bool CanBeDoneBy(const CUnitTemplate* type) const override;
    CString GetDebugText() const override;
    int GetKind() const override;
    bool IsOnLand() const override;
    void SetTarget(CAIPoiObject* object) override;
    virtual float GetAdditionalValue() const { return 0.0f; }
};

class CAIDesireDamageCity : public CAIDesirePoiObject {
public:
    CAIDesireDamageCity();
    float GetSimpleInterest() const override;
    bool CanBeDoneBy(const CUnitTemplate* type) const override;
    CString GetDebugText() const override;
    int GetKind() const override { return kDamageCity; }
    bool IsOnLand() const override { return false; }
    void SetTarget(CAIPoiObject* object) override;
    virtual float GetAdditionalValue() const { return 0.0f; }
};

class CAIUnitCombatObject;

class CAIDesireDestroyUnit : public CAIDesirePoiObject {
public:
    CAIDesireDestroyUnit();
    ~CAIDesireDestroyUnit() override;
    float GetSimpleInterest() const override;
    bool CanBeDoneBy(const CUnitTemplate* type) const override;
    // The attrition estimate of the type against the target.
    float GetTypeSuitability(const CUnitTemplate* type) const override { return EstimateAttrition(type); }
    CString GetDebugText() const override;
    int GetKind() const override { return kDestroyUnit; }
    // The target is a land unit.
    bool IsOnLand() const override;
    void SetTarget(CAIPoiObject* object) override;
    virtual float GetAdditionalValue() const { return 0.0f; }
    // The attrition ratio of an attacker of the type against the target's type; 0 without a unit target.
    virtual float EstimateAttrition(const CUnitTemplate* type) const;

private:
    // The target's world unit as the requirement lists it.
    std::unique_ptr<CAIUnitCombatObject> m_pCombatObject;
};
