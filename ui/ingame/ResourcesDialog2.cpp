/*
 * Builds a modal report on one resource, with production in the left column and consumption in the
 * right. BuildReport clears the old rows, takes one turn forecast from the world and hands two
 * column cursors to the builder for that resource. A cursor carries the next y, the running total
 * and the stripe state, so the order of the Add calls is both the order on screen and the order of
 * summing. Rows come from the forecast's flows per object, from trade agreements and from a
 * remainder of the national figure. A click on an object's row selects that object on the map and
 * closes the dialog.
 */
#include "ui/ingame/ResourcesDialog2.h"

#include "ui/ingame/DiplomacyDialogs.h"

#include <algorithm>
#include <cmath>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/TutorialWindow.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/ResourceSource.h"
#include "objects/Unit.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/NationalResources.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/TradeAgreement.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/ResourcesTexts.h"
#include "world/NationalAccounting.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kResourcesDialog2White = RGB(255, 255, 255);
// The columns at x 15 and 230 and the right text edge of 185 in AddValueText rely on this width,
// so they have to change together.
constexpr int kRowWidth = 200, kRowHeight = 20;

const wchar_t* const kResourcesDialog2Line = L"Data\\Images\\UI-HorizontalLine-Solid-200.bmp";

// Gives null for a null poi, for a poi that is no object and for an object of another player, so
// callers need a single test. A dynamic_cast on that null gives null again, which the loops below
// rely on.
CPoiObject* OwnedObject(IWorldPoi* poi) {
    auto* object = poi ? poi->AsPoiObject() : nullptr;
    return object && object->IsOwnedByLocalPlayer() ? object : nullptr;
}

// An airfield that is removed or being disbanded fails this test. The row filters then treat it
// like any other object instead of dropping it.
bool IsUsableAirfield(const CPoiObject& object) {
    const auto* airfield = dynamic_cast<const CAirfield*>(&object);
    return airfield && !airfield->IsRemoved() && !airfield->IsDisbanding();
}

// The game screen's player number wins over the world's own player when there is a game screen, so
// the two can differ. BuildFood uses both.
int LocalPlayerNumber(const CWorldDescPlayer& world) {
    return g_pInGameScreen ? g_pInGameScreen->GetLocalPlayerNumber() : world.GetOwnPlayer();
}

}  // namespace

CResourcesDialog2::CResourcesDialog2(const CString& resource, CWnd* parent)
    : CCustomDialog(134, parent), m_strResource(resource) {}

// The dialog now open, or null. It does not own the dialog: OnInitDialog sets it and the
// destructor clears it.
CResourcesDialog2* CResourcesDialog2::s_pShown = nullptr;

CResourcesDialog2::~CResourcesDialog2() {
    // Cleared only if it still points here, so a dialog registered later keeps its entry.
    if (s_pShown == this) s_pShown = nullptr;
    Tutorial_ViewTheResourceDetailsDialog();
    // The row objects go in the destructor's body, before the members are destroyed, so the report
    // window they were created in still exists as an object.
    m_Controls.clear();
}

BOOL CResourcesDialog2::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    // A world set beforehand is kept. If there is none and no common state either, the pointer
    // stays null and BuildReport leaves the report empty.
    if (!m_pWorld && g_pCommonState) m_pWorld = g_pCommonState->GetLocalPlayerWorld();
    SetCaption(ResourceTitle(m_strResource));
    ShowHelpButton(false);
    ShowMinimizeButton(false);
    ShowMaximizeButton(false);
    ShowCloseButton(true);
    m_bResizable = false;
    m_nMinWidth = 425;
    m_nMinHeight = 500;
    // The size has to be set before centring and before the window rectangle is read, because both
    // depend on it.
    SetWindowPos(nullptr, 0, 0, 510, 500, SWP_NOMOVE | SWP_NOZORDER);
    CenterWindow();
    CRect window;
    GetWindowRect(&window);
    // The rectangle takes right and bottom edges, not a width and height: a window of 510 by 500
    // gives x 25 to 460 and y 45 to 395.
    m_wndReport.Create(CRect(25, 45, window.Width() - 50, window.Height() - 105), this);
    m_wndReport.CreateSubWindow();
    m_wndReport.FitSubWindow();
    AddCloseButton();
    m_btnOpenMarket.Create(GetLanguageText(1259, L"Open Market Buy/Sell"), WS_CHILD | WS_VISIBLE,
                           CRect(25, 455, 175, 483), this, kOpenMarket);
    m_btnOpenMarket.AddImage(InGamePicture(L"Data\\Skins\\Default\\Button.bmp"), 0, 0, kMagenta, FALSE);
    m_btnOpenMarket.m_nAlignment = 6;
    m_btnOpenMarket.m_crBackground = RGB(168, 174, 184);
    // The rows are created inside the report's content window, so this follows the set-up of
    // m_wndReport. The dialog is registered in s_pShown only once its rows are there.
    BuildReport();
    s_pShown = this;
    return TRUE;
}

