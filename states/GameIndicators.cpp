// The small indicators around the map: the resource bar, the research bar,
// how many players have submitted, the play-by-email counters, the players
// connected line and the tooltips of Build Airfield and Upgrade Unit. They
// are refreshed every second, so each redraws only when its text changed.
#include <algorithm>
#include <cmath>

#include "ai/AIPlayer.h"
#include "ai/AIPlayerManager.h"
#include "app/CommonState.h"
#include "app/VrelApp.h"
#include "app/VrelDlg.h"
#include "core/LanguageTable.h"
#include "mapview/GLMapWindow2.h"
#include "mapview/MapTextLines.h"
#include "net/MessageManager.h"
#include "net/PBEMMessageManager.h"
#include "objects/Unit.h"
#include "platform/Mutex.h"
#include "platform/gui/DC.h"
#include "platform/gui/Font.h"
#include "rules/NationalResources.h"
#include "rules/ResearchPoints.h"
#include "rules/UnitTemplate.h"
#include "rules/Unitset.h"
#include "states/GameAppState.h"
#include "states/GameIndicatorTexts.h"
#include "states/SubmittedPlayersTooltip.h"
#include "toolkit/BCButton.h"
#include "mapview/images/AppImages.h"
#include "toolkit/MaskedBitmap.h"
#include "world/Player.h"
#include "world/WorldBuildDesc.h"
#include "world/WorldDescPlayer.h"

namespace {

// A player has given this turn's orders: his submitted turn is this one, or,
// for a computer player, its state is "submitted".
bool HasSubmittedTurn(const CPlayer& player, int turn) {
    // The cheap test comes first and holds for human and computer players alike. The AI lookup
    // below is reached just for a computer player whose recorded turn differs.
    if (player.m_iLastSubmittedTurn == turn) return true;
    if (player.IsHuman() || !g_pCommonState) return false;
    CAIPlayer* ai = g_pCommonState->GetAIPlayer(player.m_iNumber);
    // A computer player with no AI object counts as not submitted. State 5 is the "submitted"
    // state meant above.
    return ai && ai->GetState() == 5;
}

// Null until the common state exists, so callers test the result before reading players from it.
const CWorldBuildDesc* GameIndicatorsSettings() { return g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr; }

CFont* NormalFont() { return g_DefaultFont ? g_DefaultFont : CFont::DefaultGuiFont(); }

// The returned pointer is stored in a button's m_pCaptionFont and used after this call, so the
// fallback is a static created once rather than a local. Its height of -14 asks for a character
// height of 14, and 700 is the bold weight.
CFont* BoldFont() {
    if (g_pApp && !g_pApp->m_Font14Bold.IsNull()) return &g_pApp->m_Font14Bold;
    static CFont bold;
    if (bold.IsNull()) bold.CreateFont(-14, 0, 0, 0, 700, 0, 0, 0, 0, 0, 0, 0, 0, L"Arial");
    return &bold;
}

// Gives 0 when the main window does not exist, so callers then lay out as if the text were empty.
// The old font is selected back before the DC goes, because a DC must not be released with a
// caller's font still in it.
int TextWidth(CFont* font, const CString& text) {
    if (!g_pMainDlg || !g_pMainDlg->m_hWnd) return 0;
    CClientDC dc(g_pMainDlg);
    CFont* old = dc.SelectObject(font);
    const int width = dc.GetTextExtent(text).cx;
    dc.SelectObject(old);
    return width;
}

// The cast yields null when there is no message manager, no client, or a client of another class.
// One null test therefore covers all three for the caller.
CPBEMMessageManager* GameIndicatorsPBEMManager() {
    CMessageManager* messages = GetMessageManager();
    return messages ? dynamic_cast<CPBEMMessageManager*>(messages->GetPBEMClient()) : nullptr;
}

}  // namespace

