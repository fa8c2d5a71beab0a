// The reports panel's selection view: what is selected on the map.
#include <algorithm>

#include "app/CommonState.h"
#include "app/Preferences.h"
#include "app/VrelApp.h"
#include "core/LanguageTable.h"
#include "objects/Airfield.h"
#include "objects/City.h"
#include "objects/PoiMobile.h"
#include "objects/Unit.h"
#include "objects/UnitOrder.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildCompletion.h"
#include "rules/BuildOption.h"
#include "rules/BuildingDescription.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/ingame/ReportsTexts.h"
#include "ui/ingame/ReportsWindow.h"
#include "world/WorldDesc.h"

namespace {

constexpr COLORREF kReportsSelectionWhite = RGB(255, 255, 255);
constexpr COLORREF kGrey = RGB(120, 120, 120);
constexpr COLORREF kKey = RGB(255, 0, 255);

}  // namespace

// The multiplier becomes a signed percentage relative to 1, cut toward zero by the cast. A
// multiplier of 1.25 gives "(+25% Attack)", and one below 1 shows a minus sign. A translated text
// 2371 must keep one integer placeholder and the doubled percent sign, because it is used as the
// format string.
CString ExperienceRowText(const CString& levelName, float multiplier) {
    CString attack;
    attack.Format(GetLanguageText(2371, L"(%+d%% Attack)"), static_cast<int>(multiplier * 100.0f - 100.0f));
    CString text;
    text.Format(L"%s %s %s", GetLanguageText(2370, L"Experience:").GetString(), levelName.GetString(),
                attack.GetString());
    return text;
}

// Appends one label to m_SelectionRows, which owns it, and moves y down by the label's height so
// the next call lands below. The right edge is fixed at 200, so x only indents the left side.
// Callers restyle the new label through m_SelectionRows.back(), which must happen before another
// label is added.
void CReportsWindow::AddSelectionLabel(const CString& text, int x, int& y, int height, int captionX) {
    auto label = std::make_unique<CBCButton>();
    label->Create(text, WS_CHILD | WS_VISIBLE, CRect(x, y, 200, y + height), m_pSelectionView.get(), 0xFFFF);
    label->m_crBackground = kReportsSelectionWhite;
    label->m_nCaptionX = captionX;
    m_SelectionRows.push_back(std::move(label));
    y += height;
}

void CReportsWindow::ShowSelection() {
    // When the preference is off the panel stays exactly as it was, with its old rows and view.
    // Missing preferences count as the option being on.
    if (g_pPreferences && !g_pPreferences->GetAutoSwitchToUnitOrdersWindow()) return;
    m_SelectionRows.clear();
    m_pSelectionView->SetContentSize(100, 100);
    CWorldDesc* world = ShownWorld();
    bool any = false;
    // Only cities, airfields and mobiles count as a selection here. BuildSelectionView repeats
    // this condition, so a change to one has to be made in both, or the view could open for an
    // object that gets no rows.
    if (world)
        for (IWorldPoi* poi : world->GetAllObjects())
            if (poi->IsSelected() &&
                (poi->GetKind() == enumPoiCity || poi->GetKind() == enumPoiAirfield || poi->IsMobile()))
                any = true;
    if (any) {
        BuildSelectionView();
        SelectView(3);
    } else {
        // With nothing to show the panel goes back to the tab that was open last.
        SelectView(m_nLastTabView);
    }
    // Runs on both paths, since the summary rows have to follow the selection whether or not this
    // view is the one shown.
    RefreshRowHighlights();
}

