/*
 * Connects the game manual and the in-game dialogs to the rules windows. Install publishes this
 * object as the HTML page services and registers the functions that make statistics pages and open
 * the browser; Uninstall takes them back. The two page adapters wrap a description window each and
 * give it the current unit set from g_pCommonState, or null when there is no common state.
 */
#include "ui/rules/RulesBrowserServices.h"

#include "app/CommonState.h"
#include "app/ShellUtilities.h"
#include "app/VrelDlg.h"
#include "ui/ingame/RulesBrowserSeam.h"
#include "ui/ingame/UnitTemplateDescriptionDialog.h"
#include "ui/rules/GameRulesBrowser.h"
#include "ui/rules/UnitTemplateDescriptionWindow.h"
#include "ui/rules/UnitTemplateDescriptionWindow2.h"

// Null without a common state. The literal name "Current" means the set in use; other names are
// looked up through the common state.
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

// The :: reaches the free function; an unqualified call would find this method and recurse without
// end.
CString CRulesBrowserServices::GetLocalizedFilePath(const CString& path) { return ::GetLocalizedFilePath(path); }

namespace {

// The statistics page as the in-game dialogs embed it.
class CUnitTemplatePage : public IUnitTemplatePage {
public:
    // The unit set goes in before the window is created. The returned window is a member of this
    // adapter, so the caller must not delete it or use it after the adapter is gone.
    CWnd* CreatePage(const CRect& corners, CWnd* parent) override {
        m_Page.m_pUnitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
        m_Page.Create(corners, parent);
        return &m_Page;
    }
    void SetUnitsubset(const CString& unitsubset) override { m_Page.SetUnitsubset(unitsubset); }
    void SetUnitTemplate(const CUnitTemplate* unitTemplate) override { m_Page.SetUnitTemplate(unitTemplate, false); }
    void SetUnitTemplatePair(const CUnitTemplate* unitTemplate, const CUnitTemplate* compare) override {
        m_Page.SetUnitTemplatePair(unitTemplate, compare);
    }

private:
    CUnitTemplateDescriptionWindow m_Page;
};

// The compact page: no comparison, and the host leaves the subset empty.
class CCompactUnitTemplatePage : public IUnitTemplatePage {
public:
    CWnd* CreatePage(const CRect& corners, CWnd* parent) override {
        m_Page.m_pUnitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
        m_Page.Create(corners, parent);
        return &m_Page;
    }
    void SetUnitsubset(const CString&) override {}
    void SetUnitTemplate(const CUnitTemplate* unitTemplate) override {
        // Fetched again for each template, so a unit set changed since CreatePage is picked up
        // here.
        m_Page.m_pUnitset = g_pCommonState ? g_pCommonState->GetUnitset() : nullptr;
        m_Page.SetUnitTemplate(unitTemplate);
    }
    void SetUnitTemplatePair(const CUnitTemplate* unitTemplate, const CUnitTemplate*) override {
        SetUnitTemplate(unitTemplate);
    }

private:
    CUnitTemplateDescriptionWindow2 m_Page;
};

}  // namespace

void CRulesBrowserServices::Install() {
    // Stores a plain pointer, so this object must stay alive until Uninstall.
    g_pHtmlPageServices = this;
    SetRulesBrowserOpener([](const CString& address) { RunGameRulesBrowser(address); });
    SetUnitTemplatePageMaker([] { return std::make_unique<CUnitTemplatePage>(); });
    SetCompactUnitTemplatePageMaker([] { return std::make_unique<CCompactUnitTemplatePage>(); });
}

void CRulesBrowserServices::Uninstall() {
    SetUnitTemplatePageMaker({});
    SetCompactUnitTemplatePageMaker({});
    SetRulesBrowserOpener({});
    // Cleared only if it still points here, so services installed by another object stay in place.
    if (g_pHtmlPageServices == this) g_pHtmlPageServices = nullptr;
}

void RunGameRulesBrowser(const CString& address, CWnd* parent) {
    CGameRulesBrowser browser(parent ? parent : g_pMainDlg);
    // Has to precede DoModal, which returns only after the browser has closed.
    browser.SetStartPage(address);
    browser.DoModal();
}