void CResourcesDialog2::OnSize(UINT type, int cx, int cy) {
    // Resizing in OnInitDialog sends a size message before the report window has been created,
    // hence the test of its handle.
    if (m_wndReport.m_hWnd)
        m_wndReport.SetWindowPos(nullptr, 0, 0, cx - 50, cy - 70, SWP_NOMOVE | SWP_NOZORDER);
    CCustomDialog::OnSize(type, cx, cy);
}

BOOL CResourcesDialog2::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    if (id == kOpenMarket) {
        GetDiplomacyDialogs().OpenNewTradeAgreement(this);
        return TRUE;
    }
    // Both ends of the range belong to the rows. Trade rows take ids from it too, so their clicks
    // end here as well, without any effect.
    if (id >= kFirstRowId && id <= kLastRowId) {
        OnButtonGroupClicked(id);
        return TRUE;
    }
    return CCustomDialog::OnCommand(wParam, lParam);
}

// Finds the clicked row by its control id, then requires an object row with a positive object id.
// A trade row fails that test, so the loop runs out and the dialog stays open.
void CResourcesDialog2::OnButtonGroupClicked(UINT id) {
    for (const auto& control : m_Controls) {
        if (control->GetDlgCtrlID() != static_cast<int>(id) || control->m_nUserData2 != kObjectRow ||
            control->m_nUserData1 <= 0)
            continue;
        // The row holds an id and not a pointer, so the object is looked up afresh at the click.
        // If it is gone or removed, the map and the selection stay as they are, but the dialog
        // still closes.
        IWorldPoi* poi = m_pWorld ? m_pWorld->GetPoi(static_cast<int>(control->m_nUserData1)) : nullptr;
        if (poi && !poi->IsRemoved()) {
            float x = 0.0f, y = 0.0f;
            poi->GetPosition(x, y);
            if (CGLMapWindow2* map = g_pCurrentAppState ? g_pCurrentAppState->GetMapWindow() : nullptr)
                map->ShowMapPoint(static_cast<int>(x), static_cast<int>(y));
            // The old selection is dropped first so that the clicked object does not join it. This
            // happens even when there is no map window to move.
            m_pWorld->DeselectAllObjects();
            poi->SetSelected(true);
        }
        EndDialog(IDOK);
        return;
    }
}

// ---------------------------------------------------------------------------
// Rows

CWnd* CResourcesDialog2::Content() { return m_wndReport.m_pContent; }

// Id 0 makes a static label, any other id a button that can send a command. m_Controls owns the
// control; the returned pointer stays good while the list grows and ends when BuildReport or the
// destructor clears it.
CBCButton* CResourcesDialog2::AddControl(const CString& caption, const CRect& rect, UINT id) {
    auto control = std::make_unique<CBCButton>();
    if (id == 0) {
        auto label = std::make_unique<CBCStatic2>();
        label->CreateStatic(caption, WS_CHILD | WS_VISIBLE, rect, Content());
        control = std::move(label);
    } else {
        control->Create(caption, WS_CHILD | WS_VISIBLE, rect, Content(), id);
    }
    // White is only the default: the row makers overwrite it after this call.
    control->m_crBackground = kResourcesDialog2White;
    m_Controls.push_back(std::move(control));
    return m_Controls.back().get();
}

CString CResourcesDialog2::ValueText(double value) {
    return FormatString(GetLanguageText(1260, L"%0.1f / turn").GetString(), value);
}

// Aligns the value to the right by starting it at 185 less its width: a text 60 wide starts at 125
// and ends at 185, leaving 15 free in the row.
void CResourcesDialog2::AddValueText(CBCButton& row, const CString& value) {
    row.AddText(value, 185 - GetTextWidth(value, nullptr), 3);
}

