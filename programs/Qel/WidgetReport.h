// The game's state for scripts that drive it from outside (xdotool trials):
// the toolkit's report of the shown windows and the game's own facts.
#pragma once

#include <string>

#include "toolkit/ShownWindowsReport.h"

namespace qel::widget_report {

// The report as it stands: the shown windows, then lines starting
// with '#': the current screen, the game's turn and turn state, the cities
// the new turn's walk has yet to open (whether its timer runs, whether a
// city's dialog is open or on its way), the
// last turn's replay while it runs, the shown player's stock and research,
// the map window's rectangle and the objects shown in it, the unit bar's
// tiles, and hashes of what a seed decides of the game the machine's server
// world holds ("#world").
std::string Build();

// Writes the report when it differs from the last one written.
void WriteIfChanged(const std::string& path);

}  // namespace qel::widget_report
