/*
 * Builds and runs a spreadsheet of the own player's cities, with three buttons to a row.
 * OnInitDialog sorts the cities, picks the building columns from them and only then creates the
 * rows, because FillRow places its icons by m_Columns. m_pWorld has to be set before the dialog
 * opens; without it the list stays empty. Clicks arrive in OnButtonGroupClicked, which finds the
 * cell by its control id and either selects the city and closes the list, or opens the city's
 * dialog and then fills that row again.
 */
#include "ui/ingame/CityListDialog.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include "app/Preferences.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "core/ListSort.h"
#include "mapview/GLMapWindow2.h"
#include "objects/City.h"
#include "objects/Unit.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/Unitset.h"
#include "app/CommonState.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/InGameDialogs.h"
#include "ui/ingame/ObjectPictures.h"
#include "toolkit/BCButton.h"
#include "toolkit/MaskedBitmap.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kCityListDialogWhite = RGB(255, 255, 255);
constexpr COLORREF kHeaderGrey = RGB(240, 240, 240);

// Compares addresses, not contents, so building must be the very record the city hands out; an
// equal copy would not be found.
bool HasBuilding(const CCity& city, const CBuildingDescription* building) {
    std::vector<const CBuildingDescription*> owned;
    city.CollectBuildings(owned);
    return std::find(owned.begin(), owned.end(), building) != owned.end();
}

// A building's picture at 24 x 24 (nearest pixels, so its key colour stays
// exact), made once per picture; null without one.
constexpr int kSmallPicture = 24;
// The result, null included, is kept under the image path for the rest of the run, so a picture
// that could not be made is not tried again. The map owns the bitmap and callers only borrow it.
// key is set on every call, cached or not, because the caller needs it for drawing.
CMaskedBitmap* SmallBuildingPicture(const CBuildingDescription& building, COLORREF& key) {
    key = building.m_strImagePath.Find(L".png") >= 0 ? kCityListDialogWhite : kMagenta;
    static std::map<std::wstring, std::unique_ptr<CMaskedBitmap>> made;
    auto [at, added] = made.try_emplace(std::wstring(building.m_strImagePath.GetString()));
    if (added) {
        CMaskedBitmap* picture = RulesRecordPicture(building.m_strImagePath);
        const int w = picture ? picture->GetWidth() : 0, h = picture ? picture->GetHeight() : 0;
        if (w > 0 && h > 0) {
            auto small = std::make_unique<CMaskedBitmap>();
            if (small->CreateCompatibleBitmap(nullptr, kSmallPicture, kSmallPicture)) {
                // Multiplying before dividing keeps the source index inside the picture: at a
                // width of 64, x = 23 reads pixel 23 * 64 / 24 = 61.
                for (int y = 0; y < kSmallPicture; ++y)
                    for (int x = 0; x < kSmallPicture; ++x)
                        small->SetPixel(x, y, picture->GetPixel(x * w / kSmallPicture, y * h / kSmallPicture));
                at->second = std::move(small);
            }
        }
    }
    return at->second.get();
}

}  // namespace

// Equal productions answer true both ways round, so this is not a strict ordering and must not be
// handed to std::sort, which requires one.
bool CompareCitiesByProduction(CCity* const& a, CCity* const& b) {
    return a->GetProduction(false, false) >= b->GetProduction(false, false);
}

CCityListDialog::CCityListDialog(CWnd* parent) : CCustomDialog(134, parent) {}

// The sheet's cell lists hold plain pointers to these buttons, which m_Cells owns; they are freed
// here while the sheet still exists.
CCityListDialog::~CCityListDialog() {
    m_Cells.clear();
}

