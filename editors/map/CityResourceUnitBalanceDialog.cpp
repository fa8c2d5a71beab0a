/*
 * Tallies population, resource output and consumption over one world, turns the tally into text
 * lines and shows each line as a label. Control runs one way when the dialog opens: Gather fills
 * the figures, MakeLines formats them without touching the world or a window, and OnInitDialog
 * places the labels. The figures are a snapshot and are not refreshed afterwards. The rate of 0.2
 * per head for oil and food stands both in Gather, for the players, and in MakeLines, for the map
 * totals, so the two must be changed together.
 */
#include "editors/map/CityResourceUnitBalanceDialog.h"

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "rules/UnitTemplate.h"
#include "server/WorldDescServer.h"
#include "states/MapEditorAppState.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldBuilderObjects.h"

namespace {

using EBalanceResource = SCityResourceUnitBalance::EResource;

// Slot 0 takes every owner number outside 1..10, so the result can index the eleven-slot arrays
// unchecked: 3 stays 3, while -1 and 11 give 0.
int BalanceOwnerIndex(int owner) { return owner >= 0 && owner < SCityResourceUnitBalance::kOwners ? owner : 0; }

// Names are compared exactly. Another name gives -1, which makes Gather leave the site out.
int BalanceResourceIndex(const CString& name) {
    if (name == L"Gold") return SCityResourceUnitBalance::Gold;
    if (name == L"Iron") return SCityResourceUnitBalance::Iron;
    if (name == L"Oil") return SCityResourceUnitBalance::Oil;
    if (name == L"Food") return SCityResourceUnitBalance::Food;
    return -1;
}

// The looked-up text is itself the format string, so a translation has to keep the placeholders of
// the English text in the same number, order and type.
CString BalanceFormat(int id, const wchar_t* english, auto... values) {
    CString text;
    text.Format(GetLanguageText(id, english).GetString(), values...);
    return text;
}

}  // namespace

float SCityResourceUnitBalance::PlacementFactor(EResource resource) {
    switch (resource) {
        case Gold: return kGoldPlacementFactor;
        case Iron: return kIronPlacementFactor;
        case Oil: return kOilPlacementFactor;
        case Food: return kFoodPlacementFactor;
        default: return 0.0f;
    }
}

// The added 5 and 1 keep the figure above zero on a map without people. With a factor of 0.1, a
// population of 95 would give 100 * 0.1 + 1 = 11.
float SCityResourceUnitBalance::Expected(EResource resource) const {
    return (population + 5.0f) * PlacementFactor(resource) + 1.0f;
}

// Starts from a fresh value, so a second call does not add to the first. The walk takes no lock
// itself; OnInitDialog holds the world's mutex around it.
void SCityResourceUnitBalance::Gather(const CWorldDesc& world) {
    *this = SCityResourceUnitBalance();
    for (IWorldPoi* poi : world.GetAllObjects()) {
        if (!poi || poi->IsRemoved()) continue;
        // An owner outside 1..10 counts in the totals only.
        const int owner = BalanceOwnerIndex(poi->GetOwner());
        // A city of population 10 owned by player 3 adds 10 to both population figures and 2 each
        // to that player's oil and food use. Its iron use is not stored, since MakeLines derives
        // it from the population.
        if (const auto* city = dynamic_cast<const CCity*>(poi)) {
            const float p = city->GetPopulation();
            population += p;
            populationBy[owner] += p;
            oilUseBy[owner] += 0.2f * p;
            foodUseBy[owner] += 0.2f * p;
        } else if (const auto* site = dynamic_cast<const CResourceSource*>(poi)) {
            const int r = BalanceResourceIndex(site->GetResourceName());
            if (r < 0) continue;
            const float amount = static_cast<float>(site->GetIntegerRate());
            onMap[r] += amount;
            productionBy[owner][r] += amount;
        } else if (const auto* unit = dynamic_cast<const CUnit*>(poi)) {
            const CUnitTemplate* t = unit->GetTemplate();
            if (!t) continue;
            // Unit use goes into a map-wide sum of its own and also into the owner's use, where it
            // joins the cities' share. That is why the per-player balance needs only one
            // consumption figure.
            const float oil = t->GetTotalConsumption(L"Oil");
            const float food = t->GetTotalConsumption(L"Food");
            unitOil += oil;
            unitFood += food;
            oilUseBy[owner] += oil;
            foodUseBy[owner] += food;
        }
    }
}

