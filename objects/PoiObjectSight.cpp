// CPoiObject: observers and snapshots, the sight step of a tic, the sight
// marks on the discovered and visible maps, and the player-side replay.
#include <algorithm>
#include <bit>
#include <cmath>
#include <iterator>
#include <limits>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "core/BitGrid.h"
#include "core/BoolMap.h"
#include "core/ReadAhead.h"
#include "objects/ObjectServices.h"
#include "objects/PoiObject.h"
#include "objects/Unit.h"
#include "world/FloatToInt.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {

constexpr int kMaxObserverPlayer = 31;  // the delivered masks have 32 bits
constexpr size_t kObserversForeseen = 4;

// The players whose sight is worked out: 1 .. this.
int ObserverPlayers(const CWorldBuildDesc* settings) {
    return settings ? std::clamp(settings->m_iPlayerCount, 0, kMaxObserverPlayer) : 0;
}

// The players 1 .. players.
uint32_t AllPlayers(int players) {
    return players >= kMaxObserverPlayer ? ~1u : ((1u << (players + 1)) - 1u) & ~1u;
}

int TurnOf(float time) {
    if (!(time > -2.0e9f && time < 2.0e9f)) return 0;
    return static_cast<int>(time);
}

// The position and world shape a kept list's tests read.
struct SSightPlace {
    float x, y;
    bool wrapX, wrapY;
    float width, height, halfWidth, halfHeight;
};

// Whether the member at distance (dx, dy) may see the point by its reach
// and the gap (the world's distance decided near the rim); distance gets the
// root of the squares where it may.
inline bool WithinReach(const SSightPlace& at, float mx, float my, float reach, float& distance) {
    const float limit = reach + 4.5f + 1.0f;
    float dx = std::fabs(at.x - mx);
    float dy = std::fabs(at.y - my);
    if (at.wrapX && dx > at.halfWidth) dx = std::fabs(at.width - dx);
    if (at.wrapY && dy > at.halfHeight) dy = std::fabs(at.height - dy);
    if (dx > limit || dy > limit) return false;
    const float squared = dx * dx + dy * dy;
    // A unit or more from the rim the square decides, without the root;
    // near it the root does, as the settings' GetDistance.
    const bool plain = reach >= 0.0f && reach < 1.0e5f;
    const float surelyIn = reach + 3.5f;
    const float surelyOut = reach + 5.5f;
    if (plain && squared > surelyOut * surelyOut) return false;
    distance = std::sqrt(squared);
    return (plain && squared < surelyIn * surelyIn) || !(distance - 4.5f >= reach);
}

}  // namespace

// Observers and snapshots

CPoiObserver* CPoiObject::GetObserver(int player) const {
    return player >= 0 && player < static_cast<int>(std::size(m_ObserverOf)) ? m_ObserverOf[player] : nullptr;
}

CPoiObserver* CPoiObject::GetOrAddObserver(int player) {
    if (CPoiObserver* found = GetObserver(player)) return found;
    if (player < 0 || player > kMaxObserverPlayer || player >= static_cast<int>(std::size(m_ObserverOf))) return nullptr;
    // The server's record and the owner's come first, and the first
    // sightings soon after: room for a few, not a list regrown one by one.
    if (m_lstObservers.empty()) m_lstObservers.reserve(kObserversForeseen);
    m_lstObservers.push_back(std::make_unique<CPoiObserver>(player, this));
    m_ObserverOf[player] = m_lstObservers.back().get();
    m_uObserverMask |= 1u << player;
    return m_ObserverOf[player];
}

void CPoiObject::KeepOnlyObserver(int player) {
    m_pLocalStateCache = nullptr;
    m_lstObservers.erase(std::remove_if(m_lstObservers.begin(), m_lstObservers.end(),
                                        [player](const auto& observer) { return observer->GetPlayer() != player; }),
                         m_lstObservers.end());
    for (int p = 0; p < static_cast<int>(std::size(m_ObserverOf)); ++p)
        if (p != player) m_ObserverOf[p] = nullptr;
    const uint32_t kept = player >= 0 && player < 32 ? 1u << player : 0u;
    m_uObserverMask &= kept;
    m_uSeenMask &= kept;
    m_uSightLostMask &= kept;
}

void CPoiObject::NoteObserverSight(int player, bool visible, bool lostKind) {
    if (player < 0 || player >= 32) return;
    const uint32_t bit = 1u << player;
    m_uSeenMask = visible ? m_uSeenMask | bit : m_uSeenMask & ~bit;
    m_uSightLostMask = lostKind ? m_uSightLostMask | bit : m_uSightLostMask & ~bit;
}

CPoiObjectState* CPoiObject::GetPlayerState(int player) {
    if (CPoiObserver* observer = GetObserver(player)) return &observer->GetState();
    if (player != 0) return nullptr;
    FillState(m_stateSelf);
    return &m_stateSelf;
}

CPoiObjectState* CPoiObject::GetLocalViewState() {
    if (GetObjectServices().IsMapEditorRunning()) {
        FillState(m_stateSelf);
        return &m_stateSelf;
    }
    if (m_pLocalStateCache) return m_pLocalStateCache;
    CPoiObserver* observer = m_pWorld ? GetObserver(m_pWorld->GetOwnPlayer()) : nullptr;
    if (observer) m_pLocalStateCache = &observer->GetState();
    return m_pLocalStateCache;
}

