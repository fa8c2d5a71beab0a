// The turn summary: its reports, its fingerprint and its rebuild.
#include <algorithm>
#include <atomic>

#include "app/CommonState.h"
#include "core/LanguageTable.h"
#include "objects/City.h"
#include "objects/CombatRecord.h"
#include "objects/GameEventsCity.h"
#include "objects/PoiMobile.h"
#include "objects/PoiObject.h"
#include "objects/PoiObserver.h"
#include "objects/Unit.h"
#include "rules/AirfieldImprovement.h"
#include "rules/BuildingDescription.h"
#include "platform/Mutex.h"
#include "rules/ResearchPoints.h"
#include "rules/TechnologyResearchLevel.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "server/GameEventsMail.h"
#include "server/NationalGameEvent.h"
#include "toolkit/BCButton.h"
#include "toolkit/GeneralSubWindow.h"
#include "toolkit/MaskedBitmap.h"
#include "ui/ingame/CombatReport.h"
#include "ui/ingame/DescriptionWindows.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/InGamePictures.h"
#include "ui/ingame/ObjectPictures.h"
#include "ui/ingame/ReportsTexts.h"
#include "ui/ingame/ReportsWindow.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

constexpr COLORREF kReportsSummaryWhite = RGB(255, 255, 255);
constexpr COLORREF kLightBlue = RGB(215, 216, 255);
constexpr COLORREF kLightYellow = RGB(255, 255, 200);
constexpr COLORREF kReportsSummaryLightRed = RGB(255, 210, 210);
constexpr COLORREF kReportsSummaryKey = RGB(255, 0, 255);

// Set while a rebuild is under way. It sits at namespace scope, so it is shared by all reports
// windows and not kept per window.
std::atomic<bool> g_bRebuildRunning{false};

// Accepts a null world, and returns null for an id the world cannot resolve or one that is not a
// CPoiObject. Callers must test the result, as reports keep ids and the object may be gone by the
// time a row is made.
CPoiObject* ReportsSummaryFindObject(CWorldDesc* world, int id) {
    IWorldPoi* poi = world ? world->GetPoi(id) : nullptr;
    return poi ? poi->AsPoiObject() : nullptr;
}

// The small addition keeps a time stored just under a whole turn from falling into the turn
// before: 4.9996 gives 5, while 4.9 still gives 4.
int TurnOf(float time) { return static_cast<int>(time + 0.0005f); }

// Mobility is tested before the kind, so any mobile object is a mobile row. Kinds not named here,
// such as a fixed airfield, give 0.
int RowKindOf(const CPoiObject& object) {
    if (object.IsMobile()) return kRowKindMobile;
    if (object.GetKind() == enumPoiCity) return kRowKindCity;
    if (object.GetKind() == enumPoiResourceSource) return kRowKindResource;
    return 0;
}

// The player's cities that need build orders, in the world's order.
std::vector<CCity*> CitiesNeedingOrders(CWorldDesc& world, int player) {
    std::vector<CCity*> out;
    for (IWorldPoi* poi : world.GetAllObjects()) {
        auto* city = dynamic_cast<CCity*>(poi);
        if (city && city->GetViewStateOwner() == player && !city->IsRemoved() && city->NeedsBuildOrders())
            out.push_back(city);
    }
    return out;
}

// The player's idle mobiles, shortest idle first (ties keep the world's order).
std::vector<CPoiMobile*> IdleMobiles(CWorldDesc& world) {
    std::vector<IWorldPoi*> idle;
    world.CollectIdleUnits(idle);
    std::vector<CPoiMobile*> out;
    for (IWorldPoi* poi : idle)
        if (auto* mobile = dynamic_cast<CPoiMobile*>(poi)) out.push_back(mobile);
    // RebuildTurnSummary walks this list once and starts a new header whenever the idle time
    // enters a higher band. That works only with ascending times.
    std::stable_sort(out.begin(), out.end(),
                     [](CPoiMobile* a, CPoiMobile* b) { return a->GetIdleTime() < b->GetIdleTime(); });
    return out;
}

// Collects the trade agreements not yet answered. The pointers are borrowed from the world's
// events. Both the fingerprint and the trade rows use this list, so an offer that is answered
// drops out of both.
std::vector<CGameEvent_TradeAgreement*> WaitingTradeOffers(CWorldDescPlayer& world) {
    std::vector<CGameEvent_TradeAgreement*> out;
    for (INationalGameEvent* event : world.GetForeignTradeEvents())
        if (auto* offer = dynamic_cast<CGameEvent_TradeAgreement*>(event); offer && !offer->m_bAnswered)
            out.push_back(offer);
    return out;
}

}  // namespace

// Texts

CString FitReportCaption(const CString& caption, int rowLeft, int captionX) {
    // Room left for text once the row's left edge, the caption's indent and 2 units of margin are
    // taken off. With rowLeft 0 and captionX 58 that is kReportsShownRight - 60. A negative
    // captionX counts as no indent.
    const int room = kReportsShownRight - rowLeft - std::max(captionX, 0) - 2;
    int start = 0;
    bool fits = true;
    // The index runs one past the end so that the last line, which has no line break after it, is
    // measured too. The loop stops at the first line that is too wide.
    for (int i = 0; i <= caption.GetLength() && fits; ++i)
        if (i == caption.GetLength() || caption[i] == L'\n') {
            fits = GetTextWidth(caption.Mid(start, i - start), nullptr) <= room;
            start = i + 1;
        }
    // A caption whose lines all fit is returned untouched; one line that is too wide sends the
    // whole caption through the word wrap.
    return fits ? caption : WordWrapText(caption, room, nullptr);
}