// Returns the current stripe colour and flips the counter between 0 and 1. Each column has its own
// counter, so a long column does not shift the stripes of the other.
COLORREF CResourcesDialog2::NextRowColour(SColumn& column) {
    const COLORREF colour = column.counter == 0 ? kEvenRow : kOddRow;
    column.counter ^= 1;
    return colour;
}

// Adds the value to the column's total itself, so callers must not add it again. AddLabelRow and
// AddTotalRow do not do this.
void CResourcesDialog2::AddObjectRow(SColumn& column, const CString& name, double value, int objectId) {
    CBCButton* row = AddControl(CString(), CRect(column.x, column.y, column.x + kRowWidth, column.y + kRowHeight),
                                m_nNextId++);
    row->AddText(name, 5, 3);
    AddValueText(*row, ValueText(value));
    row->m_nUserData1 = objectId;
    row->m_nUserData2 = kObjectRow;
    row->m_crBackground = NextRowColour(column);
    column.total += value;
    column.y += kRowHeight;
}

// Leaves the column's total alone, so it also serves for rows that only inform. A caller whose row
// counts has to add the value itself. With advanceCounter set, the row takes the next stripe
// colour and the colour argument is ignored.
void CResourcesDialog2::AddLabelRow(SColumn& column, const CString& caption, const CString& item, double value,
                                    COLORREF colour, bool advanceCounter) {
    CBCButton* row = AddControl(caption, CRect(column.x, column.y, column.x + kRowWidth, column.y + kRowHeight), 0);
    if (!item.IsEmpty()) row->AddText(item, 5, 3);
    AddValueText(*row, ValueText(value));
    row->m_crBackground = advanceCounter ? NextRowColour(column) : colour;
    column.y += kRowHeight;
}

// Takes one pixel of height and no stripe colour, so the striping runs on across the line.
void CResourcesDialog2::AddSeparator(SColumn& column) {
    CBCButton* line = AddControl(CString(), CRect(column.x, column.y, column.x + kRowWidth, column.y + 1), 0);
    line->AddImage(InGamePicture(kResourcesDialog2Line), 0, 0, kMagenta, FALSE);
    column.y += 1;
}

// Prints the value it is given, so it has to come after the last row that counts. A row added to
// the total later would be missing from the printed figure.
void CResourcesDialog2::AddTotalRow(SColumn& column, double value) {
    CBCButton* row = AddControl(GetLanguageText(1263, L"Total:"),
                                CRect(column.x, column.y, column.x + kRowWidth, column.y + kRowHeight), 0);
    row->AddImage(InGamePicture(kResourcesDialog2Line), 0, 0, kMagenta, FALSE);
    AddValueText(*row, ValueText(value));
    column.y += kRowHeight;
}

void CResourcesDialog2::AddTradeRows(SColumn& column, int good, bool received) {
    if (!m_pWorld) return;
    const int player = m_pWorld->GetOwnPlayer();
    for (const auto& entry : m_pWorld->GetTradeAgreements()) {
        const auto* agreement = dynamic_cast<const CTradeAgreement*>(entry.get());
        // Agreements that are not ongoing or not in the active state add neither a row nor an
        // amount.
        if (!agreement || !agreement->IsOngoing() || agreement->m_nState != CTradeAgreement::enumActive) continue;
        if (agreement->m_nPartyA != player && agreement->m_nPartyB != player) continue;
        // Party A is side 0 and party B side 1. What the player receives is what the other side
        // delivers: for a player who is party B, received asks for side 0 and given for side 1.
        const int side = agreement->m_nPartyA == player ? 0 : 1;
        const int amount = agreement->PerTurn(good, received ? 1 - side : side);
        column.total += amount;
        // An amount of 0 has left the total unchanged and needs no row.
        if (amount < 1) continue;
        CBCButton* row = AddControl(GetLanguageText(1261, L"Trade Agreement"),
                                    CRect(column.x, column.y, column.x + kRowWidth, column.y + kRowHeight), m_nNextId++);
        // The amount is a whole number, and the format adds the .0 so that it looks like the other
        // rows: 5 becomes 5.0 / turn.
        AddValueText(*row, FormatString(GetLanguageText(1262, L"%d.0 / turn").GetString(), amount));
        row->m_nUserData2 = kTradeRow;
        row->m_strName = agreement->GetIdText();
        row->m_crBackground = NextRowColour(column);
        column.y += kRowHeight;
    }
}

