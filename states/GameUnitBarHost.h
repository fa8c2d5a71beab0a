// The game screen's side of the unit bar: the objects it lists and how the
// screen follows the bar's changes.
#pragma once

#include <algorithm>
#include <vector>

#include "objects/PoiObject.h"
#include "states/GameAppState.h"
#include "ui/ingame/UnitBar.h"
#include "world/WorldDesc.h"

class CGameAppState::CUnitBarHost : public IUnitBarHost {
public:
    explicit CUnitBarHost(CGameAppState& screen) : m_Screen(screen) {}
    // The objects listed when the selection was last made on the map; a
    // grouped member shows as its group.
    void GetUnitBarObjects(std::vector<CPoiObject*>& out) override {
        if (!m_Screen.m_pWorld) return;
        for (int id : m_Screen.m_UnitBarIds) {
            IWorldPoi* poi = m_Screen.m_pWorld->GetPoi(id);
            while (poi && poi->GetContainer() && poi->GetContainer()->GetKind() == enumPoiUnitGroup)
                poi = poi->GetContainer();
            auto* object = dynamic_cast<CPoiObject*>(poi);
            if (object && !object->IsRemoved() && std::find(out.begin(), out.end(), object) == out.end())
                out.push_back(object);
        }
    }
    int GetUnitBarViewer() override { return m_Screen.GetPlayerNumber(); }
    void DeselectAllObjects() override { m_Screen.DeselectAllObjects(); }
    // The bar's own changes keep its list.
    void OnUnitBarSelectionChanged() override {
        if (m_Screen.m_pWorld) m_Screen.m_pWorld->m_bRedrawRequest = true;
        m_Screen.m_bUnitBarChanging = true;
        m_Screen.UpdateUnitOrdersPanel();
        m_Screen.m_bUnitBarChanging = false;
    }
    void OnUnitBarGroupChanged() override { OnUnitBarSelectionChanged(); }
    void OnUnitBarDoubleClick(CPoiObject& object) override { m_Screen.OnMapDoubleClick(object); }

private:
    CGameAppState& m_Screen;
};

