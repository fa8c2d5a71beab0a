/*
 * Builds the description pages for buildings and technologies out of child labels, from top to
 * bottom. Each helper places its row at a y passed by reference and moves it on, and the page
 * finally sets its content size from where y ended. A rebuild first deletes the old children and
 * then creates new ones, so nothing is updated in place. Names and costs of related records are
 * resolved through m_pUnitset, which should be set before a page is filled. Pictures come from a
 * cache shared by all pages.
 */
#include "ui/ingame/DescriptionWindows.h"

#include <filesystem>
#include <map>

#include "app/AppState.h"
#include "app/CommonState.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "platform/Paths.h"
#include "platform/gui/Font.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildingDescription.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "toolkit/BCStatic2.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/NationalFigures.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDesc.h"

namespace {
constexpr COLORREF kDescriptionWindowsWhite = RGB(255, 255, 255);
constexpr int kHeaderId = 8078;

CString DescriptionText(int id, const wchar_t* english) { return GetLanguageText(id, english); }

// As the arguments pass through a C variable argument list, strings go in as GetString() pointers
// and their types must match the format, in a translation as well.
CString Formatted(int id, const wchar_t* english, auto... args) {
    CString s;
    s.Format(DescriptionText(id, english).GetString(), args...);
    return s;
}

// The world the current screen shows and its player, when there is one.
const CWorldDesc* ShownWorld(int& player) {
    // Returning here leaves player untouched, so callers give it a starting value.
    if (!g_pMainDlg || !g_pMainDlg->GetCurrentState()) return nullptr;
    const CWorldDesc* world = g_pMainDlg->GetCurrentState()->GetWorldDesc();
    player = world ? world->GetOwnPlayer() : 0;
    return world;
}

// With 10 available and an extra of 5, a use of 4 is green because all of the extra fits, a use of
// 8 is yellow because only part of it does, and a use of 10 is red.
CMaskedBitmap* StatusSquare(int have, int used, float extra) {
    const wchar_t* file = L"Data\\Images\\SquareRed.bmp";
    if (static_cast<float>(have) >= static_cast<float>(used) + extra)
        file = L"Data\\Images\\SquareGreen.bmp";
    else if (used < have)
        file = L"Data\\Images\\SquareYellow.bmp";
    return InGamePicture(file);
}
}  // namespace

bool AreResourcesOn() {
    // Without settings to ask, resources count as on.
    const CWorldBuildDesc* settings = g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr;
    return !settings || settings->m_bResources;
}

// The cache keeps ownership, so callers must not delete the picture. The pointer stays valid as
// the map grows, because the entries hold the bitmaps through unique_ptr.
CMaskedBitmap* RulesRecordPicture(const CString& imagePath) {
    if (imagePath.IsEmpty()) return nullptr;
    static std::map<std::wstring, std::unique_ptr<CMaskedBitmap>> loaded;
    // A new path gets a null entry at once, so a missing or unreadable picture is remembered too
    // and the disk is tried only once per path. The key is the path as written: two spellings of
    // one file load it twice.
    auto [at, added] = loaded.try_emplace(std::wstring(imagePath.GetString()));
    if (added) {
        // Relative paths are resolved against the program folder, not the current directory.
        const CString full = std::filesystem::path(qel::NativePath(imagePath)).is_absolute()
                                 ? imagePath
                                 : qel::JoinPath(qel::GetProgramFolder(), imagePath);
        // This overload reports trouble through the error code instead of throwing.
        std::error_code ec;
        // A rules set may name a picture it does not ship: no picture then, and no error box.
        if (std::filesystem::is_regular_file(qel::NativePath(full), ec)) {
            at->second = std::make_unique<CMaskedBitmap>();
            // The transparent colour depends on the file type: white for paths containing ".png",
            // magenta otherwise. The search is case-sensitive, so ".PNG" gets magenta.
            const COLORREF key = imagePath.Find(L".png") >= 0 ? RGB(255, 255, 255) : kMagenta;
            // A failed load puts the entry back to null, so later calls return no picture instead
            // of an empty bitmap.
            if (!at->second->LoadImageFile(full, key, FALSE)) at->second.reset();
        }
    }
    return at->second.get();
}

// ---------------------------------------------------------------------------

CDescriptionPage::~CDescriptionPage() { DeleteLines(); }