float CPoiObject::GetLocalLatestEventTime() const {
    const CPoiObserver* observer = m_pWorld ? GetObserver(m_pWorld->GetOwnPlayer()) : nullptr;
    return observer ? observer->GetLatestTime() : 0.0f;
}

float CPoiObject::GetFirstKnownEventTime() const {
    const CPoiObserver* observer = m_pWorld ? GetObserver(m_pWorld->GetOwnPlayer()) : nullptr;
    if (!observer) return -1.0f;
    for (const auto& block : observer->GetBlocks())
        if (!block->m_lstEvents.empty()) return block->m_lstEvents.front()->m_fTime;
    return -1.0f;
}

void CPoiObject::FillState(CPoiObjectState& state) const {
    state.m_bShown = IsShown();
    state.m_bVisibleToLocal = IsVisibleToLocal();
    state.m_bAlive = !IsRemoved();
    state.m_bEntrenched = IsEntrenched();
    if (m_nKind == enumPoiUnit) state.m_strTemplateName = GetTemplateName();
    if (IsMobileKind()) GetBuildingAirfield(state.m_bBuildingAirfield, state.m_fAirfieldDone);
    state.m_nOwner = m_nOwner;
    state.SetFlag(m_nFlagPlayer, m_strFlagName);
    state.m_nHitPoints = m_nHitPoints;
    if (m_nKind == enumPoiCity) {
        state.m_bCityCoastal = IsCityCoastal();
        state.m_fPopulation = GetPopulation();
    }
    if (m_nKind == enumPoiResourceSource) state.m_fResourceAmount = GetResourceAmount();
    if (IsMobileKind()) {
        float startTime = 0.0f;
        float vx = 0.0f;
        float vy = 0.0f;
        GetMotion(startTime, vx, vy);
        state.SetMotion(m_ptPosition.x, m_ptPosition.y, m_pWorld ? m_pWorld->GetCurrentTime() : 0.0f, vx, vy);
        state.m_bLaunched = m_bLaunched;
        state.m_fLaunchTime = m_fLaunchTime;
        state.m_fLaunchValue = m_fLaunchValue;
    } else {
        state.SetStill(m_ptPosition.x, m_ptPosition.y);
    }
    state.m_nContainer = GetContainerId();
    state.m_lstCarried.clear();
    for (const auto& handle : m_lstCarried) state.m_lstCarried.AddSorted(handle->GetId());
}

void CPoiObject::ApplyStateToObject(const CPoiObjectState& state) {
    if (IsShown() != state.m_bShown) SetShown(state.m_bShown);
    if (IsVisibleToLocal() != state.m_bVisibleToLocal) SetVisibleToLocal(state.m_bVisibleToLocal);
    if (IsRemoved() == state.m_bAlive) SetRemoved(!state.m_bAlive);
    if (IsEntrenched() != state.m_bEntrenched) SetEntrenched(state.m_bEntrenched);
    m_lstCombatOpponents.Copy(state.m_lstOpponents);
    if (m_nKind == enumPoiUnit && GetTemplateName() != state.m_strTemplateName)
        SetTemplateByName(state.m_strTemplateName);
    if (IsMobileKind()) SetBuildingAirfield(state.m_bBuildingAirfield, state.m_fAirfieldDone);
    m_nOwner = state.m_nOwner;
    SetFlag(state.m_nFlagPlayer, state.m_strFlagName);
    m_nHitPoints = state.m_nHitPoints;
    if (m_nKind == enumPoiCity) {
        const bool server = m_pWorld && m_pWorld->IsServerWorld();
        if (!server && IsCityCoastal() != state.m_bCityCoastal) SetCityCoastal(state.m_bCityCoastal);
        if (GetPopulation() != state.m_fPopulation) SetPopulation(state.m_fPopulation);
    }
    if (m_nKind == enumPoiResourceSource) {
        const int amount = TruncateToInt(state.m_fResourceAmount);
        if (TruncateToInt(GetResourceAmount()) != amount) SetResourceAmount(amount);
    }
    if (IsMobileKind()) {
        SetMotion(state.m_fMoveStartTime, state.m_ptStart[0], state.m_ptStart[1], state.m_vVelocity[0],
                  state.m_vVelocity[1]);
    } else if (m_ptPosition.x != state.m_ptStart[0] || m_ptPosition.y != state.m_ptStart[1]) {
        SetPosition(state.m_ptStart[0], state.m_ptStart[1]);
    }
    SetLaunch(state.m_bLaunched, state.m_fLaunchTime, state.m_fLaunchValue);
    if (!state.m_bShown) return;
    if (GetContainerId() != state.m_nContainer) EnterContainer(state.m_nContainer);
    SyncCarried(state.m_lstCarried);
}

void CPoiObject::ReplayStateToTime(float time, CPoiObjectState& state, int player) const {
    if (player == -1) player = m_pWorld ? m_pWorld->GetOwnPlayer() : 0;
    if (const CPoiObserver* observer = GetObserver(player)) observer->ReplayStateToTime(time, state);
}

