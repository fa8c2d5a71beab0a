/*
 * Draws the brief shots between an attacker and its target, sends them through byte streams, and
 * chooses which one an attack shows. ShowAttackAnimation picks a kind by keyword, Init fixes its
 * end points, and the world takes ownership of it. Start opens a time window on the animation
 * clock, and DrawAt works out the picture from the seconds since then, so shells, bursts and beams
 * need no frame-by-frame state; a missile also remembers how far its smoke trail has got. Write
 * and Read must agree field by field, and the registered factories rebuild animations from a
 * stream.
 */
#include "objects/WeaponAnimations.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/AffineMatrix.h"
#include "core/ByteStream.h"
#include "core/ClassIdRegistry.h"
#include "core/ClassIds.h"
#include "core/PiecewiseLinearFunction.h"
#include "objects/GameEventRegistry.h"
#include "objects/Poi.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "world/MapDrawing.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

// Start times and the clock given to DrawAt are on this scale, in seconds; the game time passed to
// Init is kept separately.
double WeaponAnimationsClock() { return GetAnimationServices().GetClockSeconds(); }

// Whole world units, as the lines are drawn.
float Whole(float v) { return std::trunc(v); }

// Coordinates are cut toward zero, so 12.9 becomes 12 and -3.7 becomes -3.
CLineVertex Vertex(const SMapPoint& p, const CDrawColour& colour, float alpha) {
    return {Whole(p.x), Whole(p.y), colour, alpha};
}

// The direction (ux, uy) must have length 1 for s to count world units.
SMapPoint Along(const SMapPoint& from, float ux, float uy, float s) { return {from.x + s * ux, from.y + s * uy}; }

// Id 0 stands for no object. An object that is gone gives null as well, so callers must test the
// result.
CPoi* FindPoi(CWorldDesc* world, int id) {
    if (!world || id == 0) return nullptr;
    return dynamic_cast<CPoi*>(world->GetPoi(id));
}

// Both floats are taken before either is judged, which keeps the stream in step; infinite or NaN
// coordinates are refused.
bool ReadPoint(CByteStream& stream, SMapPoint& point) {
    point.x = stream.GetFloat();
    point.y = stream.GetFloat();
    return std::isfinite(point.x) && std::isfinite(point.y);
}

void WritePoint(CByteStream& stream, const SMapPoint& point) {
    stream.WriteFloat(point.x);
    stream.WriteFloat(point.y);
}

// A damaged record marks the stream and reads as nothing.
bool Fail(CByteStream& stream) {
    stream.SetOverrun();
    return false;
}

// The factory behind the registered class ids. A failed Read gives null and discards the
// half-filled animation; the world is attached only after a good one.
template <class T>
std::unique_ptr<CStreamObject> CreateWeapon(CByteStream& stream, CWorldDesc* world) {
    auto animation = std::make_unique<T>();
    if (!animation->Read(stream)) return nullptr;
    if (world) animation->AttachToMapWorld(world);
    return animation;
}

}  // namespace

// ---- shared ----

void CWeaponAnimation::InitPoints(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target) {
    m_pInitWorld = &world;
    m_fStartGameTime = startGameTime;
    // A null launcher or target leaves its point as it was, so an attack without a target can
    // still be set up.
    if (launcher) launcher->GetPosition(m_ptLaunch.x, m_ptLaunch.y);
    if (target) target->GetPosition(m_ptTarget.x, m_ptTarget.y);
}

void CWeaponAnimation::StartFor(double length) {
    m_dStartClock = WeaponAnimationsClock();
    m_dEndClock = m_dStartClock + length;
    m_bFirstFrame = true;
}

void CWeaponAnimation::DrawSegment(IMapDrawing& drawing, const SMapPoint& a, const SMapPoint& b,
                                   const CDrawColour& colour, float alphaA, float alphaB, float width) const {
    drawing.DrawLine(Vertex(a, colour, alphaA), Vertex(b, colour, alphaB), width);
}