// Joins the costs that are above zero and leaves out the rest, so money 12, iron 1 and 2.5 turns
// read "$12  1 Iron  2.5 Turns". The two trailing spaces in each part separate it from the next.
// All zeros give an empty text.
CString FormatUpgradeCosts(float money, float iron, float turns) {
    CString text, part;
    // From 10 upward money is shown without decimals, below that with one: 7.5 reads "$7.5".
    if (money >= 10.0f) {
        part.Format(GetLanguageText(1231, L"$%1.0f  "), money);
        text += part;
    } else if (money > 0.0f) {
        part.Format(GetLanguageText(617, L"$%0.1f  "), money);
        text += part;
    }
    if (iron == 1.0f) {
        text += GetLanguageText(618, L"1 Iron  ");
    } else if (iron > 0.0f) {
        part.Format(GetLanguageText(619, L"%0.1f Iron  "), iron);
        text += part;
    }
    // The range takes in values that would print as "1.0 Turns", so they read "1 Turn" instead.
    if (turns >= 0.99f && turns <= 1.005f) {
        text += GetLanguageText(620, L"1 Turn");
    } else if (turns > 0.0f) {
        part.Format(GetLanguageText(468, L"%0.1f Turns"), turns);
        text += part;
    }
    return text;
}

// Whole idle turns capped at 5: 0.4 gives 0, 3.9 gives 3 and 12 gives 5. A negative time gives -1,
// which means no band. The negative test has to come first, because the cast would turn -0.5 into
// 0.
int IdleBandOf(float idle) { return idle < 0.0f ? -1 : std::min(5, static_cast<int>(idle)); }

// The default takes band 5. A band of -1 would land there too, so callers test for it first.
CString IdleBandHeader(int band) {
    switch (band) {
        case 0: return GetLanguageText(1234, L"Idle Units");
        case 1: return GetLanguageText(1235, L"Idle 1 Turn");
        case 2: return GetLanguageText(1236, L"Idle 2 Turns");
        case 3: return GetLanguageText(1237, L"Idle 3 Turns");
        case 4: return GetLanguageText(1238, L"Idle 4 Turns");
        default: return GetLanguageText(1239, L"Idle 5+ Turns");
    }
}

CString FlagPicturePath(const CPlayer* player) {
    // An empty result means there is no flag to draw, and a null player gives the same.
    // AddViewAsRow then leaves the picture out.
    if (!player) return CString();
    const CString path = player->GetFlagImagePath();
    // A player without a flag file gives the folder's name alone.
    return path.IsEmpty() || path.Right(1) == L"\\" || path.Right(1) == L"/" ? CString() : path;
}

// Returns the band whose header is due before a unit, or -1 if none is. After 0.5 an idle time of
// 1.2 gives 1, because 0.5 lies below band 1. After 1.2 a time of 1.9 gives -1, as its band has
// already begun.
int IdleHeaderFor(float previous, float idle) {
    const int band = IdleBandOf(idle);
    return band >= 0 && previous < static_cast<float>(band) ? band : -1;
}

// The report records

CEnemySighting::~CEnemySighting() = default;

// Needs m_nRowId to be set first, because it becomes the button's control id. The old button goes
// before the object is looked up, so a sighting whose object has vanished ends up with no button;
// users of m_pButton must allow for null.
void CEnemySighting::CreateButton(CWorldDesc& world, CWnd* parent, int x, int y) {
    m_pButton.reset();
    CPoiObject* object = ReportsSummaryFindObject(&world, m_nObjectId);
    if (!object) return;
    CString caption;
    if (object->IsMobile()) {
        caption = GetLanguageText(1187, L"Sighted\n");
        auto* unit = dynamic_cast<CUnit*>(object);
        // The conditional covers the whole unit test: a unit with a template shows its type, any
        // other mobile its own name.
        caption += unit && unit->GetTemplate() ? unit->GetTemplate()->GetExternalName() : object->GetName();
    } else {
        caption = GetLanguageText(1188, L"Discovered");
    }
    m_pButton = std::make_unique<CBCButton>();
    m_pButton->Create(FitReportCaption(caption, x, 58), WS_CHILD | WS_VISIBLE, CRect(x, y, x + 100, y + 20), parent,
                      m_nRowId);
    m_pButton->m_crBackground = kReportsSummaryWhite;
    m_pButton->m_nCaptionX = 58;
    // Double clicks get their own command id, 10000 above the row's. Row 20003 reports them as
    // 30003, so the row ids must stay within a range that leaves the shifted ids free.
    m_pButton->SetAllowDoubleClick(m_nRowId + 10000);
    // Row kind and object id are what RefreshRowHighlights reads to colour the button by
    // selection.
    m_pButton->m_nUserData1 = RowKindOf(*object);
    m_pButton->m_nUserData2 = m_nObjectId;
    AddObjectPictureToButton(*object, *m_pButton, 26, 19);
    // Brings the button to its final 200 by 40 without moving it. The 40 matches the step
    // RebuildTurnSummary takes after each sighting.
    m_pButton->SetWindowPos(nullptr, 0, 0, 200, 40, SWP_NOMOVE | SWP_NOZORDER);
}

CNewBuildReport::~CNewBuildReport() = default;

// The caption depends on what the id refers to. A city or airfield shows its name above the thing
// built, a unit shows its own name and type, and a missing object leaves just the stored text. As
// with sightings, m_nRowId must be set beforehand.
void CNewBuildReport::CreateButton(CWorldDesc& world, CWnd* parent, int x, int y) {
    m_pButton.reset();
    CPoiObject* object = ReportsSummaryFindObject(&world, m_nObjectId);
    CString caption = m_strText;
    CMaskedBitmap* picture = nullptr;
    CString picturePath;
    if (object && (object->GetKind() == enumPoiCity || object->GetKind() == enumPoiAirfield)) {
        caption = object->GetName() + L"\n" + m_strText;
        // The rules set's picture of the building or improvement built.
        if (const CUnitset* rules = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr) {
            if (object->GetKind() == enumPoiCity) {
                if (const CBuildingDescription* building = rules->FindBuilding(m_strText))
                    picturePath = building->m_strImagePath;
            } else if (const CAirfieldImprovement* improvement = rules->FindAirfieldImprovement(m_strText)) {
                picturePath = improvement->m_strImagePath;
            }
        }
        picture = RulesRecordPicture(picturePath);
    } else if (auto* unit = dynamic_cast<CUnit*>(object)) {
        // A unit without a template has an empty type line. An unnamed unit shows the type alone.
        const CString type = unit->GetTemplate() ? unit->GetTemplate()->GetExternalName() : CString();
        caption = unit->GetName().IsEmpty() ? type : unit->GetName() + L"\n" + type;
    }
    m_pButton = std::make_unique<CBCButton>();
    m_pButton->Create(FitReportCaption(caption, x, 58), WS_CHILD | WS_VISIBLE, CRect(x, y, x + 200, y + 39), parent,
                      m_nRowId);
    m_pButton->m_crBackground = kReportsSummaryWhite;
    m_pButton->m_nCaptionX = 58;
    m_pButton->SetAllowDoubleClick(m_nRowId + 10000);
    if (object) m_pButton->m_nUserData2 = m_nObjectId;
    // Centres the picture across x 26, so one 40 wide starts at 6, and places it vertically by its
    // own centre value. Names containing ".png" take white as the key colour, others magenta.
    // Without a usable picture the object's own picture is drawn, if the object still exists.
    if (picture && picture->GetWidth() > 0)
        m_pButton->AddImage(picture, 26 - picture->GetWidth() / 2, 19 - picture->GetCenterY(),
                            picturePath.Find(L".png") >= 0 ? kReportsSummaryWhite : kReportsSummaryKey, FALSE);
    else if (object)
        AddObjectPictureToButton(*object, *m_pButton, 26, 19);
}