// Reads m_nMinWidth and m_nMinHeight, so both must be set before the call. A corner of -1, -1
// means no stored place: only the size is applied. The default rectangle thus gives 780 - (-1) =
// 781 by 501.
void CCityListDialog::ApplyStoredRect() {
    SDialogRect r{-1, -1, 780, 500};
    if (g_pPreferences) r = g_pPreferences->GetCityListDialogRect();
    int width = std::max(m_nMinWidth, r.right - r.left), height = std::max(m_nMinHeight, r.bottom - r.top);
    if (r.left == -1 && r.top == -1) {
        SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
        return;
    }
    // A stored place off the screen (another monitor once, or a damaged
    // file) is pulled back onto it.
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // The size is cut to the screen first, because std::clamp needs an upper bound that is not
    // below 0. On a 1920-pixel screen, a 781-pixel window stored at left 2500 moves to 1139.
    if (screenW > 0 && screenH > 0) {
        width = std::min(width, screenW);
        height = std::min(height, screenH);
        r.left = std::clamp(r.left, 0, screenW - width);
        r.top = std::clamp(r.top, 0, screenH - height);
    }
    SetWindowPos(nullptr, r.left, r.top, width, height, SWP_NOZORDER);
}

BOOL CCityListDialog::OnInitDialog() {
    CCustomDialog::OnInitDialog();
    SetCaption(GetLanguageText(461, L"City List"));
    m_nMinWidth = 500;
    m_nMinHeight = 400;
    ApplyStoredRect();
    ShowCloseButton(true);
    m_bResizable = true;
    CRect client;
    GetClientRect(&client);

    m_wndFrame.Create(CRect(25, 45, client.Width() - 50, client.Height() - 105), this);
    m_Sheet.CreateSpreadsheet(2, 2, client.Width() - 53, client.Height() - 108, 25, 130, &m_wndFrame);

    m_lblCorner.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 130, 25), &m_Sheet);
    m_lblCorner.m_crBackground = kHeaderGrey;
    m_lblCorner.AddText(GetLanguageText(462, L"City:"), 15, 5);

    // The cities, largest production first.
    CListSort<CCity*> sorted(&CompareCitiesByProduction);
    // The cast drops everything that is not a city; removed cities and those of other players are
    // passed over too.
    if (m_pWorld)
        for (IWorldPoi* poi : m_pWorld->GetAllObjects())
            if (auto* city = dynamic_cast<CCity*>(poi);
                city && !city->IsRemoved() && city->GetViewStateOwner() == m_pWorld->GetOwnPlayer())
                sorted.AddSorted(city);
    m_Cities.assign(sorted.begin(), sorted.end());

    // The building columns: the unit set's buildings some listed city has.
    if (const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr)
        for (const auto& building : unitset->GetBuildings())
            if (std::any_of(m_Cities.begin(), m_Cities.end(),
                            [&](CCity* c) { return HasBuilding(*c, building.get()); }))
                m_Columns.push_back(building.get());
    // Fixed from here on: the header position and each row's icons are computed from this same
    // count.
    const int columns = static_cast<int>(m_Columns.size());

    m_lblColumnHeader.CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 2000, 25), &m_Sheet.m_ColumnHeader);
    m_lblColumnHeader.m_crBackground = kHeaderGrey;
    m_lblColumnHeader.AddText(GetLanguageText(463, L"Production:"), 5, 5);
    m_lblColumnHeader.AddText(GetLanguageText(438, L"Completed:"), 205, 5);
    m_lblColumnHeader.AddText(GetLanguageText(464, L"City Improvements:"), 305, 5);
    // Up to three columns the header stays at 425; four columns push it to 4 * 32 + 325 = 453.
    m_lblColumnHeader.AddText(GetLanguageText(465, L"Units:"), UnitsHeaderX(columns), 5);

    int widest = 800;
    int k = 0;
    for (CCity* city : m_Cities) {
        const int y = kRowHeight * k;
        // Control ids run in pairs, so row 3 has 10006 for its name and 10007 for its production
        // cell.
        SCell name{std::make_unique<CBCButton>(), city, L"CityName"};
        name.button->Create(city->GetName(), WS_CHILD | WS_VISIBLE, CRect(0, y, 130, y + kRowHeight), &m_Sheet.m_RowHeader,
                            10000 + 2 * k);
        name.button->m_crBackground = kCityListDialogWhite;
        name.button->m_nCaptionX = 58;
        AddObjectPictureToButton(*city, *name.button, 26, 19);
        SCell build{std::make_unique<CBCButton>(), city, L"CityBuild"};
        build.button->Create(L"", WS_CHILD | WS_VISIBLE, CRect(0, y, 200, y + kRowHeight), &m_Sheet.m_Body,
                             10000 + 2 * k + 1);
        build.button->m_crBackground = kCityListDialogWhite;
        SCell details{std::make_unique<CBCButton>(), city, L"CityDetails"};
        // The details cells share one id, so a click cannot tell their rows apart; the click
        // handler does nothing for them.
        details.button->Create(L"", WS_CHILD | WS_VISIBLE, CRect(200, y, 1000, y + kRowHeight), &m_Sheet.m_Body, 0xFFFF);
        details.button->m_crBackground = kCityListDialogWhite;
        const int needed = FillRow(*city, *build.button, *details.button);
        // With up to three columns, twelve units need 245 + 12 * 30 + 200 = 805, so the cell
        // outgrows its 800 pixels and is widened, keeping its place.
        if (needed > 800) details.button->SetWindowPos(nullptr, 0, 0, needed, kRowHeight, SWP_NOMOVE | SWP_NOZORDER);
        // The details cell starts 200 pixels into the body, behind the production cell, so that
        // offset counts towards the scrollable width.
        widest = std::max(widest, needed + 200);
        m_Sheet.m_CellList1.push_back(name.button.get());
        m_Sheet.m_CellList2.push_back(build.button.get());
        m_Sheet.m_CellList3.push_back(details.button.get());
        m_Cells.push_back(std::move(name));
        m_Cells.push_back(std::move(build));
        m_Cells.push_back(std::move(details));
        ++k;
    }
    const int rowsHeight = kRowHeight * k;
    m_Sheet.m_Body.SetContentSize(widest, rowsHeight + 20);
    m_Sheet.m_ColumnHeader.SetContentSize(widest + 20, 25);
    m_Sheet.m_RowHeader.SetContentSize(130, rowsHeight + 40);
    m_Sheet.ShowWindow(SW_SHOW);
    AddCloseButton();
    // Set last, so that size messages sent while the dialog is being built, such as from
    // ApplyStoredRect, do not lay out the frame and sheet early.
    m_bOpened = true;
    return TRUE;
}