void CReportsWindow::BuildSelectionView() {
    m_SelectionRows.clear();
    m_pSelectionView->SetContentSize(100, 100);
    CWorldDesc* world = ShownWorld();
    // The objects are gathered first and laid out afterwards, so an empty result can leave through
    // the last tab before any row is made. Objects that are not a CPoiObject are passed over.
    std::vector<CPoiObject*> selected;
    if (world)
        for (IWorldPoi* poi : world->GetAllObjects()) {
            CPoiObject* object = poi->AsPoiObject();
            if (object && object->IsSelected() &&
                (object->GetKind() == enumPoiCity || object->GetKind() == enumPoiAirfield || object->IsMobile()))
                selected.push_back(object);
        }
    if (selected.empty()) {
        SelectView(m_nLastTabView);
        return;
    }
    int y = 4;
    // One y runs through all selected objects. Each Add method draws at y and leaves it below its
    // own rows, so several selected objects stack in the world's order.
    for (CPoiObject* object : selected) {
        if (object->GetKind() == enumPoiCity)
            AddCitySelection(*object, y);
        else if (object->GetKind() == enumPoiAirfield)
            AddAirfieldSelection(*object, y);
        else
            AddMobileSelection(*object, y);
    }
    // Five units of margin are left below the last row.
    m_pSelectionView->SetContentSize(100, y + 5);
}

void CReportsWindow::AddCitySelection(CPoiObject& object, int& y) {
    auto& city = static_cast<CCity&>(object);
    // The caption is placed with a copy of y because it is 39 high while the block below starts 41
    // further down. Passing y itself would advance it by 39 only.
    int top = y;
    AddSelectionLabel(city.GetName(), 0, top, 39, 58);
    AddObjectPictureToButton(city, *m_SelectionRows.back(), 26, 19);
    y += 41;
    // Grey placeholder for an empty list. The bold font belongs to the application object, so
    // without one the label keeps its default font.
    auto none = [&](bool bold) {
        AddSelectionLabel(GetLanguageText(2314, L"( None )"), 15, y, 20, 31);
        m_SelectionRows.back()->m_crText = kGrey;
        if (bold && g_pApp) m_SelectionRows.back()->m_pCaptionFont = &g_pApp->m_Font14Bold;
    };
    // The build queue is shown only when the city belongs to the player whose view is shown; the
    // improvements below are listed for any selected city.
    if (city.GetOwner() == ShownPlayer()) {
        AddSelectionLabel(GetLanguageText(2313, L"Build Orders"), 15, y, 20, 21);
        if (city.GetBuildQueueCount() == 0) none(true);
        for (int i = 0; i < city.GetBuildQueueCount(); ++i) {
            // An entry with no matching build option is shown under its raw queue name. The entry
            // "<Money>" gets no turn count; the others read like "Name (2.5 Turns)", with the
            // turns worked out from the entry's position in the queue.
            const CString entry = city.GetBuildQueueItem(i);
            const CBuildOption* option = GetBuildOption(entry);
            const CString name = option ? option->GetDisplayName() : entry;
            CString text = name;
            if (entry != L"<Money>")
                text.Format(GetLanguageText(1079, L"%s (%0.1f Turns)"), name.GetString(), GetTurnsToBuildInCity(i, city));
            AddSelectionLabel(text, 15, y, 20, 31);
        }
        y += 2;
    }
    AddSelectionLabel(GetLanguageText(2315, L"Improvements"), 15, y, 20, 21);
    std::vector<const CBuildingDescription*> buildings;
    city.CollectBuildings(buildings);
    if (buildings.empty()) none(false);
    for (const CBuildingDescription* building : buildings) AddSelectionLabel(building->m_strExternalName, 15, y, 20, 31);
}

void CReportsWindow::AddAirfieldSelection(CPoiObject& object, int& y) {
    auto& airfield = static_cast<CAirfield&>(object);
    AddSelectionLabel(airfield.GetName(), 0, y, 39, 58);
    // The picture goes on the last row added, so this has to follow the caption label directly.
    AddObjectPictureToButton(airfield, *m_SelectionRows.back(), 26, 19);
    auto none = [&](bool bold) {
        AddSelectionLabel(GetLanguageText(2314, L"( None )"), 15, y, 20, 31);
        m_SelectionRows.back()->m_crText = kGrey;
        if (bold && g_pApp) m_SelectionRows.back()->m_pCaptionFont = &g_pApp->m_Font14Bold;
    };
    if (airfield.IsOwnedByLocalPlayer()) {
        AddSelectionLabel(GetLanguageText(2313, L"Build Orders"), 15, y, 20, 21);
        const auto& queue = airfield.GetImprovementQueue();
        if (queue.empty()) none(true);
        const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
        // Entries the rules set does not know are skipped, but i keeps counting over the full
        // queue, since the remaining cost is asked for by queue position. Without a rules set no
        // entry is listed.
        for (size_t i = 0; i < queue.size(); ++i) {
            const CAirfieldImprovement* desc = unitset ? unitset->FindAirfieldImprovement(queue[i]) : nullptr;
            if (!desc) continue;
            CString text;
            text.Format(GetLanguageText(1079, L"%s (%0.1f Turns)"), desc->m_strExternalName.GetString(),
                        airfield.GetRemainingImprovementCost(static_cast<int>(i)));
            AddSelectionLabel(text, 15, y, 20, 31);
        }
        y += 2;
    }
    AddSelectionLabel(GetLanguageText(2315, L"Improvements"), 15, y, 20, 21);
    if (airfield.GetImprovements().empty()) none(false);
    // Null improvements are passed over. The placeholder above depends on the list being empty,
    // not on how many rows this loop adds.
    for (const CAirfieldImprovement* improvement : airfield.GetImprovements())
        if (improvement) AddSelectionLabel(improvement->m_strExternalName, 15, y, 20, 31);
}