namespace {

// The wrap-aware midpoint between the two points.
void PlaceAtMidpoint(CWorldDesc& world, CWeaponAnimation& animation) {
    // GetDelta gives its first point minus its second, here launch minus target, so half of it is
    // added to the target. Where the world wraps at 1000, a launch at 990 and a target at 10 give
    // -20 and a midpoint at 0; a plain average would give 500.
    float dx = 0.0f, dy = 0.0f;
    world.GetDelta(animation.m_ptLaunch.x, animation.m_ptLaunch.y, animation.m_ptTarget.x, animation.m_ptTarget.y,
                   dx, dy);
    animation.SetPosition(animation.m_ptTarget.x + dx / 2.0f, animation.m_ptTarget.y + dy / 2.0f);
}

// The displacement from the launch point to the target point and its length.
struct SLeg {
    float dx = 0.0f, dy = 0.0f, length = 0.0f;
};

// The target goes first so that the result points from launch to target. Without a world the
// difference is plain and ignores wrapping. The length can be 0, so callers test it before
// dividing by it.
SLeg LegOf(const CWorldDesc* world, const SMapPoint& launch, const SMapPoint& target) {
    SLeg leg;
    if (world) {
        world->GetDelta(target.x, target.y, launch.x, launch.y, leg.dx, leg.dy);
    } else {
        leg.dx = target.x - launch.x;
        leg.dy = target.y - launch.y;
    }
    leg.length = std::sqrt(leg.dx * leg.dx + leg.dy * leg.dy);
    return leg;
}

}  // namespace

// Ids are kept rather than pointers because either object may vanish while the shot is still
// showing.
void CAimedWeaponAnimation::RememberObjects(CPoi* launcher, CPoi* target) {
    m_iLauncherId = launcher ? launcher->GetId() : 0;
    m_iTargetId = target ? target->GetId() : 0;
}

// Follows both ends as they move. An end whose object can't be found keeps its last point, so the
// shot finishes where the object was.
void CAimedWeaponAnimation::RefreshPoints() {
    CWorldDesc* world = GetWorld();
    if (CPoi* launcher = FindPoi(world, m_iLauncherId)) launcher->GetPosition(m_ptLaunch.x, m_ptLaunch.y);
    if (CPoi* target = FindPoi(world, m_iTargetId)) target->GetPosition(m_ptTarget.x, m_ptTarget.y);
}

void CAimedWeaponAnimation::WriteLine(CByteStream& stream) const {
    WritePoint(stream, m_ptLaunch);
    stream.WriteInt32(m_iLauncherId);
    WritePoint(stream, m_ptTarget);
    stream.WriteInt32(m_iTargetId);
}

// All four fields are read before the points are judged, in the order WriteLine puts them.
bool CAimedWeaponAnimation::ReadLine(CByteStream& stream) {
    const bool launch = ReadPoint(stream, m_ptLaunch);
    m_iLauncherId = stream.GetInt32();
    const bool target = ReadPoint(stream, m_ptTarget);
    m_iTargetId = stream.GetInt32();
    return launch && target;
}

// Tests sample points along the line rather than the exact distance to it, so a long shot is seen
// even if both its ends are far from the viewer.
bool CAimedWeaponAnimation::IsLineVisibleFrom(const CWorldBuildDesc& settings, float x, float y,
                                              float radius) const {
    float dx = 0.0f, dy = 0.0f;
    settings.GetDelta(m_ptLaunch.x, m_ptLaunch.y, m_ptTarget.x, m_ptTarget.y, dx, dy);
    const float d = std::sqrt(dx * dx + dy * dy);
    // Also keeps the conversion to int below from meeting an infinite or NaN value.
    if (!std::isfinite(d)) return false;
    // Steps are shorter than 40 units: a line of 100 gives k = 3 and samples 33.3 apart. k is at
    // least 1, so a line of no length divides safely.
    const int k = static_cast<int>(d / 40.0f + 1.0f);
    const float reach = GetExtraViewRange() + radius + 10.0f;
    for (int i = 0; i <= k; ++i) {
        // dx is launch minus target, hence the subtraction: i = 0 is the launch and i = k the
        // target.
        const float px = m_ptLaunch.x - static_cast<float>(i) * dx / static_cast<float>(k);
        const float py = m_ptLaunch.y - static_cast<float>(i) * dy / static_cast<float>(k);
        if (settings.GetDistance(px, py, x, y) < reach) return true;
    }
    return false;
}