// Clears both buttons before adding anything, so it can be run again on a row that is already
// filled.
int CCityListDialog::FillRow(CCity& city, CBCButton& production, CBCButton& details) {
    production.ClearTexts();
    production.ClearImages();
    details.ClearTexts();
    details.ClearImages();
    const int columns = static_cast<int>(m_Columns.size());
    const CBuildOption* option = city.GetBuildQueueCount() > 0 ? GetBuildOption(city.GetBuildQueueItem(0)) : nullptr;
    if (option) {
        CString name = option->GetDisplayName();
        // Money shows half the city's production as income: a production of 12 reads 6.0 per turn.
        if (city.GetBuildQueueItem(0) == L"<Money>") {
            CString money;
            money.Format(GetLanguageText(441, L" ($%1.1f / turn)"), city.GetProduction(false, false) * 0.5f);
            name += money;
        }
        production.AddText(name, 60, 13);
    } else {
        production.AddText(GetLanguageText(466, L"No Orders"), 60, 13);
    }
    if (city.GetBuildQueueCount() > 0) {
        const CString first = city.GetBuildQueueItem(0);
        // The star stays when the option is unknown or has no positive cost, as no number of turns
        // can be given then.
        CString turns = L"*";
        if (option && option->GetProductionCost() > 0.0f) {
            const float total = GetBuildOptionTurns(first, city);
            const float remaining = GetTurnsToBuildInCity(0, city);
            // An item with all its turns still ahead shows one number, such as 4.0; one already
            // begun shows remaining and total, such as 2.5/4.0.
            if (remaining == total)
                turns.Format(GetLanguageText(468, L"%0.1f Turns"), total);
            else
                turns.Format(GetLanguageText(467, L"%0.1f/%0.1f Turns"), remaining, total);
        }
        details.AddText(turns, 5, 13);
    }
    // A building the city lacks leaves its 32-pixel slot empty, so the same building stands at the
    // same x in each row; column 2 is at 164.
    for (int i = 0; i < columns; ++i)
        if (HasBuilding(city, m_Columns[i])) {
            COLORREF key = kMagenta;
            if (CMaskedBitmap* picture = SmallBuildingPicture(*m_Columns[i], key))
                details.AddImage(picture, 100 + 32 * i, 3, key, FALSE);
            else
                details.AddText(m_Columns[i]->m_strExternalName.Left(3), 100 + 32 * i, 13);  // a rules set without it
        }
    std::vector<IWorldPoi*> units;
    city.CollectContainedUnits(units);
    // Only objects that are drawn advance x, so skipped ones leave no gap between the icons.
    int x = UnitsStartX(columns);
    for (IWorldPoi* poi : units)
        if (CPoiObject* unit = poi->AsPoiObject()) {
            AddObjectPictureToButton(*unit, details, x + 15, 20);
            x += 30;
        }
    production.Invalidate();
    details.Invalidate();
    // The extra 200 pixels leave room to the right of the last unit.
    return x + 200;
}