std::vector<CCityResourceUnitBalanceDialog::SLine> CCityResourceUnitBalanceDialog::MakeLines(
    const SCityResourceUnitBalance& f, bool scenario, int playerCount) {
    std::vector<SLine> lines;
    // Lines appear in the order of these calls. Player 0 marks a line that belongs to no single
    // player, and OnInitDialog gives such a line no flag.
    auto add = [&](const CString& text, int x = 10, int player = 0) { lines.push_back({text, x, player}); };
    // Adds a line for each player from 1 up, stopping at 10 because the arrays end there: a count
    // of 12 still gives ten lines. Owner 0 gets none, so the player lines need not add up to the
    // totals.
    auto perPlayer = [&](auto make) {
        if (!scenario) return;
        for (int p = 1; p <= playerCount && p < SCityResourceUnitBalance::kOwners; ++p) add(make(p), 5, p);
    };
    const double P = f.population;
    add(BalanceFormat(470, L"Total Population: %0.1f", P));
    perPlayer([&](int p) { return BalanceFormat(471, L"Population: %0.1f", double(f.populationBy[p])); });

    // The percentage sets the sites' output against Expected: 30 on the map against 40 expected
    // reads 75.0%. The test on expected guards the division.
    auto totals = [&](EBalanceResource r) {
        const double onMap = f.onMap[r], expected = f.Expected(r);
        if (expected > 0.0)
            add(BalanceFormat(472, L"Total on map: %0.0f (%0.1f%% compared to a random map)", onMap,
                              100.0 * onMap / expected));
        else add(BalanceFormat(473, L"Total on map: %0.0f", onMap));
        add(BalanceFormat(474, L"Based on population, a random map would place approximately %1.0f", expected));
    };
    // With a use array the consumption is the gathered figure; with null it is population times
    // rate, as for iron. A player with 20 people and an iron production of 5 consumes 20 * 0.1 = 2
    // and shows +3.0.
    auto balance = [&](EBalanceResource r, const std::array<float, SCityResourceUnitBalance::kOwners>* use,
                       float perPopulation) {
        perPlayer([&](int p) {
            const double made = f.productionBy[p][r];
            const double used = use ? double((*use)[p]) : perPopulation * double(f.populationBy[p]);
            return BalanceFormat(479, L"Production: %0.1f  Consumption: %0.1f = %+0.1f", made, used, made - used);
        });
    };

    add(GetLanguageText(143, L"Gold:"));
    totals(SCityResourceUnitBalance::Gold);
    perPlayer([&](int p) {
        return BalanceFormat(475, L"Production: %0.1f", double(f.productionBy[p][SCityResourceUnitBalance::Gold]));
    });

    add(GetLanguageText(144, L"Iron:"));
    totals(SCityResourceUnitBalance::Iron);
    add(GetLanguageText(476, L"Consumption:"), 25);
    // Iron is consumed by cities alone in this report, at 0.1 per head. When no site yields iron
    // there is nothing to take a percentage of, so an X is printed instead.
    const double iron = f.onMap[SCityResourceUnitBalance::Iron], cityIron = 0.1 * P;
    if (iron > 0.0) add(BalanceFormat(477, L"All Cities %0.1f (%0.1f%%)", cityIron, 100.0 * cityIron / iron), 25);
    else add(BalanceFormat(478, L"All Cities %0.1f (X)", cityIron), 25);
    balance(SCityResourceUnitBalance::Iron, nullptr, 0.1f);

    // Oil and food share this layout. With 50 people, unit use 5 and 30 on the map, the cities
    // take 10 (33.3%), the units 5 (16.7%) and both together 15 (50.0%).
    auto consumption = [&](EBalanceResource r, double units) {
        add(GetLanguageText(476, L"Consumption:"), 25);
        const double cities = 0.2 * P, all = cities + units, onMap = f.onMap[r];
        if (onMap > 0.0)
            add(BalanceFormat(480, L"All Cities %0.1f (%0.1f%%) + All Units %0.1f (%0.1f%%) = %0.1f (%0.1f%%)", cities,
                              100.0 * cities / onMap, units, 100.0 * units / onMap, all, 100.0 * all / onMap),
                25);
        else add(BalanceFormat(481, L"All Cities %0.1f (X) + All Units %0.1f (X) = %0.1f (X)", cities, units, all), 25);
    };
    add(GetLanguageText(145, L"Oil:"));
    totals(SCityResourceUnitBalance::Oil);
    consumption(SCityResourceUnitBalance::Oil, f.unitOil);
    balance(SCityResourceUnitBalance::Oil, &f.oilUseBy, 0.0f);

    add(GetLanguageText(146, L"Food:"));
    totals(SCityResourceUnitBalance::Food);
    consumption(SCityResourceUnitBalance::Food, f.unitFood);
    balance(SCityResourceUnitBalance::Food, &f.foodUseBy, 0.0f);
    return lines;
}

