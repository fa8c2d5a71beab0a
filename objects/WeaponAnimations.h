// Weapon animations: what an attack shows between the attacker and its target
// before the impact: a shell arc (artillery), tracer bursts (guns), a beam
// (lasers) and a flying missile that spawns its explosion on arrival. All are
// stored with the world; the authoritative world queues them and the players'
// worlds start them when their game time passes the start time.
#pragma once

#include "objects/MapAnimation.h"
#include "objects/MissileDesc.h"
#include "world/MapDrawing.h"

class CPoiObject;
class CUnit;

// What the four share: the two points and the world they were made in.
class CWeaponAnimation : public CAnimationBase {
public:
    bool IsStoredWithWorld() const override { return true; }

    SMapPoint m_ptLaunch;
    SMapPoint m_ptTarget;

protected:
    // Start time, both points, the wrap-aware midpoint as the position.
    void InitPoints(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target);
    // The world whose objects and wrap the drawing uses.
    CWorldDesc* GetWorld() const { return m_pMapWorld ? m_pMapWorld : m_pInitWorld; }
    // Starts the active window at the clock with the given length.
    void StartFor(double length);
    // Lines along the way between the points, with their alphas.
    void DrawSegment(IMapDrawing& drawing, const SMapPoint& a, const SMapPoint& b, const CDrawColour& colour,
                     float alphaA, float alphaB, float width) const;

    CWorldDesc* m_pInitWorld = nullptr;  // not owned
};

// Weapons that fire from one object at another: the objects are remembered by
// id and looked up again each frame, so one that died leaves the last points.
class CAimedWeaponAnimation : public CWeaponAnimation {
public:
    int m_iLauncherId = 0;
    int m_iTargetId = 0;

protected:
    void RememberObjects(CPoi* launcher, CPoi* target);
    // Launch point, launcher id, target point, target id.
    void WriteLine(CByteStream& stream) const;
    // False when a point is not a number.
    bool ReadLine(CByteStream& stream);
    // Points from the objects that still exist.
    void RefreshPoints();
    // Along the launch-to-target line in steps of 40 units: within the
    // viewing radius (plus the extra range and 10) of (x, y)?
    bool IsLineVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const;
};

// A shell arc (class id 24) that lands within 6 units of the target.
class CArtilleryAnimation : public CWeaponAnimation {
public:
    void Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target);
    void Start() override;
    void DrawAt(IMapDrawing& drawing, double clock) override;
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;
};

// Tracer bursts (class id 5): a shot every interval, black and white in turn.
class CGunAnimation : public CAimedWeaponAnimation {
public:
    void Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target, int shots);
    void Start() override;
    void DrawAt(IMapDrawing& drawing, double clock) override;
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;

    bool m_bReserved = false;  // stored only
    int m_iShots = 4;
    float m_fShotInterval = 0.2f;
};

// A beam (class id 17) whose front runs 1500 units a second.
class CLaserAnimation : public CAimedWeaponAnimation {
public:
    void Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target);
    void Start() override;
    void DrawAt(IMapDrawing& drawing, double clock) override;
    bool IsVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const override;
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;

    float m_fDuration = 0.2f;
    CDrawColour m_beamColour{1.0f, 0.0f, 0.0f};
};

// A flying missile (class id 7) leaving a smoke trail; on arrival it spawns
// its explosion compound in the world.
class CMissileAnimation : public CAimedWeaponAnimation {
public:
    CMissileAnimation();
    void Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target);
    // Speeds and arc from the distance between the points.
    void SetFlightFromDistance();
    void SetExplosionName(const CString& name) { m_strExplosion = name; }
    void Start() override;
    void DrawAt(IMapDrawing& drawing, double clock) override;
    bool IsVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const override;
    void Write(CByteStream& stream) const override;
    bool Read(CByteStream& stream) override;

    CMissileDesc m_desc;
    CString m_strExplosion;
    double m_dLastPuffTime = 0.0;  // seconds after the start clock
    bool m_bFlying = false;
};

// Files the weapon kinds (5, 7, 17, 24) with the object reader
// (RegisterMapAnimationClasses does it too).
void RegisterWeaponAnimationClasses();

// Shows a unit's attack on the target at the game time: the unit's own combat
// animation event, the weapon animation its record names and the impact
// compound, all queued on the authoritative world. Returns false when the
// unit's template has no animation record for the target.
bool ShowAttackAnimation(CUnit& attacker, CPoiObject* target, float startGameTime);
