// Finding and clicking what a person sees in the setup screens' tests: the
// topmost shown window of a text, a popup's row scrolled into view first.
#pragma once

#include "platform/TextCodec.h"
#include "platform/gui/TestApi.h"
#include "platform/gui/WindowSystem.h"
#include "platform/gui/Wnd.h"

namespace qel::gui::test {

// The shown window with that text in the topmost frame that has one.
inline CWnd* FindTopmostText(const CString& text) {
    const auto& tops = GetDesktopWindow()->GetChildren();
    for (auto it = tops.rbegin(); it != tops.rend(); ++it) {
        if (!(*it)->IsWindowVisible()) continue;
        CWnd* w = FindWindowByText(text, *it);
        if (w && w->IsWindowVisible()) return w;
    }
    return nullptr;
}

// Clicks it, wheeling a long popup until the row is in view.
inline bool ClickTopmostText(const CString& text) {
    CWnd* w = FindTopmostText(text);
    if (!w) return false;
    CWnd* top = w->GetTopLevelParent();
    for (int i = 0; i < 40; ++i) {
        CRect frame, row;
        top->GetWindowRect(&frame);
        w->GetWindowRect(&row);
        if (row.top >= frame.top && row.bottom <= frame.bottom) break;
        Wheel(frame.CenterPoint().x, frame.CenterPoint().y, row.bottom > frame.bottom ? -1 : 1);
        Pump();
    }
    ClickWindow(w);
    Pump();
    return true;
}

}  // namespace qel::gui::test
