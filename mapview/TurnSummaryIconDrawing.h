// Draws the shown world's map pings over its objects.
#pragma once

#include <cstdint>

class CTurnSummaryIcon;
class CWorldDesc;

// One ping at its world point, tinted by its kind and faded by its age.
void DrawTurnSummaryIcon(const CTurnSummaryIcon& icon, float zoom, uint32_t nowMs);
// Every live ping of the world (expired ones are dropped from its list).
void DrawTurnSummaryIcons(CWorldDesc& world, float zoom, uint32_t nowMs);
