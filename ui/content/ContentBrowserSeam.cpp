/*
 * Holds two process-wide pointers that are not owned here; both getters return null until the
 * matching setter has been given an object.
 */
#include "ui/content/ContentBrowserSeam.h"

namespace {

IContentBrowser* g_pContentBrowser = nullptr;
INewVersionPrompt* g_pNewVersionPrompt = nullptr;

}  // namespace

void SetContentBrowser(IContentBrowser* browser) { g_pContentBrowser = browser; }
IContentBrowser* GetContentBrowser() { return g_pContentBrowser; }
void SetNewVersionPrompt(INewVersionPrompt* prompt) { g_pNewVersionPrompt = prompt; }
INewVersionPrompt* GetNewVersionPrompt() { return g_pNewVersionPrompt; }
