// CCityResourceUnitBalanceDialog: the map editor's read-only balance report:
// the edited world's city population, what its resource sites give per turn
// beside what a random map would place for that population, and what cities
// and units consume; for a scenario the same per player. Changes nothing.
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "toolkit/CustomDialog.h"
#include "toolkit/GeneralWindow.h"

class CWorldDesc;

// The figures of one pass over the world's objects (removed ones skipped).
// Per-player arrays are indexed by owner 0..10 (0 = none).
struct SCityResourceUnitBalance {
    static constexpr int kOwners = 11;
    enum EResource { Gold, Iron, Oil, Food, kResources };

    float population = 0.0f;
    std::array<float, kResources> onMap{};  // resource per turn of the sites
    float unitOil = 0.0f, unitFood = 0.0f;
    std::array<float, kOwners> populationBy{};
    std::array<std::array<float, kResources>, kOwners> productionBy{};
    std::array<float, kOwners> oilUseBy{};
    std::array<float, kOwners> foodUseBy{};

    void Gather(const CWorldDesc& world);
    // What a random map would place for this population: (P + 5) f + 1.
    float Expected(EResource resource) const;
    static float PlacementFactor(EResource resource);
};

class CCityResourceUnitBalanceDialog : public CCustomDialog {
public:
    explicit CCityResourceUnitBalanceDialog(CWnd* parent);
    ~CCityResourceUnitBalanceDialog() override;

    // The report's lines top to bottom (for a per-player line, the player).
    struct SLine {
        CString text;
        int x = 10;
        int player = 0;
    };
    // The lines the report shows for the world; players 1..playerCount get
    // lines of their own when scenario is set.
    static std::vector<SLine> MakeLines(const SCityResourceUnitBalance& figures, bool scenario, int playerCount);

    CGeneralWindow m_wndReport;
    std::vector<std::unique_ptr<CBCStatic2>> m_Labels;

protected:
    BOOL OnInitDialog() override;
};
