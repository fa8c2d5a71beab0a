/*
 * Runs a timed marker on a map object: the clock is turned into elapsed seconds, and that one
 * number drives the blinking, the rise, the choice of animation frame and the end of the marker.
 * Update has to come before Draw in a frame, since Draw only reads the stored elapsed time.
 * PlaySoundOnce also takes part in the ending: an animation with a template cannot finish while
 * its sound is pending.
 */
#include "objects/PoiAnimator.h"

#include "objects/Poi.h"
#include "rules/AnimationTemplate.h"
#include "rules/UnitImageEnvironment.h"
#include "world/MapDrawing.h"

namespace {
constexpr int kBlinkFlag = 8;

bool InBlinkWindow(float elapsed) {
    return (elapsed > 0.3f && elapsed < 0.6f) || (elapsed > 0.9f && elapsed < 1.2f) ||
           (elapsed > 1.5f && elapsed < 1.8f);
}
}  // namespace

void CPoiAnimator::Start(double clock) {
    if (m_dStartClock == 0.0) m_dStartClock = clock;
}

bool CPoiAnimator::Update(double clock) {
    Start(clock);
    m_fElapsed = static_cast<float>(clock - m_dStartClock);
    switch (m_nKind) {
        case enumDeathMarker:
            if (m_pObject) {
                // The call that finishes the marker (elapsed above 2.5) lies outside all three
                // windows, so it also takes the flag off and the object does not stay blinked.
                if (InBlinkWindow(m_fElapsed))
                    m_pObject->AddDrawFlags(kBlinkFlag);
                else
                    m_pObject->ClearDrawFlags(kBlinkFlag);
            }
            return m_fElapsed <= 2.5f;
        case enumHitMarker:
            return m_fElapsed <= 4.0f;
        case enumTemplateAnimation:
            return !(m_pTemplate && m_fElapsed > m_pTemplate->GetLength() && !m_bSoundPending);
        default:
            return true;
    }
}

bool CPoiAnimator::Draw(IMapDrawing& drawing, int rotation) const {
    if (!m_pObject) return m_nKind != enumTemplateAnimation;
    float fx = 0.0f, fy = 0.0f;
    m_pObject->GetPosition(fx, fy);
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    const int rise = static_cast<int>(10.0f * m_fElapsed);  // 10 world units a second
    switch (m_nKind) {
        case enumHitMarker:
        case enumDeathMarker: {
            CMapSprite sprite;
            sprite.m_kind = m_nKind == enumHitMarker ? EMapSprite::HitNumber : EMapSprite::DeathMarker;
            sprite.m_iValue = 1;
            drawing.DrawSprite(sprite, static_cast<float>(x), static_cast<float>(y - rise), CSpriteStyle());
            return true;
        }
        case enumTemplateAnimation: {
            if (!m_pTemplate || m_pTemplate->GetRotationCount() < 1) return false;
            // With a single rotation only index 0 exists, whatever rotation the caller asks for.
            const int r = m_pTemplate->GetRotationCount() == 1 ? 0 : rotation;
            const CUnitImageFrame* frame = m_pTemplate->GetFrameImage(r, m_fElapsed);
            if (!frame) return false;
            drawing.DrawUnitFrame(*frame, static_cast<float>(x), static_cast<float>(y), CSpriteStyle());
            return true;
        }
        default:
            return true;
    }
}

void CPoiAnimator::PlaySoundOnce() {
    if (m_nKind != enumTemplateAnimation || !m_pTemplate || !m_bSoundPending) return;
    if (!m_pTemplate->GetSoundName().IsEmpty() && qel::AreSoundEffectsOn()) m_pTemplate->PlaySound();
    // Cleared even when nothing was played, since Update waits for this flag before it ends the
    // animation.
    m_bSoundPending = false;
}