SMapPoint CPoiObject::GetDisplayPosition() const {
    SMapPoint p{0.0f, 0.0f};
    if (!m_pWorld) return p;
    const CPoiObserver* observer = GetObserver(m_pWorld->GetOwnPlayer());
    if (!observer) return p;
    observer->GetState().GetShownPosition(observer->GetCurrentTime(), m_pWorld->GetSettings(), p.x, p.y);
    return p;
}

SMapPoint CPoiObject::GetPositionSeenBy(int player) const {
    if (!m_pWorld) return {0.0f, 0.0f};
    if (player == m_pWorld->GetOwnPlayer()) return GetDisplayPosition();
    if (m_pWorld->IsServerWorld() && player == m_nOwner) return m_ptPosition;
    bool human = false;
    const bool known = GetObjectServices().IsHumanPlayer(player, human);
    if (known && !human) return m_ptPosition;
    SMapPoint p{0.0f, 0.0f};
    if (const CPoiObserver* observer = GetObserver(player))
        observer->GetState().GetShownPosition(observer->GetCurrentTime(), m_pWorld->GetSettings(), p.x, p.y);
    return p;
}

// Sight

void CPoiObject::UpdateVisibilityFor(int player, float time, bool sees, bool definite) {
    CPoiObserver* observer = sees ? GetOrAddObserver(player) : GetObserver(player);
    if (observer) observer->UpdateVisibility(time, sees, definite);
}

bool CPoiObject::IsSeenBy(int player) const {
    return player >= 0 && player < 32 && (m_uSeenMask >> player & 1u) != 0;
}

void CPoiObject::UpdateWhoSees(float time, const CPoiObjectViewers& viewers) {
    RecordWhoSees(time, FindWhoSees(viewers, CPoiObjectViewers::kNoPlace), viewers);
}

uint32_t CPoiObject::FindWhoSees(const CPoiObjectViewers& viewers, size_t place) {
    if (IsRemoved() || !m_pWorld) return 0;
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const int players = ObserverPlayers(settings);
    if (settings && settings->m_iVisibilityMode == 2) return 0;  // everyone sees everything
    if (const CPoiObjectViewers::SKeptList kept = viewers.KeptList(place); kept.members && settings)
        return FindWhoSeesAmong(viewers, place, kept, *settings, players);
    bool marks[kMaxObserverPlayer + 1] = {};
    marks[0] = true;  // no one's
    if (m_nOwner > 0 && m_nOwner <= players) marks[m_nOwner] = true;
    // True when the points are surely more than limit apart, by a box test
    // with a margin; the world's distance decides the rest.
    auto surelyBeyond = [settings](float x1, float y1, float x2, float y2, float limit) {
        if (!settings) return false;
        float dx = std::fabs(x2 - x1);
        float dy = std::fabs(y2 - y1);
        if (settings->m_bWrapX && dx > settings->m_iWorldWidth / 2.0f) dx = std::fabs(settings->m_iWorldWidth - dx);
        if (settings->m_bWrapY && dy > settings->m_iWorldHeight / 2.0f) dy = std::fabs(settings->m_iWorldHeight - dy);
        return dx > limit + 1.0f || dy > limit + 1.0f;
    };
    const SMapPoint here = GetMapPosition();
    // Whether the object lies within a group's circle, asked once per group;
    // the first few answers stay on the stack.
    constexpr int kKeptGroups = 16;
    const CPoiObjectViewerGroup* keptGroup[kKeptGroups];  // filled as asked: no clearing per object
    bool keptWithin[kKeptGroups];
    int keptCount = 0;
    std::vector<std::pair<const CPoiObjectViewerGroup*, bool>> more;
    auto withinGroup = [&](const CPoiObjectViewerGroup& group) {
        for (int k = 0; k < keptCount; ++k)
            if (keptGroup[k] == &group) return keptWithin[k];
        for (const auto& [g, within] : more)
            if (g == &group) return within;
        const bool within =
            !surelyBeyond(group.m_fX, group.m_fY, m_ptPosition.x, m_ptPosition.y, group.m_fRadius) &&
            m_pWorld->GetDistance(group.m_fX, group.m_fY, m_ptPosition.x, m_ptPosition.y) <= group.m_fRadius;
        if (keptCount < kKeptGroups) {
            keptGroup[keptCount] = &group;
            keptWithin[keptCount++] = within;
        } else
            more.emplace_back(&group, within);
        return within;
    };
    // The box test of surelyBeyond with the settings read once, for the loop below.
    const bool wrapX = settings && settings->m_bWrapX;
    const bool wrapY = settings && settings->m_bWrapY;
    const float width = settings ? static_cast<float>(settings->m_iWorldWidth) : 0.0f;
    const float height = settings ? static_cast<float>(settings->m_iWorldHeight) : 0.0f;
    const float halfWidth = settings ? settings->m_iWorldWidth / 2.0f : 0.0f;
    const float halfHeight = settings ? settings->m_iWorldHeight / 2.0f : 0.0f;
    const SSightPlace at{here.x, here.y, wrapX, wrapY, width, height, halfWidth, halfHeight};
    // IsWithinRangeOf for a viewer of another owner that sees others (the
    // filing left out the rest), at the world's distance. The entry holds
    // the viewer's position as the pass found it, and the pass's viewers
    // live in this world.
    auto inRange = [&](const SFiledViewer& entry, float distance) {
        const float range = entry.m_pObject->GetRangeAgainst(*this);
        return range > 0.0f && std::max(0.0f, distance - 4.5f) < range;
    };
    // Candidates come in runs of one owner: once an owner is marked (the
    // object's own from the start, or one a viewer before showed it to) the
    // rest of his run is passed over. Which viewer marks an owner does not
    // matter.
    viewers.ForEachCandidate(here.x, here.y, place, [&](const SFiledViewer& entry) {
        const int owner = entry.Owner();
        if (owner > players || marks[owner]) return true;  // owner 0 is marked
        // Within range needs the gap (distance less 4.5) below the range.
        const float reach = entry.m_fReach;
        float distance = 0.0f;
        if (settings) {
            if (!WithinReach(at, entry.m_fX, entry.m_fY, reach, distance)) return false;
        } else {
            distance = m_pWorld->GetDistance(entry.m_fX, entry.m_fY, here.x, here.y);
            if (distance - 4.5f >= reach) return false;
        }
        if (!withinGroup(viewers.GroupOf(entry)) || !inRange(entry, distance)) return false;
        marks[owner] = true;
        return true;
    });
    uint32_t marked = 0;
    for (int p = 1; p <= players; ++p)
        if (marks[p]) marked |= 1u << p;
    return marked;
}

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
#define QEL_SIGHT_WIDE 1
// |here - m| on one axis, the short way round where it wraps.
[[gnu::target("avx2")]] inline __m256 AxisGapWide(float here, __m256 m, bool wrap, float length, float half) {
    const __m256 sign = _mm256_set1_ps(-0.0f);
    __m256 d = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_set1_ps(here), m));
    if (wrap) {
        const __m256 far = _mm256_cmp_ps(d, _mm256_set1_ps(half), _CMP_GT_OQ);
        const __m256 other = _mm256_andnot_ps(sign, _mm256_sub_ps(_mm256_set1_ps(length), d));
        d = _mm256_blendv_ps(d, other, far);
    }
    return d;
}