// ---- artillery ----

void CArtilleryAnimation::Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target) {
    InitPoints(world, startGameTime, launcher, target);
    static constexpr float kScatter[5] = {6.0f, 3.0f, 0.0f, -3.0f, -6.0f};
    // The axes are scattered separately, and before the midpoint is taken, so the animation is
    // centred on the point the shell really heads for. No ids are kept: the shell doesn't follow a
    // target that moves.
    m_ptTarget.x += kScatter[std::rand() % 5];
    m_ptTarget.y += kScatter[std::rand() % 5];
    PlaceAtMidpoint(world, *this);
}

void CArtilleryAnimation::Start() { StartFor(0.5); }

void CArtilleryAnimation::DrawAt(IMapDrawing& drawing, double clock) {
    if (!IsActive(clock)) return;
    m_bFirstFrame = false;
    const double e = clock - m_dStartClock;
    const SLeg leg = LegOf(GetWorld(), m_ptLaunch, m_ptTarget);
    const float w = leg.length;
    const float L = w + 10.0f;  // the shell flies on 10 units past the target
    // Seconds to units flown, built once on the first draw. The shell slows down, covering 35
    // units in the first tenth of a second and 21 in the fifth; at 0.25 s it is halfway between 65
    // and 91, at 78.
    static const CPiecewiseLinearFunction flown = [] {
        CPiecewiseLinearFunction f;
        for (const auto& [t, s] : {std::pair{0.0f, 0.0f}, {0.1f, 35.0f}, {0.2f, 65.0f}, {0.3f, 91.0f},
                                   {0.4f, 114.0f}, {0.5f, 135.0f}, {2.5f, 535.0f}})
            f.SetPoint(t, s);
        return f;
    }();
    const float F = flown.GetValue(static_cast<float>(e));
    // Written with negations so that a NaN stops the drawing too. A target 100 away gives L = 110,
    // and the shell is drawn until F reaches 120. The test on w guards the divisions below.
    if (!(F < L + 10.0f) || !(w > 0.0f)) return;
    static constexpr float kBehind[8] = {0, 5, 10, 15, 20, 40, 55, 70};
    SMapPoint points[8];
    for (int i = 0; i < 8; ++i) {
        // The trail can't reach back past the launch: at F = 30 the points lie at 30, 25, 20, 15,
        // 10, 0, 0 and 0.
        const float s = std::clamp(F - kBehind[i], 0.0f, F);
        SMapPoint p = Along(m_ptLaunch, leg.dx / w, leg.dy / w, s);
        if (L >= 5.0f && s >= 0.0f) {
            const float f = s / (L + 0.1f);
            // Lifts the flat line into an arc, highest halfway at 5 * sqrt(L / 5): L = 125 gives
            // 25 units. Smaller y is higher up. Beyond s = L the term changes sign and the shell
            // dips below the line.
            p.y -= std::sqrt(L / 5.0f) * 20.0f * f * (1.0f - f);
        }
        points[i] = p;
    }
    // Grey level and alpha for the seven pieces, head first: the trail darkens and fades toward
    // its end.
    static constexpr float kShade[7][2] = {{0.8f, 0.8f}, {0.7f, 0.64f}, {0.6f, 0.48f}, {0.4f, 0.32f},
                                           {0.2f, 0.24f}, {0.0f, 0.16f}, {0.0f, 0.08f}};
    for (int i = 0; i < 7; ++i) {
        const CDrawColour grey{kShade[i][0], kShade[i][0], kShade[i][0]};
        DrawSegment(drawing, points[i], points[i + 1], grey, kShade[i][1], kShade[i][1], 3.0f);
    }
}

void CArtilleryAnimation::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CArtilleryAnimation);
    // The format version; Read takes this byte off the stream without acting on it.
    stream.WriteByte(1);
    WritePoint(stream, m_ptLaunch);
    WritePoint(stream, m_ptTarget);
    WriteBase(stream);
}

bool CArtilleryAnimation::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CArtilleryAnimation);
    stream.GetByte();  // version
    // A bad launch point stops the reading before the target, which does no harm as Fail marks the
    // whole stream.
    if (!ReadPoint(stream, m_ptLaunch) || !ReadPoint(stream, m_ptTarget)) return Fail(stream);
    return ReadBase(stream);
}

