// Windows of a rebuilt list whose objects must outlive the message being
// handled: a row that was clicked is still on the call stack when its click
// rebuilds the list. Retired windows are destroyed at once and their objects
// freed when the owner's posted message arrives (or with the owner).
#pragma once

#include <memory>
#include <vector>

#include "platform/gui/Wnd.h"

inline constexpr UINT WM_FREE_RETIRED_WINDOWS = 0x8000 + 0x3A1;

class CRetiredWindows {
public:
    // Destroys the windows now and keeps their objects until Free; asks the
    // owner (once per batch) for the message that frees them.
    template <class T>
    void Retire(std::vector<std::unique_ptr<T>>& windows, CWnd* owner) {
        for (auto& w : windows) {
            if (w->m_hWnd) w->DestroyWindow();
            m_Windows.push_back(std::move(w));
        }
        windows.clear();
        if (!m_bPosted && owner && owner->m_hWnd && !m_Windows.empty()) m_bPosted = owner->PostMessage(WM_FREE_RETIRED_WINDOWS);
    }
    void Free() {
        m_Windows.clear();
        m_bPosted = false;
    }

private:
    std::vector<std::unique_ptr<CWnd>> m_Windows;
    bool m_bPosted = false;
};
