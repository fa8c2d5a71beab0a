// The game screen's instant-message bar, made by the lobby windows and held
// by the game screen above them: the program installs the maker; until then
// the screen keeps an empty place.
#pragma once

#include <memory>

struct CRect;
class CWnd;

class IInstantMessengerBar {
public:
    virtual ~IInstantMessengerBar() = default;
    virtual CWnd* GetBarWindow() = 0;
    // Every frame: whether the push-to-talk key is held.
    virtual void SetPushToTalk(bool held) = 0;
};

// Makes the bar as a child of parent on rect (left, top, right, bottom).
using InstantMessengerBarMaker = std::unique_ptr<IInstantMessengerBar> (*)(CWnd* parent, const CRect& rect);
void SetInstantMessengerBarMaker(InstantMessengerBarMaker maker);
// Null while none is installed.
InstantMessengerBarMaker GetInstantMessengerBarMaker();