// Each report added makes the next refresh rebuild the summary.
void CReportsWindow::AddSighting(IWorldPoi* object) {
    // A null object is ignored. Only the id is kept, so the report does not depend on the object
    // staying alive.
    if (!object) return;
    m_Sightings.push_back(std::make_unique<CEnemySighting>(object->GetId()));
    m_strFingerprint.Empty();
}

void CReportsWindow::AddCombatReport(const CPoiCombatRecord& record) {
    m_CombatReports.push_back(std::make_unique<CCombatReport>(record));
    m_strFingerprint.Empty();
}

void CReportsWindow::AddNewBuildReport(const CString& text, int objectId) {
    m_NewBuilds.push_back(std::make_unique<CNewBuildReport>(text, objectId));
    m_strFingerprint.Empty();
}

void CReportsWindow::AddReinforcements(int unitId) {
    m_Reinforcements.push_back(unitId);
    m_strFingerprint.Empty();
}

// Drops the rows together with the records. The fingerprint is emptied as well, so the next
// refresh draws the summary anew even if the turn has not changed.
void CReportsWindow::ClearReports() {
    m_Sightings.clear();
    m_CombatReports.clear();
    m_NewBuilds.clear();
    m_Reinforcements.clear();
    m_SummaryRows.clear();
    m_strFingerprint.Empty();
}

// Rebuilds the report lists from the shown world. They are cleared first, so calling it again does
// not add reports twice, and without a world they stay empty. Combat and construction come from
// the turn before the current one.
void CReportsWindow::CollectTurnReports() {
    ClearReports();
    CWorldDesc* world = ShownWorld();
    if (!world) return;
    const int turn = world->GetCurrentTurn();
    const int previous = turn - 1;
    const int player = ShownPlayer();
    for (IWorldPoi* poi : world->GetAllObjects()) {
        CPoiObject* object = poi->AsPoiObject();
        if (!object) continue;
        for (const auto& record : object->GetCombatHistory())
            if (record->m_nTurnIndex == previous) AddCombatReport(*record);
        // The combat reports above are gathered even with no particular player shown. Construction
        // and sightings need that player's observer, so they stop here.
        if (player <= 0) continue;
        const CPoiObserver* observer = object->GetObserver(player);
        if (!observer) continue;
        // Completed construction in the player's own cities and airfields.
        if (object->GetKind() == enumPoiCity || object->GetKind() == enumPoiAirfield) {
            std::vector<const CGameEvent*> built;
            observer->CollectBuildComplete2Events(previous, built);
            for (const CGameEvent* event : built)
                if (auto* done = dynamic_cast<const CGameEventBuildComplete*>(event))
                    AddNewBuildReport(done->m_strName, done->m_nId ? done->m_nId : object->GetId());
        }
        // Sightings of foreign or unowned objects; none on turn 1.
        if (turn <= 1 || object->GetViewStateOwner() == player || object->GetKind() == enumPoiMountain) continue;
        // A sighting needs a last visible event in this turn or the previous one. On turn 8 an
        // event at 6.9 counts as turn 6 and is skipped, while 7.2 is kept.
        const CGameEvent* seen = observer->GetLastVisibleEvent();
        if (!seen) continue;
        const int seenTurn = TurnOf(seen->m_fTime);
        if (seenTurn != previous && seenTurn != turn) continue;
        // A mobile is reported whenever it was seen recently. A fixed object is reported only if
        // its first event falls in that same turn, so a place already known is not announced
        // again.
        if (object->IsMobile() || observer->GetFirstEventTurn() == seenTurn) AddSighting(poi);
    }
    // The comparison is strict: on turn 8 an arrival at 7.0 is left out and one at 7.5 is
    // reported.
    for (const auto& event : world->GetNationalEvents())
        if (auto* arrived = dynamic_cast<CGameEventReinforcementsArrived*>(event.get());
            arrived && arrived->GetTime() > static_cast<float>(previous))
            AddReinforcements(arrived->m_iArrivedId);
}

// Fingerprint

void CReportsWindow::CountUpgradableUnits(int& all, int& withoutOrder, int& placed) {
    all = withoutOrder = placed = 0;
    CWorldDescPlayer* pw = PlayerWorld();
    if (!pw) return;
    const int player = pw->GetOwnPlayer();
    for (IWorldPoi* poi : pw->GetAllObjects()) {
        auto* unit = dynamic_cast<CUnit*>(poi);
        if (!unit || unit->IsRemoved() || unit->GetOwner() != player || !unit->CanUpgrade()) continue;
        ++all;
        if (unit->HasUpgradeOrder()) continue;
        ++withoutOrder;
        if (unit->IsInsideCity() || unit->IsInsideAirfield()) ++placed;
    }
}