template <typename Value>
void CResourcesDialog2::AddObjectRows(SColumn& column, Value value) {
    // The callback supplies each owned object's figure, and only figures above zero become rows. A
    // callback can therefore leave an object out by returning 0.
    if (!m_pWorld) return;
    for (IWorldPoi* poi : m_pWorld->GetAllObjects()) {
        CPoiObject* object = OwnedObject(poi);
        if (!object) continue;
        const double v = value(*object);
        if (v > 0.0) AddObjectRow(column, object->GetName(), v, object->GetId());
    }
}

// ---------------------------------------------------------------------------
// The report

int CResourcesDialog2::AddHeaderAndDescription() {
    CBCButton* header = AddControl(ResourceTitle(m_strResource), CRect(10, 10, 200, 40), 0);
    if (const wchar_t* icon = ResourceIcon(m_strResource)) header->AddImage(InGamePicture(icon), -12, -9, kMagenta, FALSE);
    header->m_nCaptionX = 45;
    m_strDescription = DescriptionText();
    // The text is wrapped before it is measured, because its height h places everything below it.
    // With h at 80 the label runs from y 45 to 135 and the columns start at the returned 140.
    const CString wrapped = WordWrapText(m_strDescription, 415, nullptr);
    const int h = GetTextSize(wrapped, 800, nullptr).cy;
    AddControl(wrapped, CRect(15, 45, 445, h + 55), 0);
    return h + 60;
}

CString CResourcesDialog2::DescriptionText() const {
    if (!m_pWorld) return CString();
    CNationalResources& national = m_pWorld->GetNationalData();
    // The values are matched to the fields by position alone. Several are plain factors, so two
    // swapped lines could still compile and put wrong numbers into the text.
    const SResourceFigures figures{national.GetSurplusThresholds().GetValue(m_strResource),
                                   national.GetResourceStatusText(m_strResource),
                                   national.m_fMoneyProductionFactor,
                                   national.m_fOilProductionFactor,
                                   national.m_fOilMovementFactor,
                                   national.m_fAirLaunchFactor,
                                   national.m_fPopulationGrowthFactor,
                                   national.m_fFoodProductionFactor};
    return ResourceDescription(m_strResource, figures);
}

void CResourcesDialog2::BuildReport() {
    // The names are compared exactly, and each needs its own builder call further down.
    const bool known = m_strResource == L"Money" || m_strResource == L"Iron" || m_strResource == L"Oil" ||
                       m_strResource == L"Food";
    // The reset comes before the early return, so an unknown resource or a missing world also
    // leaves no old rows or totals behind. Row ids start again from the first one with each build.
    m_Controls.clear();
    m_nNextId = kFirstRowId;
    m_Forecast = STurnForecast{};
    m_dProductionTotal = m_dConsumptionTotal = 0.0;
    if (!known || !m_pWorld || !m_wndReport.m_pContent) return;
    // Has to be filled before any row is made: GainOf, CostOf, AddNationalRest and the research
    // row all read this one forecast.
    m_pWorld->ForecastOwnTurn(m_strResource, m_Forecast);
    const int y0 = AddHeaderAndDescription();
    // Each heading is 20 high and draws its line at 19, on its lowest pixel row. Columns 200 wide
    // at 15 and 230 leave a gap of 15.
    for (auto [x, textId, english] : {std::tuple{15, 463, L"Production:"}, std::tuple{230, 476, L"Consumption:"}}) {
        CBCButton* heading = AddControl(GetLanguageText(textId, english), CRect(x, y0, x + kRowWidth, y0 + kRowHeight), 0);
        heading->AddImage(InGamePicture(kResourcesDialog2Line), 0, 19, kMagenta, FALSE);
    }
    SColumn production, consumption;
    production.x = 15;
    consumption.x = 230;
    production.y = consumption.y = y0 + kRowHeight;
    if (m_strResource == L"Money") BuildMoney(production, consumption);
    if (m_strResource == L"Iron") BuildIron(production, consumption);
    if (m_strResource == L"Oil") BuildOil(production, consumption);
    if (m_strResource == L"Food") BuildFood(production, consumption);
    m_dProductionTotal = production.total;
    m_dConsumptionTotal = consumption.total;
    // The columns grow independently, so the taller one sets the scroll height: ends at 640 and
    // 480 give 660.
    m_wndReport.m_pContent->SetContentSize(100, std::max(production.y, consumption.y) + 20);
}

