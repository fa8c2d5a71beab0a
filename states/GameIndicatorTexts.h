// The indicator texts and places of the game screen that depend on figures
// alone (the screen draws them; tests check them without a window).
#pragma once

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

namespace qel::indicators {

// Money, iron, oil or food that would end the turn below zero.
constexpr COLORREF kNegativeResourceColour = 0x5050DC;

// "%2.1f (%+2.1f)": stock and per-turn change.
CString FormatResourceText(float stock, float change);
// The submission indicator's fill: -19 all done, 1 none, between by share.
int SubmittedFillY(int done, int total);
// The play-by-email counters' tooltip (singular texts for exactly 1).
CString PBEMCounterTooltip(bool uploads, int waiting, int done);
// Upgrade Unit's tooltip over the selected units' summed costs.
CString UpgradeTooltip(float money, float iron, float turns, bool any);

}  // namespace qel::indicators