void CCityListDialog::OnButtonGroupClicked(UINT id) {
    for (SCell& cell : m_Cells) {
        if (!cell.button || cell.button->GetDlgCtrlID() != static_cast<int>(id)) continue;
        CCity* city = cell.city;
        if (cell.key == L"CityName") {
            float x = 0, y = 0;
            city->GetPosition(x, y);
            if (m_pScreen) {
                if (CGLMapWindow2* map = m_pScreen->GetMapWindow())
                    map->ShowMapPoint(static_cast<int>(x), static_cast<int>(y));
                // The old selection is cleared before the city is selected, and the orders panel
                // is updated last so that it sees the new selection.
                m_pScreen->DeselectAllObjects();
                m_pScreen->ClearSelectionList();
                city->SetSelected(true);
                m_pScreen->UpdateUnitOrdersPanel();
                if (g_pPreferences && g_pPreferences->GetShowYellowHighlightCircle())
                    m_pScreen->SetMapHighlight(x, y, 60);
            } else {
                city->SetSelected(true);
            }
            // Posted rather than called, so the list closes only after this click has been dealt
            // with; OnOK then stores the window's place as well.
            PostMessage(WM_COMMAND, IDOK, 0);
        } else if (cell.key == L"CityBuild") {
            // Orders may have changed in the dialog, so this row is filled again afterwards. The
            // order of the rows and the building columns stay as they were on opening.
            RunCityDialog(*city);
            CBCButton* details = nullptr;
            // The details cell is looked up by city and key, since its id is not unique.
            for (SCell& other : m_Cells)
                if (other.city == city && other.key == L"CityDetails") details = other.button.get();
            if (details) FillRow(*city, *cell.button, *details);
        }
        return;
    }
    // An id that belongs to no cell is left to the base class.
    CCustomDialog::OnButtonGroupClicked(id);
}

// The rectangle is read while the window still exists, in the same screen coordinates and corner
// form that ApplyStoredRect takes back.
void CCityListDialog::OnOK() {
    CRect r;
    GetWindowRect(&r);
    if (g_pPreferences) g_pPreferences->SetCityListDialogRect({r.left, r.top, r.right, r.bottom});
    CCustomDialog::OnOK();
}

void CCityListDialog::OnSize(UINT type, int cx, int cy) {
    if (m_bOpened && m_wndFrame.m_hWnd) {
        // These margins repeat those of OnInitDialog and must change together with them: a client
        // width of 781 gives a frame of 731 and a sheet of 728.
        m_wndFrame.MoveWindow(25, 45, cx - 50, cy - 105, TRUE);
        m_Sheet.MoveWindow(2, 2, cx - 53, cy - 108, TRUE);
    }
    CCustomDialog::OnSize(type, cx, cy);
}