// Shows turns left and turns in total for the current technology. With 30 points remaining of 60
// and a rate of 5 doubled by the bonus, it reads "3.0/6.0 turns".
CString CReportsWindow::GetResearchProgressText() {
    CWorldDescPlayer* pw = PlayerWorld();
    if (!pw) return CString();
    const CString name = pw->GetCurrentResearch();
    const CTechnologyResearchLevel* level = name.IsEmpty() ? nullptr : pw->FindResearchLevel(name);
    if (!level) return CString();
    float rate = ComputeResearchPoints(pw->m_iResearchLevel);
    if (pw->HasResearchBonus(name)) rate *= 2.0f;
    // Leaves before the divisions below, which need a rate above zero.
    if (rate <= 0.0f) return CString();
    CString text;
    text.Format(GetLanguageText(1216, L"%s\n   (%0.1f/%0.1f turns)"), name.GetString(),
                pw->GetResearchPointsRemaining(name) / rate, level->m_fCost / rate);
    return text;
}

// Condenses the state the summary depends on into one text, so an unchanged text means the rows
// need no rebuild. Anything new that the summary shows has to be added here, or empty the
// fingerprint when it changes, as the Add methods do for sightings and combat reports, which are
// not part of this text.
CString CReportsWindow::BuildSummaryFingerprint() {
    CWorldDesc* world = ShownWorld();
    CWorldDescPlayer* pw = PlayerWorld();
    CString print, part;
    print.Format(L"Turn%d;", world ? world->GetCurrentTurn() : 0);
    if (pw) {
        int pool = 0, left = 0;
        pw->GetFreeProduction(pool, left);
        part.Format(L"FP%d%d", pool, left);
        print += part;
        pw->GetFreeResearch(pool, left);
        part.Format(L"FR%d%d", pool, left);
        print += part;
        const struct {
            const wchar_t* tag;
            float stock, change;
        } goods[] = {{L"DM%0.2f ", pw->m_fMoney, pw->GetMoneyNetChange()},
                     {L"DI%0.2f ", pw->m_fIron, pw->GetIronNetChange()},
                     {L"DO%0.2f ", pw->m_fOil, pw->GetOilNetChange()},
                     {L"DF%0.2f ", pw->m_fFood, pw->GetFoodNetChange()}};
        // Only goods that are running down are included. The turns left are capped at 5, the limit
        // for a warning row: a stock of 12 falling by 2 would last 6 turns and is written as 5.00,
        // so shifts beyond the limit do not change the text.
        for (const auto& good : goods) {
            if (good.change >= 0.0f) continue;
            part.Format(good.tag, std::min(5.0f, good.stock / -good.change));
            print += part;
        }
        part.Format(L"DI%0.2f DO%0.2f DF%0.2f ", pw->m_fIronSupply, pw->m_fOilSupply, pw->m_fFoodSupply);
        print += part;
    }
    if (IsActivePlay()) print += L"GIA ";
    if (IsPlayerGameOver()) print += L"YGIO ";
    if (IsShownGameOver()) print += L"EGIO ";
    if (world) {
        part.Format(L"View%d ", ShownPlayer());
        print += part;
    }
    const bool over = IsShownGameOver();
    // Orders, upgrades, offers and research are left out once the shown game is over, as
    // RebuildTurnSummary draws no rows for them then.
    if (!over && pw) {
        for (CCity* city : CitiesNeedingOrders(*world, ShownPlayer())) {
            part.Format(L"CityNO%d ", city->GetId());
            print += part;
        }
        int all = 0, without = 0, placed = 0;
        CountUpgradableUnits(all, without, placed);
        part.Format(L"Upgrade%d,%d ", all, without);
        print += part;
        // The counts alone would miss one unit taking another's place, so the ids of the units
        // still without an upgrade order are written too.
        for (IWorldPoi* poi : pw->GetAllObjects()) {
            auto* unit = dynamic_cast<CUnit*>(poi);
            if (unit && !unit->IsRemoved() && unit->GetOwner() == pw->GetOwnPlayer() && unit->CanUpgrade() &&
                !unit->HasUpgradeOrder()) {
                part.Format(L"Upgrade%d ", unit->GetId());
                print += part;
            }
        }
        for (CGameEvent_TradeAgreement* offer : WaitingTradeOffers(*pw)) {
            // The offer is identified by its address, cut to a positive int for the format. The
            // value has meaning only within this run of the program.
            part.Format(L"Agreement%d ", static_cast<int>(reinterpret_cast<intptr_t>(offer) & 0x7FFFFFFF));
            print += part;
        }
        if (pw->NeedsResearchOrders()) print += L"NeedResearch ";
        print += GetResearchProgressText();
    }
    for (int id : m_Reinforcements) {
        part.Format(L"Rein%d ", id);
        print += part;
    }
    for (const auto& report : m_NewBuilds) {
        part.Format(L"NewBuild%d ", report->m_nObjectId);
        print += part;
    }
    if (!over && pw && world) {
        // The ids come in order of idle time, so two units changing places also changes the text.
        for (CPoiMobile* mobile : IdleMobiles(*world)) {
            part.Format(L"PoiMobileNO%d ", mobile->GetId());
            print += part;
        }
    }
    return print;
}

// Rebuild

CBCButton* CReportsWindow::AddRow(const CString& text, int id, const CRect& rect, COLORREF background,
                                  int captionX) {
    // Creates the button with its caption fitted to the row and hands ownership to m_SummaryRows.
    // The returned pointer stays good while that list grows, because just the owning pointers
    // move, but it is dead once the list is cleared.
    auto row = std::make_unique<CBCButton>();
    row->Create(FitReportCaption(text, rect.left, captionX), WS_CHILD | WS_VISIBLE, rect, m_pSummaryView.get(), id);
    row->m_crBackground = background;
    row->m_nCaptionX = captionX;
    CBCButton* raw = row.get();
    m_SummaryRows.push_back(std::move(row));
    return raw;
}