namespace qel::indicators {

// The plus flag prints a sign for gains as well as losses: 12.5 and 3 give "12.5 (+3.0)".
// RefreshResourceBar also compares this text with the last one to decide on a redraw, so changes
// lost in rounding cause none.
CString FormatResourceText(float stock, float change) { return FormatString(L"%2.1f (%+2.1f)", stock, change); }

int SubmittedFillY(int done, int total) {
    // Testing total first keeps 0 of 0 from counting as complete; it falls through to 1, the empty
    // position.
    if (total > 0 && done >= total) return -19;
    if (done <= 0 || total <= 0) return 1;
    // The picture climbs 20 pixels from 1 to -19. With 1 of 4 done the share is 0.25, so y is 1 -
    // 5 = -4. The cast cuts toward zero: 1 of 3 gives -5.67 and so -5.
    return static_cast<int>(1.0f - static_cast<float>(done) / static_cast<float>(total) * 20.0f);
}

// UpdatePBEMCounters uses this text as its cache key too, so both counts have to stay in it for a
// change in either to redraw the button.
CString PBEMCounterTooltip(bool uploads, int waiting, int done) {
    CString first, second;
    if (uploads) {
        // Just the count 1 takes the singular text; 0 takes the plural, as in "0 Events". Each
        // translation must keep its one %d, which is filled with an int.
        first.Format(waiting == 1 ? GetLanguageText(2321, L"%d Event waiting to be uploaded")
                                  : GetLanguageText(2322, L"%d Events waiting to be uploaded"),
                     waiting);
        second.Format(done == 1 ? GetLanguageText(2341, L"%d Event has been sent")
                                : GetLanguageText(2342, L"%d Events have been sent"),
                      done);
    } else {
        first.Format(waiting == 1 ? GetLanguageText(2532, L"%d Event waiting to be downloaded")
                                  : GetLanguageText(2533, L"%d Events waiting to be downloaded"),
                     waiting);
        second.Format(done == 1 ? GetLanguageText(2534, L"%d Event has been downloaded")
                                : GetLanguageText(2535, L"%d Events have been downloaded"),
                      done);
    }
    return first + L"\n" + second;
}

CString UpgradeTooltip(float money, float iron, float turns, bool any) {
    // The flag is needed beside the sums: units that upgrade for nothing have zero costs too, but
    // they get the "Upgrade" heading below instead of the plain hint.
    if (!any) return GetLanguageText(615, L"Upgrade [U]");
    CString text = GetLanguageText(616, L"Upgrade\n");
    if (money > 0) text += FormatString(GetLanguageText(617, L"$%0.1f  "), money);
    if (iron == 1.0f) text += GetLanguageText(618, L"1 Iron  ");
    else if (iron > 0) text += FormatString(GetLanguageText(619, L"%0.1f Iron  "), iron);
    // Turns may come out a hair off 1 as a float, so a small band around it gets the singular.
    // 1.0005 reads "1 Turn", 1.5 reads "1.5 Turns", and 0 adds nothing.
    if (turns > 0.999f && turns < 1.001f) text += GetLanguageText(620, L"1 Turn");
    else if (turns > 0) text += FormatString(GetLanguageText(468, L"%0.1f Turns"), turns);
    return text;
}

}  // namespace qel::indicators

using namespace qel::indicators;