// WithinReach for eight list entries at once (fewer where count is below
// 8): the same operations on wider registers, so the same answers. Entries
// of an owner set in marked are left out. Bit j of the result is entry j's;
// distance[j] holds its distance where it is set. Bit j of follows is set
// where entry j has the owner of entry j - 1.
[[gnu::target("avx2")]] unsigned WithinReachWide(const SSightPlace& at, const uint32_t* list, int count,
                                                 uint32_t marked, const float* xs, const float* ys,
                                                 const float* reaches, float* distance, unsigned& follows) {
    const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i inList = _mm256_cmpgt_epi32(_mm256_set1_epi32(count), lanes);
    const __m256i tags = _mm256_maskload_epi32(reinterpret_cast<const int*>(list), inList);
    const __m256i owners = _mm256_and_si256(tags, _mm256_set1_epi32(31));
    const __m256i before = _mm256_permutevar8x32_epi32(owners, _mm256_setr_epi32(0, 0, 1, 2, 3, 4, 5, 6));
    follows = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(owners, before)))) & ~1u;
    const __m256i ownerBit = _mm256_sllv_epi32(_mm256_set1_epi32(1), owners);
    const __m256i done = _mm256_cmpeq_epi32(
        _mm256_and_si256(ownerBit, _mm256_set1_epi32(static_cast<int>(marked))), _mm256_setzero_si256());
    const __m256i valid = _mm256_and_si256(inList, done);
    const __m256i places = _mm256_srli_epi32(tags, 5);
    const __m256 validPs = _mm256_castsi256_ps(valid);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 mx = _mm256_mask_i32gather_ps(zero, xs, places, validPs, 4);
    const __m256 my = _mm256_mask_i32gather_ps(zero, ys, places, validPs, 4);
    const __m256 reach = _mm256_mask_i32gather_ps(zero, reaches, places, validPs, 4);
    const __m256 dx = AxisGapWide(at.x, mx, at.wrapX, at.width, at.halfWidth);
    const __m256 dy = AxisGapWide(at.y, my, at.wrapY, at.height, at.halfHeight);
    const __m256 limit = _mm256_add_ps(_mm256_add_ps(reach, _mm256_set1_ps(4.5f)), _mm256_set1_ps(1.0f));
    const __m256 outside =
        _mm256_or_ps(_mm256_cmp_ps(dx, limit, _CMP_GT_OQ), _mm256_cmp_ps(dy, limit, _CMP_GT_OQ));
    const __m256 squared = _mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy));
    const __m256 plain = _mm256_and_ps(_mm256_cmp_ps(reach, zero, _CMP_GE_OQ),
                                       _mm256_cmp_ps(reach, _mm256_set1_ps(1.0e5f), _CMP_LT_OQ));
    const __m256 surelyIn = _mm256_add_ps(reach, _mm256_set1_ps(3.5f));
    const __m256 surelyOut = _mm256_add_ps(reach, _mm256_set1_ps(5.5f));
    const __m256 beyond = _mm256_and_ps(plain, _mm256_cmp_ps(squared, _mm256_mul_ps(surelyOut, surelyOut), _CMP_GT_OQ));
    const __m256 root = _mm256_sqrt_ps(squared);
    const __m256 inside = _mm256_and_ps(plain, _mm256_cmp_ps(squared, _mm256_mul_ps(surelyIn, surelyIn), _CMP_LT_OQ));
    const __m256 rim = _mm256_cmp_ps(_mm256_sub_ps(root, _mm256_set1_ps(4.5f)), reach, _CMP_GE_OQ);
    const __m256 fails = _mm256_or_ps(_mm256_or_ps(outside, beyond), _mm256_andnot_ps(inside, rim));
    _mm256_storeu_ps(distance, root);
    return static_cast<unsigned>(_mm256_movemask_ps(_mm256_andnot_ps(fails, validPs)));
}

