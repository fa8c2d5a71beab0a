/*
 * Draws a world's live pings as white sprites, tinted and faded one by one. The same time value
 * picks the live pings and sets their fading.
 */
#include "mapview/TurnSummaryIconDrawing.h"

#include "mapview/gl/GLSprite.h"
#include "world/TurnSummaryIcon.h"
#include "world/WorldDesc.h"

namespace {

// White pictures the ping tints; loaded at their first draw.
CGLSprite& PingSprite(bool circle) {
    static CGLSprite diamond, round;
    static bool loaded = false;
    // The flag is set after one attempt, whatever Load reports, so a missing picture is not looked
    // for again at each draw.
    if (!loaded) {
        diamond.Load(CString(L"Data\\Images\\WhiteDiamond.png"), 0, CGLSprite::kCentre, CGLSprite::kCentre);
        round.Load(CString(L"Data\\Images\\WhiteCircle.png"), 0, CGLSprite::kCentre, CGLSprite::kCentre);
        loaded = true;
    }
    return circle ? round : diamond;
}

}  // namespace

void DrawTurnSummaryIcon(const CTurnSummaryIcon& icon, float zoom, uint32_t nowMs) {
    const float alpha = icon.GetAlpha(nowMs);
    // Comes before PingSprite, so a fully faded ping does not cause the pictures to load.
    if (alpha <= 0.0f) return;
    const CDrawColour colour = icon.GetColour();
    PingSprite(icon.IsCircle())
        .DrawTintedScaledWrapped(static_cast<int>(icon.m_fX), static_cast<int>(icon.m_fY), icon.GetScale(zoom),
                                 qel::mapgl::Tint{colour.m_fRed, colour.m_fGreen, colour.m_fBlue}, alpha);
}

void DrawTurnSummaryIcons(CWorldDesc& world, float zoom, uint32_t nowMs) {
    for (const CTurnSummaryIcon& icon : world.GetLiveTurnSummaryIcons(nowMs)) DrawTurnSummaryIcon(icon, zoom, nowMs);
}