void CGameAppState::RefreshResourceBar() {
    if (!m_pPlayerWorld) return;
    // The turn server may hold the world: then the bar keeps its last texts.
    qel::ScopedLock lock(m_pPlayerWorld->GetMutex(), 0);
    // A busy world ends the whole refresh, research and submitted indicators included. No cached
    // text has been touched yet, so a later call still sees what changed.
    if (!lock.IsLocked()) return;
    CWorldDescPlayer& world = *m_pPlayerWorld;
    // Build Airfield's tooltip with the rules' costs.
    if (g_pCommonState && g_pCommonState->GetUnitset()) {
        // The tooltip is rebuilt on each pass but handed to the button just when it differs from
        // the last one, so an open tooltip is not reset each second.
        CString tip = GetLanguageText(574, L"Build Airfield");
        for (const auto& cost : g_pCommonState->GetUnitset()->GetAirfieldCosts())
            tip += FormatString(L"\n  %1.1f %s", cost.m_fValue, GetLanguageText(0, cost.m_strName).GetString());
        if (tip != m_strAirfieldTooltip) {
            m_strAirfieldTooltip = tip;
            if (CBCButton* b = FindControl(8041)) b->SetTooltipText(tip);
        }
    }
    UpdateSubmitButton();
    // Step 3: the figures of the turn to come; while the last turn replays
    // the world stands in the past, and the bar keeps what it showed.
    if (!world.m_bReplayMode) world.UpdateNationalSummary();
    // The row index ties this table to stocks, changes, kIcons and the cached strings, so a new or
    // moved good must change in all of them. The name is the fallback for the translated label,
    // while good is the untranslated key for the national figures.
    static const struct {
        int id, nameId;
        const wchar_t* name;
        const wchar_t* good;
    } kGoods[4] = {{8040, 98, L"Money", L"Money"}, {8074, 2, L"Iron", L"Iron"}, {8075, 4, L"Oil", L"Oil"},
                   {8076, 3, L"Food", L"Food"}};
    const float stocks[4] = {world.m_fMoney, world.m_fIron, world.m_fOil, world.m_fFood};
    const float changes[4] = {world.GetMoneyNetChange(), world.GetIronNetChange(), world.GetOilNetChange(),
                              world.GetFoodNetChange()};
    // Stays true just when all eight figures are exactly zero. The status level is then forced to
    // 3, which draws neither plus nor minus.
    bool allZero = true;
    for (int i = 0; i < 4; ++i)
        if (stocks[i] != 0.0f || changes[i] != 0.0f) allZero = false;
    CNationalResources& national = world.GetNationalData();
    for (int i = 0; i < 4; ++i) {
        CBCButton* button = FindControl(kGoods[i].id);
        if (!button) continue;
        const CString text = FormatResourceText(stocks[i], changes[i]);
        if (text != m_strResourceText[i]) {
            m_strResourceText[i] = text;
            ++m_nIndicatorRedraws;
            button->ClearImages();
            button->ClearTexts();
            static const wchar_t* const kIcons[4] = {L"Data\\Images\\UI-Money.bmp", L"Data\\Images\\UI-Iron.bmp",
                                                     L"Data\\Images\\UI-Oil.bmp", L"Data\\Images\\UI-Food.bmp"};
            button->AddImage(Picture(kIcons[i]), 2, 5, kMagenta, FALSE);
            // Levels 1 and 2 draw two minus signs or one, 4 and 5 one plus or two. Other levels
            // draw no sign, and the text moves left to 33 into the free space.
            const int level = allZero ? 3 : national.GetResourceStatusLevel(kGoods[i].good);
            int textX = 46;
            CMaskedBitmap* plus = Picture(L"Data\\Images\\PlusGreen.png");
            CMaskedBitmap* minus = Picture(L"Data\\Images\\MinusRed.png");
            switch (level) {
                case 1:
                    button->AddImage(minus, 27, 7, kMagenta, FALSE);
                    button->AddImage(minus, 31, 11, kMagenta, FALSE);
                    break;
                case 2: button->AddImage(minus, 29, 9, kMagenta, FALSE); break;
                case 4: button->AddImage(plus, 29, 9, kMagenta, FALSE); break;
                case 5:
                    button->AddImage(plus, 25, 7, kMagenta, FALSE);
                    button->AddImage(plus, 32, 9, kMagenta, FALSE);
                    textX = 48;
                    break;
                default: textX = 33; break;
            }
            // The test is on the stock after the turn's change: 3.0 with -4.5 ends at -1.5 and
            // turns bold and coloured, while 3.0 with -3.0 ends at exactly 0 and stays normal.
            const bool negative = stocks[i] + changes[i] < 0.0f;
            button->m_crText = negative ? kNegativeResourceColour : 0;
            button->m_pCaptionFont = negative ? BoldFont() : nullptr;
            button->m_nCaptionX = textX;
            button->SetWindowText(text);
            // The text must be measured in the font it is drawn with, since bold runs wider. The
            // extra 53 holds the icon and signs before the text, which starts at 48 at most, and
            // leaves at least 5 pixels after it.
            const int width = TextWidth(negative ? BoldFont() : NormalFont(), text) + 53;
            CRect place;
            // GetWindowRect answers in screen coordinates but MoveWindow places a child in its
            // parent's, so the corner is converted first. Left and top stay as they were; just the
            // size is set.
            button->GetWindowRect(&place);
            g_pMainDlg->ScreenToClient(&place);
            button->MoveWindow(place.left, place.top, width, 29, TRUE);
        }
        // The tooltip has its own cache outside the block above, because its figures can change
        // while the text on the bar stays the same: production and consumption may rise together.
        CString tip = GetLanguageText(kGoods[i].nameId, kGoods[i].name);
        tip += L"\n  " + FormatString(GetLanguageText(2381, L"Availability: %s"),
                                      national.GetResourceStatusText(kGoods[i].good).GetString());
        tip += L"\n  " + FormatString(GetLanguageText(2382, L"Reserves: %0.1f"), stocks[i]);
        tip += L"\n  " + FormatString(GetLanguageText(2383, L"Production: %0.1f"),
                                      national.GetProductionPerTurn().GetValue(kGoods[i].good));
        tip += L"\n  " + FormatString(GetLanguageText(2384, L"Consumption: %0.1f"),
                                      national.GetConsumptionPerTurn().GetValue(kGoods[i].good));
        tip += L"\n  " + FormatString(GetLanguageText(2385, L"Trade: %+0.1f"),
                                      national.GetTradePerTurn().GetValue(kGoods[i].good));
        if (tip != m_strResourceTooltip[i]) {
            m_strResourceTooltip[i] = tip;
            button->SetTooltipText(tip);
        }
    }
    // The world's lock covers the resource figures above and ends here, so code added below this
    // point runs without it.
    lock.Unlock();
    UpdateResearchBar();
    UpdateSubmittedPlayersIndicator();
}