// Pointers returned by AddHeader and AddLabel must not be kept across this call.
void CDescriptionPage::DeleteLines() {
    m_children.clear();
    m_extraStatics.clear();
}

std::vector<CString> CDescriptionPage::GetLineTexts() const {
    std::vector<CString> lines;
    for (const auto& child : m_children) {
        CString text;
        // The window text misses words added with AddText, so the pieces of a child that is a
        // CBCButton are appended to it, without a separator.
        child->GetWindowText(text);
        if (const auto* button = dynamic_cast<const CBCButton*>(child.get()))
            for (const auto& piece : button->Texts()) text += piece->m_strText;
        lines.push_back(text);
    }
    return lines;
}

CBCButton* CDescriptionPage::AddHeader(const CString& caption, CMaskedBitmap* picture, int y) {
    auto* header = new CBCButton;
    // Stored before Create runs, so the page owns the control from the start.
    m_children.emplace_back(header);
    header->Create(caption, WS_CHILD | WS_VISIBLE, CRect(5, y, 305, y + 48), this, kHeaderId);
    header->m_nCaptionX = 60;
    header->m_crBackground = kDescriptionWindowsWhite;
    // The offsets put the centre of the picture at (30, 24), halfway down the 48-pixel header and
    // left of the caption at 60, whatever the picture's size.
    if (picture)
        header->AddImage(picture, 30 - picture->GetCenterX(), 24 - picture->GetCenterY(), kMagenta, FALSE);
    return header;
}

// The text is added as a piece at textX and the window caption stays empty. An empty text gives a
// bare strip, which AddHeading uses for its line and AddDetail fills itself.
CBCStatic2* CDescriptionPage::AddLabel(const CString& text, int textX, int left, int y, int height) {
    auto* label = new CBCStatic2;
    m_children.emplace_back(label);
    label->CreateStatic(L"", WS_CHILD | WS_VISIBLE, CRect(left, y, left + 300, y + height), this);
    label->m_crBackground = kDescriptionWindowsWhite;
    if (!text.IsEmpty()) label->AddText(text, textX, 2);
    return label;
}

void CDescriptionPage::AddHeading(const CString& text, int& y) {
    AddLabel(text, 5, 15, y, 16);
    y += 16;
    // The line under the heading is a label one pixel high with a grey background. Together they
    // move y by 17.
    CBCStatic2* rule = AddLabel(CString(), 0, 15, y, 1);
    rule->m_crBackground = RGB(0xB4, 0xB4, 0xB4);
    y += 1;
}

// The text starts at 25 with or without a square, so detail rows line up.
void CDescriptionPage::AddDetail(const CString& text, CMaskedBitmap* square, int& y) {
    CBCStatic2* label = AddLabel(CString(), 0, 15, y, 16);
    label->AddText(text, 25, 2);
    if (square) label->AddImage(square, 12, 4, kMagenta, FALSE);
    y += 16;
}

BOOL CDescriptionPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    // Commands of generated rows are swallowed here.
    const UINT id = LOWORD(wParam);
    // Both ends belong to the range. A click on the header, whose id is 8078, falls outside it and
    // goes on to the base class.
    if (id >= 10000 && id <= 11000) return TRUE;
    return CGeneralSubWindow2::OnCommand(wParam, lParam);
}

// ---------------------------------------------------------------------------

void CBuildingDescriptionWindow::Clear() {
    // The next appended description starts at the top margin again.
    m_nNextY = 10;
    DeleteLines();
}

void CBuildingDescriptionWindow::SetBuilding(const CBuildingDescription* building) {
    Clear();
    AddBuildingDescription(building, 10);
}

void CBuildingDescriptionWindow::AppendBuilding(const CBuildingDescription* building) {
    // The returned y already includes a gap of 15, so repeated calls stack descriptions below each
    // other in one page.
    m_nNextY = AddBuildingDescription(building, m_nNextY);
}

