// The pages the rules browser generates from a unit set: the summary filled
// into the manual's template, the marker pages of the native panes, and the
// panes themselves (item lists with hover descriptions, the terrain table).
#include "core/BCString.h"
#include "core/LanguageTable.h"
#include "platform/Paths.h"
#include "platform/gui/Font.h"
#include "rules/BuildingDescription.h"
#include "rules/CombatUnitType.h"
#include "rules/MovementUnitType.h"
#include "rules/TechnologyDesc.h"
#include "rules/UnitPicture.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/rules/GameRulesBrowser.h"
#include "ui/rules/UnitTemplateDescriptionWindow.h"

namespace {

CString GameRulesPagesText(int id, const wchar_t* english) { return GetLanguageText(id, english); }

constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kHoverRow = 0xE6E6E6;
constexpr COLORREF kCell = 0xE1E1E1;

CFont* HeadingFont() {
    // The font is created on the first call and kept for the rest of the program, because labels
    // hold only a pointer to it in m_pCaptionFont. Deleting it with one label would leave the
    // other headings with a dangling font.
    static CFont* font = [] {
        auto* f = new CFont;
        f->CreateFont(16, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
        return f;
    }();
    return font;
}

}  // namespace

// ---- Page texts -------------------------------------------------------------

CString CGameRulesBrowser::BuildRulesetSummaryPage(const CUnitset* unitset) const {
    if (!unitset) return CString();
    CString text = CBCString::ReadTextFile(qel::JoinPath(qel::GetProgramFolder(), L"Data/GameManual/RulesetSummary.html"));
    // Runs while the text is still only the template, so it does not touch folder placeholders
    // that might stand in the set's own texts filled in below.
    ExpandManualPlaceholders(unitset, text);
    // Title and file name come from rules files players exchange: escaped
    // like the header texts.
    text.Replace(L"%UnitsetTitle%", EscapeHtml(unitset->GetTitle()));
    text.Replace(L"%UnitsetDescription%", unitset->GetDescriptionHtml());
    text.Replace(L"%UnitsetFileId%", EscapeHtml(unitset->GetFileName()));
    text.Replace(L"%BuildingImage%", unitset->GetBuildings().empty() ? L"Building-disabled.png" : L"Building.png");
    text.Replace(L"%TechnologyImage%", unitset->GetTechnologies().empty() ? L"Technology-Microscope-disabled.png"
                                                                          : L"Technology-Microscope.png");
    text.Replace(L"%TerrainSummary%", unitset->GetTerrainSummaryHtml());
    text.Replace(L"%BuildingSummary%", unitset->GetBuildingSummaryHtml());
    text.Replace(L"%UnitSummary%", unitset->GetUnitSummaryHtml());
    text.Replace(L"%TechSummary%", unitset->GetTechSummaryHtml());
    return text;
}

// Builds a page whose body is only the marker; the list or table itself is made by the matching
// Fill method. The title joins page name and rules with "|", which SetPageTitle splits into the
// two header boxes, so a set titled Classic gives "Units|Rules: Classic". %GameManualDir% is still
// unexpanded in the returned text, so it has to go through ExpandManualPlaceholders before the
// style sheet can be found.
CString CGameRulesBrowser::MarkerPage(const CUnitset* unitset, const CString& pageName, const wchar_t* marker) const {
    if (!unitset) return CString();
    return L"<html><title>" + pageName + L"|" + GameRulesPagesText(1962, L"Rules") + L": " + EscapeHtml(unitset->GetTitle()) +
           L"</title><LINK REL=STYLESHEET TYPE=\"text/css\" HREF=\"%GameManualDir%/style.css\"><body>" + marker +
           L"</body></html>";
}

CString CGameRulesBrowser::BuildUnitListPage(const CUnitset* unitset) const {
    return MarkerPage(unitset, GameRulesPagesText(435, L"Units"), L"<ShowUnitList>");
}

CString CGameRulesBrowser::BuildBuildingListPage(const CUnitset* unitset) const {
    return MarkerPage(unitset, GameRulesPagesText(1690, L"Buildings"), L"<ShowBuildingList>");
}

CString CGameRulesBrowser::BuildTechnologyListPage(const CUnitset* unitset) const {
    return MarkerPage(unitset, GameRulesPagesText(2076, L"Technologies"), L"<ShowTechList>");
}

CString CGameRulesBrowser::BuildTerrainSummaryPage(const CUnitset* unitset) const {
    return MarkerPage(unitset, L"Terrain", L"<ShowTerrainUnitSummaryList>");
}

// ---- Item lists -------------------------------------------------------------

void CGameRulesBrowser::DeleteListWidgets() {
    // Cleared before the rows are retired, since it points into m_ItemRows and would otherwise
    // dangle.
    m_pHoveredRow = nullptr;
    // Lists and terrain table are both emptied whichever pane is filled next, so at most one of
    // the two vectors holds widgets at a time.
    m_Retired.Retire(m_ItemRows, this);
    m_Retired.Retire(m_TerrainWidgets, this);
    // The retired rows are destroyed already and never draw their pictures again.
    m_Pictures.clear();
}

// Adds one row of 40 pixels at a position given by its index: index 2 covers y 80 to 120. Callers
// must count up from 0 without gaps, as the content height is later set to 40 times the count. A
// null or empty picture is allowed and leaves only the caption.
CBCButton* CGameRulesBrowser::AddItemRow(const CString& caption, const CString& lookupName, CMaskedBitmap* picture,
                                         int index) {
    auto row = std::make_unique<CBCButton>();
    // All rows share kRowId, so the id cannot tell them apart; hover handling goes by the button
    // pointer and m_strName.
    row->Create(caption, WS_CHILD | WS_VISIBLE, CRect(0, 40 * index, 2000, 40 * index + 40), m_wndListFrame.m_pContent,
                kRowId);
    row->m_nCaptionX = 60;
    row->m_crBackground = kWhite;
    row->m_crHoverBackground = kHoverRow;
    row->m_bUseHoverBackground = TRUE;
    // The caption is the name shown to the player, while m_strName holds the key OnButtonHover
    // uses to find the item in the unit set.
    row->m_strName = lookupName;
    row->m_pObserver = this;
    // Centres the picture on (30, 20), the middle of the 60 pixel strip left of the caption. A
    // picture with its centre at (16, 16) is placed at (14, 4). FALSE here goes with pictures the
    // row does not own; unit pictures belong to m_Pictures.
    if (picture && picture->GetWidth() > 0)
        row->AddImage(picture, 30 - picture->GetCenterX(), 20 - picture->GetCenterY(), kMagenta, FALSE);
    m_ItemRows.push_back(std::move(row));
    return m_ItemRows.back().get();
}

// Makes a bitmap for one row and keeps it in m_Pictures, so the returned pointer holds until the
// next DeleteListWidgets. Call it only after that cleanup, or the row would lose its picture.
// Returns null when the template has no picture or it cannot be converted, which AddItemRow
// accepts.
CMaskedBitmap* CGameRulesBrowser::UnitPicture(const CUnitTemplate* unitTemplate) {
    const CUnitPicture* source = unitTemplate->GetBitmap();
    if (!source) return nullptr;
    auto picture = MakeUnitPictureBitmap(*source);
    if (!picture) return nullptr;
    m_Pictures.push_back(std::move(picture));
    return m_Pictures.back().get();
}

void CGameRulesBrowser::FillUnitList(const CUnitset* unitset) {
    if (!unitset) return;
    DeleteListWidgets();
    m_wndListFrame.m_pContent->SetContentSize(10, 10);
    // Each template goes after the last one that sorts before or equal to it,
    // so equal names keep the unit set's order.
    std::vector<const CUnitTemplate*> sorted;
    // Insertion sort from the right: units B, A, C become B, then A B, then A B C. Keeping equal
    // names in order relies on the predicate returning true for equals, and a predicate like that
    // must not be passed to std::sort, which needs a strict ordering.
    for (const auto& t : unitset->GetUnitTemplates()) {
        auto at = sorted.end();
        while (at != sorted.begin() && !CompareUnitTemplatesByInternalName(*(at - 1), t.get())) --at;
        sorted.insert(at, t.get());
    }
    int i = 0;
    for (const CUnitTemplate* t : sorted) AddItemRow(t->GetExternalName(), t->GetInternalName(), UnitPicture(t), i++);
    // An empty set gives height 0, three units give 120.
    m_wndListFrame.m_pContent->SetContentSize(10, 40 * i);
}

// Rows follow the unit set's own order; unlike the unit list, nothing is sorted here. The pictures
// come from RulesRecordPicture and are not added to m_Pictures.
void CGameRulesBrowser::FillBuildingList(const CUnitset* unitset) {
    if (!unitset) return;
    DeleteListWidgets();
    m_wndListFrame.m_pContent->SetContentSize(10, 10);
    int i = 0;
    for (const auto& b : unitset->GetBuildings())
        AddItemRow(b->m_strExternalName, b->m_strInternalName, RulesRecordPicture(b->GetImagePath()), i++);
    m_wndListFrame.m_pContent->SetContentSize(10, 40 * i);
}

void CGameRulesBrowser::FillTechnologyList(const CUnitset* unitset) {
    if (!unitset) return;
    DeleteListWidgets();
    m_wndListFrame.m_pContent->SetContentSize(10, 10);
    int i = 0;
    for (const auto& tech : unitset->GetTechnologies()) {
        // The first enabled building's picture, else the first unit's.
        CMaskedBitmap* picture = nullptr;
        // The loop visits every name, but the test on picture stops further loading once one is
        // found. Names the set does not know are skipped, and a building without a picture lets
        // the next one try.
        for (const CString& name : tech->m_EnableBuildings)
            if (const CBuildingDescription* b = unitset->FindBuilding(name); b && !picture)
                picture = RulesRecordPicture(b->GetImagePath());
        // Units are looked at for a picture only if no building supplied one. If neither does, the
        // row is added without a picture.
        for (const CString& name : tech->m_EnableUnits)
            if (const CUnitTemplate* t = unitset->FindUnitTemplate(name); t && !picture) picture = UnitPicture(t);
        AddItemRow(tech->GetDisplayName(), tech->GetName(), picture, i++);
    }
    m_wndListFrame.m_pContent->SetContentSize(10, 40 * i);
}

// Moves the highlight to the entered row, then looks up its item in m_pBrowserUnitset and hands it
// to the description window of the current mode. The lookup works only if the list was filled from
// that same set; a name not found leaves the previous description in place.
void CGameRulesBrowser::OnButtonHover(CBCButton* button) {
    // Only modes 2 to 4 are item lists. Entering the row that is already highlighted does nothing,
    // which saves a repaint and a rebuilt description.
    if (m_nViewMode < 2 || m_nViewMode > 4 || button == m_pHoveredRow) return;
    auto isRow = [this](const CBCButton* b) {
        for (const auto& row : m_ItemRows)
            if (row.get() == b) return true;
        return false;
    };
    // Other buttons may report here too. The check compares pointers only, so a button outside the
    // list is never dereferenced.
    if (!isRow(button)) return;
    // The old row is checked against the current list before it is written to.
    if (m_pHoveredRow && isRow(m_pHoveredRow)) {
        m_pHoveredRow->m_crBackground = kWhite;
        m_pHoveredRow->Invalidate(FALSE);
    }
    m_pHoveredRow = button;
    button->m_crBackground = kHoverRow;
    button->Invalidate(FALSE);
    CUnitset* set = m_pBrowserUnitset;
    if (!set) return;
    if (m_nViewMode == 2) {
        if (const CUnitTemplate* t = set->FindUnitTemplate(button->m_strName)) {
            // The set is assigned first, so it is already in place when the window is given the
            // template. The other two branches keep the same order.
            m_pUnitDescription->m_pUnitset = set;
            m_pUnitDescription->SetUnitTemplate(t, false);
        }
    } else if (m_nViewMode == 3) {
        if (const CTechnologyDesc* tech = set->FindTechnology(button->m_strName)) {
            m_pTechnologyDescription->m_pUnitset = set;
            m_pTechnologyDescription->SetTechnology(tech);
        }
    } else if (const CBuildingDescription* b = set->FindBuilding(button->m_strName)) {
        m_pBuildingDescription->m_pUnitset = set;
        m_pBuildingDescription->SetBuilding(b);
    }
}

// ---- Terrain table ----------------------------------------------------------

void CGameRulesBrowser::FillTerrainSummary(const CUnitset* unitset) {
    // The table is laid out from top to bottom with one running y, which the lambdas below capture
    // by reference and advance. The order of the calls is therefore the order on screen, and
    // moving a call moves its section.
    if (!unitset) return;
    DeleteListWidgets();
    CGeneralSubWindow* content = m_wndTerrainFrame.m_pContent;
    content->SetContentSize(10, 10);
    // Grows with the columns: the fifth ends at 150 + 60 * 4 + 60 = 450 and is the first to pass
    // 400.
    int width = 400;
    // Creates a label owned by m_TerrainWidgets and returns a plain pointer for further styling,
    // valid until the next DeleteListWidgets.
    auto label = [&](const CString& caption, const CRect& rect, COLORREF background) {
        auto l = std::make_unique<CBCStatic2>();
        l->CreateStatic(caption, WS_CHILD | WS_VISIBLE, rect, content);
        l->m_crBackground = background;
        CBCStatic2* raw = l.get();
        m_TerrainWidgets.push_back(std::move(l));
        return raw;
    };
    label(L"Terrain", CRect(15, 10, 2000, 36), kWhite)->m_pCaptionFont = HeadingFont();
    const CString summary = WordWrapText(unitset->GetTerrainSummary(), 600, nullptr);
    // Measured with a limit wider than the 600 used for wrapping, so the line breaks already made
    // decide the height.
    const int h = GetTextSize(summary, 1000, nullptr).cy;
    // The box is 10 pixels taller than the text. With h = 64 it runs from y 36 to 110, and the
    // first table starts at 110.
    CBCStatic2* text = label(CString(), CRect(25, 36, 640, h + 46), kWhite);
    if (!summary.IsEmpty()) text->AddText(summary, 0, 5);
    int y = h + 46;

    auto heading = [&](const CString& title) {
        label(title, CRect(15, y, 2000, y + 26), kWhite)->m_pCaptionFont = HeadingFont();
        y += 26;
    };
    // Column headers, one per type, from x = 150; returns their x.
    auto headers = [&](const std::vector<CString>& names) {
        std::vector<int> xs;
        for (size_t i = 0; i < names.size(); ++i) {
            const int x = 150 + 60 * static_cast<int>(i);
            CBCStatic2* l = label(names[i], CRect(x, y, x + 60, y + 40), kWhite);
            l->m_nAlignment = 6;
            xs.push_back(x);
            width = std::max(width, x + 60);
        }
        y += 40;
        return xs;
    };
    // Draws one table line: name and picture left of x = 150, then one cell per column. values
    // must be in the same order as the names given to headers, since they are matched by index;
    // surplus entries on either side are ignored.
    auto row = [&](const CString& name, const wchar_t* picture, bool city, const std::vector<int>& xs,
                   const std::vector<float>& values) {
        CBCStatic2* l = label(name, CRect(15, y, 150, y + 40), kWhite);
        l->m_nCaptionX = 60;
        auto bitmap = std::make_unique<CMaskedBitmap>();
        // If the file does not load, the unique_ptr frees the bitmap and the row keeps just its
        // name. On success the bitmap is released to the label, with TRUE in place of the FALSE
        // used for list rows.
        if (bitmap->LoadImageFile(picture, kMagenta, FALSE))
            l->AddImage(bitmap.release(), city ? 10 : 3, city ? 0 : -4, kMagenta, TRUE);
        for (size_t i = 0; i < xs.size() && i < values.size(); ++i) {
            // A multiplier of exactly 1 changes nothing, so its cell stays blank. Otherwise 1.25
            // shows as "+25%" and 0.5 as "-50%"; a value just off 1, such as 1.001, still gets a
            // cell and rounds to "+0%".
            if (values[i] == 1.0f) continue;
            CBCStatic2* cell = label(FormatString(L"%+1.0f%%", static_cast<double>((values[i] - 1.0f) * 100.0f)),
                                     CRect(xs[i], y, xs[i] + 60, y + 40), kCell);
            cell->m_nAlignment = 6;
        }
        y += 40;
    };

    heading(L"Defense Modifiers:");
    std::vector<CString> names;
    for (const auto& type : unitset->GetCombatUnitTypes()) names.push_back(type->GetName());
    const std::vector<int> combatXs = headers(names);
    // Collects one multiplier per combat type for the given terrain index, in the order the column
    // names were collected.
    auto defence = [&](int index) {
        std::vector<float> v;
        for (const auto& type : unitset->GetCombatUnitTypes()) v.push_back(type->GetDefenseMult().Get(index));
        return v;
    };
    std::vector<float> forts;
    for (const auto& type : unitset->GetCombatUnitTypes()) forts.push_back(type->GetFort());
    row(L"City", L"Data\\Images\\City-Med-1-Gray.bmp", true, combatXs, defence(8));
    row(L"Fortification", L"Data\\GameManual\\Fortification-c.png", false, combatXs, forts);
    // The name is both the row label and part of the picture's file name, so renaming or
    // translating it here would also change which file is loaded. The number is the index passed
    // to defence.
    const std::pair<const wchar_t*, int> terrains[] = {{L"Arctic", 3}, {L"Desert", 4}, {L"Plains", 5},
                                                       {L"Forest", 6}, {L"Mountain", 9}};
    // The temporary path string lives until the row call returns, so the pointer from GetString
    // stays valid throughout it.
    for (const auto& [name, index] : terrains)
        row(name, (CString(L"Data\\GameManual\\Terrain-") + name + L".bmp").GetString(), false, combatXs,
            defence(index));

    // Only land types get columns in the two tables below. Names and values are both taken from
    // this list, which keeps them aligned.
    std::vector<const CMovementUnitType*> land;
    for (const auto& type : unitset->GetMovementUnitTypes())
        if (type->GetMovementType() == CMovementUnitType::kLand) land.push_back(type.get());
    names.clear();
    for (const CMovementUnitType* type : land) names.push_back(type->GetName());
    // With maintenance set, the cost multiplier is read and road is ignored; otherwise road goes
    // on to GetTerrainMultiplier. Only the Roads row passes true for it.
    auto movement = [&](bool maintenance, int index, bool road) {
        std::vector<float> v;
        for (const CMovementUnitType* type : land)
            v.push_back(maintenance ? type->GetMaintenenceCostMult().Get(index) : type->GetTerrainMultiplier(road, index));
        return v;
    };
    y += 50;
    heading(L"Movement Modifiers:");
    const std::vector<int> moveXs = headers(names);
    row(L"City", L"Data\\Images\\City-Med-1-Gray.bmp", true, moveXs, movement(false, 8, false));
    row(L"Roads", L"Data\\GameManual\\Terrain-Road.png", false, moveXs, movement(false, 7, true));
    row(L"Arctic", L"Data\\GameManual\\Terrain-Arctic.bmp", false, moveXs, movement(false, 3, false));
    row(L"Forest", L"Data\\GameManual\\Terrain-Forest.bmp", false, moveXs, movement(false, 6, false));
    row(L"Mountain", L"Data\\GameManual\\Terrain-Mountain.bmp", false, moveXs, movement(false, 9, false));
    y += 50;
    heading(L"Maintenence Costs:");
    // The columns match those of the movement table, but headers must run again to draw the names
    // at the new y and advance it.
    const std::vector<int> upkeepXs = headers(names);
    row(L"Arctic", L"Data\\GameManual\\Terrain-Arctic.bmp", false, upkeepXs, movement(true, 3, false));
    row(L"Desert", L"Data\\GameManual\\Terrain-Desert.bmp", false, upkeepXs, movement(true, 4, false));
    // Set last, when width and y have taken in every table; the extra 50 leaves a margin below the
    // final row.
    content->SetContentSize(width, y + 50);
}