// The button has no caption of its own, and -1 is passed as its offset. The label, flag and name
// are drawn as separate pieces, with the label's measured width deciding where the other two
// start.
void CReportsWindow::AddViewAsRow(int& y) {
    CBCButton* row = AddRow(CString(), 8723, CRect(2, y, 180, y + 35), kReportsSummaryWhite, -1);
    row->m_strName = L"ViewAs";
    const CString label = GetLanguageText(871, L"View As:") + L" ";
    row->AddImage(InGamePicture(L"Data\\Images\\Find2.bmp"), 15, 10, kReportsSummaryKey, FALSE);
    row->AddText(label, 48, 11);
    const int shown = ShownPlayer();
    const int w = GetTextWidth(label, nullptr);
    // Player 0 stands for the view of the whole map. For another number the name and flag come
    // from the world's settings, and a player not found there leaves the label alone.
    if (shown == 0) {
        row->AddText(GetLanguageText(1221, L"God's Eye View"), 48 + w, 11);
    } else if (const CWorldDesc* world = ShownWorld(); world && world->GetSettings()) {
        if (const CPlayer* player = world->GetSettings()->FindPlayer(shown)) {
            if (const CString flag = FlagPicturePath(player); !flag.IsEmpty())
                row->AddImage(InGamePicture(flag), w + 48, 12, kReportsSummaryKey, FALSE);
            row->AddText(player->GetName(), w + 70, 11);
        }
    }
    // Both values are kept so that UpdateViewAsButton can tell when the row shows the wrong
    // player.
    m_pViewAs = row;
    m_nViewAsPlayer = shown;
    y += 30;
}

void CReportsWindow::UpdateViewAsButton() {
    // Does nothing while the row already names the shown player. Otherwise the fingerprint is
    // emptied before Refresh, so the refresh cannot take the summary for unchanged.
    if (ShownPlayer() == m_nViewAsPlayer) return;
    // The row is rebuilt with the summary.
    m_strFingerprint.Empty();
    Refresh();
}

