/*
 * Holds the one installed content browser as a plain pointer, null until set.
 */
#include "states/ContentBrowserSeam.h"

namespace {

IContentBrowser* g_pContentBrowser = nullptr;

}  // namespace

void SetContentBrowser(IContentBrowser* browser) { g_pContentBrowser = browser; }
IContentBrowser* GetContentBrowser() { return g_pContentBrowser; }
