// The in-game dialogs' side of the seams: what they ask of the game screen
// (quiet until it installs its answers), and the openers the objects and the
// worlds reach them through.
#pragma once

#include "platform/String.h"

class CCity;

class IInGameHooks {
public:
    virtual ~IInGameHooks() = default;
    virtual void RefreshResourceBar() {}
    virtual void UpdateUnitOrdersPanel() {}
    // Centres the map on the city the way the game screen shows the next city that needs orders.
    virtual void CentreMapOn(CCity& city) { (void)city; }
    // The rules browser at an address ("page:...", "gen:...").
    virtual void OpenRulesBrowser(const CString& address) { (void)address; }
    // The next city of the game screen's list of cities that need orders; null when none is left.
    virtual CCity* TakeNextCityNeedingOrders() { return nullptr; }
};

IInGameHooks& GetInGameHooks();
// Null restores the quiet hooks. The caller keeps ownership.
void SetInGameHooks(IInGameHooks* hooks);

// Runs the city dialog modally over the main window; walk mode visits the
// cities that need orders one after the other.
void RunCityDialog(CCity& city, bool walk = false);

// The objects' dialogs and the player-lost notice, for the program's run.
void InstallInGameDialogs();
void UninstallInGameDialogs();