// Drops all rows and lays them out again from top to bottom, with y as the running position. A
// false result means nothing was touched, because there was no world or view, the world's lock was
// not obtained, or another rebuild was running.
bool CReportsWindow::RebuildTurnSummary() {
    CWorldDesc* world = ShownWorld();
    if (!world || !m_pSummaryView) return false;
    qel::ScopedLock lock(world->GetMutex(), 0);
    // The lock is tested first, so the flag is set only by a call that holds it. From here on each
    // way out must clear the flag, or all later rebuilds would be refused.
    if (!lock.IsLocked() || g_bRebuildRunning.exchange(true)) return false;
    ++m_nRebuilds;
    CWnd* view = m_pSummaryView.get();
    // Old buttons go before new ones are made, so ids can start over from the same numbers.
    // Sightings, combat reports and new builds own their buttons and outlive this step; m_pViewAs
    // pointed into the cleared rows and is reset with them.
    m_SummaryRows.clear();
    for (auto& s : m_Sightings) s->m_pButton.reset();
    for (auto& c : m_CombatReports) c->m_pRow.reset();
    for (auto& n : m_NewBuilds) n->m_pButton.reset();
    m_pViewAs = nullptr;
    // Three separate id ranges: research from 18000, trade offers from 19000 and object rows from
    // 20000. Research and trade have room for 1000 rows each before they run into the next range.
    m_nNextObjectId = 20000;
    int nextTrade = 19000, nextResearch = 18000;
    CWorldDescPlayer* pw = PlayerWorld();
    const bool over = IsShownGameOver();
    const int player = ShownPlayer();
    // Rows are placed where they appear on screen, so the layout starts above the top edge by the
    // amount scrolled. This keeps the scroll position across a rebuild.
    int y = -m_pSummaryView->m_nScrollY;
    // The caller chooses how far y advances, since the header is 23 high and sections leave either
    // 1 or 2 units below it.
    auto header = [&](const CString& text, int step) {
        CBCButton* h = AddRow(text, 0xFFFF, CRect(0, y, 200, y + 23), RGB(205, 205, 205), 5);
        y += step;
        return h;
    };
    // Adds a row with a count and its own command id. A count of 0 greys the text and removes the
    // pressed offset, so the button does not appear to move when clicked.
    auto counter = [&](int textId, const wchar_t* english, int command, int count, const wchar_t* image, int ix,
                       int iy, COLORREF grey) {
        CString caption;
        caption.Format(GetLanguageText(textId, english), count);
        CBCButton* b = AddRow(caption, command, CRect(0, y, 200, y + 38), kReportsSummaryWhite, 58);
        b->AddImage(InGamePicture(image), ix, iy, kReportsSummaryKey, FALSE);
        b->m_crText = count == 0 ? grey : RGB(0, 0, 0);
        if (count == 0) b->m_nPressedOffsetX = b->m_nPressedOffsetY = 0;
        y += 38;
        return b;
    };

    if (!over) {
        header(GetLanguageText(2374, L"Map Overlay"), 24);
        // Counted here because the lists may be emptied further down, when play is not active or
        // the player is out.
        counter(2335, L"Turn Summary (%d)", 8948, static_cast<int>(m_Sightings.size() + m_CombatReports.size()),
                L"Data\\Images\\TurnSummary.png", 18, 6, RGB(120, 120, 120));
        counter(2373, L"City Needs Orders (%d)", 8978,
                pw ? static_cast<int>(CitiesNeedingOrders(*world, player).size()) : 0,
                L"Data\\Images\\Production.png", 15, 6, RGB(120, 120, 120));
    }
    // Declared outside the sections because both the counter here and the list at the end use it.
    // It stays empty without a player world or after the game is over, which also switches the
    // final loop off.
    std::vector<CPoiMobile*> idle;
    if (pw && !over) idle = IdleMobiles(*world);
    if (!over)
        counter(2375, L"Idle Units (%d)", 8979, static_cast<int>(idle.size()), L"Data\\Images\\UI-TankIcon.bmp", 7,
                6, RGB(100, 100, 100));

    // Free items
    if (!over && pw) {
        int prodPool = 0, prodLeft = 0, resPool = 0, resLeft = 0;
        pw->GetFreeProduction(prodPool, prodLeft);
        pw->GetFreeResearch(resPool, resLeft);
        // The header appears if either pool exists, and each row below checks its own pool again.
        // A pool that is fully used still gets a row, such as "0/3 Free Production".
        if (prodPool > 0 || resPool > 0) header(GetLanguageText(2361, L"Free Items"), 24);
        auto freeRow = [&](int textId, const wchar_t* english, int left, int pool, const wchar_t* image, int iy) {
            CString caption;
            caption.Format(GetLanguageText(textId, english), left, pool);
            CBCButton* b = AddRow(WordWrapText(caption, 108, nullptr), 0xFFFF, CRect(0, y, 200, y + 38), kReportsSummaryWhite, 58);
            b->AddImage(InGamePicture(image), 15, iy, kReportsSummaryKey, FALSE);
            y += 38;
        };
        if (prodPool > 0)
            freeRow(2359, L"%d/%d Free Production", prodLeft, prodPool, L"Data\\Images\\Production.png", 6);
        if (resPool > 0)
            freeRow(2360, L"%d/%d Free Research", resLeft, resPool, L"Data\\Images\\UI-Microscope.bmp", 1);
    }

    // Without active play, or with the game or the player finished, the pending reports are thrown
    // away and not just hidden. The "View As" row is added only if play is inactive or the shown
    // game is over, so a player who is out of a running game does not get it.
    if (!IsActivePlay() || over || IsPlayerGameOver()) {
        m_Sightings.clear();
        m_CombatReports.clear();
        m_NewBuilds.clear();
        m_Reinforcements.clear();
        if (!IsActivePlay() || over) AddViewAsRow(y);
    } else {
        // Sightings
        if (!m_Sightings.empty()) {
            header(GetLanguageText(1192, L"Sightings"), 24);
            for (auto& sighting : m_Sightings) {
                CPoiObject* object = ReportsSummaryFindObject(world, sighting->m_nObjectId);
                // A removed unit group gets neither an id nor a button, and y stays put, so no gap
                // is left.
                if (object && object->GetKind() == enumPoiUnitGroup && object->IsRemoved()) continue;
                // The id has to be set before CreateButton, which reads it for the control id and
                // the double-click id.
                sighting->m_nRowId = m_nNextObjectId++;
                sighting->CreateButton(*world, view, 0, y);
                y += 40;
            }
            y += 1;
        }
        // Combat reports
        if (!m_CombatReports.empty()) {
            header(GetLanguageText(1193, L"Combat Reports"), 24);
            for (auto& report : m_CombatReports) {
                report->m_nRowId = m_nNextObjectId++;
                // The combat row decides its own height and returns it, unlike the fixed steps of
                // the other sections.
                y += report->CreateRow(*world, view, 0, y);
            }
            y += 1;
        }
        // Warnings
        if (pw) {
            const float changes[3] = {pw->GetIronNetChange(), pw->GetOilNetChange(), pw->GetFoodNetChange()};
            const float stocks[3] = {pw->m_fIron, pw->m_fOil, pw->m_fFood};
            bool any = false;
            for (int i = 0; i < 3; ++i) {
                // Turns until the stock is gone: a stock of 6 with a change of -2 gives 3. Goods
                // that are not falling get 0, so the change must be tested along with this value,
                // or they would look as if they had already run out.
                m_fTurnsLeft[i] = changes[i] < 0.0f ? stocks[i] / -changes[i] : 0.0f;
                any = any || (changes[i] < 0.0f && m_fTurnsLeft[i] < 5.0f);
            }
            if (any) {
                header(GetLanguageText(1194, L"Warnings"), 25);
                // The entries must stay in the order of changes and stocks above, iron, oil, food,
                // because one index is used for all of them.
                static const struct {
                    int textId;
                    const wchar_t* english;
                    int command;
                    const wchar_t* image;
                } kWarnings[] = {{0, L"Iron shortage\r\nin %2.1f turns", 8181, L"Data\\Images\\Iron-Gray.bmp"},
                                 {0, L"Oil shortage\r\nin %2.1f turns", 8182, L"Data\\Images\\Oil-Gray.bmp"},
                                 {0, L"Food shortage\r\nin %2.1f turns", 8183, L"Data\\Images\\Food-Grain-Gray.bmp"}};
                for (int i = 0; i < 3; ++i) {
                    // The same limit of 5 turns as in the test for the header, so the header never
                    // stands without a row. Below one turn the row turns yellow.
                    if (changes[i] >= 0.0f || m_fTurnsLeft[i] >= 5.0f) continue;
                    CString caption;
                    caption.Format(kWarnings[i].english, m_fTurnsLeft[i]);
                    CBCButton* b = AddRow(caption, kWarnings[i].command, CRect(0, y, 200, y + 38),
                                          m_fTurnsLeft[i] < 1.0f ? kLightYellow : kReportsSummaryWhite, 58);
                    b->AddImage(InGamePicture(kWarnings[i].image), 10, 3, kReportsSummaryKey, FALSE);
                    b->AddImage(InGamePicture(L"Data\\Images\\UI-Yield.png"), 30, 22, kReportsSummaryWhite, FALSE);
                    y += 39;
                }
                y += 1;
            }
            // Shortages of last turn
            const bool iron = pw->m_fIronSupply < 1.0f, oil = pw->m_fOilSupply < 1.0f, food = pw->m_fFoodSupply < 1.0f;
            if (iron || oil || food) {
                header(GetLanguageText(1195, L"Shortages"), 25);
                auto shortage = [&](const CString& caption, int command, const wchar_t* image) {
                    CBCButton* b = AddRow(caption, command, CRect(0, y, 200, y + 38), kReportsSummaryLightRed, 58);
                    b->AddImage(InGamePicture(image), 10, 3, kReportsSummaryKey, FALSE);
                    b->AddImage(InGamePicture(L"Data\\Images\\UI-Yield.png"), 30, 22, kReportsSummaryWhite, FALSE);
                    y += 39;
                };
                CString caption;
                if (iron) {
                    caption.Format(L"Iron shortage\r\n(-%2.0f%%) last turn", 100.0f - 100.0f * pw->m_fIronSupply);
                    shortage(caption, 8177, L"Data\\Images\\Iron-Gray.bmp");
                }
                if (oil) {
                    caption.Format(L"Oil shortage\r\n(-%2.0f%%) last turn", 100.0f - 100.0f * pw->m_fOilSupply);
                    shortage(caption, 8178, L"Data\\Images\\Oil-Gray.bmp");
                }
                if (food) {
                    caption.Format(L"Food shortage\r\n%1.2f Civilian Deaths", pw->m_fCivilianDeaths);
                    shortage(caption, 8179, L"Data\\Images\\Food-Grain-Gray.bmp");
                }
                y += 1;
            }
        }
        // Reinforcements
        if (!m_Reinforcements.empty()) {
            header(GetLanguageText(2251, L"Reinforcements"), 25);
            for (int id : m_Reinforcements) {
                auto* unit = dynamic_cast<CUnit*>(ReportsSummaryFindObject(world, id));
                // Units that are gone or are not a CUnit are skipped before y moves, so they leave
                // no empty row.
                if (!unit) continue;
                CString caption = unit->GetName();
                if (!caption.IsEmpty()) caption += L"\n";
                if (unit->GetTemplate()) caption += unit->GetTemplate()->GetExternalName();
                CBCButton* b = AddRow(caption, m_nNextObjectId++, CRect(0, y, 200, y + 39), kReportsSummaryWhite, 58);
                b->m_nUserData1 = kRowKindMobile;
                b->m_nUserData2 = id;
                // The double-click id is taken from the button itself, since m_nNextObjectId has
                // already moved on to the next row.
                b->SetAllowDoubleClick(b->GetDlgCtrlID() + 10000);
                AddObjectPictureToButton(*unit, *b, 26, 19);
                y += 39;
            }
            y += 1;
        }
        // Construction
        if (!m_NewBuilds.empty() && pw) {
            header(GetLanguageText(1196, L"Construction Completed"), 25);
            for (auto& report : m_NewBuilds) {
                report->m_nRowId = m_nNextObjectId++;
                report->CreateButton(*pw, view, 0, y);
                y += 39;
            }
            y += 1;
        }
        // Research
        if (pw && (pw->NeedsResearchOrders() || !pw->GetCompletedTechnologies().empty())) {
            header(GetLanguageText(1222, L"Research"), 25);
            for (const CString& tech : pw->GetCompletedTechnologies()) {
                CBCButton* b = AddRow(GetLanguageText(1223, L"Research Completed:\n  ") + tech, nextResearch++,
                                      CRect(0, y, 200, y + 35), kReportsSummaryWhite, 58);
                // The row carries the technology's name, because its id only gives a position in
                // the list.
                b->m_strName = tech;
                b->AddImage(InGamePicture(L"Data\\Images\\UI-Microscope.bmp"), 15, 1, kReportsSummaryKey, FALSE);
                y += 38;
            }
            if (pw->NeedsResearchOrders()) {
                CBCButton* b = AddRow(GetLanguageText(1224, L"Need Research\nOrders"), 8127,
                                      CRect(0, y, 200, y + 37), kReportsSummaryWhite, 58);
                b->AddImage(InGamePicture(L"Data\\Images\\UI-Microscope.bmp"), 15, 2, kReportsSummaryKey, FALSE);
                y += 38;
            }
        }
        // Cities needing build orders
        if (pw) {
            // The same selection that feeds the counter at the top and the fingerprint, so all
            // three agree on which cities are waiting.
            const std::vector<CCity*> cities = CitiesNeedingOrders(*world, player);
            if (!cities.empty()) {
                header(GetLanguageText(1225, L"Need Build Orders"), 24);
                CBCButton* trigger = AddRow(GetLanguageText(1226, L"Trigger City Popups"), 8799,
                                            CRect(0, y, 200, y + 39), kLightBlue, 58);
                trigger->AddImage(InGamePicture(L"Data\\Images\\Production.png"), 2, 2, kReportsSummaryKey, FALSE);
                y += 39;
                for (CCity* city : cities) {
                    CString caption;
                    caption.Format(GetLanguageText(1227, L"%s\nNeeds Orders"), city->GetName().GetString());
                    CBCButton* b = AddRow(caption, m_nNextObjectId++, CRect(0, y, 200, y + 39), kReportsSummaryWhite, 58);
                    b->m_nUserData1 = kRowKindCity;
                    b->m_nUserData2 = city->GetId();
                    b->SetAllowDoubleClick(b->GetDlgCtrlID() + 10000);
                    AddObjectPictureToButton(*city, *b, 26, 19);
                    y += 39;
                }
            }
        }
        // Upgrades
        int all = 0, without = 0, placed = 0;
        // Decides whether the section appears and supplies both figures: the header shows units
        // without an order, the button only those of them inside a city or airfield.
        CountUpgradableUnits(all, without, placed);
        if (without > 0 && pw) {
            CString caption;
            caption.Format(GetLanguageText(1228, L"Need Upgrade (%d)"), without);
            header(caption, 24);
            caption.Format(GetLanguageText(1229, L"Upgrade All\nPossible Units (%d)"), placed);
            CBCButton* all_ = AddRow(caption, 8135, CRect(0, y, 200, y + 35), kLightBlue, 58);
            all_->AddImage(InGamePicture(L"Data\\Images\\Upgrade.bmp"), 13, 6, kReportsSummaryKey, FALSE);
            y += 35;
            // Upgrade costs and time depend on the player's unit subset, so it is fetched once for
            // all the rows.
            const CString subset = pw->GetPlayerUnitSubset();
            for (IWorldPoi* poi : pw->GetAllObjects()) {
                auto* unit = dynamic_cast<CUnit*>(poi);
                // The conditions match CountUpgradableUnits, with a template required as well
                // because the costs are read from it. A change to the rule for one should be made
                // in the other, or the count in the header and the rows will differ.
                if (!unit || unit->IsRemoved() || unit->GetOwner() != pw->GetOwnPlayer() || !unit->CanUpgrade() ||
                    unit->HasUpgradeOrder() || !unit->GetTemplate())
                    continue;
                const CUnitTemplate* type = unit->GetTemplate();
                const CString text = GetLanguageText(1230, L"Needs Upgrade\n") +
                                     FormatUpgradeCosts(type->GetUpgradeProductionCost(subset),
                                                        type->GetUpgradeIronCost(subset), type->GetUpgradeTime(subset));
                const bool blue = unit->IsInsideCity() || unit->IsInsideAirfield();
                CBCButton* b =
                    AddRow(text, m_nNextObjectId++, CRect(0, y, 200, y + 39), blue ? kLightBlue : kReportsSummaryWhite, 58);
                // The tag lets RefreshRowHighlights bring the blue back after the unit is
                // deselected, since the colour itself is overwritten while it is selected.
                if (blue) b->m_strName = kTagBlue;
                b->m_nUserData1 = kRowKindMobile;
                b->m_nUserData2 = unit->GetId();
                b->SetAllowDoubleClick(b->GetDlgCtrlID() + 10000);
                AddObjectPictureToButton(*unit, *b, 26, 19);
                y += 39;
            }
            y += 1;
        }
        // Trade offers
        if (pw && !pw->IsOutOfGame()) {
            const auto offers = WaitingTradeOffers(*pw);
            if (!offers.empty()) {
                header(GetLanguageText(1197, L"Trade Offers"), 25);
                for (CGameEvent_TradeAgreement* offer : offers) {
                    CBCButton* b = AddRow(GetLanguageText(1232, L"Trade Offer"), nextTrade++,
                                          CRect(1, y, 150, y + 35), kReportsSummaryWhite, 48);
                    b->m_strName = kTagTradeOffer;
                    // The row holds the address of the event and not a copy, so the event has to
                    // live as long as the row does. The fingerprint changes when the set of
                    // waiting offers does.
                    b->m_nUserData3 = reinterpret_cast<intptr_t>(offer);
                    b->AddImage(InGamePicture(L"Data\\Images\\UI-Trade.bmp"), 5, 1, kReportsSummaryKey, FALSE);
                    y += 39;
                }
                y += 6;
            }
        }
    }
    // Idle units, banded by how long they have waited.
    float band = -10.0f;
    for (CPoiMobile* mobile : idle) {
        if (mobile->GetKind() == enumPoiUnitGroup && mobile->IsRemoved()) continue;
        const float time = mobile->GetIdleTime();
        // A leading unit with a field order opens "Need Additional Orders". Setting band to -0.1
        // records that a header exists and still lies below 0, so a following unit with idle time
        // 0.2 gets the "Idle Units" header.
        if (mobile->GetFieldOrder() != 0) {
            if (band < -9.0f) {
                header(GetLanguageText(1233, L"Need Additional Orders"), 25);
                band = -0.1f;
            }
        } else {
            // Times of 0.2, 0.6, 1.3 and 4.0 give headers for bands 0, 1 and 4. Bands without a
            // unit get none.
            if (const int b = IdleHeaderFor(band, time); b >= 0) header(IdleBandHeader(b), 25);
            band = time;
        }
        auto* unit = dynamic_cast<CUnit*>(mobile);
        CString caption;
        // A named unit shows name and type; any other mobile uses its own description.
        if (unit && unit->GetTemplate() && !unit->GetName().IsEmpty())
            caption = WordWrapText(unit->GetName() + L"\n" + unit->GetTemplate()->GetExternalName(), 108, nullptr);
        else
            caption = WordWrapText(mobile->GetDescription(), 108, nullptr);
        CBCButton* row = AddRow(caption, m_nNextObjectId++, CRect(0, y, 200, y + 41), kReportsSummaryWhite, 58);
        row->m_nUserData1 = kRowKindMobile;
        row->m_nUserData2 = mobile->GetId();
        row->SetAllowDoubleClick(row->GetDlgCtrlID() + 10000);
        AddObjectPictureToButton(*mobile, *row, 26, 20);
        y += 41;
    }
    if (!idle.empty()) y += 1;

    // Adding the scroll offset back turns the screen position into the full height. With a scroll
    // of 120 and y ending at 480 the content is 605 high, including 5 of margin.
    const int height = y + m_pSummaryView->m_nScrollY + 5;
    // The size is set only if it differs, which spares the view an update when the layout kept its
    // height.
    if (height != m_pSummaryView->m_nContentHeight) m_pSummaryView->SetContentSize(10, height);
    // Rows are created in their plain colours, so the selection has to be applied once they all
    // exist. The rebuild flag is cleared after that, as the last step.
    RefreshRowHighlights();
    g_bRebuildRunning = false;
    return true;
}