// ---- guns ----

void CGunAnimation::Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target, int shots) {
    InitPoints(world, startGameTime, launcher, target);
    PlaceAtMidpoint(world, *this);
    m_iShots = shots;
    RememberObjects(launcher, target);
}

// One interval for each shot: 4 shots at 0.1 s last 0.4 s.
void CGunAnimation::Start() { StartFor(static_cast<double>(m_iShots) * m_fShotInterval); }

void CGunAnimation::DrawAt(IMapDrawing& drawing, double clock) {
    if (!IsActive(clock)) return;
    m_bFirstFrame = false;
    // Done on each draw, so tracers bend to where the two units are now rather than where they
    // were when firing began.
    RefreshPoints();
    const double e = clock - m_dStartClock;
    const SLeg leg = LegOf(GetWorld(), m_ptLaunch, m_ptTarget);
    const float w = leg.length;
    if (!(w > 0.0f) || !(e > 0.0) || !(m_fShotInterval > 0.0f)) return;
    const float L = w + 30.0f;  // tracers run 30 units past the target
    const float ux = leg.dx / w, uy = leg.dy / w;
    // Successive shots leave from different corners of a small square, so a burst doesn't lie on a
    // single line.
    static constexpr float kNudge[4][2] = {{2, 2}, {-2, 2}, {-2, -2}, {2, -2}};
    for (int n = 1; n <= m_iShots; ++n) {
        const double age = e - (n - 1) * static_cast<double>(m_fShotInterval);
        // Later shots are younger still, so the loop can end here. With an interval of 0.1 and e =
        // 0.25 the ages are 0.25, 0.15 and 0.05, and the fourth shot has yet to leave.
        if (!(age > 0.0)) break;
        const float v = static_cast<float>(age * 800.0);  // 800 units a second
        // This tracer is done, but those fired after it may still be flying, so the loop goes on.
        if (v > L) continue;
        float alpha = 0.8f;
        // Goes from 0.8 at the target through 0.4 at 15 units past it to 0 at L.
        if (v > w) alpha = 0.8f * (L - v) / (L - w);  // fading over the last 30 units
        const SMapPoint start{m_ptLaunch.x + kNudge[n % 4][0], m_ptLaunch.y + kNudge[n % 4][1]};
        SMapPoint p[4];
        // Four points 6 units apart behind the head, held at the muzzle until the tracer has come
        // far enough.
        for (int i = 0; i < 4; ++i) p[i] = Along(start, ux, uy, std::max(0.0f, v - 6.0f * static_cast<float>(i)));
        const CDrawColour colour = n % 2 ? CDrawColour{0, 0, 0} : CDrawColour{1, 1, 1};
        DrawSegment(drawing, p[0], p[1], colour, alpha, alpha, 3.0f);
        DrawSegment(drawing, p[1], p[2], colour, alpha / 2, alpha / 2, 3.0f);
        DrawSegment(drawing, p[2], p[3], colour, alpha / 4, alpha / 4, 3.0f);
    }
}

void CGunAnimation::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CGunAnimation);
    stream.WriteBool(m_bReserved);
    stream.WriteInt32(m_iShots);
    stream.WriteFloat(m_fShotInterval);
    WriteLine(stream);
    WriteBase(stream);
}

bool CGunAnimation::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CGunAnimation);
    // Nothing here uses the flag, but it has a place in the stream and must be read to reach the
    // shot count.
    m_bReserved = stream.GetBool();
    m_iShots = stream.GetInt32();
    m_fShotInterval = stream.GetFloat();
    const bool points = ReadLine(stream);
    // A burst is a handful of shots; a damaged count or interval would keep
    // the drawing looping for ever.
    if (!points || m_iShots < 0 || m_iShots > 1000 || !std::isfinite(m_fShotInterval) ||
        m_fShotInterval < 0.0f || m_fShotInterval > 60.0f)
        return Fail(stream);
    return ReadBase(stream);
}

// ---- lasers ----

void CLaserAnimation::Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target) {
    InitPoints(world, startGameTime, launcher, target);
    PlaceAtMidpoint(world, *this);
    RememberObjects(launcher, target);
}