bool HasWideSight() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

}  // namespace

int CPoiObject::GetSightClass(const CUnitTemplate*& unitTemplate) const {
    unitTemplate = nullptr;
    // A unit's rule reads more of units and groups than the class tells.
    return m_nKind == enumPoiUnit || m_nKind == enumPoiUnitGroup ? -1 : CUnit::kSightOther;
}

namespace {

// The ranges of the pass's rules (by number, see CPoiObjectViewers::RuleAt)
// against objects of one sight class and template, as one thread asked
// them in one pass: a row per class and template, each range worked out once
// (not a number: not asked yet).
class CSightRows {
public:
    // The row of the class and template in this pass; good until the next call.
    float* Row(const CPoiObjectViewers& viewers, int sightClass, const CUnitTemplate* target) {
        const uint64_t pass = viewers.GetPassSerial();
        const size_t width = viewers.GetRules().size() + 1;
        if (pass != m_uPass) {
            m_uPass = pass;
            m_uUsed = 0;  // slots of other passes count as free
            m_Pool.clear();
            m_pLast = nullptr;
        }
        // Objects of one template often follow one another.
        if (m_pLast && m_pLast->target == target && m_pLast->sightClass == sightClass)
            return m_Pool.data() + m_pLast->offset;
        const uintptr_t t = reinterpret_cast<uintptr_t>(target) ^ static_cast<uintptr_t>(sightClass);
        size_t h = static_cast<size_t>((t * 0xC2B2AE3D27D4EB4Full) >> 40);
        for (size_t n = 0; n < kSlots; ++n, ++h) {
            SSlot& slot = m_Slots[h & (kSlots - 1)];
            if (slot.pass == pass && slot.target == target && slot.sightClass == sightClass) {
                m_pLast = &slot;
                return m_Pool.data() + slot.offset;
            }
            if (slot.pass == pass) continue;
            if (m_uUsed >= kSlots / 2) break;  // past that, a row of its own each time
            ++m_uUsed;
            slot = {pass, target, sightClass, m_Pool.size()};
            m_Pool.resize(m_Pool.size() + width, kNotAsked);
            m_pLast = &slot;
            return m_Pool.data() + slot.offset;
        }
        m_pLast = nullptr;
        m_Spare.assign(width, kNotAsked);
        return m_Spare.data();
    }
    // The range of the rule numbered rule against the row's objects.
    static float Range(float* row, uint32_t rule, const CPoiObjectViewers& viewers, int sightClass,
                       const CUnitTemplate* target) {
        float& range = row[rule];
        if (range != range) range = CUnit::RangeOfTemplateAgainst(*viewers.GetRules()[rule - 1], sightClass, target);
        return range;
    }

private:
    static constexpr size_t kSlots = 256;
    static constexpr float kNotAsked = std::numeric_limits<float>::quiet_NaN();
    struct SSlot {
        uint64_t pass = 0;  // 0: no pass's
        const CUnitTemplate* target = nullptr;
        int sightClass = 0;
        size_t offset = 0;  // in m_Pool
    };
    uint64_t m_uPass = 0;
    size_t m_uUsed = 0;
    std::vector<SSlot> m_Slots = std::vector<SSlot>(kSlots);
    const SSlot* m_pLast = nullptr;  // the slot of the last row given in this pass, if any
    std::vector<float> m_Pool;
    std::vector<float> m_Spare;
};

}  // namespace