void CGameAppState::UpdateResearchBar() {
    CBCButton* research = FindControl(8127);
    CBCButton* rate = FindControl(8672);
    if (!research || !rate || !m_pPlayerWorld) return;
    CWorldDescPlayer& world = *m_pPlayerWorld;
    // The bar needs 205 pixels between the panel's right edge and the window's. At a width of 1024
    // it shows with the edge at 819 and hides from 820 on.
    const bool shown = m_nWidth - 205 >= m_nPanelRightEdge && !world.m_bAllResearched;
    if (!shown) {
        // "x" stands for the hidden state. Keys of the shown bar begin with "V", so they never
        // equal it: hiding happens once, and the first pass after it redraws and shows all four
        // controls again.
        if (m_strResearchKey != L"x") {
            m_strResearchKey = L"x";
            for (int id : {8127, 8672, 8673, 8674})
                if (CBCButton* b = FindControl(id)) b->ShowWindow(SW_HIDE);
        }
        return;
    }
    const CString current = world.GetCurrentResearch();
    const float invested = current.IsEmpty() ? 0.0f : world.GetResearchPointsInvested(current);
    const float remaining = current.IsEmpty() ? 0.0f : world.GetResearchPointsRemaining(current);
    // With no current research both parts are 0, so the cost is 0 too; the divisions below test
    // for that.
    const float cost = invested + remaining;
    const float rawPoints = ComputeResearchPoints(world.m_iResearchLevel);
    // The doubled rate feeds the projection, the turns left and the RP figure alike: 12 raw points
    // with the bonus count as 24 in all three.
    const float points = !current.IsEmpty() && world.HasResearchBonus(current) ? rawPoints * 2.0f : rawPoints;
    const bool runsOut = world.GetResearchQueueTurns() < 0.99f;
    // The key gathers what decides the drawing: name, points invested, rate and the alert. A
    // further figure shown here would have to join it, or its changes would not cause a redraw.
    CString key = FormatString(L"V %s %0.1f %4.4f", current.GetString(), invested, points);
    if (runsOut) key += L"x";
    if (key == m_strResearchKey) return;
    m_strResearchKey = key;
    ++m_nIndicatorRedraws;
    for (int id : {8127, 8672, 8673, 8674})
        if (CBCButton* b = FindControl(id)) b->ShowWindow(SW_SHOW);
    research->ClearImages();
    research->ClearTexts();
    research->SetWindowText(L"");  // the texts below take the caption's place
    CString tip;
    if (!current.IsEmpty()) {
        research->AddText(current, 8, 5);
        const float done = cost > 0 ? invested / cost : 0.0f;
        const float projected = cost > 0 ? (invested + points) / cost : 0.0f;
        // The bar's picture slides in from the left, from -133 when empty to 2 when full. At cost
        // 100 with 50 invested and 25 points to come, blue sits at 67 - 133 = -66 and yellow at
        // 101 - 133 = -32. Progress past the cost is capped at 2.
        const int yellowX = projected * 135 > 135 ? 2 : static_cast<int>(projected * 135) - 133;
        research->AddImage(Picture(L"Data\\Images\\TechProgressBar-Yellow.png"), yellowX, 2, kMagenta, FALSE);
        research->AddImage(Picture(L"Data\\Images\\TechProgressBar-Blue.png"),
                           static_cast<int>(std::min(135.0f, done * 135)) - 133, 2, kMagenta, FALSE);
        // Drawing order matters: blue lies over yellow, leaving the coming turn's gain visible as
        // a yellow strip, and the frame goes over both.
        research->AddImage(Picture(L"Data\\Images\\TechProgressBar-1.png"), 0, 0, kMagenta, FALSE);
        const bool bonus = world.HasResearchBonus(current);
        if (runsOut)
            research->AddImage(Picture(L"Data\\Images\\Alert2.png"), bonus ? 113 : 120, 4, kMagenta, FALSE);
        // 60 points remaining at 12 a turn read as 5.0 turns. A rate of zero shows 0.0 instead of
        // dividing by it.
        tip = FormatString(GetLanguageText(642, L"Researching: %s\nCompleted in %0.1f turns"), current.GetString(),
                           points > 0 ? remaining / points : 0.0f);
        if (bonus) tip += GetLanguageText(643, L"\nResearch Hint ( x2 Research Rate )");
        if (runsOut) tip += GetLanguageText(644, L"\nNeed New Research Orders");
    } else {
        // Clear of the alert at 120 where the text allows (it ran under it).
        const CString need = GetLanguageText(585, L"Need Research Orders");
        // The start is 7 when there is room, else whatever ends the text at 118, but not below 2.
        // A width of 100 gives 7, 114 gives 4, and 120 gives 2.
        research->AddText(need, std::max(2, std::min(7, 118 - TextWidth(NormalFont(), need))), 5);
        research->AddImage(Picture(L"Data\\Images\\TechProgressBar-1.png"), 0, 0, kMagenta, FALSE);
        research->AddImage(Picture(L"Data\\Images\\Alert2.png"), 120, 4, kMagenta, FALSE);
        tip = GetLanguageText(586, L"Research Orders [T]");
    }
    research->SetTooltipText(tip);
    research->Invalidate(FALSE);
    rate->ClearTexts();
    const CString rp = FormatString(GetLanguageText(645, L"%0.1f RP"), points);
    // Right-aligned inside the button's frame (at 40 the last letter went under it).
    rate->AddText(rp, 36 - TextWidth(NormalFont(), rp), 5);
    rate->Invalidate(FALSE);
}