void CLaserAnimation::Start() { StartFor(m_fDuration); }

void CLaserAnimation::DrawAt(IMapDrawing& drawing, double clock) {
    if (!IsActive(clock)) return;
    m_bFirstFrame = false;
    RefreshPoints();
    const float e = static_cast<float>(clock - m_dStartClock);
    const SLeg leg = LegOf(GetWorld(), m_ptLaunch, m_ptTarget);
    const float h = leg.length;
    if (!(h > 0.0f)) return;
    static constexpr float kBehind[4] = {0.0f, 0.06f, 0.1f, 0.14f};
    float s[4];
    // Head and tail points are the same motion delayed by kBehind seconds. At e = 0.1 they lie at
    // 150, 60, 0 and 0, and all stop at the target.
    for (int i = 0; i < 4; ++i) s[i] = std::clamp(1500.0f * (e - kBehind[i]), 0.0f, h);  // 1500 units a second
    // The beam is drawn until its tail arrives too: over 300 units that takes 0.2 s of flight plus
    // the 0.14 s delay.
    if (!(s[0] > 0.0f) || !(s[3] < h)) return;
    SMapPoint p[4];
    for (int i = 0; i < 4; ++i) p[i] = Along(m_ptLaunch, leg.dx / h, leg.dy / h, s[i]);
    // The order matters: a wide faint glow first, the solid beam over it, and the thin white core
    // last so that it stays on top.
    DrawSegment(drawing, p[0], p[1], m_beamColour, 0.5f, 0.5f, 9.0f);
    DrawSegment(drawing, p[0], p[1], m_beamColour, 1.0f, 1.0f, 5.0f);
    DrawSegment(drawing, p[1], p[2], m_beamColour, 0.5f, 0.5f, 5.0f);
    DrawSegment(drawing, p[2], p[3], m_beamColour, 0.25f, 0.25f, 5.0f);
    DrawSegment(drawing, p[0], p[1], CDrawColour{1, 1, 1}, 0.6f, 0.6f, 3.0f);
}

bool CLaserAnimation::IsVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const {
    return IsLineVisibleFrom(settings, x, y, radius);
}

// Duration and beam colour are not written, so a beam read back has the values its construction
// gave it.
void CLaserAnimation::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CLaserAnimation);
    WriteLine(stream);
    WriteBase(stream);
}

bool CLaserAnimation::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CLaserAnimation);
    const bool points = ReadLine(stream);
    if (!points) return Fail(stream);
    return ReadBase(stream);
}

// ---- missiles ----

CMissileAnimation::CMissileAnimation() = default;

void CMissileAnimation::Init(CWorldDesc& world, float startGameTime, CPoi* launcher, CPoi* target) {
    InitPoints(world, startGameTime, launcher, target);
    // Taken before the scatter below, so the centre lies between the real launcher and target.
    PlaceAtMidpoint(world, *this);
    RememberObjects(launcher, target);
    // Whole units from -5 to 5 on each axis. A missile that tracks its target loses this offset
    // when DrawAt reads the target's position again.
    m_ptTarget.x += static_cast<float>(std::rand() % 11 - 5);
    m_ptTarget.y += static_cast<float>(std::rand() % 11 - 5);
}

// Uses both end points, so Init must come first. Farther targets get faster missiles and higher
// arcs, which keeps long flights from dragging.
void CMissileAnimation::SetFlightFromDistance() {
    const CWorldDesc* world = GetWorld();
    const float d = world ? world->GetDistance(m_ptLaunch.x, m_ptLaunch.y, m_ptTarget.x, m_ptTarget.y)
                          : LegOf(nullptr, m_ptLaunch, m_ptTarget).length;
    m_desc.m_iLaunchHeight = 8;
    m_desc.m_fInitialRate = d + 600.0f;
    m_desc.m_fMaximumRate = d + 1600.0f;
    m_desc.m_fAcceleration = 500.0f;
    m_desc.m_bBallistic = false;
    // A distance of 400 gives a peak of 190; at 20 or less the flight is flat.
    m_desc.m_fPeakElevation = std::max(0.0f, d / 2.0f - 10.0f);
}