// Looks the object up by address in the forecast. An object without a flow yields 0, which
// AddObjectRows turns into no row; CostOf works the same way.
double CResourcesDialog2::GainOf(const IWorldPoi& object) const {
    for (const auto& flow : m_Forecast.m_Objects)
        if (flow.m_pObject == &object) return flow.m_fGain;
    return 0.0;
}

double CResourcesDialog2::CostOf(const IWorldPoi& object) const {
    for (const auto& flow : m_Forecast.m_Objects)
        if (flow.m_pObject == &object) return flow.m_fCost;
    return 0.0;
}

// Shows the gain or the cost of the objects the filter accepts. The filters used for one column
// must not overlap, or an object would get two rows and count twice in the total.
template <typename Filter>
void CResourcesDialog2::AddFlowRows(SColumn& column, bool gains, Filter filter) {
    AddObjectRows(column, [&](CPoiObject& o) { return filter(o) ? (gains ? GainOf(o) : CostOf(o)) : 0.0; });
}

// The shown argument is the part of the national figure that already has rows. A national 12 with
// 9.5 shown puts 2.5 under production; a national -3 with nothing shown puts 3 under consumption.
void CResourcesDialog2::AddNationalRest(SColumn& production, SColumn& consumption, double shown) {
    // Nothing is left out of the totals: the rows add up to the bar's figure.
    const double rest = m_Forecast.m_fNational - shown;
    // Differences this small come from rounding and would print as 0.0.
    if (std::fabs(rest) < 0.0005) return;
    SColumn& column = rest > 0.0 ? production : consumption;
    // What the nation's own terms hold: for food its land food's share, for
    // oil its refineries'.
    const CString label = m_strResource == L"Food"  ? GetLanguageText(1268, L"Land Resources:")
                          : m_strResource == L"Oil" ? GetLanguageText(1266, L"Produced by Refineries:")
                                                    : GetLanguageText(1270, L"Technology:");
    AddLabelRow(column, CString(), label, std::fabs(rest), kResourcesDialog2White, true);
    // Booked by hand because AddLabelRow does not do it. The call therefore has to precede the
    // total row of either column.
    column.total += std::fabs(rest);
}

namespace {
bool ResourcesDialog2IsSite(CPoiObject& o) { return dynamic_cast<CResourceSource*>(&o) != nullptr; }
bool ResourcesDialog2IsCity(CPoiObject& o) { return dynamic_cast<CCity*>(&o) != nullptr; }
bool ResourcesDialog2IsSiteOrCity(CPoiObject& o) { return ResourcesDialog2IsSite(o) || ResourcesDialog2IsCity(o); }
}  // namespace

// The three passes split the owned objects into sites, cities and the rest, which groups the rows
// and gives each object one turn.
void CResourcesDialog2::BuildMoney(SColumn& production, SColumn& consumption) {
    AddFlowRows(production, true, ResourcesDialog2IsSite);
    AddFlowRows(production, true, ResourcesDialog2IsCity);
    AddFlowRows(production, true, [](CPoiObject& o) { return !ResourcesDialog2IsSiteOrCity(o); });
    AddSeparator(production);
    AddTradeRows(production, CTradeAgreement::enumMoney, true);
    // Runs before any consumption row exists, so a negative remainder becomes the first row of
    // that column and is in its total from the start.
    AddNationalRest(production, consumption, 0.0);
    AddTotalRow(production, production.total);

    // Research spending starts the column and shares the first row colour.
    const double research = m_Forecast.m_fResearch;
    // This row appears even when research costs nothing, unlike the object rows.
    AddLabelRow(consumption, GetLanguageText(1264, L"Spent on Research"), CString(), research, kEvenRow);
    consumption.total += research;
    AddFlowRows(consumption, false, [](CPoiObject&) { return true; });
    AddSeparator(consumption);
    AddTradeRows(consumption, CTradeAgreement::enumMoney, false);
    AddTotalRow(consumption, consumption.total);
}

