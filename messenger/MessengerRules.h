// The messenger's small decisions, apart from its windows: where the window
// goes, how often it checks, what the countdown says, which save file a
// tracked seat opens, and what the server said of a key and password.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

namespace qel::messenger {

constexpr int kMinIntervalMinutes = 5;
// A day: far beyond any useful interval, and interval x 60000 stays an int.
constexpr int kMaxIntervalMinutes = 1440;

// The check interval from a stored or typed value.
int ClampInterval(int minutes);

// Where the window goes from the stored x, y, cx, cy on a desktop of the
// given size: false when all four are 0 (the window stays where it is).
bool PlaceFromProfile(int x, int y, int cx, int cy, CSize desktop, CRect& out);

// "Check for Updates (m:ss)" of the time left; it stops at 0:00.
CString FormatCountdown(int intervalMinutes, uint32_t lastCheckMs, uint32_t nowMs);

// The save file (bare name) of a tracked seat in the saved-games folder: a
// host record ("-P00") the first of "<game>-Server-P01.game".."P10"; a
// player "<key>.game", else "<game>-Server-Pnn.game"; empty when none exists.
CString FindPBEMSaveGameFile(const CString& key, const CString& savedGamesFolder);

// The server's answer to a key and password. Only a reply whose top-level
// items parse and whose top-level "Result" is "Success" is verified; flag
// names that are no bare file names are dropped.
struct VerifyReply {
    bool verified = false;
    CString flag;
    std::string encryption;
    std::vector<std::pair<int, CString>> playerFlags;  // players 1..10 with a flag
};
VerifyReply ParseVerifyReply(const std::string& reply);

}  // namespace qel::messenger
