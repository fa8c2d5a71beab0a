// The turn server's answers to the combat: sneak attacks with their news,
// the air-attack note, the players' attack lists and value tallies.
#pragma once

namespace qel {
// Installs the server's combat services (idempotent).
void InstallServerCombatServices();
}  // namespace qel
