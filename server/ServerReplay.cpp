// What the players receive of the turn's animations, and the server world's
// replay as one player received it.
#include "core/Stopwatch.h"
#include "objects/MapAnimation.h"
#include "objects/PoiObject.h"
#include "server/WorldDescServer.h"
#include "world/PlayerUpdates.h"
#include "world/WorldBuildDesc.h"

// Decides once for each animation who sees it: bit 0 of m_uSeenBy marks it as handled, bits 1 to
// 31 stand for the players.
void CWorldDescServer::CalculateWhoCanSeeAnimations(const std::vector<IWorldPoi*>& list) {
    const CWorldBuildDesc* settings = GetSettings();
    if (!settings) return;
    const float time = GetCurrentTime();
    for (const auto& held : GetAnimations()) {
        auto* animation = dynamic_cast<CAnimationBase*>(held.get());
        if (!animation || (animation->m_uSeenBy & 1u)) continue;
        const float start = animation->GetStartTime();
        // Only animations that have just started count: at time 12.0, those starting from 11.9 to
        // 12.0. Others stay unmarked, so a later call can still take them.
        if (!(time - 0.1f <= start && start <= time)) continue;
        animation->m_uSeenBy |= 1u;
        if (settings->m_iVisibilityMode == 2) {
            animation->m_uSeenBy = 0xFFFFFFFFu;
            continue;
        }
        for (IWorldPoi* poi : list) {
            const int owner = poi->GetOwner();
            // Skips owners without a bit in the mask, and players who already see the animation,
            // which saves the sight test.
            if (owner <= 0 || owner >= 32 || (animation->m_uSeenBy >> owner & 1u)) continue;
            const CPoiObject* viewer = poi->AsPoiObject();
            if (!viewer || !viewer->HasOwnSight()) continue;
            const SMapPoint at = viewer->GetMapPosition();
            if (animation->IsVisibleFrom(*settings, at.x, at.y, viewer->GetViewRange()))
                animation->m_uSeenBy |= 1u << owner;
        }
    }
}

// With view player 0 the world advances as the server's own; otherwise it replays what that player
// received. Both ways time the work into m_dReplaySeconds.
void CWorldDescServer::AdvanceTime(bool reset, float time) {
    const int viewer = GetViewPlayer();
    if (viewer == 0) {
        CStopwatch watch;
        watch.Start();
        CWorldDesc::AdvanceTime(reset, time);
        watch.Stop();
        m_dReplaySeconds = watch.GetSeconds();
        return;
    }
    const float previous = ExchangeReplayTime(time);
    // Standing still or going back, as from 12.0 to 11.5, forces a reset, which skips the news and
    // animation starts below.
    if (!(previous < time)) reset = true;
    if (!GetPlayerProxy(viewer)) return;
    CStopwatch watch;
    watch.Start();
    const uint32_t bit = viewer > 0 && viewer < 32 ? 1u << viewer : 0u;
    if (!reset) {
        // An event may add events: index, not iterators.
        const auto& events = GetNationalEvents();
        for (size_t i = 0; i < events.size(); ++i) {
            const auto* addressed = dynamic_cast<const IPlayerWorldEvent*>(events[i].get());
            const float at = events[i]->GetTime();
            // The window excludes its start and includes its end, so steps 11.0 to 11.5 and 11.5
            // to 12.0 report an event at 11.5 once, in the first.
            if (addressed && (addressed->GetRecipientMask() & bit) && previous < at && at <= time)
                events[i]->AddNewsLine(*this);
        }
        const auto& animations = GetAnimations();
        for (size_t i = 0; i < animations.size(); ++i) {
            const auto* addressed = dynamic_cast<const IPlayerWorldAnimation*>(animations[i].get());
            const float start = animations[i]->GetStartTime();
            if (addressed && (addressed->GetRecipientMask() & bit) && previous < start && start <= time)
                animations[i]->OnStartReached();
        }
    }
    // Objects are brought to the new time on a reset too, after any news and animation starts.
    for (IWorldPoi* poi : GetAllObjects()) poi->AdvanceToTime(reset, time);
    watch.Stop();
    m_dReplaySeconds = watch.GetSeconds();
}