void CGameAppState::UpdateSubmittedPlayersIndicator() {
    const CWorldBuildDesc* settings = GameIndicatorsSettings();
    if (!settings || !m_pWorld) return;
    const int turn = m_pWorld->GetCurrentTurn();
    int total = 0, done = 0;
    for (const auto& player : settings->m_Players) {
        // Players who are out count in neither number, so a game can still reach "all done"
        // without them.
        if (player->IsEliminatedOrResigned()) continue;
        ++total;
        done += HasSubmittedTurn(*player, turn);
    }
    const CString text =
        FormatString(GetLanguageText(636, L"%d of %d Players have\nsubmitted their turns."), done, total);
    if (text == m_strSubmittedText) return;
    m_strSubmittedText = text;
    ++m_nIndicatorRedraws;
    m_nSubmittedFillY = SubmittedFillY(done, total);
    const CPlayer* local = m_pPlayerWorld ? m_pPlayerWorld->GetPlayer() : nullptr;
    // The red fill means that the game waits for the local player alone: one submission is missing
    // and his own last turn is older than this one. With 3 of 4 done and another player missing,
    // it stays blue.
    m_bSubmittedAlert = total - done == 1 && local && local->m_iLastSubmittedTurn < turn;
    if (CBCButton* indicator = FindControl(9993)) {
        indicator->ClearImages();
        // The coloured fill goes in first and the fixed picture over it, so moving the fill's y is
        // all it takes to show progress.
        indicator->AddImage(Picture(m_bSubmittedAlert ? L"Data\\Images\\PlayersDoneXRed.bmp"
                                                      : L"Data\\Images\\PlayersDoneXBlue.bmp"),
                            3, m_nSubmittedFillY, kMagenta, FALSE);
        indicator->AddImage(Picture(L"Data\\Images\\PlayersDoneX.bmp"), 0, 0, kMagenta, FALSE);
        // The tooltip is the screen's own panel (SubmittedPlayersTooltipContent).
        indicator->Invalidate(FALSE);
    }
}

