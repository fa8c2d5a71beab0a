/*
 * Keeps one current dialogs pointer that is never null, falling back to a quiet static object.
 */
#include "ui/ingame/DiplomacyDialogs.h"

namespace {
IDiplomacyDialogs g_QuietDialogs;
IDiplomacyDialogs* g_pDialogs = &g_QuietDialogs;
}  // namespace

IDiplomacyDialogs& GetDiplomacyDialogs() { return *g_pDialogs; }

void SetDiplomacyDialogs(IDiplomacyDialogs* dialogs) { g_pDialogs = dialogs ? dialogs : &g_QuietDialogs; }
