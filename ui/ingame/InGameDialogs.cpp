/*
 * Opens the in-game dialogs for callers that know only interfaces. Map objects come in through
 * CObjectDialogs, and other callers through CInGameDialogs; both routes share RunCityDialog for
 * cities. Most openers build the dialog on the stack, fill in its fields and run it modally over
 * the main window, so they return only after it closes. In the other direction, dialogs reach the
 * game through GetInGameHooks, which picks who answers on each call.
 */
#include "ui/ingame/InGameDialogs.h"

#include "app/CommonState.h"
#include "app/CommonStateServices.h"
#include "app/VrelDlg.h"
#include "objects/City.h"
#include "objects/ObjectServices.h"
#include "toolkit/MessageDialogs.h"
#include "ui/ingame/AirfieldDialog.h"
#include "ui/ingame/ChooseAttackTypeDialog.h"
#include "ui/ingame/CityDialog.h"
#include "ui/ingame/CityPopup.h"
#include "ui/ingame/DiplomacyDialogs.h"
#include "ui/ingame/EndOfGameDialogs.h"
#include "ui/ingame/GameScreenSeam.h"
#include "ui/ingame/GameSettingsDialog.h"
#include "ui/ingame/NationalSummaryDialog.h"
#include "ui/ingame/ScenarioPopupTextDialog.h"
#include "ui/ingame/SubmitTurnWarningDialog.h"
#include "ui/ingame/UnitBar.h"
#include "ui/ingame/UnitOrdersDialog.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"

namespace {
IInGameHooks g_QuietHooks;
// Never null, so GetInGameHooks can dereference it without a test.
IInGameHooks* g_pHooks = &g_QuietHooks;

class CObjectDialogs : public IObjectDialogs {
public:
    // Leaves the walk argument at false, so a city opened from the map does not lead on to the
    // next one.
    void OpenCityDialog(CCity& city) override { RunCityDialog(city); }
    void OpenAirfieldDialog(CAirfield& airfield) override { RunAirfieldDialog(airfield); }
    void OpenUnitDialog(CUnit& unit) override { RunUnitDescriptionDialog(unit); }
    void OpenCityPopup(CCity& city, int x, int y) override { CCityPopup::Open(&city, x, y); }
};
CObjectDialogs g_ObjectDialogs;
}  // namespace

// Until something else is installed the game screen answers, while it exists.
IInGameHooks& GetInGameHooks() {
    // Explicitly installed hooks win over the game screen, and the quiet ones answer only when
    // there is neither. As this is decided per call, callers should not keep the reference beyond
    // the screen's life.
    if (g_pHooks == &g_QuietHooks && g_pInGameScreen) return *g_pInGameScreen;
    return *g_pHooks;
}

void SetInGameHooks(IInGameHooks* hooks) { g_pHooks = hooks ? hooks : &g_QuietHooks; }

void RunCityDialog(CCity& city, bool walk) {
    // The second request is dropped, not queued, and its walk flag goes with it.
    if (g_pCityDialog) return;  // one at a time
    CCityDialog dialog(&city, g_pMainDlg);
    dialog.m_bWalkCitiesNeedingOrders = walk;
    // Looks the hooks up each time a next city is wanted, so it follows a change of hooks while
    // the dialog is open.
    dialog.m_pfnNextCityNeedingOrders = [] { return GetInGameHooks().TakeNextCityNeedingOrders(); };
    dialog.DoModal();
}

namespace {

class CGameUnitBar : public IGameUnitBar {
public:
    CWnd* GetWnd() override { return &m_Bar; }
    void SetWorld(CWorldDesc* world) override { m_Bar.SetWorld(world); }
    void Redraw() override { m_Bar.Redraw(); }
    CUnitBar m_Bar;
};

}  // namespace

std::unique_ptr<IGameUnitBar> CInGameDialogs::MakeUnitBar(IUnitBarHost& host, const CRect& rect, CWnd* parent) {
    auto bar = std::make_unique<CGameUnitBar>();
    // The host is set before Create, so the bar already has it while its window is being made.
    bar->m_Bar.SetHost(&host);
    // On failure the unique_ptr deletes the half-made bar and the caller gets null.
    if (!bar->m_Bar.Create(rect, parent)) return nullptr;
    return bar;
}

void CInGameDialogs::OpenCityDialog(IWorldPoi& city, bool needsOrders) {
    // Casting the pointer gives null for anything that is not a city, and the call then does
    // nothing; a reference cast would throw.
    if (auto* c = dynamic_cast<CCity*>(&city)) RunCityDialog(*c, needsOrders);
}

int CInGameDialogs::ChooseOrderEntry(CPoiObject* unit, const std::vector<SOrderMenuEntry>& entries, int number,
                                     int screenX, int screenY) {
    return ChooseOrderEntryWithPopup(unit, entries, number, screenX, screenY, g_pMainDlg);
}

CString CInGameDialogs::ChooseAttackType(bool capture, bool bombard, bool garrison, int screenX, int screenY) {
    return ChooseAttackTypeWithPopup(capture, bombard, garrison, screenX, screenY, g_pMainDlg);
}

int CInGameDialogs::AskWarOrSneakAttack(const CString& playerName) {
    return GetDiplomacyDialogs().AskWarOrSneakAttack(g_pMainDlg, playerName);
}

void CInGameDialogs::ShowEndOfGame(int localPlayer, const CEndGameState& state) {
    CEndOfGameDialog dialog(g_pMainDlg);
    dialog.m_nLocalPlayer = localPlayer;
    // Only the address is kept, which is enough because DoModal returns before the caller's state
    // can go away.
    dialog.m_pEndGameState = &state;
    dialog.DoModal();
}

void CInGameDialogs::ShowPlayerHasLost(int player, bool resigned, bool defeated) {
    CPlayerHasLostDialog dialog(g_pMainDlg);
    dialog.AddPlayer(player);
    dialog.m_bResigned = resigned;
    dialog.m_bDefeated = defeated;
    dialog.DoModal();
}

void CInGameDialogs::ShowScenarioText(const CString& title, const CString& text) {
    CScenarioPopupTextDialog dialog(g_pMainDlg);
    dialog.m_strTitle = title;
    dialog.m_strText = text;
    dialog.DoModal();
}

void CInGameDialogs::OpenGameSettings() {
    CGameSettingsDialog dialog(g_pMainDlg);
    // Without a common state the dialog gets null and skips handing settings to its panel.
    dialog.SetSettings(g_pCommonState ? g_pCommonState->GetWorldBuildDesc() : nullptr);
    dialog.DoModal();
}

void CInGameDialogs::ShowNationalSummary() {
    CNationalSummaryDialog dialog(g_pMainDlg);
    dialog.DoModal();
}

void CInGameDialogs::OpenNationalSummary() { ShowNationalSummary(); }

void InstallInGameDialogs() {
    // The registered object is a static of this file, so the pointer stays good until
    // UninstallInGameDialogs replaces it with null.
    SetObjectDialogs(&g_ObjectDialogs);
    InstallPlayerLostNotice();
}

void UninstallInGameDialogs() {
    SetObjectDialogs(nullptr);
    SetPlayerLostNotice(nullptr);
}