// Here y is a copy used as the running position, and the return value is where a following
// description may begin. A null building adds no rows, only the gap.
int CBuildingDescriptionWindow::AddBuildingDescription(const CBuildingDescription* b, int y) {
    // The size stays at 1 by 1 while rows are added. Both ways out set the real height, and a new
    // early return would have to do the same.
    SetContentSize(1, 1);
    if (!b) {
        SetContentSize(100, y + 15);
        return y + 15;
    }
    const bool resources = AreResourcesOn();
    AddHeader(b->m_strExternalName, RulesRecordPicture(b->m_strImagePath), y);
    // The header is 48 high, which leaves a gap of 7.
    y += 55;

    AddHeading(DescriptionText(2425, L"Construction Cost:"), y);
    AddItem(Formatted(361, L"Production: %d", b->m_iProductionCost), y);
    if (resources) {
        for (const CStringAndFloat& cost : b->m_costs) {
            CString line;
            line.Format(L"%s: %0.1f", cost.m_strName.GetString(), static_cast<double>(cost.m_fValue));
            AddItem(line, y);
        }
    }

    y += 16;
    if (m_bShowTechnologyRequirements || b->m_fMinPop > 0.0f || b->m_bMustBeAdjacentToWater) {
        AddHeading(DescriptionText(362, L"Requirements:"), y);
        // Records whether a population or water requirement was listed, so that "( None )" is not
        // printed beneath one.
        bool shown = false;
        if (b->m_fMinPop > 0.0f) {
            AddItem(Formatted(363, L"Minimum City Population of %0.1f", static_cast<double>(b->m_fMinPop)), y);
            shown = true;
        }
        if (b->m_bMustBeAdjacentToWater) {
            AddItem(DescriptionText(364, L"Can only be built in cities adjacent to water"), y);
            shown = true;
        }
        if (m_bShowTechnologyRequirements) {
            std::vector<CString> names;
            b->ListRequiredTechnologies(names);
            for (const CString& name : names) {
                // Without a unit set, or for a name it does not know, the bare name is listed
                // without its cost.
                const CTechnologyDesc* tech = m_pUnitset ? m_pUnitset->FindTechnology(name) : nullptr;
                AddItem(tech ? Formatted(365, L"%s (%d Research Points)", name.GetString(), tech->m_iCost) : name, y);
            }
            if (names.empty() && !shown) AddItem(DescriptionText(366, L"( None )"), y);
        }
    }

    y += 16;
    AddHeading(DescriptionText(367, L"Effects:"), y);
    // Remembered to find out later whether any effect was listed. This works because each row
    // helper moves y, so a new effect row must do so too.
    const int effectsTop = y;
    for (const CStringAndFloat& amount : b->m_perTurn) {
        CString line;
        line.Format(L"%+1.1f %s %s", static_cast<double>(amount.m_fValue), amount.m_strName.GetString(),
                    DescriptionText(1446, L"Per Turn").GetString());
        AddItem(line, y);
    }
    const float bonus = b->m_fProductionBonus, perPop = b->m_fProductionBonusTimesPopulation;
    if (bonus > 0.0f || perPop > 0.0f) {
        CString line;
        // The wording follows which parts are present: a flat 2 alone reads "2.0", 0.5 per head
        // alone reads "+50% Population", and both read "2.0 + 50% Population".
        if (bonus > 0.0f && perPop == 0.0f)
            line = Formatted(368, L"Production Bonus: %2.1f", static_cast<double>(bonus));
        else if (bonus == 0.0f && perPop > 0.0f)
            line = Formatted(369, L"Production Bonus: +%1.0f%% Population", static_cast<double>(perPop * 100.0f));
        else if (bonus > 0.0f && perPop > 0.0f)
            line = Formatted(370, L"Production Bonus: %2.1f + %1.0f%% Population", static_cast<double>(bonus),
                             static_cast<double>(perPop * 100.0f));
        AddItem(line, y);
    }
    struct SRateLine {
        float value;
        int id;
        const wchar_t* english;
        bool percent;
    };
    const SRateLine rates[] = {
        {b->m_fGroundUnitProductionBonusXPopulation, 371, L"Ground-Unit Production Bonus: +%1.0f%% Population", true},
        {b->m_fSeaUnitProductionBonusXPopulation, 372, L"Sea-Unit Production Bonus: +%1.0f%% Population", true},
        {b->m_fAirUnitProductionBonusXPopulation, 373, L"Air-Unit Production Bonus: +%1.0f%% Population", true},
        {b->m_fRepairAircraftRate, 374, L"Aircraft Repair: %2.1f HP / turn", false},
        {b->m_fRepairGroundUnitRate, 375, L"Ground Unit Repair: %2.1f HP / turn", false},
        {b->m_fRepairSeaUnitRate, 376, L"Sea Unit Repair: %2.1f HP / turn", false},
    };
    // Population rates are stored as fractions, so 0.25 is shown as 25%; repair rates are shown as
    // they are. Rates of zero or less get no row.
    for (const SRateLine& r : rates)
        if (r.value > 0.0f)
            AddItem(Formatted(r.id, r.english, static_cast<double>(r.percent ? r.value * 100.0f : r.value)), y);
    // Food and oil effects are left out altogether when resources are off, and the national
    // figures are then not fetched.
    if (resources) {
        int player = 0;
        const CWorldDesc* world = ShownWorld(player);
        const SNationalFigures figures = world ? GetNationalFigures(*world, player) : SNationalFigures();
        if (b->m_fFoodProvidedToUnitsInCity > 0.0f)
            AddItem(Formatted(377, L"Food provided to units inside city: %2.1f",
                              static_cast<double>(b->m_fFoodProvidedToUnitsInCity)),
                    y);
        if (b->m_fLandFoodProductionUptoDouble > 0.0f) {
            AddItem(Formatted(378, L"Food Production: +%2.1f (upto double land-based food)",
                              static_cast<double>(b->m_fLandFoodProductionUptoDouble)),
                    y);
            // The nation's current figures need a world, so without one only the building's own
            // value is listed. Land food of 20, fertilizer food of 12 and a building worth 10 give
            // yellow, as 20 is short of 22. Queued buildings are not counted here, unlike in the
            // city dialog's improvement rows.
            if (world)
                AddDetail(Formatted(379, L"Food Production, Land: %d, Fertilizer: %d, Sea: %d", figures.landFood,
                                    figures.fertilizerFood, figures.seaFood),
                          StatusSquare(figures.landFood, figures.fertilizerFood, b->m_fLandFoodProductionUptoDouble), y);
        }
        if (b->m_fOilProductionUptoDouble > 0.0f) {
            AddItem(Formatted(380, L"Oil Production: +%2.1f (upto double Oil Field production)",
                              static_cast<double>(b->m_fOilProductionUptoDouble)),
                    y);
            if (world)
                AddDetail(Formatted(381, L"Oil Production, Oil Fields: %d, Oil Refineries: %d", figures.oilFields,
                                    figures.refineryOil),
                          StatusSquare(figures.oilFields, figures.refineryOil, b->m_fOilProductionUptoDouble), y);
        }
        if (b->m_fCityOilConsumptionReduction > 0.0f)
            AddItem(Formatted(382, L"Reduces City's Oil Consumption (by upto): %2.1f",
                              static_cast<double>(b->m_fCityOilConsumptionReduction)),
                    y);
    }
    // An unchanged y means that none of the effects above applied.
    if (y == effectsTop) AddItem(DescriptionText(383, L"( See Description )"), y);

    y += 16;
    if (!b->m_strDescription.IsEmpty()) {
        AddHeading(DescriptionText(384, L"Description:"), y);
        // Wrapped first and then measured, so that the label is as tall as the text it shows. The
        // height holds only if the label's font is the one used for measuring.
        const CString wrapped = WordWrapText(b->m_strDescription, 280, nullptr);
        const int height = GetTextSize(wrapped, 280, nullptr).cy;
        auto* text = new CBCStatic2;
        m_children.emplace_back(text);
        text->CreateStatic(wrapped, WS_CHILD | WS_VISIBLE, CRect(22, y + 2, 307, y + 2 + height), this);
        text->m_crBackground = kDescriptionWindowsWhite;
        text->SetFont(CFont::DefaultGuiFont(), TRUE);
        y += height;
    }
    SetContentSize(100, y + 15);
    return y + 15;
}

