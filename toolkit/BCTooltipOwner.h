// What buttons need of the application's one tooltip window: registration by
// fixed text or by an owner that supplies the text, and the relay of mouse
// messages. The tooltip window itself implements ITooltipManager.
#pragma once

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

class CWnd;

// Mixed into windows that control their own tooltip.
class CBCTooltip2Owner {
public:
    virtual ~CBCTooltip2Owner() = default;
    // The text to show; empty shows none.
    virtual CString GetTooltipText() { return CString(); }
    // Called instead of GetTooltipText when m_bCustomTooltip is set.
    virtual void ShowCustomTooltip(CWnd*, int, int) {}

    bool m_bCustomTooltip = false;
    int m_nTooltipOffsetX = 0;
    int m_nTooltipOffsetY = 20;
};

class ITooltipManager {
public:
    virtual ~ITooltipManager() = default;
    virtual void RelayEvent(const MSG* msg) = 0;
    virtual void SetTooltipText(CWnd* wnd, const CString& text) = 0;
    virtual void SetTooltipOwner(CWnd* wnd, CBCTooltip2Owner* owner) = 0;
    virtual void RemoveWindow(CWnd* wnd) = 0;
};

// The one manager, null while none exists (then every call is skipped).
extern ITooltipManager* g_pBCTooltip2;
