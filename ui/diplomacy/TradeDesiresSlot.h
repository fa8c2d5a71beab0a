// Where a computer player's trade desires wait for the new trade agreement
// screen: the screen registers itself while open, the game screen keeps each
// arriving record here and posts command 8775 to the screen, which reads it.
// User-interface thread only.
#pragma once

class CMessageRecord;
class CWnd;

inline constexpr unsigned kTradeDesiresArrivedCommand = 8775;

void SetTradeDesiresWindow(CWnd* window);  // null: no screen open
CWnd* GetTradeDesiresWindow();
// Keeps a copy of the record and tells the open screen; kept even when none is open.
void KeepTradeDesires(const CMessageRecord& desires);
// The last record kept, or null.
const CMessageRecord* GetKeptTradeDesires();
void ForgetTradeDesires();
