// The game screen's unit bar: what it lists (the selected units and groups
// that are not inside another selected object) and how the screen follows
// the bar's changes.
#include <algorithm>

#include "app/VrelDlg.h"
#include "mapview/GLMapWindow2.h"
#include "objects/PoiObject.h"
#include "platform/gui/Wnd.h"
#include "states/GameAppState.h"
#include "ui/ingame/StateSeams.h"
#include "states/GameUnitBarHost.h"
#include "ui/ingame/UnitBar.h"
#include "world/WorldDesc.h"

void CGameAppState::CreateUnitBar() {
    IInGameDialogs* dialogs = GetInGameDialogs();
    if (!dialogs || !g_pMainDlg) return;
    m_pUnitBarHost = std::make_unique<CUnitBarHost>(*this);
    m_pUnitBar = dialogs->MakeUnitBar(*m_pUnitBarHost, CRect(180, 62, 380, 62 + CUnitBar::kHeight), g_pMainDlg);
    if (m_pUnitBar) m_pUnitBar->SetWorld(m_pWorld);
}

void CGameAppState::PlaceUnitBar() {
    if (m_pUnitBar && m_pUnitBar->GetWnd()->m_hWnd)
        m_pUnitBar->GetWnd()->MoveWindow(180, 62, std::max(0, m_nWidth - 195), CUnitBar::kHeight, TRUE);
}

void CGameAppState::RedrawUnitBar() {
    if (!m_pUnitBar || !m_pUnitBar->GetWnd()->m_hWnd) return;
    if (!m_bUnitBarChanging) {
        // The selected objects without those inside another selected object:
        // a selected city shows its units beside it, so one can be picked.
        m_UnitBarIds.clear();
        const std::vector<IWorldPoi*> selected = CollectSelectedObjects();
        for (IWorldPoi* poi : selected) {
            bool inside = false;
            for (IWorldPoi* c = poi->GetContainer(); c && !inside; c = c->GetContainer())
                inside = std::find(selected.begin(), selected.end(), c) != selected.end();
            if (!inside) m_UnitBarIds.push_back(poi->GetId());
        }
    }
    m_pUnitBar->Redraw();
}

void CGameAppState::DestroyUnitBar() {
    if (m_pUnitBar && m_pUnitBar->GetWnd()->m_hWnd) m_pUnitBar->GetWnd()->DestroyWindow();
    m_pUnitBar.reset();
    m_pUnitBarHost.reset();
}