void CResourcesDialog2::BuildIron(SColumn& production, SColumn& consumption) {
    // Usable airfields are listed with the sites here. The third pass excludes both groups, so an
    // airfield being disbanded turns up there instead.
    AddFlowRows(production, true, [](CPoiObject& o) { return ResourcesDialog2IsSite(o) || IsUsableAirfield(o); });
    AddSeparator(production);
    AddFlowRows(production, true, ResourcesDialog2IsCity);
    AddFlowRows(production, true,
                [](CPoiObject& o) { return !ResourcesDialog2IsSiteOrCity(o) && !IsUsableAirfield(o); });
    AddSeparator(production);
    AddTradeRows(production, CTradeAgreement::enumIron, true);
    AddNationalRest(production, consumption, 0.0);
    AddTotalRow(production, production.total);

    // The second filter is the exact opposite of the first, so each owned object is asked for its
    // iron cost once.
    AddFlowRows(consumption, false, [](CPoiObject& o) { return ResourcesDialog2IsCity(o) || IsUsableAirfield(o); });
    AddFlowRows(consumption, false, [](CPoiObject& o) { return !ResourcesDialog2IsCity(o) && !IsUsableAirfield(o); });
    AddSeparator(consumption);
    AddTradeRows(consumption, CTradeAgreement::enumIron, false);
    AddTotalRow(consumption, consumption.total);
}

void CResourcesDialog2::AddUnitTypeRows(SColumn& column, const CString& good) {
    (void)good;
    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    if (!unitset) return;
    // The world is not tested here, since BuildReport calls the builders only when there is one.
    // The list is fetched once and walked again for each type.
    const auto objects = m_pWorld->GetAllObjects();
    for (const auto& type : unitset->GetCombatUnitTypes()) {
        double sum = 0.0;
        for (IWorldPoi* poi : objects) {
            CPoiObject* object = OwnedObject(poi);
            const auto* unit = dynamic_cast<const CUnit*>(object);
            // Units are matched to the type by name. The unit is null whenever the object is, so
            // the object needs no test of its own.
            if (unit && unit->GetTemplate() && unit->GetTemplate()->GetCombatUnitTypeName() == type->GetName())
                sum += CostOf(*object);
        }
        // One row stands for all units of a type: three units costing 1.5 each show as 4.5. Types
        // that cost nothing are left out.
        if (sum <= 0.0) continue;
        AddLabelRow(column, CString(), type->GetName() + L" " + GetLanguageText(435, L"Units"), sum, kResourcesDialog2White, true);
        column.total += sum;
    }
    // A unit of no known type still counts: a row of its own.
    AddObjectRows(column, [&](CPoiObject& object) {
        const auto* unit = dynamic_cast<const CUnit*>(&object);
        if (!unit) return 0.0;
        const CString type = unit->GetTemplate() ? unit->GetTemplate()->GetCombatUnitTypeName() : CString();
        const auto& types = unitset->GetCombatUnitTypes();
        const bool known = std::any_of(types.begin(), types.end(), [&](const auto& t) { return t->GetName() == type; });
        // Units whose type was summed above return 0, so their cost is not counted a second time.
        return known ? 0.0 : CostOf(object);
    });
}

// Units are summed by their type; anything else (a group, an airfield being
// disbanded) gets a row of its own.
static bool ResourcesDialog2IsOther(CPoiObject& o) {
    return !dynamic_cast<CUnit*>(&o) && !IsUsableAirfield(o) && !ResourcesDialog2IsCity(o);
}