void CMissileAnimation::Start() {
    // Ten seconds is only the upper limit: DrawAt ends the flight as soon as no flight point can
    // be computed.
    StartFor(10.0);
    m_bFlying = true;
    m_dLastPuffTime = 0.0;
}

void CMissileAnimation::DrawAt(IMapDrawing& drawing, double clock) {
    if (!m_bFlying || !IsActive(clock)) return;
    m_bFirstFrame = false;
    CWorldDesc* world = GetWorld();
    if (!world) return;
    const double e = clock - m_dStartClock;
    // A puff for every 5 units of flight at full speed.
    const double step = 5.0 / m_desc.m_fMaximumRate;
    // A maximum rate of 0 makes the step infinite; such a missile leaves no smoke instead of
    // looping. At a rate of 2000 the step is 0.0025 s, so 400 puffs cover one second.
    if (e >= 0.0 && std::isfinite(step) && step > 0.0) {
        // A long pause between frames catches up with the last 400 puffs only;
        // a step too fine to move the time on ends the catching up.
        m_dLastPuffTime = std::max(m_dLastPuffTime, e - 400.0 * step);
        for (int n = 0; e > m_dLastPuffTime; ++n) {
            if (n == 400 || m_dLastPuffTime + step == m_dLastPuffTime) {
                m_dLastPuffTime = e;
                break;
            }
            // Read again for every puff, so the trail curves after a moving target; if the target
            // is gone, the last point stays.
            if (m_desc.m_bTrackTarget)
                if (CPoi* target = FindPoi(world, m_iTargetId)) target->GetPosition(m_ptTarget.x, m_ptTarget.y);
            CAffineMatrix point;
            if (m_desc.ComputeFlightPoint(*world, m_ptLaunch.x, m_ptLaunch.y, m_ptTarget.x, m_ptTarget.y,
                                          m_dLastPuffTime + step, point)) {
                const int r1 = std::rand() % 7 - 3;
                const int r2 = std::rand() % 7 - 3;
                // Backdates the puff by 0 to 3.0 seconds, so neighbouring puffs are not all the
                // same age.
                const double r3 = (std::rand() % 31) / 10.0;
                auto puff = std::make_unique<CSmokePuff>();
                puff->Init(clock - r3, point.m_fT[0] + static_cast<float>(r1),
                           point.m_fT[1] + static_cast<float>(r2), point.m_fT[2]);
                // The puff must be attached before the move, since the pointer is empty afterwards
                // and the world owns the puff.
                puff->AttachToMapWorld(world);
                world->AddAnimation(std::move(puff));
            }
            m_dLastPuffTime += step;
        }
    }
    CAffineMatrix point;
    if (m_desc.ComputeFlightPoint(*world, m_ptLaunch.x, m_ptLaunch.y, m_ptTarget.x, m_ptTarget.y, e, point)) {
        // Height is folded into y and then cleared, as the marker is drawn flat: (100, 200) at
        // height 30 is drawn at (100, 170).
        point.m_fT[1] -= point.m_fT[2];
        point.m_fT[2] = 0.0f;
        point.Scale(0.7f);
        drawing.DrawMissileMarker(point);
        return;
    }
    // No flight point means the flight is over. Clearing the flag makes later draws return at the
    // top, so the explosion is spawned only once; it still appears at the last target point when
    // the target itself is gone.
    m_bFlying = false;
    if (!m_strExplosion.IsEmpty())
        SpawnAnimationInWorld(*world, FindPoi(world, m_iTargetId), m_ptTarget.x, m_ptTarget.y, m_strExplosion);
}

bool CMissileAnimation::IsVisibleFrom(const CWorldBuildDesc& settings, float x, float y, float radius) const {
    return IsLineVisibleFrom(settings, x, y, radius);
}

// The flying flag and puff time are left out because Start sets them afresh.
void CMissileAnimation::Write(CByteStream& stream) const {
    stream.WriteClassId(ClassId::CMissileAnimation);
    WriteLine(stream);
    m_desc.Serialize(stream);
    stream.WriteAnsiString(m_strExplosion);
    WriteBase(stream);
}

