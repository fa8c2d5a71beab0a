#include "ui/ingame/InGameDialogs.h"

#include "app/CommonStateServices.h"
#include "app/VrelDlg.h"
#include "objects/City.h"
#include "objects/ObjectServices.h"
#include "ui/ingame/CityDialog.h"
#include "ui/ingame/EndOfGameDialogs.h"

namespace {
IInGameHooks g_QuietHooks;
IInGameHooks* g_pHooks = &g_QuietHooks;

class CObjectDialogs : public IObjectDialogs {
public:
    void OpenCityDialog(CCity& city) override { RunCityDialog(city); }
};
CObjectDialogs g_ObjectDialogs;
}  // namespace

IInGameHooks& GetInGameHooks() { return *g_pHooks; }

void SetInGameHooks(IInGameHooks* hooks) { g_pHooks = hooks ? hooks : &g_QuietHooks; }

void RunCityDialog(CCity& city, bool walk) {
    if (g_pCityDialog) return;  // one at a time
    CCityDialog dialog(&city, g_pMainDlg);
    dialog.m_bWalkCitiesNeedingOrders = walk;
    dialog.m_pfnNextCityNeedingOrders = [] { return GetInGameHooks().TakeNextCityNeedingOrders(); };
    dialog.DoModal();
}

void InstallInGameDialogs() {
    SetObjectDialogs(&g_ObjectDialogs);
    InstallPlayerLostNotice();
}

void UninstallInGameDialogs() {
    SetObjectDialogs(nullptr);
    SetPlayerLostNotice(nullptr);
}