// The loop of FindWhoSees for a kept list: the same tests, flat. Such a pass
// has one group whose circle holds every point, and the list holds only
// owners 1 .. players other than this object's. Which member marks an owner
// does not matter, so members are tested eight at a time.
uint32_t CPoiObject::FindWhoSeesAmong(const CPoiObjectViewers& viewers, size_t place,
                                      CPoiObjectViewers::SKeptList list, const CWorldBuildDesc& settings,
                                      int players) {
    // A viewer of a unit's rule reads only this object's class: its answer
    // comes from the thread's table of the pass.
    const CUnitTemplate* targetTemplate = nullptr;
    const int sightClass = GetSightClass(targetTemplate);
    // Mostly nothing near the object moved since the last tic: what the
    // rules gave then stands.
    if (uint32_t found = 0; viewers.FoundStands(place, sightClass, targetTemplate, found)) return found;
    const SMapPoint here = GetMapPosition();
    SSightPlace at{here.x,
                   here.y,
                   settings.m_bWrapX,
                   settings.m_bWrapY,
                   static_cast<float>(settings.m_iWorldWidth),
                   static_cast<float>(settings.m_iWorldHeight),
                   settings.m_iWorldWidth / 2.0f,
                   settings.m_iWorldHeight / 2.0f};
    uint32_t marked = m_nOwner > 0 && m_nOwner <= players ? 1u << m_nOwner : 0u;
    const uint32_t* const members = list.members;
    const int count = static_cast<int>(list.count);
    // An object's answer may change while nothing the pass reads does.
    bool askedObject = false;
    thread_local CSightRows rows;
    float* const row = sightClass >= 0 ? rows.Row(viewers, sightClass, targetTemplate) : nullptr;
    // Whether the member's range is asked of its object (not of the row).
    auto askedOfObject = [&](uint32_t member) { return !row || viewers.RuleAt(member) == 0; };
    auto test = [&](uint32_t member, float distance) __attribute__((always_inline)) {
        const uint32_t rule = row ? viewers.RuleAt(member) : 0u;
        askedObject = askedObject || !rule;
        const float range = rule ? CSightRows::Range(row, rule, viewers, sightClass, targetTemplate)
                                 : viewers.EntryAt(member).m_pObject->GetRangeAgainst(*this);
        if (range > 0.0f && std::max(0.0f, distance - 4.5f) < range) marked |= 1u << (member & 31u);
    };
#if defined(QEL_SIGHT_WIDE)
    if (CPoiObjectViewers::WideTests() && HasWideSight()) {
        float distance[8];
        // Once every player is marked no test can mark more.
        const uint32_t all = AllPlayers(players);
        for (int k = 0; k < count && (marked & all) != all; k += 8) {
            unsigned follows = 0;
            const unsigned within = WithinReachWide(at, members + k, std::min(8, count - k), marked,
                                                    viewers.CurrentX(), viewers.CurrentY(), viewers.CurrentReach(),
                                                    distance, follows);
            // Only members within reach are asked their range, and of a run
            // of them of one owner only the first; the next only where that
            // one's answer left the owner unmarked (which member marks an
            // owner does not matter). The row answers at once; the objects
            // of those asked of their object are fetched side by side and
            // asked after, their runs' next ones asked meanwhile.
            const unsigned chained = within & (within << 1) & follows;
            unsigned askedLater = 0;
            for (unsigned near = within & ~chained; near != 0; near &= near - 1) {
                const int j = std::countr_zero(near);
                const uint32_t member = members[k + j];
                if (marked >> (member & 31u) & 1u) continue;
                if (askedOfObject(member)) {
                    __builtin_prefetch(viewers.EntryAt(member).m_pObject);
                    askedLater |= 1u << j;
                } else {
                    test(member, distance[j]);
                }
                if (!(marked >> (member & 31u) & 1u)) near |= chained & (2u << j);
            }
            for (unsigned later = askedLater; later != 0; later &= later - 1) {
                const int j = std::countr_zero(later);
                const uint32_t member = members[k + j];
                if (!(marked >> (member & 31u) & 1u)) test(member, distance[j]);
            }
        }
        viewers.NoteFound(place, marked, !askedObject, sightClass, targetTemplate);
        return marked;
    }
#endif
    // The first of each owner's run is nearly always asked its range: fetch
    // those objects side by side rather than one after another.
    for (int k = 0; k < count; ++k)
        if ((k == 0 || ((members[k] ^ members[k - 1]) & 31u) != 0) && askedOfObject(members[k]))
            __builtin_prefetch(viewers.EntryAt(members[k]).m_pObject);
    for (int k = 0; k < count; ++k) {
        const uint32_t member = members[k];
        if (marked >> (member & 31u) & 1u) continue;
        const SFiledViewer& entry = viewers.EntryAt(member);
        float distance = 0.0f;
        if (WithinReach(at, entry.m_fX, entry.m_fY, entry.m_fReach, distance)) test(member, distance);
    }
    viewers.NoteFound(place, marked, !askedObject, sightClass, targetTemplate);
    return marked;
}

int CPoiObject::GetSightReads(std::ptrdiff_t offsets[kSightReadsMax]) const {
    const auto* base = static_cast<const IWorldPoi*>(this);
    qel::CLineOffsets lines(base, offsets, kSightReadsMax);
    // The tables of virtual functions, the world, the position, owner and
    // kind, the carrier, and the sight bits the settled test reads.
    lines.Add(base);
    lines.Add(static_cast<const CMapObject*>(this));
    lines.Add(&m_bRemoved);
    lines.Add(&m_pWorld);
    lines.Add(&m_ptPosition);
    lines.Add(&m_nOwner);
    lines.Add(&m_hContainer);
    lines.Add(&m_uObserverMask);
    lines.Add(&m_nSharedOwner);
    // A unit's template.
    if (const CUnit* unit = AsUnit()) lines.Add(static_cast<const CPoiMobile*>(unit)->GetTicFields());
    return lines.GetCount();
}

