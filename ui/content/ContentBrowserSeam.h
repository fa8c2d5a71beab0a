// The main menu opens the content browser through this seam; the program
// installs it at start-up.
#pragma once

#include "platform/String.h"

class IContentBrowser {
public:
    virtual ~IContentBrowser() = default;
    // Tab 0 News, 1 Updates, 2 Downloads, 3 Share; a file thread to search for on the
    // Downloads tab and the news page to load first.
    virtual void Open(int tab, const CString& searchText, const CString& newsPage) = 0;
};

void SetContentBrowser(IContentBrowser* browser);
IContentBrowser* GetContentBrowser();

// The question after the update check found a newer version: 0 when the
// user cancelled, 8779 to view the changes, 8266 to download.
class INewVersionPrompt {
public:
    virtual ~INewVersionPrompt() = default;
    virtual int Ask(const CString& version) = 0;
};

void SetNewVersionPrompt(INewVersionPrompt* prompt);
INewVersionPrompt* GetNewVersionPrompt();