// Builds the caption, then the experience row, then one row per order. Only a CUnit has a type,
// hit points and experience; other mobiles show their name alone. The order rows come last because
// the method returns before them for other players' objects.
void CReportsWindow::AddMobileSelection(CPoiObject& object, int& y) {
    auto* unit = dynamic_cast<CUnit*>(&object);
    CString caption = object.GetName();
    // A named unit shows its name with the type on the line below, an unnamed one just the type. A
    // unit without a template falls back to the object's name.
    if (unit && unit->GetTemplate() && !object.GetName().IsEmpty())
        caption.Format(L"%s\n%s", object.GetName().GetString(), unit->GetTemplate()->GetExternalName().GetString());
    else if (unit && unit->GetTemplate())
        caption = unit->GetTemplate()->GetExternalName();
    if (unit) {
        CString hp;
        hp.Format(L"\n%s %d/%d", GetLanguageText(1895, L"HP:").GetString(), unit->GetHitPoints(),
                  unit->GetMaxHitPoints());
        caption += hp;
    }
    // The row grows with its text but never drops below 39, which leaves room for the picture
    // placed at 26, 19.
    const int height = std::max(39, static_cast<int>(GetTextSize(caption, 800, nullptr).cy));
    AddSelectionLabel(caption, 0, y, height, 58);
    AddObjectPictureToButton(object, *m_SelectionRows.back(), 26, 19);

    const CUnitset* unitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
    // Experience is shown only if the rules set has a positive threshold for level 1, and an empty
    // level name also suppresses the row.
    if (unit && unitset && unitset->GetExperienceThreshold(1) > 0.0f) {
        const CString level = unit->GetExperienceLevelName();
        if (!level.IsEmpty()) {
            AddSelectionLabel(ExperienceRowText(level, unit->GetExperienceMultiplier()), 0, y, 20, 17);
            CBCButton* row = m_SelectionRows.back().get();
            CMaskedBitmap* rank = InGamePicture(L"Data\\Images\\RankSmall.bmp");
            // The clamp keeps the level inside the four rows of kRankY. Row n holds the heights
            // for n marks: level 2 draws two at 4 and 8, level 3 draws three at 2, 6 and 10, and
            // level 0 draws none.
            const int n = std::clamp(unit->GetExperienceLevel(), 0, 3);
            static const int kRankY[4][3] = {{0, 0, 0}, {6, 0, 0}, {4, 8, 0}, {2, 6, 10}};
            for (int i = 0; i < n; ++i) row->AddImage(rank, 8, kRankY[n][i], kKey, FALSE);
        }
    }
    if (object.GetOwner() != ShownPlayer()) return;
    // A game mobile keeps its orders itself (it lists none through CollectOrders).
    auto* mobile = dynamic_cast<CPoiMobile*>(&object);
    // An object that is not a CPoiMobile gives a count of 0, so mobile is never null inside the
    // loop.
    const int count = mobile ? mobile->GetOrderCount() : 0;
    for (int i = 0; i < count; ++i) {
        CUnitOrder* order = mobile->GetOrderAt(i);
        if (!order) continue;
        CString text;
        const wchar_t* image = nullptr;
        int ix = 11, iy = 2;
        // Fills text and image for orders that go somewhere. The target object's name is used if
        // there is one, otherwise the aim point rounded to whole numbers, so 12.4 and 7.6 read
        // "12,8".
        auto target = [&](int textId, const wchar_t* english) {
            CString place;
            if (CPoiObject* poi = order->GetTargetObject())
                place = poi->GetName();
            else
                place.Format(L"%1.0f,%1.0f", order->m_fAimX, order->m_fAimY);
            text = GetLanguageText(textId, english) + L" " + place;
            image = L"Data\\Images\\MoveTo-Icon.bmp";
        };
        switch (order->GetType()) {
            case 1:
            case 5: target(2302, L"Move To"); break;
            case 2: target(2303, L"Enter"); break;
            case 3: target(2304, L"Exit"); break;
            case 4: {
                CPoiObject* first = order->GetTargetObject();
                // Without a target the text stays empty and the order gets no row.
                if (!first) break;
                // The main target joins the candidates, and sorting brings equal ids together so
                // that unique can drop the repeats. Candidates 7 and 3 with target 7 give 3, 7, so
                // each target is named once.
                std::vector<int> ids(order->m_lstCandidates.begin(), order->m_lstCandidates.end());
                ids.push_back(first->GetId());
                std::sort(ids.begin(), ids.end());
                ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
                CWorldDesc* world = ShownWorld();
                for (int id : ids) {
                    // Id 0 and ids the shown world no longer resolves are skipped. If none
                    // resolves, text stays empty and the row is dropped.
                    IWorldPoi* poi = id && world ? world->GetPoi(id) : nullptr;
                    CPoiObject* aim = poi ? poi->AsPoiObject() : nullptr;
                    if (!aim) continue;
                    // A target reads "Capture" only if it is a resource source this object can
                    // capture; everything else reads "Attack". One order can mix both, with one
                    // line per target.
                    const bool capture = aim->GetKind() == enumPoiResourceSource && object.CanCaptureObject(*aim);
                    if (!text.IsEmpty()) text += L"\n";
                    text += (capture ? GetLanguageText(2305, L"Capture") : GetLanguageText(2306, L"Attack")) + L" " +
                            aim->GetName();
                }
                image = L"Data\\Images\\Attack-Icon.bmp";
                ix = 10;
                break;
            }
            case 7:
                text = GetLanguageText(2308, L"Build Airfield");
                image = L"Data\\Images\\BuildingAirfield3.png";
                iy = 4;
                break;
            case 8:
                text = GetLanguageText(2307, L"Upgrade");
                image = L"Data\\Images\\Upgrade-Purple.bmp";
                ix = 10;
                iy = 1;
                break;
            case 11:
                // The repair flag is tested first, so a unit waiting for repair shows that text
                // whatever its turn count is.
                if (order->m_bUntilRepaired) {
                    text = GetLanguageText(2309, L"Sentry Until Repaired");
                    image = L"Data\\Images\\HealthIcon.bmp";
                } else {
                    if (order->m_iSentryTurns == CUnitOrder::kSentryIndefinitely)
                        text = GetLanguageText(2310, L"Sentry");
                    else if (order->m_iSentryTurns == 1)
                        text = GetLanguageText(2311, L"Sentry for 1 Turn");
                    else if (order->m_iSentryTurns == 5)
                        text = GetLanguageText(2312, L"Sentry for 5 Turns");
                    image = L"Data\\Images\\Entrench-Small-Gray.png";
                    ix = 8;
                    iy = 3;
                }
                break;
            default: break;
        }
        // Order types without a case above leave text empty and are passed over here. A new order
        // type needs a case that sets text before it appears in the list.
        if (text.IsEmpty()) continue;
        // The row height follows the number of lines in the text, so an attack order with several
        // targets gets a taller row, plus 7 for spacing.
        const int height = static_cast<int>(GetTextSize(text, 1000, nullptr).cy) + 7;
        AddSelectionLabel(text, 15, y, height, 31);
        if (image) m_SelectionRows.back()->AddImage(InGamePicture(image), ix, iy, kKey, FALSE);
    }
}