bool CPoiObject::PrepareWhoCanSee(const CPoiObjectViewers& viewers) {
    if (!m_pWorld) return false;
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const int players = ObserverPlayers(settings);
    viewers.GetSightShares(players, [&](int a, int b) { return GetObjectServices().SharesSight(*m_pWorld, a, b); });
    return true;
}

uint32_t CPoiObject::FindWhoCanSee(const CPoiObjectViewers& viewers, size_t place) {
    // The settled test reads the sight bits far from the fields the find
    // reads: fetch them while the find runs.
    __builtin_prefetch(&m_uObserverMask);
    __builtin_prefetch(&m_nSharedOwner);
    // The usual case, an object in play with kept candidates and sight by
    // the viewers' reach, asks the object and the settings once for both.
    if (m_pWorld && !IsRemoved()) {
        const CWorldBuildDesc* settings = m_pWorld->GetSettings();
        if (settings && settings->m_iVisibilityMode == 0) {
            if (const CPoiObjectViewers::SKeptList kept = viewers.KeptList(place); kept.members) {
                const int players = ObserverPlayers(settings);
                const uint32_t found = FindWhoSeesAmong(viewers, place, kept, *settings, players);
                return IsSightSettledFor(found, viewers, players) ? found | kSightSettled : found;
            }
        }
    }
    const uint32_t found = FindWhoSees(viewers, place);
    return IsSightSettled(found, viewers) ? found | kSightSettled : found;
}

// RecordWhoSees' tests, where its remembered sharing holds.
bool CPoiObject::IsSightSettled(uint32_t found, const CPoiObjectViewers& viewers) const {
    if (IsRemoved() || !m_pWorld) return true;
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const int players = ObserverPlayers(settings);
    if (settings && settings->m_iVisibilityMode != 0) return false;
    return IsSightSettledFor(found, viewers, players);
}

bool CPoiObject::IsSightSettledFor(uint32_t found, const CPoiObjectViewers& viewers, int players) const {
    if (!viewers.HasSightShares(players)) return false;
    const uint32_t all = AllPlayers(players);
    const bool memo = m_nOwner <= players;
    if (!memo || viewers.GetSharesSerial() != m_uSharedSerial || (found & all) != m_uSharedFound ||
        m_nOwner != m_nSharedOwner)
        return false;
    const uint32_t marked = m_uSharedMarked;
    return (((m_uSeenMask ^ marked) | ~m_uSightLostMask) & (marked | m_uObserverMask) & all) == 0;
}

void CPoiObject::RecordWhoSees(float time, uint32_t found, const CPoiObjectViewers& viewers) {
    if (IsRemoved() || !m_pWorld) return;
    const CWorldBuildDesc* settings = m_pWorld->GetSettings();
    const int players = ObserverPlayers(settings);
    const int mode = settings ? settings->m_iVisibilityMode : 0;
    if (mode == 2) {
        for (int p = 1; p <= players; ++p) UpdateVisibilityFor(p, time, true, true);
        return;
    }
    if (mode == 1 && !IsMobileKind() && time < 1.0f) {
        // A revealed map shows every fixed object, but not whose it is.
        for (int p = 1; p <= players; ++p) {
            if (GetObserver(p)) continue;
            CPoiObserver* observer = GetOrAddObserver(p);
            const bool hide = m_nOwner != 0 && m_nOwner != p;
            observer->UpdateVisibility(time, true, true, hide);
            if (hide) observer->GetState().m_nOwner = 0;
            observer->UpdateVisibility(time, false, true);
        }
    }
    // Who shares whose sight is asked once per pass, not per object.
    const std::vector<uint32_t>& shares = viewers.GetSightShares(
        players, [&](int a, int b) { return GetObjectServices().SharesSight(*m_pWorld, a, b); });
    const uint32_t all = AllPlayers(players);
    uint32_t marked = found & all;
    // The same players found, owner and sharing give the same marks.
    const uint32_t serial = viewers.GetSharesSerial();
    const bool memo = m_nOwner <= players;
    if (memo && serial == m_uSharedSerial && marked == m_uSharedFound && m_nOwner == m_nSharedOwner) {
        marked = m_uSharedMarked;
    } else {
        SettleSharedSight(marked, all, players, shares);
        if (memo) {
            m_uSharedSerial = serial;
            m_uSharedFound = found & all;
            m_nSharedOwner = m_nOwner;
            m_uSharedMarked = marked;
        }
    }
    // Unchanged sight records nothing (as UpdateVisibility would decide);
    // nor does unseen without an observer to tell. Telling one player
    // changes only his own bits.
    const uint32_t tell = ((m_uSeenMask ^ marked) | ~m_uSightLostMask) & (marked | m_uObserverMask) & all;
    for (uint32_t rest = tell; rest != 0; rest &= rest - 1) {
        const int i = std::countr_zero(rest);
        const bool sees = (marked >> i & 1u) != 0;
        CPoiObserver* observer = sees ? GetOrAddObserver(i) : m_ObserverOf[i];
        if (observer) observer->UpdateVisibility(time, sees, true);
    }
}