SSubmittedPlayersContent CGameAppState::SubmittedPlayersTooltipContent() const {
    SSubmittedPlayersContent content;
    const CWorldBuildDesc* settings = GameIndicatorsSettings();
    // While a distance is being dragged the panel carries the length instead of the player list.
    // This comes before the settings test, so it works without them.
    if (m_nClickMode == 5 && m_bDistanceDrag) {
        content.distance.Format(L"%1.0f", static_cast<double>(GetDistanceToolLength()));
        return content;
    }
    if (!settings || !m_pWorld || m_pWorld->IsGameOver()) return content;
    const int turn = m_pWorld->GetCurrentTurn();
    // The counting follows the same rules as UpdateSubmittedPlayersIndicator; change both
    // together, or the panel and the indicator will disagree.
    int total = 0, done = 0;
    for (const auto& player : settings->m_Players) {
        if (player->IsEliminatedOrResigned()) continue;
        SSubmittedPlayerRow row;
        row.name = player->GetName();
        // The flag is null when the images are not loaded, so whoever draws the row must allow for
        // that.
        row.flag = g_pAppImages ? g_pAppImages->FindFlagBitmap(player->GetFlagName()) : nullptr;
        row.done = HasSubmittedTurn(*player, turn);
        ++total;
        done += row.done;
        content.rows.push_back(row);
    }
    content.show = true;
    content.title = FormatString(GetLanguageText(637, L"%d of %d Players have\nsubmitted their turns"), done, total);
    return content;
}

void CGameAppState::UpdatePBEMCounters() {
    CBCButton* uploads = FindControl(9992);
    CBCButton* downloads = FindControl(9991);
    CPBEMMessageManager* pbem = GameIndicatorsPBEMManager();
    if (!uploads || !downloads || !pbem) return;
    // The client's counters run for the program's whole run: not this game's when it is none.
    if (!IsPBEMGame()) {
        for (CBCButton* button : {uploads, downloads})
            if (button->IsWindowVisible()) button->ShowWindow(SW_HIDE);
        return;
    }
    const CPBEMMessageManager::Counters c = pbem->GetCounters();
    // Both counters share this code. The cache is taken by reference so that the new text lands in
    // the member belonging to that side.
    auto show = [&](CBCButton* button, bool uploadsSide, int waiting, int done, CString& cache) {
        if (waiting == 0 && done == 0) {
            if (button->IsWindowVisible()) button->ShowWindow(SW_HIDE);
            return;
        }
        const CString tip = PBEMCounterTooltip(uploadsSide, waiting, done);
        if (tip == cache) return;
        cache = tip;
        ++m_nIndicatorRedraws;
        button->ClearTexts();
        button->AddText(FormatString(L"%d", waiting), 20, 2);
        if (uploadsSide)
            button->AddText(FormatString(GetLanguageText(2343, L"%d Sent"), done), 50, 4);
        else {
            const CString label = FormatString(GetLanguageText(2531, L"%d Downloaded"), done);
            // The label is centred on x 69: a width of 60 starts it at 39.
            button->AddText(label, 69 - TextWidth(NormalFont(), label) / 2, 4);
        }
        button->SetTooltipText(tip);
        button->ShowWindow(SW_SHOW);
        button->Invalidate(FALSE);
    };
    show(uploads, true, c.queuedUploads, c.uploaded, m_strUploadsTooltip);
    show(downloads, false, c.toDownload, c.downloaded, m_strDownloadsTooltip);
}

