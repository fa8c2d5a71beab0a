// A frame's system menu: the items its owner appends to the standard ones.
// Alt+Space opens it under the frame's top-left corner as a small popup;
// choosing an item posts WM_SYSCOMMAND with the item's id to the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/String.h"
#include "platform/gui/WinDefs.h"

class CWnd;

constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

class CMenu {
public:
    struct Item {
        UINT id = 0;  // 0 for a separator
        CString text;
        bool separator = false;
        bool grayed = false;  // shown, but cannot be chosen
    };

    BOOL AppendMenu(UINT flags, uintptr_t id = 0, const wchar_t* text = nullptr);
    int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
    // 0 for a separator, 0xFFFFFFFF outside the menu.
    UINT GetMenuItemID(int position) const;
    CString GetMenuString(int position) const;
    const std::vector<Item>& Items() const { return m_items; }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<Item> m_items;
};

namespace qel::gui {

// Opens the frame's system menu; false when the frame has none (its owner
// never asked for it).
bool OpenSystemMenu(CWnd* frame);
// The open system menu's window (null: none).
CWnd* GetOpenSystemMenu();
// Whether the open menu's item at the position can be chosen.
bool IsSystemMenuItemEnabled(int position);
// Chooses the item at the position of the open menu, as a click would.
bool ChooseSystemMenuItem(int position);

}  // namespace qel::gui
