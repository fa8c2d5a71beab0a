// What the program installs for the game manual: the HTML control's page
// services (rules sets by name, the manual's placeholders, localised pages)
// and the opener through which the screens run the rules browser.
#pragma once

#include "toolkit/HtmlCtrl.h"

class CRulesBrowserServices : public IHtmlPageServices {
public:
    const CUnitset* SelectUnitset(const CString& name) override;
    CString ExpandManualPlaceholders(const CString& text, const CUnitset* unitset) override;
    CString GetLocalizedFilePath(const CString& path) override;

    // Installs the page services and the browser opener (the browser runs
    // modally over the main window); Uninstall removes both.
    void Install();
    void Uninstall();
};

// Runs the rules browser modally at the address over the parent (the main
// window when null).
void RunGameRulesBrowser(const CString& address, CWnd* parent = nullptr);