void CGameAppState::UpdatePlayersConnectedLine() {
    const CWorldBuildDesc* settings = GameIndicatorsSettings();
    // Without settings the game is treated as a network game, and the line is still kept up.
    if (!g_pCommonState || (settings && settings->IsPBEMGame())) return;
    const int connected = g_pCommonState->GetNumberOfConnectedPlayers();
    const int inGame = g_pCommonState->GetNumberOfPlayersInGame();
    const CString text = FormatString(GetLanguageText(656, L"%d/%d Players Connected"), connected, inGame);
    if (text == m_strPlayersConnected) return;
    m_strPlayersConnected = text;
    if (!m_pMapWindow || !m_pMapWindow->m_hWnd) return;
    CMapTextLineList& lines = m_pMapWindow->m_MessageLineList;
    // Id 1 marks this one line in the map's list, so later calls change the existing line rather
    // than add a second.
    CMapTextLine* line = lines.FindLine(1);
    if (connected < inGame) {
        if (line) {
            line->m_strText = text;
            // A changed text needs this flag to be rendered anew; a new line is made with its text
            // already in place.
            line->m_bNeedsRendering = true;
            line->m_nDuration = 864000000;
        } else {
            // The new line is handed to the list as a raw pointer and not deleted here; later
            // calls reach it again through its id.
            auto* made = new CMapTextLine;
            made->m_nIconKind = 2;
            made->m_nId = 1;
            made->m_strText = text;
            made->m_nDuration = 864000000;
            lines.AddLineObject(made);
        }
    } else if (line) {
        // Once everyone is connected the line is made to look long expired, with no duration and
        // an early start, and the list's own clean-up then takes it out.
        line->m_nDuration = 0;
        line->m_uStartTime = 1;
        lines.RemoveExpired();
    }
}

void CGameAppState::UpdateUpgradeTooltip() {
    if (!m_pWorld || m_pWorld->m_bReplayMode) return;
    const int player = GetPlayerNumber();
    const CString subset = m_pPlayerWorld ? m_pPlayerWorld->GetPlayerUnitSubset() : CString();
    float money = 0, iron = 0, turns = 0;
    bool any = false;
    for (IWorldPoi* poi : CollectSelectedObjects()) {
        auto* unit = dynamic_cast<CUnit*>(poi);
        // Selected objects may be other things than units or belong to someone else. They are
        // skipped, so a mixed selection shows the cost of just the player's own upgradable units.
        if (!unit || unit->GetOwner() != player || !unit->CanUpgrade() || !unit->GetTemplate()) continue;
        any = true;
        money += unit->GetTemplate()->GetUpgradeProductionCost(subset);
        iron += unit->GetTemplate()->GetUpgradeIronCost(subset);
        // Costs add up but time does not: units needing 1 and 3 turns, at 20 and 30 money, show
        // $50.0 and 3.0 Turns.
        turns = std::max(turns, unit->GetTemplate()->GetUpgradeTime(subset));
    }
    const CString tip = UpgradeTooltip(money, iron, turns, any);
    if (tip == m_strUpgradeTooltip) return;
    m_strUpgradeTooltip = tip;
    if (CBCButton* b = FindControl(8136)) b->SetTooltipText(tip);
}