CCityResourceUnitBalanceDialog::CCityResourceUnitBalanceDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The labels are children of the report's content window, so they go before the window tree is
// destroyed.
CCityResourceUnitBalanceDialog::~CCityResourceUnitBalanceDialog() {
    m_Labels.clear();
    if (m_hWnd) DestroyWindow();
}

BOOL CCityResourceUnitBalanceDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    m_bResizable = true;
    SetCaption(GetLanguageText(469, L"City/Resource Balance"));
    ShowCloseButton(true);
    SetWindowPos(nullptr, 0, 0, 480, 540, SWP_NOMOVE | SWP_NOZORDER);
    CRect client;
    GetClientRect(&client);
    m_wndReport.Create(CRect(25, 45, client.Width() - 50, client.Height() - 100), this);
    m_wndReport.CreateSubWindow();

    CWorldDescServer* world = g_pCommonState ? g_pCommonState->GetServerWorld() : nullptr;
    // The report window already exists here, so without a world the dialog still opens, with an
    // empty report.
    if (!world || !g_pMapEditorAppState) return TRUE;

    SCityResourceUnitBalance figures;
    const CWorldBuildDesc* settings = world->GetSettings();
    {
        // The mutex is needed only while the objects are walked. Formatting and label creation
        // work on the copied figures after it is released.
        std::lock_guard<qel::RecursiveMutex> lock(world->GetMutex());
        figures.Gather(*world);
    }
    // Without settings this is false and MakeLines yields no player lines, which is what allows
    // settings to be used unchecked in the loop below.
    const bool scenario = settings && settings->m_iMapKind == 2;
    const std::vector<SLine> lines = MakeLines(figures, scenario, settings ? settings->m_iPlayerCount : 0);
    CGeneralSubWindow* content = m_wndReport.m_pContent;
    const int width = std::max(100, client.Width() - 56);
    int y = 0;
    for (const SLine& line : lines) {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(line.text, WS_CHILD | WS_VISIBLE, CRect(line.x, y, width, y + 20), content);
        label->m_crBackground = RGB(255, 255, 255);
        if (line.player > 0) {
            label->m_nCaptionX = 25;
            if (const CPlayer* player = settings->FindPlayer(line.player)) {
                auto* flag = new CMaskedBitmap;
                // A flag that fails to load or has no width never reaches the label and is deleted
                // here. The caption is indented either way, so player lines stay aligned.
                if (flag->LoadImageFile(player->GetFlagImagePath(), kMagenta, FALSE) && flag->GetWidth() > 0)
                    label->AddImage(flag, 0, 2, kMagenta, TRUE);
                else delete flag;
            }
        }
        m_Labels.push_back(std::move(label));
        y += 20;
    }
    content->SetContentSize(100, y);
    AddCloseButton();
    return TRUE;
}