void CResourcesDialog2::BuildOil(SColumn& production, SColumn& consumption) {
    const CString good = L"Oil";
    AddFlowRows(production, true, ResourcesDialog2IsSite);
    AddSeparator(production);
    AddFlowRows(production, true, ResourcesDialog2IsCity);
    AddSeparator(production);
    AddTradeRows(production, CTradeAgreement::enumOil, true);

    // The refineries turn at most their capacity of the fields' oil.
    const auto objects = m_pWorld->GetAllObjects();
    // Both sums have to be complete before the first refinery row, because the share each building
    // gets depends on the totals of all cities.
    double fields = 0.0, capacity = 0.0;
    for (IWorldPoi* poi : objects) {
        CPoiObject* object = OwnedObject(poi);
        if (const auto* site = dynamic_cast<const CResourceSource*>(object); site && site->GetResourceName() == good)
            fields += site->GetSiteRate();
        if (const auto* city = dynamic_cast<const CCity*>(object))
            for (const CBuildingDescription* building : city->GetBuildings())
                if (building) capacity += building->m_fOilProductionUptoDouble;
    }
    const SRefineryBalance balance = ComputeRefineryBalance(fields, capacity);
    double refined = 0.0;
    for (IWorldPoi* poi : objects) {
        CPoiObject* object = OwnedObject(poi);
        if (const auto* city = dynamic_cast<const CCity*>(object)) {
            for (const CBuildingDescription* building : city->GetBuildings()) {
                if (!building || building->m_fOilProductionUptoDouble <= 0.0f) continue;
                // Each refinery gets the same share of its own capacity: a share of 0.5 and a
                // capacity of 6 give a row of 3.0. The row carries the city's id, so a click leads
                // to the city, and a city with two refineries has two rows.
                const double v = balance.share * building->m_fOilProductionUptoDouble;
                refined += v;
                AddObjectRow(production,
                             FormatString(L"%s (%s)", city->GetName().GetString(),
                                          building->m_strExternalName.GetString()),
                             v, city->GetId());
            }
        } else if (object && IsUsableAirfield(*object)) {
            // An airfield's gain is its own flow and not part of the national figure, so it is
            // kept out of the refined sum.
            const double v = GainOf(*object);
            if (v > 0.0) AddObjectRow(production, object->GetName(), v, object->GetId());
        }
    }
    // The refinery rows already account for this part of the national oil. Passing their sum keeps
    // it from being counted twice.
    AddNationalRest(production, consumption, refined);
    AddTotalRow(production, production.total);
    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    // Asks whether the unit set has any refinery at all, so the summary also appears for a player
    // who has built none.
    const bool refineries = unitset && std::any_of(unitset->GetBuildings().begin(), unitset->GetBuildings().end(),
                                                   [](const auto& b) { return b->m_fOilProductionUptoDouble > 0.0f; });
    if (refineries) {
        // The rows from here on repeat figures for information below the total. They go through
        // AddLabelRow and so do not change it.
        production.y += kRowHeight;
        AddLabelRow(production, CString(), GetLanguageText(1265, L"Produced by Oil Fields:"), fields, kResourcesDialog2White);
        AddLabelRow(production, CString(), GetLanguageText(1266, L"Produced by Refineries:"), balance.refined, kResourcesDialog2White);
        AddLabelRow(production, CString(), GetLanguageText(1267, L"Refinery Capacity:"), capacity, kResourcesDialog2White);
    }

    // Usable airfields and cities come first, then everything that is no unit, and the units
    // follow summed by type. Each owned object belongs to one of the three groups.
    AddFlowRows(consumption, false, [](CPoiObject& o) { return IsUsableAirfield(o) || ResourcesDialog2IsCity(o); });
    AddFlowRows(consumption, false, ResourcesDialog2IsOther);
    AddSeparator(consumption);
    AddUnitTypeRows(consumption, good);
    AddSeparator(consumption);
    AddTradeRows(consumption, CTradeAgreement::enumOil, false);
    AddTotalRow(consumption, consumption.total);
}