// Recolours the existing buttons in place and needs no rebuild, so it can run each time the
// selection changes.
void CReportsWindow::RefreshRowHighlights() {
    CWorldDesc* world = ShownWorld();
    if (!world) return;
    auto recolour = [&](CBCButton* row) {
        const int kind = static_cast<int>(row->m_nUserData1);
        // Rows that carry none of the three kinds keep the colour they were made with.
        if (kind != kRowKindCity && kind != kRowKindMobile && kind != kRowKindResource) return;
        CPoiObject* object = ReportsSummaryFindObject(world, static_cast<int>(row->m_nUserData2));
        COLORREF colour = kReportsSummaryWhite;
        // Selection comes first: a selected unit is red even if its row is tagged blue. An object
        // that no longer exists counts as not selected.
        if (object && object->IsSelected())
            colour = kReportsSummaryLightRed;
        else if (kind == kRowKindMobile && row->m_strName == kTagBlue)
            colour = kLightBlue;
        // A button is repainted only if its colour really changes, which avoids needless
        // redrawing.
        if (row->m_crBackground != colour) {
            row->m_crBackground = colour;
            row->Invalidate();
        }
    };
    for (const auto& row : m_SummaryRows) recolour(row.get());
    // Sighting buttons belong to their reports and are not in m_SummaryRows, so they need a pass
    // of their own. One without a button had no object to show or was skipped in the rebuild.
    for (const auto& s : m_Sightings)
        if (s->m_pButton) recolour(s->m_pButton.get());
}
