// The program's state for scripts that drive it from outside (xdotool trials):
// with QEL_WIDGET_REPORT naming a file, every presented frame that changes
// what is shown rewrites that file whole (a temporary file renamed over it).
#pragma once

#include <string>

namespace qel::widget_report {

// The file named by QEL_WIDGET_REPORT, or empty.
std::string PathFromEnvironment();

// The report as it stands: the shown windows (text, a skinned dialog's
// caption when it has no text, place on the desktop), then lines starting
// with '#': the current screen, the game's turn and turn state, the shown
// player's stock and research, the map window's rectangle and the objects
// shown in it, the unit bar's tiles.
std::string Build();

// Writes the report when it differs from the last one written.
void WriteIfChanged(const std::string& path);

}  // namespace qel::widget_report