// Step 5 of the sight step: the players marked also through shared sight.
void CPoiObject::SettleSharedSight(uint32_t& marked, uint32_t all, int players, const std::vector<uint32_t>& shares) const {
    IObjectServices& services = GetObjectServices();
    // The players not marked yet, in order; a player before i counts with
    // the sight he got from others here.
    for (uint32_t open = all & ~marked; open != 0; open &= open - 1) {
        const int i = std::countr_zero(open);
        const uint32_t bit = 1u << i;
        if (marked & shares[static_cast<size_t>(i)]) {
            marked |= bit;
        } else if (m_nOwner > 0) {
            const bool shared = m_nOwner <= players ? (shares[static_cast<size_t>(i)] >> m_nOwner & 1u) != 0
                                                    : services.SharesSight(*m_pWorld, m_nOwner, i);
            if (shared) marked |= bit;
        }
    }
}

bool CPoiObject::HasOwnSight() const {
    if (IsRemoved() || IsLandedAirUnit() || IsInsideUnit()) return false;
    return !(IsAirUnit() && IsInsideNonGroupContainer());
}

bool CPoiObject::CanSeePoint(float x, float y, float extra) const {
    if (!HasOwnSight() || !m_pWorld) return false;
    return m_pWorld->GetDistance(m_ptPosition.x, m_ptPosition.y, x, y) < GetViewRange() + extra;
}

void CPoiObject::MarkDiscoveredForOwner(int player, float extra, CBitGrid& discovered) const {
    if (!HasOwnSight() || player != m_nOwner) return;
    discovered.FillCircle(m_ptPosition.x / 4.0f, m_ptPosition.y / 4.0f, (GetViewRange() + extra + 4.0f) / 4.0f, 1);
}

void CPoiObject::MarkDiscoveredForPlayer(int player, CBitGrid& discovered,
                                         std::vector<std::pair<int32_t, int32_t>>* newCells) const {
    if (!HasOwnSight() || !m_pWorld || !GetObjectServices().SharesSight(*m_pWorld, m_nOwner, player)) return;
    const float cx = m_ptPosition.x / 4.0f;
    const float cy = m_ptPosition.y / 4.0f;
    const float radius = (GetViewRange() + 4.0f) / 4.0f;
    if (newCells) discovered.CollectClearInCircle(cx, cy, radius, *newCells);
    discovered.FillCircle(cx, cy, radius, 1);
}

void CPoiObject::MarkSightForPlayer(int player, CBoolMap& sight) const {
    if (!HasOwnSight() || !m_pWorld || !GetObjectServices().SharesSight(*m_pWorld, m_nOwner, player)) return;
    sight.FillCircle(m_ptPosition.x, m_ptPosition.y, GetViewRange(), true);
}

// Replay on the player's side

void CPoiObject::AdvanceToTime(bool rewind, float time) {
    if (!m_pWorld) return;
    // The missile smoke trail is drawn by the map animations from the 3-D location events.
    if (rewind || m_fAppliedTime < 0.0f) {
        SetVisibleToLocal(false);
        SetShown(false);
        m_nOwner = 0;
        m_lstBlockingThisTic.clear();
        m_bLaunched = false;
    }
    int viewer = m_pWorld->GetViewPlayer();
    if (viewer == 0) viewer = m_pWorld->GetOwnPlayer();
    if (const CPoiObserver* observer = GetObserver(viewer)) {
        if (!rewind) {
            const int first = TurnOf(m_fAppliedTime);
            const int last = TurnOf(time);
            const float from = m_fAppliedTime;
            for (const auto& block : observer->GetBlocks()) {
                if (block->m_nTurnIndex < first || block->m_nTurnIndex > last) continue;
                // Applying may add events to this object's own blocks: walk a copy.
                const std::vector<CGameEventRef> events(block->m_lstEvents.begin(), block->m_lstEvents.end());
                for (const CGameEventRef& event : events)
                    if (event->m_fTime > from && event->m_fTime <= time) ApplyGameEvent(false, *event);
            }
        } else if (observer->FindBlockAtOrBefore(TurnOf(time + 0.0005f))) {
            // A turn in which the player learnt nothing of the object has no
            // block: what he knew then is the latest earlier block played on.
            CPoiObjectState state;
            observer->ReplayStateToTime(time, state);
            ApplyStateToObject(state);
        }
    }
    m_fAppliedTime = time;
}

void CPoiObject::PurgeOldEventBlocks(int player, int lastTurn) {
    for (const auto& observer : m_lstObservers)
        if (player < 0 || observer->GetPlayer() == player) observer->PurgeBlocksUpTo(lastTurn);
}

int CPoiObject::GetViewStateOwner() const {
    const CPoiObserver* observer = m_pWorld ? GetObserver(m_pWorld->GetOwnPlayer()) : nullptr;
    return observer ? observer->GetState().m_nOwner : m_nOwner;
}

bool CPoiObject::IsViewStateRemoved() const {
    const CPoiObserver* observer = m_pWorld ? GetObserver(m_pWorld->GetOwnPlayer()) : nullptr;
    return observer ? !observer->GetState().m_bAlive : IsRemoved();
}