// ---------------------------------------------------------------------------

void CTechnologyDescriptionWindow::SetTechnology(const CTechnologyDesc* technology) {
    // Only the pointer is kept, so the record must stay alive for as long as RebuildContent can
    // run on it.
    m_pTechnology = technology;
    RebuildContent();
}

// Starts from nothing on each call, using the current m_pTechnology and m_pUnitset, so call it
// again after either changes. Without a technology the old rows still go and an empty page
// remains.
void CTechnologyDescriptionWindow::RebuildContent() {
    DeleteLines();
    SetContentSize(1, 1);
    const CTechnologyDesc* t = m_pTechnology;
    if (!t) {
        SetContentSize(100, 25);
        return;
    }
    CString caption = t->m_bBasicResearch ? DescriptionText(1345, L"Basic Research\n") : DescriptionText(1352, L"Applied Technology\n");
    caption += DescriptionText(1353, L"Tech: ") + t->GetDisplayName();
    CMaskedBitmap* picture = nullptr;
    // A technology borrows the picture of the first building it enables. If it enables none, or
    // the unit set does not know that building, the header has text only.
    if (!t->m_EnableBuildings.empty() && m_pUnitset)
        if (const CBuildingDescription* b = m_pUnitset->FindBuilding(t->m_EnableBuildings.front()))
            picture = RulesRecordPicture(b->m_strImagePath);
    AddHeader(caption, picture, 10);

    // Fixed positions below the header, which starts at 10: the two cost rows sit at 65 and 81,
    // and the 113 below leaves one blank row of 16 after them.
    AddLabel(Formatted(1354, L"Cost: %d Research Points", t->m_iCost), 5, 15, 65, 16);
    AddLabel(Formatted(1355, L"Cummulative Cost: %d Research Points", t->GetTotalCostWithPrerequisites()), 5, 15, 81,
             16);
    int y = 113;
    AddHeading(DescriptionText(1356, L"Prerequisites:"), y);
    std::vector<CString> prerequisites;
    t->GetAllPrerequisites(prerequisites);
    for (const CString& name : prerequisites) {
        // The cost is added only when the unit set knows the technology; otherwise the name stands
        // alone.
        const CTechnologyDesc* tech = m_pUnitset ? m_pUnitset->FindTechnology(name) : nullptr;
        AddItem(tech ? Formatted(365, L"%s (%d Research Points)", name.GetString(), tech->m_iCost) : name, y);
    }
    if (prerequisites.empty()) AddItem(DescriptionText(366, L"( None )"), y);

    y += 16;
    // The heading appears only if at least one multiplier will follow it. A multiplier of 0.1 is
    // shown as +10%.
    if (t->m_fNationalLandFoodMultiplier > 0.0f || t->m_fNationalSeaFoodMultiplier > 0.0f) {
        AddHeading(DescriptionText(367, L"Effects:"), y);
        if (t->m_fNationalLandFoodMultiplier > 0.0f)
            AddItem(Formatted(1357, L"Land-Food Multiplier (National): +%1.0f%%",
                              static_cast<double>(t->m_fNationalLandFoodMultiplier * 100.0f)),
                    y);
        if (t->m_fNationalSeaFoodMultiplier > 0.0f)
            AddItem(Formatted(1358, L"Sea-Food Multiplier (National): +%1.0f%%",
                              static_cast<double>(t->m_fNationalSeaFoodMultiplier * 100.0f)),
                    y);
        y += 16;
    }
    const auto unitName = [&](const CString& name) {
        const CUnitTemplate* u = m_pUnitset ? m_pUnitset->FindUnitTemplate(name) : nullptr;
        // An unknown unit gives an empty name, so its row keeps just the "Unit: " label. Building
        // names behave the same way when there is no unit set.
        return u ? u->GetExternalName() : CString();
    };
    const auto buildingName = [&](const CString& name) {
        return m_pUnitset ? m_pUnitset->GetBuildingExternalName(name) : CString();
    };
    // The three lists share one heading, so it must appear as soon as any of them has an entry.
    if (!t->m_EnableUnits.empty() || !t->m_EnableBuildings.empty() || !t->m_EnableAirfieldImprovements.empty()) {
        AddHeading(DescriptionText(1359, L"Enables:"), y);
        for (const CString& name : t->m_EnableUnits) AddItem(DescriptionText(1360, L"Unit: ") + unitName(name), y);
        for (const CString& name : t->m_EnableBuildings) AddItem(DescriptionText(1361, L"Building: ") + buildingName(name), y);
        for (const CString& name : t->m_EnableAirfieldImprovements)
            AddItem(DescriptionText(2298, L"Airfield Improvement: ") +
                        (m_pUnitset ? m_pUnitset->GetAirfieldImprovementExternalName(name) : CString()),
                    y);
        y += 16;
    }
    if (!t->m_DisableUnits.empty()) {
        AddHeading(DescriptionText(1362, L"Disables:"), y);
        for (const CString& name : t->m_DisableUnits) AddItem(DescriptionText(1360, L"Unit: ") + unitName(name), y);
        y += 16;
    }
    // Set last, when y has passed every row; the extra 15 is the bottom margin.
    SetContentSize(100, y + 15);
}
