// Texts of the reports panel's rows.
#pragma once

#include "platform/String.h"

// The right edge of what shows of a row of the reports panel (the view is
// 182 wide, its scroll bar takes the rest); rows are made 200 wide.
constexpr int kReportsShownRight = 166;
// A row's caption broken at spaces so that each line ends before the shown
// edge ("Missile Destroyer" was cut to "Missile Destroye" in a 160-wide row).
CString FitReportCaption(const CString& caption, int rowLeft, int captionX);

// "$12  1 Iron  1 Turn": the parts of an upgrade's cost that are above 0.
CString FormatUpgradeCosts(float money, float iron, float turns);
// The idle band of a mobile (0 under a turn, 1 to 4, 5 for five and more).
int IdleBandOf(float idle);
CString IdleBandHeader(int band);
// The band whose header a mobile idle for `idle` opens after one idle for
// `previous` (-10 before the first); -1 when it opens none.
int IdleHeaderFor(float previous, float idle);
class CPlayer;
// The player's flag picture, or empty when the player has no flag file.
CString FlagPicturePath(const CPlayer* player);
// "Experience: <level> (+25% Attack)".
CString ExperienceRowText(const CString& levelName, float multiplier);