bool CMissileAnimation::Read(CByteStream& stream) {
    stream.SkipClassId(ClassId::CMissileAnimation);
    const bool points = ReadLine(stream);
    m_desc.Deserialize(stream);
    stream.ReadAnsiString(m_strExplosion);
    // One test after the last field covers a bad point and a stream that ended early alike.
    if (!points || stream.HasOverrun()) return Fail(stream);
    return ReadBase(stream);
}

// Pairs the id each Write puts first with the factory that reads it back; a new weapon class needs
// its own line here.
void RegisterWeaponAnimationClasses() {
    RegisterClassId(ClassId::CGunAnimation, &CreateWeapon<CGunAnimation>);
    RegisterClassId(ClassId::CMissileAnimation, &CreateWeapon<CMissileAnimation>);
    RegisterClassId(ClassId::CLaserAnimation, &CreateWeapon<CLaserAnimation>);
    RegisterClassId(ClassId::CArtilleryAnimation, &CreateWeapon<CArtilleryAnimation>);
}

// ---- showing an attack ----

bool ShowAttackAnimation(CUnit& attacker, CPoiObject* target, float startGameTime) {
    // False means the unit has no template or no animation record for this target, and nothing was
    // changed. True can still mean that no shot was drawn. The target may be null.
    const CUnitTemplate* unitTemplate = attacker.GetTemplate();
    if (!unitTemplate) return false;
    const CUnitTemplateCombatAnimationDesc* record =
        unitTemplate->FindCombatAnimationDescFor(dynamic_cast<const IPoiRulesView*>(target));
    if (!record) return false;
    attacker.m_tAttackAnimationEnd = startGameTime + record->GetPause();

    IGameEventMaker* maker = GetGameEventMaker();
    // The attacker's own animation is queued only if its template has an image for the keyword;
    // the shot and the effect at the target don't depend on it.
    if (maker && !record->m_strAnimationKeyword.IsEmpty() && unitTemplate->GetImage() &&
        unitTemplate->FindCombatAnimationImage(record->m_strAnimationKeyword))
        attacker.AddEvent(
            maker->MakeAnimation(startGameTime, record->m_strAnimationKeyword, target ? target->GetId() : 0, 0), -1);

    const CString& keyword = record->m_strIntermediateKeyword;
    CWorldDesc* world = GetAnimationServices().GetAuthoritativeWorld();
    // The shot is added only to the authoritative world. A keyword matching none of the names
    // below leaves weapon empty, and the attack goes on without a shot.
    if (world && !keyword.IsEmpty()) {
        std::unique_ptr<CWeaponAnimation> weapon;
        if (keyword == L"Artillery") {
            auto a = std::make_unique<CArtilleryAnimation>();
            a->Init(*world, startGameTime, &attacker, target);
            weapon = std::move(a);
        } else if (keyword == L"GunBurstx1" || keyword == L"GunBurstx2" || keyword == L"MachineGun") {
            const int shots = keyword == L"GunBurstx1" ? 1 : keyword == L"GunBurstx2" ? 2 : 4;
            auto a = std::make_unique<CGunAnimation>();
            a->Init(*world, startGameTime, &attacker, target, shots);
            weapon = std::move(a);
        } else if (keyword == L"Laser") {
            auto a = std::make_unique<CLaserAnimation>();
            a->Init(*world, startGameTime, &attacker, target);
            weapon = std::move(a);
        } else if (keyword == L"Missile") {
            auto a = std::make_unique<CMissileAnimation>();
            a->Init(*world, startGameTime, &attacker, target);
            // Needs the points Init has just set, and must come before the move, after which a is
            // empty.
            a->SetFlightFromDistance();
            a->SetExplosionName(record->m_strTargetAnimation);
            world->AddAnimation(std::move(a));
            return true;  // the missile brings its own explosion
        }
        if (weapon) world->AddAnimation(std::move(weapon));
    }
    float x = 0.0f, y = 0.0f;
    attacker.GetPosition(x, y);  // a compound without a target stays at the attacker
    // Shells, bursts and beams get their effect at the target straight away, without waiting for
    // the drawn shot to arrive.
    SpawnAnimation(attacker.GetOwner(), target, x, y, record->m_strTargetAnimation, startGameTime);
    return true;
}
