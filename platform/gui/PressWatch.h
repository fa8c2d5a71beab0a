#pragma once
// Windows that must see a mouse press before it finds its window.
class CWnd;

namespace qel::gui {

// Called with the watching window before each press is given a target: a
// popup takes the capture for a press outside it even when the loop, busy
// or quick, served no tick between the pointer leaving it and the press.
using PressWatcher = void (*)(CWnd*);
void WatchPresses(CWnd* wnd, PressWatcher watcher);
void UnwatchPresses(const CWnd* wnd);

}  // namespace qel::gui