void CResourcesDialog2::BuildFood(SColumn& production, SColumn& consumption) {
    const CString good = L"Food";
    const int player = m_pWorld->GetOwnPlayer();
    // The rows that count use the world's own player, while the information below the total uses
    // the player shown on the game screen.
    const int shownPlayer = LocalPlayerNumber(*m_pWorld);
    AddFlowRows(production, true, ResourcesDialog2IsSite);
    AddSeparator(production);
    AddFlowRows(production, true, ResourcesDialog2IsCity);
    AddFlowRows(production, true, [](CPoiObject& o) { return !ResourcesDialog2IsSiteOrCity(o); });
    AddSeparator(production);
    AddTradeRows(production, CTradeAgreement::enumFood, true);

    // The land-food buildings at most double the connected food; each row
    // its share of what they add.
    const auto objects = m_pWorld->GetAllObjects();
    // The capacity of all cities is summed first, since the share used for the rows depends on it.
    double capacity = 0.0;
    for (IWorldPoi* poi : objects)
        if (const auto* city = dynamic_cast<const CCity*>(OwnedObject(poi)))
            for (const CBuildingDescription* building : city->GetBuildings())
                if (building) capacity += building->m_fLandFoodProductionUptoDouble;
    const double land = m_pWorld->GetFoodIncome(shownPlayer);
    const double sea = m_pWorld->GetUnconnectedFoodIncome(shownPlayer);
    const double share = LandFoodShare(m_pWorld->GetConnectedFood(player, 1.0f), capacity);
    double shown = 0.0;
    for (IWorldPoi* poi : objects)
        if (const auto* city = dynamic_cast<const CCity*>(OwnedObject(poi)))
            for (const CBuildingDescription* building : city->GetBuildings()) {
                if (!building || building->m_fLandFoodProductionUptoDouble <= 0.0f) continue;
                // A share of 0.8 and a building figure of 5 give a row of 4.0. The amounts are
                // also gathered in shown, to be taken off the national figure later.
                const double v = share * building->m_fLandFoodProductionUptoDouble;
                shown += v;
                AddObjectRow(production,
                             FormatString(L"%s (%s)", city->GetName().GetString(),
                                          building->m_strExternalName.GetString()),
                             v, city->GetId());
            }
    const double credits = m_pWorld->GetFoodProvidedToUnits(player, 1.0f);
    // Credits belong to the national figure too, so they go both into the total and into shown.
    if (credits > 0.0) {
        AddLabelRow(production, CString(), GetLanguageText(2213, L"Food Credits:"), credits, kResourcesDialog2White, true);
        production.total += credits;
        shown += credits;
    }
    // With 4 from buildings and 2 from credits shown, a national 7 leaves a row of 1.0.
    AddNationalRest(production, consumption, shown);
    AddTotalRow(production, production.total);
    // The total is printed by now. Whatever follows in this column only moves y, so
    // m_dProductionTotal still matches the printed figure.
    production.y += kRowHeight;
    AddLabelRow(production, GetLanguageText(1268, L"Land Resources:"), CString(), land, kResourcesDialog2White);
    AddLabelRow(production, GetLanguageText(1269, L"Sea Resources:"), CString(), sea, kResourcesDialog2White);
    AddLabelRow(production, CString(), GetLanguageText(2213, L"Food Credits:"),
                m_pWorld->GetFoodProvidedToUnits(shownPlayer, 1.0f), kResourcesDialog2White);

    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    auto addCaption = [&](const CString& caption) {
        AddControl(caption, CRect(production.x, production.y, production.x + kRowWidth, production.y + kRowHeight), 0);
        production.y += kRowHeight;
    };
    const CString none = L"  " + GetLanguageText(58, L"( none )");
    addCaption(GetLanguageText(464, L"City Improvements:"));
    // Records whether the list got a row; if not, the text for none takes its place. It is reset
    // before the technologies.
    bool any = false;
    if (unitset)
        for (const auto& building : unitset->GetBuildings()) {
            const float v = building->m_fLandFoodProductionUptoDouble;
            if (v <= 0.0f) continue;
            int n = 0;
            for (IWorldPoi* poi : objects)
                if (const auto* city = dynamic_cast<const CCity*>(OwnedObject(poi))) n += city->CountBuildings(*building);
            if (n <= 0) continue;
            // The figure is capped at the land income: three buildings of 2 each with a land
            // income of 5 show 5.0 and not 6.0.
            AddLabelRow(production, CString(),
                        FormatString(L"  %d x %s", n, building->m_strExternalName.GetString()),
                        std::min(static_cast<double>(n) * v, land), kResourcesDialog2White);
            any = true;
        }
    if (!any) addCaption(none);
    addCaption(GetLanguageText(1270, L"Technology:"));
    any = false;
    if (unitset)
        for (const bool landPass : {true, false})
            for (const auto& technology : unitset->GetTechnologies()) {
                const float m = landPass ? technology->m_fNationalLandFoodMultiplier
                                         : technology->m_fNationalSeaFoodMultiplier;
                // The land pass runs first and the sea pass second, so a technology with both
                // multipliers is listed twice. A multiplier of 0.1 on a land income of 40 shows
                // 4.0.
                if (m <= 0.0f || !technology->IsKnownByPlayer(shownPlayer)) continue;
                AddLabelRow(production, CString(), L"  " + technology->GetDisplayName(), (landPass ? land : sea) * m,
                            kResourcesDialog2White);
                any = true;
            }
    if (!any) addCaption(none);

    AddFlowRows(consumption, false, [](CPoiObject& o) { return IsUsableAirfield(o) || ResourcesDialog2IsCity(o); });
    AddFlowRows(consumption, false, ResourcesDialog2IsOther);
    AddSeparator(consumption);
    // Adds nothing without a unit set, as the types to sum by come from there.
    AddUnitTypeRows(consumption, good);
    AddSeparator(consumption);
    AddTradeRows(consumption, CTradeAgreement::enumFood, false);
    AddTotalRow(consumption, consumption.total);
}
