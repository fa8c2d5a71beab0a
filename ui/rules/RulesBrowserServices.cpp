#include "ui/rules/RulesBrowserServices.h"

#include "app/CommonState.h"
#include "app/ShellUtilities.h"
#include "app/VrelDlg.h"
#include "states/RulesBrowserSeam.h"
#include "ui/rules/GameRulesBrowser.h"

const CUnitset* CRulesBrowserServices::SelectUnitset(const CString& name) {
    if (!g_pCommonState) return nullptr;
    if (name == L"Current") return g_pCommonState->GetUnitset();
    return g_pCommonState->SelectUnitset(name, CString(), false);
}

CString CRulesBrowserServices::ExpandManualPlaceholders(const CString& text, const CUnitset* unitset) {
    CString out = text;
    ::ExpandManualPlaceholders(unitset, out);
    return out;
}

CString CRulesBrowserServices::GetLocalizedFilePath(const CString& path) { return ::GetLocalizedFilePath(path); }

void CRulesBrowserServices::Install() {
    g_pHtmlPageServices = this;
    SetRulesBrowserOpener([](const CString& address) { RunGameRulesBrowser(address); });
}

void CRulesBrowserServices::Uninstall() {
    SetRulesBrowserOpener({});
    if (g_pHtmlPageServices == this) g_pHtmlPageServices = nullptr;
}

void RunGameRulesBrowser(const CString& address, CWnd* parent) {
    CGameRulesBrowser browser(parent ? parent : g_pMainDlg);
    browser.SetStartPage(address);
    browser.DoModal();
}
